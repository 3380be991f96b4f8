// The menus window: every menu of the catalogue in a list; new, rename, delete and view, each
// change made in the catalogue that the other menu lists follow.
#include "menus/menus_window.h"

#include <cctype>
#include <cerrno>
#include <cstdio>

#include "db/locked_directory.h"
#include "db/menu_file.h"
#include "db/undo.h"
#include "kit/kit.h"
#include "menus/menu_window.h"
#include "menus/recipe_window.h"
#include "platform/file_ops.h"
#include "platform/program_dir.h"
#include "ui/char_sets.h"
#include "ui/desktop.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/edit_field.h"
#include "db/windows/locked_database.h"
#include "db/windows/menu_list.h"

namespace plumo::menus {

using ui::Desktop;
using ui::EventCode;
using ui::ListBox;
using ui::ListItem;
using ui::Window;
namespace code = ui::code;

namespace {

// Sizes and offsets of this window. The list and bar offsets count from the open corner; the
// button ranges count from x1, and the button tops lie kButtonsFromBottom above y2. With x1 = 100,
// "view" covers x 287 to 352. The four button ranges touch but do not overlap, so a press meets
// one button at most.
constexpr int kIconW = 72, kIconH = 19;
constexpr int kOpenW = 351, kOpenH = 216;
constexpr int kListX1 = 17, kListX2 = 319, kListY1 = 27, kListY2 = 130;
constexpr int kVBarX = 325, kHBarY = 136;
// Only cuts the name shown under the list. A name may be typed up to kMaxNameLength, so one of 56
// characters shows its first 37 there while the item keeps it whole.
constexpr int kNameChars = 37;
constexpr int kMaxNameLength = 56;
constexpr int kButtonsFromBottom = 35;
// Buttons: x ranges relative to x1.
constexpr int kNewX1 = 17, kNewX2 = 89, kRenameX1 = 90, kRenameX2 = 186, kViewX1 = 187,
              kViewX2 = 252, kDeleteX1 = 253, kDeleteX2 = 334;

// True for the empty string as well. New and rename take a blank field as "do nothing", so no menu
// gets a name made of spaces.
bool Blank(const std::string& s) {
  for (char c : s) {
    if (c != ' ') return false;
  }
  return true;
}

// Compares the strings as they stand, without normalising. A caller must build the path as
// ProgramDir() followed by the file name, or a fixed menu is treated as an ordinary one.
bool IsFixedMenuPath(const std::string& path) {
  const std::string& dir = platform::ProgramDir();
  return path == dir + db::kSearchMenuFile || path == dir + db::kImportMenuFile;
}

}  // namespace

MenusWindow::MenusWindow(Desktop& desktop, int iconX, int iconY, int openX, int openY)
    : Window(desktop) {
  SetupIconWindow(ui::kind::kMenus, ui::frame::kZoomBox, iconX, iconY, kIconW, kIconH, openX,
                  openY, kOpenW, kOpenH);
  // Each control is given the next one, so the chain is built from its tail: hbar_, then vbar_,
  // then list_. SetControls gets the head, and the chain owns all three.
  list_ = new ListBox(openX + kListX1, openX + kListX2, openY + kListY1, openY + kListY2, nullptr,
                      ui::ListMouse::kDrag, ui::ListKeys::kPlain);
  vbar_ = ui::ScrollBar::Vertical(openX + kVBarX, openY + kListY1, openY + kListY2, list_);
  hbar_ = ui::ScrollBar::Horizontal(openX + kListX1, openX + kListX2, openY + kHBarY, vbar_);
  SetControls(hbar_);
  ui::TieListBars(*list_, *vbar_, *hbar_, ui::kMenusColours.pattern, ui::kMenusColours.base);
  // catalogue_ is used the same way whether it is borrowed or owned; only ownCatalogue_ decides
  // who frees it. It must be set before the list starts to follow it and before Listen, whose
  // handlers use it.
  catalogue_ = desktop.services.Find<db::MenuCatalogue>();
  if (catalogue_ == nullptr) {
    ownCatalogue_ = std::make_unique<db::MenuCatalogue>();
    catalogue_ = ownCatalogue_.get();
  }
  // A menu that leaves the catalogue takes its open window (and that one's recipe window).
  shown_ = db::ShowMenusInList(*catalogue_, *list_, [this](ListItem* item) {
    CloseWindowOf(item);
    ForgetItem(item);
  });
  Listen();
  // The menus on disk, in the directory scan's order.
  catalogue_->SyncWithFiles(platform::ProgramDir());
  // The sync has just filled the list, so the view goes back to the first row and the bar is
  // worked out for the new count.
  list_->topRow = 0;
  vbar_->Recalculate();
}

// Covers a window destroyed without Done. The notice handlers and the catalogue callback hold
// `this`, so they must end before the members they use.
MenusWindow::~MenusWindow() { StopListening(); }

void MenusWindow::Listen() {
  ui::NoticeBus& bus = desktop().notices;
  menuAdded_ = bus.Subscribe<ui::MenuAdded>([this](const ui::MenuAdded& n) { AddMenuToLists(n.name, n.path); });
  // The window is closed before the item goes, because open_ finds it by the item's address. A
  // path not in the list is ignored, so a second notice for the same menu does nothing.
  menuGone_ = bus.Subscribe<ui::MenuGone>([this](const ui::MenuGone& n) {
    ListItem* item = ItemOfPath(n.path);
    if (item == nullptr) return;
    CloseWindowOf(item);
    RemoveMenuFromLists(item);
    desktop().MarkRedraw();  // the lists may stand under other windows
  });
  menusChanged_ = bus.Subscribe<ui::MenusChanged>([this](const ui::MenusChanged&) {
    bool shown = false;
    // list_ is null once Done has run, and the loop then has nothing to walk. Windows standing as
    // icons are reloaded too, but only an open one calls for a redraw.
    for (ListItem* item = list_ != nullptr ? list_->firstItem : nullptr; item != nullptr; item = item->next) {
      if (MenuWindow* w = WindowOf(item)) {
        w->ReloadKeepingPlace();
        shown = shown || w->IsOpen();
      }
    }
    if (shown) desktop().MarkRedraw();
  });
  menuFilesChanged_ = bus.Subscribe<ui::MenuFilesChanged>([this](const ui::MenuFilesChanged&) { SyncWithFiles(); });
}

void MenusWindow::StopListening() {
  menuAdded_.Reset();
  menuGone_.Reset();
  menusChanged_.Reset();
  menuFilesChanged_.Reset();
  shown_.Reset();
}

void MenusWindow::Done(bool free) {
  // Comes first, so that emptying the list below is not answered by the catalogue callback or a
  // notice.
  StopListening();
  // The menu windows stay until shutdown frees them; they no longer have items to clear.
  for (auto& [item, w] : open_) w->onGone = nullptr;
  // Swapping with an empty vector also gives back its storage, which clear() need not do.
  std::vector<std::pair<const ListItem*, MenuWindow*>>().swap(open_);
  if (list_ != nullptr) list_->ClearItems();
  // The pointers are only borrowed from the control chain. A null list_ is also the sign, tested
  // by many methods here, that the window is finished.
  list_ = nullptr;
  vbar_ = nullptr;
  hbar_ = nullptr;
  Window::Done(free);
}

ListItem* MenusWindow::ItemOfPath(const std::string& path) const { return db::MenuItemOfPath(list_, path); }

MenuWindow* MenusWindow::WindowOf(const ListItem* item) const {
  if (item == nullptr) return nullptr;
  // Items are matched by address, not by name or path, so an entry holds only as long as its item
  // object lives.
  for (const auto& [openItem, w] : open_) {
    if (openItem == item) return w;
  }
  return nullptr;
}

void MenusWindow::ForgetWindow(const Window* window) {
  // Only the address is compared, so the window itself is not touched while it is going. The loop
  // must stop after the erase, which invalidates the iterator.
  for (auto it = open_.begin(); it != open_.end(); ++it) {
    if (it->second == window) {
      open_.erase(it);
      break;
    }
  }
  if (open_.empty()) std::vector<std::pair<const ListItem*, MenuWindow*>>().swap(open_);
}

void MenusWindow::ForgetItem(const ListItem* item) {
  if (MenuWindow* w = WindowOf(item)) {
    // Cleared first, so that a later Done on this window does not call back into open_ for an
    // entry that is already gone.
    w->onGone = nullptr;
    ForgetWindow(w);
  }
}

void MenusWindow::CloseWindowOf(ListItem* item) {
  MenuWindow* w = WindowOf(item);
  if (w == nullptr) return;
  // The order matters: the recipe window is found through *w, so it closes while w still stands;
  // then the entry leaves open_; Done(true) comes last, and w is not used after it.
  CloseRecipeWindowOf(desktop(), *w);
  ForgetItem(item);
  w->Done(true);
}

// --- The catalogue ---

void MenusWindow::AddMenuToLists(const std::string& name, const std::string& path) {
  if (list_ == nullptr) return;
  // The fixed menus are found by their file, not by a name a user may also choose.
  if (IsFixedMenuPath(path)) {
    // A fixed menu already listed is not added again; its file has new contents, so its window, if
    // it has one, loads them. One not yet listed falls through to Add below.
    if (ListItem* item = ItemOfPath(path)) {
      if (MenuWindow* w = WindowOf(item)) {
        w->Reload();
        if (w->IsOpen()) desktop().MarkRedraw();
      }
      return;
    }
  }
  catalogue_->Add(name, path);
}

void MenusWindow::SyncWithFiles() {
  if (list_ == nullptr) return;
  // The catalogue goes first: menus whose files are gone leave the list and take their windows
  // with them. The notice then reloads the windows that remain, through the handler set in Listen.
  // The name text is drawn last, since the selected item may have gone.
  catalogue_->SyncWithFiles(platform::ProgramDir());
  desktop().notices.Announce(ui::MenusChanged{});
  DrawNameText(true);
}

void MenusWindow::RenameMenuInLists(ListItem* item, const std::string& name, const std::string& path) {
  if (item == nullptr) return;
  // A copy, not a reference: the list follows the catalogue, so the item's own text may change
  // while Rename still needs the old path.
  const std::string oldPath = item->secondText;
  catalogue_->Rename(oldPath, name, path);
}

void MenusWindow::RemoveMenuFromLists(ListItem* item) {
  if (item == nullptr) return;
  // Copied because the item leaves the list during Remove. The caller must not use its item
  // pointer afterwards.
  const std::string path = item->secondText;
  catalogue_->Remove(path);
}

// --- Actions ---

void MenusWindow::ViewMenu() {
  ListItem* item = list_ != nullptr ? list_->selectedItem : nullptr;
  if (item == nullptr) return;
  Desktop& d = desktop();
  MenuWindow* w = WindowOf(item);
  if (w == nullptr) {
    // The window is built as an icon and loads its list while being built, so lowMemory() can be
    // asked at once. It is entered in open_ before that test, and the low memory branch takes it
    // out again.
    w = d.Create<MenuWindow>("menu: " + item->text, item->secondText, freeMemory);
    open_.emplace_back(item, w);
    w->onGone = [this](MenuWindow& gone) { ForgetWindow(&gone); };
    if (w->lowMemory()) {
      ui::MessageBox* box = d.Create<ui::MessageBox>("low memory", "not enough memory to load menu",
                                                     "closing menu windows will free memory");
      ForgetItem(item);
      w->Done(true);  // redraws everything, the box on top
      d.RunModal();
      box->Done(true);
      return;
    }
    w->ToggleZoom(true);
    return;
  }
  // One window per menu: a menu that already has one only gets its icon opened, and a window
  // already open is left as it is.
  if (!w->IsOpen()) w->ToggleZoom(true);
}

namespace {

// Lights or puts out a lamp button's lamp and shows it.
void Lamp(Desktop& d, int bx1, int bx2, int by, int colour) {
  // The pointer stays hidden until the function returns, so it is not drawn over while the lamp
  // changes. Presenting at once makes the lamp visible before the edit that follows holds up the
  // desktop.
  ui::PointerHidden hidden(d);
  ui::SetLamp(d.kit, bx1, bx2, by, colour);
  d.PresentRect(bx1, bx2, by, by + 19);
}

ui::TextField NameField(int x, int y, const std::string& text) {
  ui::TextField f;
  f.text = text;
  f.allowed = std::string(ui::TextChars());
  f.x = x;
  f.y = y;
  f.maxLength = kMaxNameLength;
  f.width = 36;
  f.colour = ui::kBlack;
  f.upDown = 0;
  return f;
}

}  // namespace

void MenusWindow::NewAction() {
  Desktop& d = desktop();
  const int by = y2 - kButtonsFromBottom;
  Lamp(d, x1 + kNewX1, x1 + kNewX2, by, ui::kLampOn);
  // The field lies exactly where DrawNameText puts the selected name, so the typing covers that
  // text; the RedrawAll at the end restores the window.
  ui::TextField field = NameField(x1 + 29, y2 - 46, "");
  ui::EditField(d, field);
  if (!Blank(field.text)) {
    const std::string path = db::MakeMenuFileName(platform::ProgramDir(), field.text);
    platform::Failure failure;
    if (db::LockedDatabase(d) != nullptr) {
      const db::LockedDirectory& database = *db::LockedDatabase(d);
      // Opened before the file is made and alive until this block ends, so the creation falls
      // within the step. It names the file relative to the database directory.
      db::UndoStep step(database, "new menu '" + field.text + "'", {db::NameInDir(database.path(), path)});
      failure = db::CreateMenuFile(database, path, field.text);
    }
    if (failure) {
      ShowMenuFileFailure("menu not created", failure);
    } else {
      AddMenuToLists(field.text, path);
      DrawNameText(true);
    }
  }
  Lamp(d, x1 + kNewX1, x1 + kNewX2, by, ui::kFace);
  d.RedrawAll();
}

void MenusWindow::ShowMenuFileFailure(const std::string& title, const platform::Failure& failure) {
  ui::ShowFailure(desktop(), title, failure);
  // The lists show the menu files as they now stand, whatever the failed step left.
  SyncWithFiles();
}

void MenusWindow::RenameAction() {
  // list_ is used without a test: HandleEvent has already returned when it is null, and another
  // caller must make sure of the same.
  ListItem* item = list_->selectedItem;
  if (item == nullptr) return;
  Desktop& d = desktop();
  const int by = y2 - kButtonsFromBottom;
  Lamp(d, x1 + kRenameX1, x1 + kRenameX2, by, ui::kLampOn);
  ui::TextField field = NameField(x1 + 29, y2 - 46, item->text);
  ui::EditField(d, field);
  if (!Blank(field.text)) {
    // The old file still exists, so the new name never takes it over.
    const std::string newPath = db::MakeMenuFileName(platform::ProgramDir(), field.text);
    const std::string oldPath = item->secondText;
    platform::Failure failure;
    if (db::LockedDatabase(d) != nullptr)
      failure = db::RenameMenuFile(*db::LockedDatabase(d), oldPath, newPath, field.text);
    if (failure) {
      ShowMenuFileFailure("menu not renamed", failure);
    } else {
      // The item object stays the same through the rename, which is why WindowOf(item) below still
      // finds its window.
      RenameMenuInLists(item, field.text, newPath);
      DrawNameText(true);
      // An open window follows to the new file, not only to the new title.
      if (MenuWindow* w = WindowOf(item)) w->Rename("menu: " + field.text, newPath);
    }
  }
  Lamp(d, x1 + kRenameX1, x1 + kRenameX2, by, ui::kFace);
  d.RedrawAll();
}

void MenusWindow::DeleteAction() {
  ListItem* item = list_->selectedItem;
  if (item == nullptr) return;
  platform::Failure failure;
  if (const db::LockedDirectory* dir = db::LockedDatabase(desktop())) failure = db::DeleteMenuFile(*dir, item->secondText);
  // A file already gone is what was wanted.
  if (failure && failure.error != ENOENT) {
    ShowMenuFileFailure("menu not deleted", failure);
  } else {
    // As with the MenuGone notice, the window goes while its item still exists; after the next
    // call `item` is no longer valid.
    CloseWindowOf(item);
    RemoveMenuFromLists(item);
    DrawNameText(true);
  }
  desktop().RedrawAll();
}

// --- Drawing and events ---

void MenusWindow::DrawNameText(bool present) {
  if (!IsOpen() || list_ == nullptr) return;
  Desktop& d = desktop();
  std::string name;
  // With nothing selected the name stays empty, and drawing it clears what the bar showed before.
  if (list_->selectedItem != nullptr) name = list_->selectedItem->text.substr(0, kNameChars);
  ui::PointerHidden hidden(d);
  ui::DrawTextOnBar(d.kit, x1 + 29, x2 - 27, y2 - 46, ui::kBlack, ui::kFieldBack, name.c_str());
  if (present) d.PresentRect(x1 + 29, x2 - 27, y2 - 53, y2 - 46);
}

void MenusWindow::Draw() {
  kit::Kit& kit = desktop().kit;
  // A false result ends the drawing here, so the controls, name and buttons below belong to the
  // open window only.
  if (!ui::DrawZoomWindow(kit, x1, x2, y1, y2, IsOpen(), IsTop(), ui::kMenusColours, "menus")) return;
  DrawControls();
  ui::DrawFieldPanel(kit, x1 + 17, x2 - 17, y2 - 63);
  std::string name;
  if (list_ != nullptr && list_->selectedItem != nullptr) {
    name = list_->selectedItem->text.substr(0, kNameChars);
  }
  ui::DrawTextOnBar(kit, x1 + 29, x2 - 27, y2 - 46, ui::kBlack, ui::kFieldBack, name.c_str());
  const int by = y2 - kButtonsFromBottom;
  // "new" and "rename" have lamps because they stay lit while the name is being typed; "view" and
  // "delete" act at once and are plain buttons.
  ui::DrawLampButton(kit, x1 + kNewX1, x1 + kNewX2, by, "new", 1);
  ui::DrawLampButton(kit, x1 + kRenameX1, x1 + kRenameX2, by, "rename", 1);
  ui::DrawButton(kit, x1 + kViewX1, x1 + kViewX2, by, "view", 1);
  ui::DrawButton(kit, x1 + kDeleteX1, x1 + kDeleteX2, by, "delete", 1);
}

void MenusWindow::HandleEvent(EventCode& code) {
  // Runs before the IsOpen test, since the common handling may itself open or close the window.
  HandleCommon(code);
  if (!IsOpen() || list_ == nullptr) return;
  Desktop& d = desktop();
  if (code == code::kLeftPress) {
    const int by = y2 - kButtonsFromBottom;
    auto button = [&](int bx1, int bx2) { return d.MouseInRect(x1 + bx1, x1 + bx2, by, by + 19); };
    // The list and its bars get the press before the buttons do. TakePress also rewrites `code` to
    // say how the press ended.
    const ListBox::PressTaker taker = list_->TakePress(code);
    if (taker == ListBox::PressTaker::kList) {
      // Read before `code` is cleared. A double click or an item dropped outside the list opens
      // the menu; any other press in the list may have changed the selection, so the name is drawn
      // again.
      const bool view = code == code::kDroppedOutside || code == code::kItemDoubleClick;
      code = code::kNothing;
      if (view) ViewMenu();
      else DrawNameText(true);
    } else if (taker == ListBox::PressTaker::kBar) {
      // a bar scrolled the list
    } else if (button(kDeleteX1, kDeleteX2)) {
      DeleteAction();
    } else if (button(kNewX1, kNewX2)) {
      NewAction();
    } else if (button(kRenameX1, kRenameX2)) {
      RenameAction();
    } else if (button(kViewX1, kViewX2)) {
      ViewMenu();
    }
    // Holds until the button is released, so one long press does not start an action twice.
    d.WaitButtonUp();
    return;
  }
  // The list tries each key first and redraws the name through the callback; only a key it leaves
  // over is matched with the button letters, in either case.
  if (code != code::kKey || !list_->KeyLeftForOwner(code, [this] { DrawNameText(true); })) return;
  switch (std::toupper(d.keyChar)) {
    case 'N': NewAction(); break;
    case 'R': RenameAction(); break;
    case 'V': ViewMenu(); break;
    case 'D': DeleteAction(); break;
    default: break;
  }
}

}  // namespace plumo::menus
