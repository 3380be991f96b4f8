// The menu catalogue: its entries, the followers told of each change, and the sync with the
// menu files of the program directory.
#include "db/menu_catalogue.h"

#include "db/menu_file.h"

namespace plumo::db {

// Holds the list of menus and calls the followers synchronously, before the changing method
// returns. Add, Rename and Remove alter menus_ first and then go through Tell, so a follower that
// looks at the catalogue finds the new state. SyncWithFiles compares the list with the disk and
// makes its changes through those three methods, so followers hear of each one. The follower list
// lives in a shared object, which the tokens from Follow refer to only weakly.
MenuCatalogue::MenuCatalogue() : followers_(std::make_shared<FollowerList>()) {}

MenuCatalogue::Following MenuCatalogue::Follow(Follower follower) {
  // Ids only count up, so a token can never drop a later follower.
  const uint64_t id = ++lastId_;
  followers_->entries.emplace_back(id, std::make_shared<Follower>(std::move(follower)));
  return Following([followers = std::weak_ptr<FollowerList>(followers_), id] {
    if (const std::shared_ptr<FollowerList> held = followers.lock()) held->Drop(id);
  });
}

void MenuCatalogue::FollowerList::Drop(uint64_t id) {
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->first == id) {
      entries.erase(it);
      if (entries.empty()) Entries().swap(entries);  // nobody following holds no memory
      return;
    }
  }
}

bool MenuCatalogue::FollowerList::Holds(uint64_t id) const {
  for (const auto& entry : entries) {
    if (entry.first == id) return true;
  }
  return false;
}

// Tells every follower in order; one that stops following meanwhile is not told.
template <class Call>
void MenuCatalogue::Tell(Call call) {
  // A callback may follow, stop following or even end the catalogue. The local share keeps the
  // list alive, and the copied entries keep the loop valid and each follower alive during its
  // call; one added meanwhile first hears of the next change.
  const std::shared_ptr<FollowerList> followers = followers_;
  const Entries told = followers->entries;
  for (const auto& [id, follower] : told) {
    if (followers->Holds(id)) call(*follower);
  }
}

const CatalogueMenu* MenuCatalogue::Find(const std::string& path) const {
  for (const CatalogueMenu& menu : menus_) {
    if (menu.path == path) return &menu;
  }
  return nullptr;
}

bool MenuCatalogue::Add(const std::string& name, const std::string& path) {
  if (Find(path) != nullptr) return false;
  menus_.push_back({name, path});
  // Followers get a copy, since a callback that adds another menu could move the elements of
  // menus_.
  const CatalogueMenu menu = menus_.back();
  Tell([&](const Follower& f) {
    if (f.added) f.added(menu);
  });
  return true;
}

bool MenuCatalogue::Rename(const std::string& oldPath, const std::string& name, const std::string& path) {
  for (CatalogueMenu& entry : menus_) {
    if (entry.path != oldPath) continue;
    entry = {name, path};
    const CatalogueMenu menu = entry;
    Tell([&](const Follower& f) {
      if (f.renamed) f.renamed(oldPath, menu);
    });
    return true;
  }
  return false;
}

bool MenuCatalogue::Remove(const std::string& path) {
  for (auto it = menus_.begin(); it != menus_.end(); ++it) {
    if (it->path != path) continue;
    menus_.erase(it);
    if (menus_.empty()) std::vector<CatalogueMenu>().swap(menus_);
    const std::string gone = path;  // path may be a follower's own text
    Tell([&](const Follower& f) {
      if (f.removed) f.removed(gone);
    });
    return true;
  }
  return false;
}

void MenuCatalogue::SyncWithFiles(const std::string& dir) {
  // Paths are collected first because Remove erases from the vector this loop walks.
  std::vector<std::string> gone;
  for (const CatalogueMenu& menu : menus_) {
    if (!IsMenuFile(menu.path)) gone.push_back(menu.path);
  }
  for (const std::string& path : gone) Remove(path);
  ForEachMenuFile(dir, [&](const std::string& path, const MenuHeader& header) {
    // The pointer is valid only until the list changes, so it is not used after Add or Rename.
    const CatalogueMenu* listed = Find(path);
    if (listed == nullptr)
      Add(header.name, path);
    else if (listed->name != header.name)
      Rename(path, header.name, path);
  });
}

// Swapping with an empty vector releases the storage, which clear() would keep.
void MenuCatalogue::Clear() { std::vector<CatalogueMenu>().swap(menus_); }

}  // namespace plumo::db
