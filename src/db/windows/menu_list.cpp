// A list box that follows the menu catalogue: filled once, then each menu added, renamed or
// removed in it.
#include "db/windows/menu_list.h"

#include "ui/desktop.h"

namespace plumo::db {
namespace {

// Shared by the first fill and the follower's added callback, so both store the path as second
// text, the key MenuItemOfPath searches by.
void AddMenuItem(ui::ListBox& list, const CatalogueMenu& menu) {
  list.AddItem(0, menu.name, menu.path, 0);
  ui::Window* owner = list.owner;
  // A list without an owner, or in a window that is closed or not on top, gets the item but
  // nothing is presented here.
  if (owner != nullptr && owner->IsTop() && owner->IsOpen()) {
    ui::Desktop& d = owner->desktop();
    ui::PointerHidden hidden(d);
    d.PresentRect(owner->x1, owner->x2, owner->y1, owner->y2);
  }
}

}  // namespace

// Walks the chain comparing whole paths exactly; with duplicates the first match wins.
ui::ListItem* MenuItemOfPath(const ui::ListBox* list, const std::string& path) {
  if (list == nullptr) return nullptr;
  for (ui::ListItem* item = list->firstItem; item != nullptr; item = item->next) {
    if (item->secondText == path) return item;
  }
  return nullptr;
}

MenuCatalogue::Following ShowMenusInList(MenuCatalogue& catalogue, ui::ListBox& list,
                                             std::function<void(ui::ListItem* item)> beforeRemove) {
  for (const CatalogueMenu& menu : catalogue.menus()) AddMenuItem(list, menu);
  ui::ListBox* shown = &list;
  MenuCatalogue::Follower follower;
  follower.added = [shown](const CatalogueMenu& menu) { AddMenuItem(*shown, menu); };
  follower.renamed = [shown](const std::string& oldPath, const CatalogueMenu& menu) {
    // The item still carries the old path here; storing the new one lets later renames and
    // removals find it.
    if (ui::ListItem* item = MenuItemOfPath(shown, oldPath)) shown->SetItemTexts(item, menu.name, menu.path);
  };
  follower.removed = [shown, beforeRemove = std::move(beforeRemove)](const std::string& path) {
    ui::ListItem* item = MenuItemOfPath(shown, path);
    if (item == nullptr) return;
    // Called before RemoveItem, while the item is still linked and its texts can be read.
    if (beforeRemove) beforeRemove(item);
    shown->RemoveItem(item);
  };
  return catalogue.Follow(std::move(follower));
}

}  // namespace plumo::db
