#pragma once
// The menus window: every menu on disk as the menu catalogue lists it; the export and maintenance
// windows' menu lists follow the same catalogue. From it menus are created, renamed, deleted and
// opened in their own menu windows. It lives for the whole run.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/menu_catalogue.h"
#include "platform/failure.h"
#include "ui/list_box.h"
#include "ui/notices.h"
#include "ui/scroll_bar.h"
#include "ui/window.h"

namespace plumo::menus {

class MenuWindow;

class MenusWindow : public ui::Window {
 public:
  // Icon 72 x 19 at (iconX, iconY); open frame 351 x 216 at (openX, openY). Brings the menu
  // catalogue the shell provides (one of its own when none is) in step with the menus on disk
  // and lists it.
  MenusWindow(ui::Desktop& desktop, int iconX, int iconY, int openX, int openY);
  ~MenusWindow() override;

  void Done(bool free) override;
  void Draw() override;
  void HandleEvent(ui::EventCode& code) override;

  // A menu file that now exists, added to the catalogue; the fixed "search" and "import" menus,
  // found by their file path, are added once and otherwise reload their open window.
  void AddMenuToLists(const std::string& name, const std::string& path);
  void RenameMenuInLists(ui::ListItem* item, const std::string& name, const std::string& path);
  // The catalogue as the menu files now stand, and the open menu windows reloaded.
  void SyncWithFiles();
  void RemoveMenuFromLists(ui::ListItem* item);
  // The selected menu in its window: created, loaded and opened (or the "low memory" box).
  void ViewMenu();

  void NewAction();
  void RenameAction();
  void DeleteAction();

  // The item of a path, the open menu window of an item or of a path; none when absent.
  ui::ListItem* ItemOfPath(const std::string& path) const;
  MenuWindow* WindowOf(const ui::ListItem* item) const;
  MenuWindow* WindowOfPath(const std::string& path) const { return WindowOf(ItemOfPath(path)); }
  db::MenuCatalogue& catalogue() const { return *catalogue_; }

  // Where the menu windows it creates read the free memory; MemAvailable when empty.
  std::function<uint64_t()> freeMemory;

  ui::ListBox* menuList() const { return list_; }
  ui::ScrollBar* verticalBar() const { return vbar_; }
  ui::ScrollBar* horizontalBar() const { return hbar_; }

  // A menu window that goes: its item no longer has one.
  void ForgetWindow(const ui::Window* window);

 private:
  void DrawNameText(bool present);
  // A menu file that could not be made, renamed or deleted: its path and the reason in a message
  // box, then the lists as the files now stand.
  void ShowMenuFileFailure(const std::string& title, const platform::Failure& failure);
  void Listen();
  void StopListening();
  // Closes the item's menu window (and its recipe window) when it is open.
  void CloseWindowOf(ui::ListItem* item);
  void ForgetItem(const ui::ListItem* item);

  ui::ListBox* list_ = nullptr;  // owned through the control chain
  ui::ScrollBar* vbar_ = nullptr;
  ui::ScrollBar* hbar_ = nullptr;
  // The menu windows opened from the list, by their item.
  std::vector<std::pair<const ui::ListItem*, MenuWindow*>> open_;
  ui::Subscription menuAdded_, menuGone_, menusChanged_, menuFilesChanged_;
  std::unique_ptr<db::MenuCatalogue> ownCatalogue_;  // only while the shell provides none
  db::MenuCatalogue* catalogue_ = nullptr;
  db::MenuCatalogue::Following shown_;  // the list follows the catalogue
};

}  // namespace plumo::menus
