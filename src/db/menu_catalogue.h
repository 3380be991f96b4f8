#pragma once
// The menu catalogue: the one list of the menus on disk (name and file path, in the order the
// windows list them) that every window showing menus follows. A change is made here once and
// each follower is told; the catalogue knows no window. One entry a path.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/subscription.h"

namespace plumo::db {

struct CatalogueMenu {
  std::string name;
  std::string path;
};

class MenuCatalogue {
 public:
  // What a follower is told, each after the catalogue changed. Any may be empty.
  struct Follower {
    std::function<void(const CatalogueMenu& menu)> added;
    std::function<void(const std::string& oldPath, const CatalogueMenu& menu)> renamed;
    std::function<void(const std::string& path)> removed;
  };

  // Ends its follower when destroyed or reset (nothing once the catalogue is gone). Move-only.
  using Following = platform::Subscription;

  MenuCatalogue();
  MenuCatalogue(const MenuCatalogue&) = delete;
  MenuCatalogue& operator=(const MenuCatalogue&) = delete;

  // The follower is told of every change from now on, after those that followed before it.
  [[nodiscard]] Following Follow(Follower follower);
  int Followers() const { return static_cast<int>(followers_->entries.size()); }

  const std::vector<CatalogueMenu>& menus() const { return menus_; }
  const CatalogueMenu* Find(const std::string& path) const;

  // Appends a menu; false (nobody told) when its path is listed already.
  bool Add(const std::string& name, const std::string& path);
  // The menu of oldPath under a new name and path; false when oldPath is not listed.
  bool Rename(const std::string& oldPath, const std::string& name, const std::string& path);
  // False when the path is not listed.
  bool Remove(const std::string& path);
  // The catalogue as the menu files of dir now stand: menus whose file is no longer a menu go,
  // then, in the directory's order, new menu files are added and renamed headers renamed.
  void SyncWithFiles(const std::string& dir);
  // Empties the catalogue and frees its memory; nobody is told.
  void Clear();

 private:
  using Entries = std::vector<std::pair<uint64_t, std::shared_ptr<Follower>>>;
  // Shared with the Following tokens, so that one outliving the catalogue ends nothing.
  struct FollowerList {
    Entries entries;
    void Drop(uint64_t id);
    bool Holds(uint64_t id) const;
  };
  template <class Call>
  void Tell(Call call);

  std::vector<CatalogueMenu> menus_;
  std::shared_ptr<FollowerList> followers_;
  uint64_t lastId_ = 0;
};

}  // namespace plumo::db
