#pragma once
// The menus window: the one list of every menu on disk, kept in step with the export and
// maintenance windows' menu lists (items found by the menu file's path). From it menus are
// created, renamed, deleted and opened in their own menu windows. It lives for the whole run.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ui/list_box.h"
#include "ui/notices.h"
#include "ui/scroll_bar.h"
#include "ui/window.h"

namespace plumo::menus {

class MenuWindow;

class MenusWindow : public ui::Window {
 public:
  // Icon 72 x 19 at (iconX, iconY); open frame 351 x 216 at (openX, openY). Lists the menus on
  // disk (filling the export and maintenance lists when they exist) and serves the desktop's
  // menu links until it goes.
  MenusWindow(ui::Desktop& desktop, int iconX, int iconY, int openX, int openY);
  ~MenusWindow() override;

  void Done(bool free) override;
  void Draw() override;
  void HandleEvent(ui::EventCode& code) override;

  // A menu file that now exists; the fixed "search" and "import" menus, found by their file
  // path, are added once and otherwise reload their open window.
  void AddMenuToLists(const std::string& name, const std::string& path);
  void RenameMenuInLists(ui::ListItem* item, const std::string& name, const std::string& path);
  // The lists as the menu files now stand, and the open menu windows reloaded.
  void SyncWithFiles();
  void RemoveMenuFromLists(ui::ListItem* item);
  // The selected menu in its window: created, loaded and opened (or the "low memory" box).
  void ViewMenu();

  void NewAction();
  void RenameAction();
  void DeleteAction();

  // The item of a path, the open menu window of an item; none when absent.
  ui::ListItem* ItemOfPath(const std::string& path) const;
  MenuWindow* WindowOf(const ui::ListItem* item) const;

  // Where the menu windows it creates read the free memory; MemAvailable when empty.
  std::function<uint64_t()> freeMemory;

  ui::ListBox* menuList() const { return list_; }
  ui::ScrollBar* verticalBar() const { return vbar_; }
  ui::ScrollBar* horizontalBar() const { return hbar_; }

  // A menu window that goes: its item no longer has one.
  void ForgetWindow(const ui::Window* window);

 private:
  void DrawNameText(bool present);
  void SetLinks();
  void ClearLinks();
  // Closes the item's menu window (and its recipe window) when it is open.
  void CloseWindowOf(ui::ListItem* item);
  void ForgetItem(const ui::ListItem* item);

  ui::ListBox* list_ = nullptr;  // owned through the control chain
  ui::ScrollBar* vbar_ = nullptr;
  ui::ScrollBar* hbar_ = nullptr;
  // The menu windows opened from the list, by their item.
  std::vector<std::pair<const ui::ListItem*, MenuWindow*>> open_;
  ui::Subscription menuAdded_, menuGone_, menusChanged_, menuFilesChanged_;
};

}  // namespace plumo::menus
