#pragma once
// The maintenance window: the control panel of the global operations. It lists every menu (left)
// and every category (right), shows the choice of each under its list and the number of recipes
// in its title, and offers "delete rec", "add categ", "remove categ", "rename", "delete",
// "rebuild database" and "stop". One of the fixed windows; zoom box only.
#include <cstdint>
#include <functional>
#include <string>

#include "db/maintenance.h"
#include "ui/desktop.h"
#include "db/menu_catalogue.h"
#include "ui/notices.h"
#include "ui/window.h"

namespace plumo::ui {
class ListBox;
class ScrollBar;
}  // namespace plumo::ui

namespace plumo::db {

// "maintenance", three spaces, the count and " recipes".
std::string MaintenanceWindowTitle(int32_t recipeCount);

class MaintenanceWindow : public ui::Window {
 public:
  // Icon 80 x 19 at (iconX, iconY), open frame 540 x 263 at (openX, openY). Counts the index,
  // loads the category list; its menu list follows the menu catalogue the shell provides, if any.
  // Start-up uses (0, 44, 50, 50).
  MaintenanceWindow(ui::Desktop& desktop, int iconX, int iconY, int openX, int openY);

  void Done(bool free) override;
  void Draw() override;
  void HandleEvent(ui::EventCode& code) override;

  // The actions; each does nothing without the selection it needs, or without the program's
  // lock (a window built without a database).
  void DeleteRecipes();
  void AddCategory();
  void RemoveCategory();
  void Rename();
  void DeleteSelectedCategory();
  void Rebuild();

  // PLUMO.CAT changed: the category list is loaded again (the selection kept by name).
  void ReloadCategories();
  // The index changed: the count is taken again and the title redrawn.
  void RecountRecipes();

  ui::ListBox* menuList() const { return menuList_; }
  ui::ListBox* categoryList() const { return categoryList_; }
  ui::ListBox* focusedList() const { return focused_; }
  const std::string* SelectedMenuPath() const;
  const std::string* SelectedCategory() const;

  int32_t recipeCount = 0;
  int savedKeyCursor = 1;
  // For tests and benchmarks: what the last operation reported.
  MaintenanceResult lastResult;

 private:
  // Runs one operation with the progress bar drawn on the shown page and the desktop window
  // kept live; keys typed meanwhile (and a request to close the program) are kept for after. A
  // failure is shown in a message box of this title naming the file and the reason (none when
  // the title is null: the caller shows its own).
  using Operation = std::function<MaintenanceResult(const LockedDirectory&, const MaintenanceSettings&)>;
  MaintenanceResult RunOperation(const Operation& op, const char* failureTitle = "maintenance failed");
  // The program directory: the lock's when the program holds it.
  std::string Dir() const;
  void AfterCategoryChange(const MaintenanceResult& result);
  void DrawSelections();
  void ShowSelf();
  void SwitchFocus();

  ui::ListBox* menuList_ = nullptr;  // owned through the control chain
  ui::ListBox* categoryList_ = nullptr;
  ui::ListBox* focused_ = nullptr;
  ui::ScrollBar* menuVertical_ = nullptr;
  ui::ScrollBar* menuHorizontal_ = nullptr;
  ui::ScrollBar* categoryVertical_ = nullptr;
  ui::ScrollBar* categoryHorizontal_ = nullptr;
  ui::Subscription recipesChanged_, categoriesChanged_;
  MenuCatalogue* catalogue_ = nullptr;
  MenuCatalogue::Following menus_;
};

// The maintenance window's factory body: builds it, records its handle and links it on top.
ui::Window* CreateMaintenanceWindow(ui::Desktop& desktop, int iconX, int iconY, int openX, int openY);

}  // namespace plumo::db
