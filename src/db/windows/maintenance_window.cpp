// The maintenance window: its lists, selections and lamps drawn, its buttons and keys, and the
// operations run from it with their progress and failure boxes.
#include "db/windows/maintenance_window.h"

#include <vector>

#include "db/database.h"
#include "kit/kit.h"
#include "platform/file_ops.h"
#include "platform/output_guard.h"
#include "platform/program_dir.h"
#include "ui/char_sets.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/edit_field.h"
#include "ui/list_box.h"
#include "ui/long_run.h"
#include "ui/palette.h"
#include "ui/scroll_bar.h"
#include "utility/file_window.h"
#include "db/windows/locked_database.h"
#include "db/windows/menu_list.h"

namespace plumo::db {

using ui::EventCode;
namespace code = ui::code;

namespace {

constexpr int kIconW = 80, kIconH = 19;
constexpr int kOpenW = 540, kOpenH = 263;
// The two lists and their bars, from the open window's top-left corner.
constexpr int kListY1 = 27, kListY2 = 130, kHorizontalBarY = 136;
constexpr int kMenuX1 = 17, kMenuX2 = 319, kMenuBarX = 325;
constexpr int kCategoryX1 = 345, kCategoryX2 = 508, kCategoryBarX = 514;
// Selection fields and their texts.
constexpr int kFieldY = 153, kSelectionY = 170;
constexpr int kMenuNameChars = 37, kCategoryChars = 19;
// Buttons: the first row and the rebuild row.
constexpr int kRowY = 181, kRebuildY = 227;
constexpr int kDeleteRecX1 = 17, kDeleteRecX2 = 120;
constexpr int kAddX1 = 121, kAddX2 = 215;
constexpr int kRemoveX1 = 216, kRemoveX2 = 334;
constexpr int kRenameX1 = 345, kRenameX2 = 435;
constexpr int kDeleteX1 = 436;
constexpr int kRebuildX1 = 17, kRebuildX2 = 310, kStopX1 = 311;
// The progress bar.
constexpr int kBarY1 = 215, kBarY2 = 218;
constexpr int kBarLeft = 27, kBarSpan = 487, kBarMin = 28, kBarMax = 513;
constexpr int kBarColour = ui::kDarkBlue;
// The rename entry.
constexpr int kRenameLength = 56, kRenameWidth = 18;

// The last argument is the control that follows this one in the window's chain; the caller keeps a
// plain pointer and must put the list into that chain, which owns it.
ui::ListBox* NewList(int x1, int x2, int y1, int y2, ui::Control* next) {
  return new ui::ListBox(x1, x2, y1, y2, next, ui::ListMouse::kDrag, ui::ListKeys::kMaintenance);
}

// Links list and bars in both directions, so all three objects must exist before the call. The bar
// constructors receive only a chain neighbour, which for most bars is not the list they scroll.
void TieBars(ui::ListBox* list, ui::ScrollBar* vertical, ui::ScrollBar* horizontal) {
  list->verticalBar = vertical;
  list->horizontalBar = horizontal;
  for (ui::ScrollBar* bar : {vertical, horizontal}) {
    bar->list = list;
    bar->trackPattern = ui::kMaintenanceColours.pattern;
    bar->trackBase = ui::kMaintenanceColours.base;
  }
}

}  // namespace

std::string MaintenanceWindowTitle(int32_t recipeCount) {
  return "maintenance   " + std::to_string(recipeCount) + " recipes";
}

MaintenanceWindow::MaintenanceWindow(ui::Desktop& desktop, int iconX, int iconY, int openX,
                                     int openY)
    : Window(desktop) {
  SetupIconWindow(ui::kind::kMaintenance, ui::frame::kZoomBox, iconX, iconY, kIconW, kIconH,
                  openX, openY, kOpenW, kOpenH);
  const int x = openX, y = openY;
  menuList_ = NewList(x + kMenuX1, x + kMenuX2, y + kListY1, y + kListY2, nullptr);
  menuVertical_ = ui::ScrollBar::Vertical(x + kMenuBarX, y + kListY1, y + kListY2, menuList_);
  menuHorizontal_ = ui::ScrollBar::Horizontal(x + kMenuX1, x + kMenuX2, y + kHorizontalBarY,
                                              menuVertical_);
  categoryList_ = NewList(x + kCategoryX1, x + kCategoryX2, y + kListY1, y + kListY2,
                          menuHorizontal_);
  categoryVertical_ = ui::ScrollBar::Vertical(x + kCategoryBarX, y + kListY1, y + kListY2,
                                              categoryList_);
  categoryHorizontal_ = ui::ScrollBar::Horizontal(x + kCategoryX1, x + kCategoryX2,
                                                  y + kHorizontalBarY, categoryVertical_);
  SetControls(categoryHorizontal_);
  TieBars(menuList_, menuVertical_, menuHorizontal_);
  TieBars(categoryList_, categoryVertical_, categoryHorizontal_);
  focused_ = menuList_;
  recipeCount = CountRecipes(Dir());
  ReloadCategories();
  catalogue_ = desktop.services.Find<MenuCatalogue>();
  if (catalogue_ != nullptr) menus_ = db::ShowMenusInList(*catalogue_, *menuList_);
  recipesChanged_ = desktop.notices.Subscribe<ui::RecipesChanged>([this](const ui::RecipesChanged&) { RecountRecipes(); });
  categoriesChanged_ = desktop.notices.Subscribe<ui::CategoriesChanged>(
      [this](const ui::CategoriesChanged&) { ReloadCategories(); });
}

void MaintenanceWindow::Done(bool free) {
  menus_.Reset();
  catalogue_ = nullptr;
  recipesChanged_.Reset();
  categoriesChanged_.Reset();
  menuList_ = categoryList_ = focused_ = nullptr;
  menuVertical_ = menuHorizontal_ = categoryVertical_ = categoryHorizontal_ = nullptr;
  Window::Done(free);
}

// Points into the selected list item: a menu item carries its path in secondText, while its text
// is what the window shows. The pointer lasts only as long as the item, so the actions copy the
// string before running an operation. Null means no selection.
const std::string* MaintenanceWindow::SelectedMenuPath() const {
  if (menuList_ == nullptr || menuList_->selectedItem == nullptr) return nullptr;
  return &menuList_->selectedItem->secondText;
}

// The same lifetime rule holds as for SelectedMenuPath, and it matters more here: ReloadCategories
// drops every item of this list, and an operation that changes the categories ends with that
// reload.
const std::string* MaintenanceWindow::SelectedCategory() const {
  if (categoryList_ == nullptr || categoryList_->selectedItem == nullptr) return nullptr;
  return &categoryList_->selectedItem->text;
}

// --- Drawing ---

void MaintenanceWindow::Draw() {
  kit::Kit& kit = desktop().kit;
  const std::string heading = MaintenanceWindowTitle(recipeCount);
  if (!ui::DrawZoomWindow(kit, x1, x2, y1, y2, IsOpen(), IsTop(), ui::kMaintenanceColours, "maintn",
                          heading.c_str()))
    return;
  DrawControls();
  ui::DrawFieldPanel(kit, x1 + 17, x1 + 334, y1 + kFieldY);
  ui::DrawFieldPanel(kit, x1 + 345, x2 - 17, y1 + kFieldY);
  ui::DrawButton(kit, x1 + kDeleteRecX1, x1 + kDeleteRecX2, y1 + kRowY, "delete rec", 1);
  ui::DrawButton(kit, x1 + kAddX1, x1 + kAddX2, y1 + kRowY, "add categ", 1);
  ui::DrawButton(kit, x1 + kRemoveX1, x1 + kRemoveX2, y1 + kRowY, "remove categ", 1);
  ui::DrawLampButton(kit, x1 + kRenameX1, x1 + kRenameX2, y1 + kRowY, "rename", 3);
  ui::DrawButton(kit, x1 + kDeleteX1, x2 - 17, y1 + kRowY, "delete", 3);
  ui::DrawRaisedBox(kit, x1 + 17, x2 - 17, y1 + 207, y1 + 226, ui::kFace);
  ui::DrawSunkenEdge(kit, x1 + 25, x2 - 25, y1 + 213, y1 + 220);
  ui::DrawLampButton(kit, x1 + kRebuildX1, x1 + kRebuildX2, y1 + kRebuildY, "rebuild database", 3);
  ui::DrawLampButton(kit, x1 + kStopX1, x2 - 17, y1 + kRebuildY, "stop", 4);
  ui::SetLamp(kit, x1 + kStopX1, x2 - 17, y1 + kRebuildY, ui::kRed);
  DrawSelections();
}

// Draws both texts even when only one selection changed. A missing selection gives an empty
// string, so the bar is still painted and an earlier name disappears. Presenting the result is
// left to the caller.
void MaintenanceWindow::DrawSelections() {
  kit::Kit& kit = desktop().kit;
  const ui::ListItem* menu = menuList_ != nullptr ? menuList_->selectedItem : nullptr;
  const ui::ListItem* category = categoryList_ != nullptr ? categoryList_->selectedItem : nullptr;
  const std::string menuName = menu != nullptr ? menu->text.substr(0, kMenuNameChars) : "";
  const std::string categoryName = category != nullptr ? category->text.substr(0, kCategoryChars) : "";
  ui::DrawTextOnBar(kit, x1 + 29, x1 + 324, y1 + kSelectionY, ui::kBlack, ui::kFieldBack,
                    menuName.c_str());
  ui::DrawTextOnBar(kit, x1 + 357, x2 - 27, y1 + kSelectionY, ui::kBlack, ui::kFieldBack,
                    categoryName.c_str());
}

void MaintenanceWindow::ShowSelf() {
  if (!IsOpen()) return;
  ui::Desktop& d = desktop();
  // Drawing directly would paint over the windows that lie above this one, so the whole desktop is
  // redrawn in order instead.
  if (!IsTop()) {
    d.RedrawAll();
    return;
  }
  ui::PointerHidden hidden(d);
  Draw();
  d.PresentRect(x1, x2, y1, y2);
}

// --- Input ---

void MaintenanceWindow::HandleEvent(EventCode& code) {
  HandleCommon(code);
  // Checked after the common handling, which comes first and may have changed the window's state;
  // the list pointers are null once Done has run.
  if (!IsOpen() || menuList_ == nullptr) return;
  ui::Desktop& d = desktop();
  if (code == code::kLeftPress) {
    // The bars and lists, in chain order; a list only when it has items.
    bool handled = false;
    for (ui::Control* c : {static_cast<ui::Control*>(menuVertical_),
                           static_cast<ui::Control*>(menuHorizontal_),
                           static_cast<ui::Control*>(menuList_),
                           static_cast<ui::Control*>(categoryVertical_),
                           static_cast<ui::Control*>(categoryHorizontal_),
                           static_cast<ui::Control*>(categoryList_)}) {
      // The first control under the mouse ends the search. An empty list receives no event but
      // still counts as handled, so the press is not tried against the buttons.
      if (!c->ContainsMouse()) continue;
      handled = true;
      auto* list = dynamic_cast<ui::ListBox*>(c);
      if (list == nullptr) {
        c->HandleEvent(code);
      } else if (list->count > 0) {
        list->HandleEvent(code);
        // The list has updated its selection by now, so the texts beneath are drawn from the new
        // state.
        if (list->selectedItem != nullptr) {
          ui::PointerHidden hidden(d);
          DrawSelections();
          d.PresentRect(x1, x2, y1, y2);
        }
      }
      break;
    }
    // The buttons; "stop" acts only while an operation runs.
    const int by = y1 + kRowY, ry = y1 + kRebuildY;
    if (!handled) {
      // Buttons are 20 pixels high, from by to by + 19. The chain of else branches lets one press
      // start at most one action, and these edges must match those used in Draw.
      if (d.MouseInRect(x1 + kDeleteRecX1, x1 + kDeleteRecX2, by, by + 19)) DeleteRecipes();
      else if (d.MouseInRect(x1 + kAddX1, x1 + kAddX2, by, by + 19)) AddCategory();
      else if (d.MouseInRect(x1 + kRemoveX1, x1 + kRemoveX2, by, by + 19)) RemoveCategory();
      else if (d.MouseInRect(x1 + kDeleteX1, x2 - 17, by, by + 19)) DeleteSelectedCategory();
      else if (d.MouseInRect(x1 + kRenameX1, x1 + kRenameX2, by, by + 19)) Rename();
      else if (d.MouseInRect(x1 + kRebuildX1, x1 + kRebuildX2, ry, ry + 19)) Rebuild();
    }
    // The press is used up.
    d.WaitButtonUp();
    // The press is used up whatever it hit, including empty ground in the window. Waiting for the
    // release first keeps one long press from being taken as several.
    code = code::kNothing;
    return;
  }
  if (code != code::kKey) return;
  // The focused list first.
  focused_->HandleKey(code);
  // The list answers by rewriting code: an item was chosen, space was pressed, or the key was left
  // as it came.
  if (code == code::kItemChosen) {
    ui::PointerHidden hidden(d);
    DrawSelections();
    d.PresentRect(x1, x2, y1, y2);
    code = code::kNothing;
    return;
  }
  // Space moves the focus to the other list.
  if (code == code::kListSpace) {
    SwitchFocus();
    code = code::kNothing;
    return;
  }
  // Still a plain key means the list had no use for it. Any other code set by the list is passed
  // on to the caller unchanged.
  if (code != code::kKey) return;
  // The buttons' letters.
  switch (d.keyChar) {
    // Several button names share a first letter, so D is "delete rec" and L is "delete", while R
    // is "remove categ", N is "rename" and B is "rebuild database".
    case 'A': case 'a': AddCategory(); break;
    case 'B': case 'b': Rebuild(); break;
    case 'D': case 'd': DeleteRecipes(); break;
    case 'L': case 'l': DeleteSelectedCategory(); break;
    case 'N': case 'n': Rename(); break;
    case 'R': case 'r': RemoveCategory(); break;
    // Returns with code untouched, so an unknown key stays available to the caller.
    default: return;
  }
  code = code::kNothing;
}

// Only the focused list has a key cursor; the other one's is 0 and its position waits in
// savedKeyCursor. With the menu list at 5 and 1 saved, switching gives the category list 1, saves
// 5 and sets the menu list to 0. Switching back restores 5 and saves the category list's position.
// The old cursor must be read before it is zeroed.
void MaintenanceWindow::SwitchFocus() {
  ui::ListBox* other = focused_ == menuList_ ? categoryList_ : menuList_;
  const int lost = focused_->keyCursor;
  other->keyCursor = savedKeyCursor;
  savedKeyCursor = lost;
  focused_->keyCursor = 0;
  focused_ = other;
  ShowSelf();
}

// --- Operations ---

MaintenanceResult MaintenanceWindow::RunOperation(const Operation& op, const char* failureTitle) {
  ui::Desktop& d = desktop();
  kit::Kit& kit = d.kit;
  int barEnd = x1 + kBarLeft;
  // The bar and the system's events are served; "p" or the stop button held down stop the
  // operation at its next question, before its change is decided. Other keys are set aside and
  // given back with a close request when the operation ends.
  ui::LongRun run(d, {x1 + kStopX1, x2 - 17, y1 + kRebuildY, y1 + kRebuildY + 19}, 8,
                  ui::OtherKeys::kKept);
  MaintenanceSettings settings;
  settings.stopRequested = [&]() { return run.StopRequested(); };
  settings.progress = [&](int64_t done, int64_t all) {
    bool moved = false;
    if (all > 0) {
      int end = x1 + static_cast<int>(done * kBarSpan / all + kBarLeft);
      ui::Clamp(end, x1 + kBarMin, x1 + kBarMax);
      if (end != barEnd) {
        barEnd = end;
        run.FillShown(x1 + kBarLeft, end, y1 + kBarY1, y1 + kBarY2, kBarColour);
        kit.MarkChanged();
        moved = true;
      }
    }
    run.Serve(moved);
  };
  MaintenanceResult result = op(*db::LockedDatabase(d), settings);
  run.Finish();
  lastResult = result;
  // A failed operation changed nothing or stopped part way: it says which file and why (the
  // rebuild has a box of its own). A stopped one changed nothing and says nothing.
  if (!result.ok() && !result.stopped && failureTitle != nullptr) {
    d.RedrawAll();
    ui::ShowFailure(d, failureTitle, result.failure);
  }
  return result;
}

void MaintenanceWindow::AfterCategoryChange(const MaintenanceResult& result) {
  if (!result.categoryListsChanged) return;
  desktop().notices.Announce(ui::CategoriesChanged{});  // this window's list among the others
}

void MaintenanceWindow::DeleteRecipes() {
  if (db::LockedDatabase(desktop()) == nullptr) return;
  const std::string* selected = SelectedMenuPath();
  if (selected == nullptr) return;
  const std::string path = *selected;
  const std::string dir = Dir();
  // The recipes leave the index and every other menu; the menu file goes in the same step.
  const MaintenanceResult result = RunOperation([&](const LockedDirectory& locked, const MaintenanceSettings& s) {
    return DeleteMenuRecipes(locked, path, true, s);
  });
  // The count is taken again: repeated or stale entries make "count minus entries" wrong.
  recipeCount = CountRecipes(dir);
  AfterCategoryChange(result);
  if (!platform::FileExists(path)) {
    // Its window closes and it leaves the catalogue and every menu list (paths compared exactly);
    // this window's own list is cleared of it even without a catalogue.
    desktop().notices.Announce(ui::MenuGone{path});
    if (catalogue_ != nullptr) catalogue_->Remove(path);
    for (ui::ListItem* item = menuList_->firstItem; item != nullptr;) {
      ui::ListItem* next = item->next;
      if (item->secondText == path) menuList_->RemoveItem(item);
      item = next;
    }
  }
  // The other menu windows show their files as they are now.
  desktop().notices.Announce(ui::MenusChanged{});
  desktop().RedrawAll();
}

void MaintenanceWindow::AddCategory() {
  if (db::LockedDatabase(desktop()) == nullptr) return;
  const std::string* category = SelectedCategory();
  const std::string* menu = SelectedMenuPath();
  if (category == nullptr || menu == nullptr) return;
  const std::string name = *category, path = *menu;
  const MaintenanceResult result = RunOperation([&](const LockedDirectory& dir, const MaintenanceSettings& s) {
    return AddCategoryToMenu(dir, name, path, s);
  });
  AfterCategoryChange(result);
  ShowSelf();
}

void MaintenanceWindow::RemoveCategory() {
  if (db::LockedDatabase(desktop()) == nullptr) return;
  const std::string* category = SelectedCategory();
  const std::string* menu = SelectedMenuPath();
  if (category == nullptr || menu == nullptr) return;
  const std::string name = *category, path = *menu;
  const MaintenanceResult result = RunOperation([&](const LockedDirectory& dir, const MaintenanceSettings& s) {
    return RemoveCategoryFromMenu(dir, name, path, s);
  });
  AfterCategoryChange(result);
  ShowSelf();
}

void MaintenanceWindow::Rename() {
  if (db::LockedDatabase(desktop()) == nullptr) return;
  const std::string* category = SelectedCategory();
  if (category == nullptr) return;
  const std::string oldName = *category;
  ui::Desktop& d = desktop();
  kit::Kit& kit = d.kit;
  // The rename lamp lit.
  {
    ui::PointerHidden hidden(d);
    ui::SetLamp(kit, x1 + kRenameX1, x1 + kRenameX2, y1 + kRowY, ui::kLampOn);
    d.PresentRect(x1, x2, y1, y2);
  }
  // The new name typed over the old one.
  ui::TextField field;
  field.text = oldName;
  field.allowed = std::string(ui::TextChars());
  field.x = x1 + 357;
  field.y = y1 + kSelectionY;
  field.maxLength = kRenameLength;
  field.width = kRenameWidth;
  field.colour = ui::kBlack;
  ui::EditField(d, field);
  // Only a changed, non-empty name renames.
  if (!field.text.empty() && field.text != oldName) {
    {
      ui::PointerHidden hidden(d);
      const std::string shown = field.text.substr(0, kCategoryChars);
      ui::DrawTextOnBar(kit, x1 + 357, x2 - 27, y1 + kSelectionY, ui::kBlack, ui::kFieldBack,
                        shown.c_str());
      d.PresentRect(x1, x2, y1, y2);
    }
    const std::string newName = field.text;
    const MaintenanceResult result = RunOperation([&](const LockedDirectory& dir, const MaintenanceSettings& s) {
      return RenameCategory(dir, oldName, newName, s);
    });
    AfterCategoryChange(result);
  }
  // Everything drawn again, the lamp out.
  d.RedrawAll();
}

void MaintenanceWindow::DeleteSelectedCategory() {
  if (db::LockedDatabase(desktop()) == nullptr) return;
  const std::string* category = SelectedCategory();
  if (category == nullptr) return;
  const std::string name = *category;
  const MaintenanceResult result = RunOperation([&](const LockedDirectory& dir, const MaintenanceSettings& s) {
    return DeleteCategory(dir, name, s);
  });
  AfterCategoryChange(result);
  desktop().RedrawAll();
}

void MaintenanceWindow::Rebuild() {
  if (db::LockedDatabase(desktop()) == nullptr) return;
  ui::Desktop& d = desktop();
  kit::Kit& kit = d.kit;
  // The rebuild lamp lit, the stop lamp out.
  {
    ui::PointerHidden hidden(d);
    ui::SetLamp(kit, x1 + kRebuildX1, x1 + kRebuildX2, y1 + kRebuildY, ui::kLampOn);
    ui::SetLamp(kit, x1 + kStopX1, x2 - 17, y1 + kRebuildY, ui::kFace);
    d.PresentRect(x1, x2, y1, y2);
  }
  // The rebuild, with its progress on the bar.
  const MaintenanceResult result = RunOperation([&](const LockedDirectory& dir, const MaintenanceSettings& s) {
    return RebuildDatabase(dir, s);
  }, nullptr);
  recipeCount = CountRecipes(Dir());
  AfterCategoryChange(result);
  if (!result.ok() && !result.stopped) {
    // A rebuild that did not run must not look like one that did. A refused one names what of
    // the index cannot be trusted (plumoctl salvage builds it again).
    constexpr size_t kLineChars = 84;  // the box stays inside the screen
    platform::Failure shown = result.failure;
    if (shown.path.rfind(Dir(), 0) == 0) shown.path = shown.path.substr(Dir().size());
    std::string why = shown.Text();
    if (why.size() > kLineChars) why = why.substr(0, kLineChars - 3) + "...";
    ui::ShowMessage(d, "rebuild database",
                    result.refused ? "refused: the index does not account for the database"
                                            : "failed; nothing was changed",
                    why);
  }
  // Entries whose recipe left the index are gone from the menus: every open menu window shows
  // its file again, so that its item k stays record k.
  d.notices.Announce(ui::MenusChanged{});
  // The window drawn again with the new counts.
  ShowSelf();
}

std::string MaintenanceWindow::Dir() const {
  const LockedDirectory* database = db::LockedDatabase(desktop());
  return database != nullptr ? database->path() : platform::ProgramDir();
}

// --- Links ---

void MaintenanceWindow::ReloadCategories() {
  if (categoryList_ == nullptr) return;
  const std::string kept = categoryList_->selectedItem != nullptr ? categoryList_->selectedItem->text : "";
  const bool hadSelection = categoryList_->selectedItem != nullptr;
  CategoryList names;
  if (db::LockedDatabase(desktop()) != nullptr) LoadCategoryList(*db::LockedDatabase(desktop()), names);
  categoryList_->ClearItems();
  ui::ListItem* last = nullptr;
  for (const std::string& name : names.names) {
    last = categoryList_->AppendItem(name, "", last);
    if (hadSelection && name == kept && categoryList_->selectedItem == nullptr) {
      categoryList_->selectedItem = last;
    }
  }
  if (categoryList_->keyCursor > categoryList_->count) categoryList_->keyCursor = categoryList_->count;
  categoryVertical_->Recalculate();
  categoryHorizontal_->Recalculate();
  if (IsOpen() && IsTop()) ShowSelf();
}

void MaintenanceWindow::RecountRecipes() {
  const int32_t count = CountRecipes(Dir());
  // An unchanged count needs no drawing, so callers may report index changes freely.
  if (count == recipeCount) return;
  recipeCount = count;
  // Drawn at once while the window is open on top; otherwise its next drawing shows it.
  if (IsOpen() && IsTop()) ShowSelf();
}

ui::Window* CreateMaintenanceWindow(ui::Desktop& desktop, int iconX, int iconY, int openX,
                                    int openY) {
  desktop.windows.maintenance = desktop.Create<MaintenanceWindow>(iconX, iconY, openX, openY);
  return desktop.windows.maintenance;
}

}  // namespace plumo::db
