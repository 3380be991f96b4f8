#pragma once
// A list box that shows the menu catalogue: the menus window's, the export window's and the
// maintenance window's menu lists are each one. Items are the menus' names, their second texts
// the menu files' paths.
#include <functional>

#include "db/menu_catalogue.h"
#include "ui/list_box.h"

namespace plumo::db {

// Fills list from the catalogue, then keeps it in step (items found by path) until the result
// is reset; the list outlives it. A menu added is shown at once when the list's window is the
// open top window. beforeRemove, when given, is called with an item about to leave the list.
[[nodiscard]] MenuCatalogue::Following ShowMenusInList(
    MenuCatalogue& catalogue, ui::ListBox& list,
    std::function<void(ui::ListItem* item)> beforeRemove = {});

// The item of a path in a list, none when absent (or without a list).
ui::ListItem* MenuItemOfPath(const ui::ListBox* list, const std::string& path);

}  // namespace plumo::db
