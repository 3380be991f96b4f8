#pragma once
// The window of one menu: the recipe titles of its menu file, one row per entry (item k is
// record k of the file), with "view", "copy", "remove" and "print". A title dragged within the
// list reorders the menu; dragged onto another menu window (or its icon) it is copied there.
// Every change is written to the menu file at once, by the menu-file rewrites of db/menu_file.h.
#include <cstdint>
#include <functional>
#include <string>

#include "db/locked_directory.h"
#include "db/recipe_record.h"
#include "ui/list_box.h"
#include "ui/scroll_bar.h"
#include "ui/window.h"

namespace plumo::menus {

inline constexpr uint64_t kLowMemoryBytes = 131072;  // a load stops below this much free memory

// The recipe list of a menu window: a list whose press runs the drag of a menu window (reorder
// within the list, copy onto another menu window). Never reports 4 or 18.
class RecipeList : public ui::ListBox {
 public:
  RecipeList(int x1, int x2, int y1, int y2, ui::Control* next);
  void HandleEvent(ui::EventCode& code) override;
};

class MenuWindow : public ui::Window {
 public:
  // Builds the window as an icon at the place PlaceMenuIcon finds, its open place (100, 100),
  // its controls, then loads the list (Reload). The caller links it (Desktop::Create does).
  // A load reads the free memory once from freeMemory (MemAvailable when empty).
  MenuWindow(ui::Desktop& desktop, const std::string& title, const std::string& path,
             std::function<uint64_t()> freeMemory = {});

  void Done(bool free) override;
  void Draw() override;
  void HandleEvent(ui::EventCode& code) override;
  void Reload() override;
  // A reload that keeps the window's place: the list's top row and left column, and its selected
  // recipe found again by key, where they still exist. Used after a store or another rewrite that
  // leaves the menu the same list, so the user is not sent back to row 1.
  void ReloadKeepingPlace();
  // Item number i (from 1) whose entry already left the file: it leaves the list, which keeps its
  // place; the selection becomes none only when it was that item.
  void DropItem(int i);

  const std::string& path() const { return path_; }
  // A rename of the menu: the new title ("menu: " + name) and file path.
  void Rename(const std::string& title, const std::string& path);

  RecipeList* recipeList() const { return list_; }
  ui::ScrollBar* verticalBar() const { return vbar_; }
  ui::ScrollBar* horizontalBar() const { return hbar_; }
  bool lowMemory() const { return lowMemory_; }
  // Where a load reads the free memory from; MemAvailable when empty.
  std::function<uint64_t()> freeMemory;
  // Told once when the window goes, by whoever opened it and keeps it in a list.
  std::function<void(MenuWindow&)> onGone;

  // The selected item's number (from 1), 0 when none.
  int SelectedNumber() const;
  // The name text under the list: the selected title's first 41 characters, drawn and shown.
  void DrawNameText(bool present);

  // The recipe window on entry `entry` (from 1), told to drop an entry it removes from this list
  // and to follow a recipe key its store changes.
  void OpenRecipe(int entry);

  // The actions of the buttons and their keys.
  void ViewAction();
  void CopyAction(bool byKey);
  void RemoveAction();
  void PrintAction();

 private:
  void DrawNameBar();
  // The print lamp as printing_ says, drawn and shown (the whole screen when it may be covered).
  void ShowPrintLamp();

  std::string path_;
  RecipeList* list_ = nullptr;  // owned through the control chain
  ui::ScrollBar* vbar_ = nullptr;
  ui::ScrollBar* hbar_ = nullptr;
  bool lowMemory_ = false;
  bool printing_ = false;  // a print of this window has not ended yet
};

// After an edit gave a recipe a new key: every menu window whose selected recipe carried oldKey
// now finds it under newKey (each item holds its entry's key).
void FollowRecipeKey(ui::Desktop& desktop, int32_t oldKey, int32_t newKey);

// The icon place of a new menu window (250 x 19): the first free place in the rows from
// (309, 0), or (274, 325) when none is free. `self` is skipped.
ui::Rect PlaceMenuIcon(const ui::Desktop& desktop, const ui::Window* self = nullptr);

// The window forms of the three menu-file rewrites (db/menu_file.h). A rewrite that fails is shown
// (the file and the reason) and its window's list is loaded again from the file.
// Copies the source's selected entry into the target at position p (from 1): nothing when the
// target already holds that recipe (same textOffset).
void CopyRecipeToMenu(MenuWindow& target, int position, MenuWindow& source);
// Writes the move the list just made (from its movedFrom to the item's number) to the file.
void ReorderMenuFile(MenuWindow& window, const ui::ListItem* moved);
// Removes the item's entry from the file; when that worked (true) the caller removes the item
// from the list.
bool RemoveRecipeFromMenu(const ui::ListItem* item, MenuWindow& window);

}  // namespace plumo::menus
