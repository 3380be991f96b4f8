// A menu window: the recipes of one menu file in a list, dragged or copied onto other menus,
// moved within the list, viewed, removed and printed.
#include "menus/menu_window.h"

#include <cctype>
#include <cerrno>
#include <utility>
#include <vector>

#include "db/menu_file.h"
#include "kit/backend.h"
#include "kit/kit.h"
#include "menus/print_action.h"
#include "menus/recipe_window.h"
#include "platform/file_ops.h"
#include "platform/mapped_file.h"
#include "platform/mem_available.h"
#include "platform/program_dir.h"
#include "ui/desktop.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "db/windows/locked_database.h"

namespace plumo::menus {

using db::kRecordSize;
using db::RecipeRecord;
using ui::Desktop;
using ui::EventCode;
using ui::ListItem;
using ui::Window;
namespace code = ui::code;
namespace keys = ui::keys;

namespace {

// Geometry, relative to the open frame.
constexpr int kIconW = 250, kIconH = 19;
constexpr int kOpenX = 100, kOpenY = 100;
constexpr int kOpenW = 391, kOpenH = 244;
constexpr int kListX1 = 17, kListX2 = 359, kListY1 = 27, kListY2 = 158;
constexpr int kVBarX = 365, kHBarY = 164;
constexpr int kRowHeight = 14;
constexpr int kLabelChars = 25;
constexpr int kNameChars = 41;
constexpr int kTitleOpenChars = 42, kTitleIconChars = 26;
// Buttons: x ranges relative to x1 (print ends at x2 - 17), from y2 - 35, 20 rows.
constexpr int kViewX1 = 17, kViewX2 = 96, kCopyX1 = 97, kCopyX2 = 176, kRemoveX1 = 177,
              kRemoveX2 = 272, kPrintX1 = 273;
constexpr int kButtonsFromBottom = 35;

// What one list item of a title holds on the heap, roughly: the item, its string's buffer
// (beyond the short-string room), the array slot and the allocator's own words.
uint64_t ItemCost(size_t titleLength) {
  // A 20-character title adds 20 + 1 + 16 = 37 bytes to the fixed part; one of 15 or fewer adds
  // nothing.
  uint64_t cost = sizeof(ListItem) + sizeof(void*) + 32;
  if (titleLength > 15) cost += titleLength + 1 + 16;
  return cost;
}

// Gives null for a null pointer as well as for other kinds of window, so callers need test only
// the result.
MenuWindow* AsMenuWindow(Window* w) { return dynamic_cast<MenuWindow*>(w); }

// Walks from the top window down, so where windows overlap the one in front is found.
Window* WindowUnderPointer(Desktop& d) {
  for (Window* w = d.topWindow; w != nullptr; w = w->below) {
    if (w->ContainsMouse()) return w;
  }
  return nullptr;
}

}  // namespace

// --- Window forms of the rewrites ---

// A rewrite that failed left the file as it was, or gone: the user is told the file and the
// reason, and the window's list shows the file again as it stands.
static void ShowRewriteFailure(MenuWindow& window, const platform::Failure& failure) {
  ui::ShowFailure(window.desktop(), "menu not changed", failure);
  window.Reload();
  window.desktop().RedrawAll();
}

void CopyRecipeToMenu(MenuWindow& target, int position, MenuWindow& source) {
  const int i = source.SelectedNumber();
  if (i == 0) return;
  RecipeRecord entry;
  if (!db::ReadMenuRecord(source.path(), i, entry)) return;
  // The list follows the file, so it keeps mirroring it even when the rewrite failed.
  const db::LockedDirectory* dir = db::LockedDatabase(target.desktop());
  if (dir == nullptr) return;
  platform::Failure failure;
  const db::CopyResult copied = db::InsertMenuEntry(*dir, target.path(), position, entry, &failure);
  if (copied == db::CopyResult::kCopied) {
    target.recipeList()->AddItem(position, entry.title, "", entry.textOffset);
  } else if (copied == db::CopyResult::kFailed) {
    ShowRewriteFailure(target, failure);
  }
}

void ReorderMenuFile(MenuWindow& window, const ListItem* moved) {
  RecipeList* list = window.recipeList();
  const int n = list->IndexOf(moved) + 1;
  const db::LockedDirectory* dir = db::LockedDatabase(window.desktop());
  if (n == 0 || dir == nullptr) return;
  if (const platform::Failure failure = db::MoveMenuEntry(*dir, window.path(), list->movedFrom, n))
    ShowRewriteFailure(window, failure);
}

bool RemoveRecipeFromMenu(const ListItem* item, MenuWindow& window) {
  const int i = window.recipeList()->IndexOf(item) + 1;
  const db::LockedDirectory* dir = db::LockedDatabase(window.desktop());
  if (i == 0 || dir == nullptr) return false;
  if (const platform::Failure failure = db::RemoveMenuEntry(*dir, window.path(), i)) {
    ShowRewriteFailure(window, failure);
    return false;
  }
  return true;
}

// --- Placement ---

ui::Rect PlaceMenuIcon(const Desktop& d, const Window* self) {
  // Tries places from 309, 0, steps right past an overlap and starts a new row where the screen
  // ends. With one icon at 309, 0 the next left is 309 + 250 + 6 = 565; its right edge, 815, is
  // off the screen, so left returns to 309 and top becomes 19 + 3 = 22.
  constexpr int w = kIconW, h = kIconH;
  auto iconRect = [](const Window& win) {
    if (win.state == ui::kIcon) return win.rect();
    // A window that is not an icon keeps a claim on the place where its icon will be.
    return ui::Rect{win.otherX, win.otherX + win.iconWidth, win.otherY, win.otherY + win.iconHeight};
  };
  auto firstOverlap = [&](const ui::Rect& c) -> const Window* {
    for (const Window* win = d.topWindow; win != nullptr; win = win->below) {
      if (win != self && ui::RectsOverlap(c, iconRect(*win))) return win;
    }
    return nullptr;
  };
  auto offScreen = [](const ui::Rect& c) { return c.x2 >= 800 || c.y2 >= 600; };
  auto at = [](int left, int top) { return ui::Rect{left, left + w, top, top + h}; };
  int left = 309, top = 0;
  ui::Rect c = at(left, top);
  const Window* o = nullptr;
  while (!offScreen(c) && (o = firstOverlap(c)) != nullptr) {
    left = o->state == ui::kIcon ? o->x2 + 6 : o->otherX + w + 6;
    c = at(left, top);
    if (offScreen(c)) {
      left = 309;
      c = at(left, top);
      if (const Window* below = firstOverlap(c)) {
        top = below->state == ui::kIcon ? below->y2 + 3 : below->otherY + h + 3;
        c = at(left, top);
      }
    }
  }
  // When the rows run past the bottom edge a fixed place is used, whether or not something
  // overlaps it.
  if (offScreen(c)) c = at(274, 325);
  return c;
}

// --- The recipe list ---

RecipeList::RecipeList(int x1, int x2, int y1, int y2, ui::Control* next)
    : ListBox(x1, x2, y1, y2, next, ui::ListMouse::kDrag, ui::ListKeys::kPlain) {}

// The label follows the pointer on the shown page. The list of the top window scrolls while the
// pointer is held at its upper or lower edge; a menu window under the pointer comes to the
// front. A release in this list moves the title there; on another menu window it copies it.
void RecipeList::HandleEvent(EventCode& code) {
  if (owner == nullptr) return;
  auto* self = static_cast<MenuWindow*>(owner);
  Desktop& d = desktop();
  kit::Kit& kit = d.kit;
  // The recipe under the pointer is selected; a press on no recipe only clears the key cursor.
  keyCursor = 0;
  const ui::ItemHit hit = ItemAt();
  selectedItem = hit.item;
  if (hit.item == nullptr) {
    ui::PointerHidden hidden(d);
    DrawItems();
    PresentOwner();
    return;
  }
  auto [lastX, lastY, label, w, x, y] = BeginLabelDrag(hit);
  int buttons = 1;
  Window* startTop = d.topWindow;
  RecipeList* topList = this;
  int rememberedTop = topRow;
  std::vector<uint8_t> saved;

  // Labels are drawn on the shown page (both pages agree); other drawing keeps the protocol.
  auto protocolPages = [&] {
    kit.SetVisualPage(1 - d.drawingPage);
    kit.SetActivePage(d.drawingPage);
  };
  auto labelPages = [&] {
    kit.SetVisualPage(d.drawingPage);
    kit.SetActivePage(d.drawingPage);
  };
  auto scrollTo = [&](RecipeList* list, int row) {
    protocolPages();
    list->SetTopRow(row);
    list->DrawItems();
    if (list->verticalBar != nullptr) list->verticalBar->DrawTrack();
    list->PresentOwner();
    labelPages();
  };
  labelPages();

  // The label follows the pointer until the button is let go.
  while ((buttons & 1) != 0) {
    bool scrolling = false;
    // Auto-scroll of the top window's list, or back to its remembered row.
    MenuWindow* top = AsMenuWindow(d.topWindow);
    if (top != nullptr && top->IsOpen()) {
      RecipeList* l = top->recipeList();
      if (l->count > l->rows && ui::InRange(d.mouseY, l->y1, l->y2) &&
          (ui::InRange(x, l->x1, l->x2) || ui::InRange(x + w, l->x1, l->x2))) {
        int wanted = l->topRow;
        if (d.mouseY < l->y1 + 10) --wanted;
        else if (d.mouseY > l->y2 - 10) ++wanted;
        ui::Clamp(wanted, 0, l->count - l->rows);
        if (wanted != l->topRow) {
          scrollTo(l, wanted);
          scrolling = true;
        }
      } else if (l == topList && l->topRow != rememberedTop) {
        scrollTo(l, rememberedTop);
      }
    }
    // A menu window under the pointer comes to the front.
    Window* under = WindowUnderPointer(d);
    if (under != nullptr && under != d.topWindow && AsMenuWindow(under) != nullptr) {
      if (topList != nullptr && topList->topRow != rememberedTop && topList->OwnerOpen()) {
        scrollTo(topList, rememberedTop);
      }
      protocolPages();
      under->BringToFront();
      labelPages();
      topList = AsMenuWindow(under)->recipeList();
      rememberedTop = topList->topRow;
    }
    // The label at its place until the pointer moves.
    ui::StepDragLabel(d, label, saved, x, y, lastX, lastY, buttons, scrolling);
  }
  d.leftDown = false;
  protocolPages();
  d.ShowMouse();

  // The drop: within this list a move, onto another menu window a copy.
  MenuWindow* top = AsMenuWindow(d.topWindow);
  if (top != nullptr && top->ContainsMouse()) {
    if (top == self) {
      if (ContainsMouse()) {
        const int position = (d.mouseY - (y1 + 8)) / kRowHeight + topRow + 1;
        MoveItem(selectedItem, position);
              code = code::kItemMoved;
      }
    } else {
      RecipeList* tl = top->recipeList();
      int position = tl->count + 1;
      if (top->IsOpen() && tl->ContainsMouse()) {
        position = (d.mouseY - tl->y1 + 4) / kRowHeight + tl->topRow + 1;
      }
      ui::Clamp(position, 1, tl->count + 1);
      CopyRecipeToMenu(*top, position, *self);
      ui::PointerHidden hidden(d);
      d.PresentRect(top->x1, top->x2, top->y1, top->y2);
    }
  }
  // The window that was on top before the drag is on top again.
  if (startTop != nullptr && startTop->linked()) startTop->BringToFront();
}

// --- The window ---

MenuWindow::MenuWindow(Desktop& desktop, const std::string& titleText, const std::string& path,
                       std::function<uint64_t()> freeMemorySource)
    : Window(desktop), freeMemory(std::move(freeMemorySource)), path_(path) {
  title = titleText;
  const ui::Rect icon = PlaceMenuIcon(desktop, this);
  SetupIconWindow(ui::kind::kMenu, ui::frame::kZoomBox | ui::frame::kCloseBox, icon.x1, icon.y1,
                  kIconW, kIconH, kOpenX, kOpenY, kOpenW, kOpenH);
  list_ = new RecipeList(kOpenX + kListX1, kOpenX + kListX2, kOpenY + kListY1, kOpenY + kListY2,
                         nullptr);
  vbar_ = ui::ScrollBar::Vertical(kOpenX + kVBarX, kOpenY + kListY1, kOpenY + kListY2, list_);
  hbar_ = ui::ScrollBar::Horizontal(kOpenX + kListX1, kOpenX + kListX2, kOpenY + kHBarY, vbar_);
  SetControls(hbar_);
  ui::TieListBars(*list_, *vbar_, *hbar_, ui::kMenuColours.pattern, ui::kMenuColours.base);
  // With sticky zoom on, an icon's controls wait where the frame will open: anchored at the
  // icon's top-right corner, as every icon's are once the setting is switched on.
  if (desktop.options.stickyZoomOff == 0) ReanchorControls();
  Reload();
}

void MenuWindow::Rename(const std::string& titleText, const std::string& path) {
  title = titleText;
  path_ = path;
  // A recipe window open on this menu reads and writes the file where it now is.
  FollowMenuFileOf(desktop(), *this, path);
}

void MenuWindow::Reload() {
  if (list_ == nullptr) return;
  // The list emptied.
  list_->ClearItems();
  lowMemory_ = false;
  // The free memory is read once; each item then counts against it.
  // The file is mapped, not copied: its pages come from the page cache as the loop reads them.
  platform::MappedFile bytes;
  if (bytes.Open(path_)) {
    const size_t records = bytes.size() / kRecordSize;
    const uint64_t freeBytes = freeMemory ? freeMemory() : platform::MemAvailable();
    uint64_t used = 0;
    ListItem* last = nullptr;
    if (records > 1) list_->ReserveItems(records - 1);
    for (size_t i = 1; i < records && !lowMemory_; ++i) {
      const auto* record = reinterpret_cast<const uint8_t*>(bytes.data() + i * kRecordSize);
      const std::string_view t = db::RecordTitle(record);
      // Each item keeps its entry's key, so a reload can find the selected recipe again.
      last = list_->AppendItem(std::string(t), "", last, db::RecordKey(record));
      used += ItemCost(t.size());
      if (freeBytes < kLowMemoryBytes + used) lowMemory_ = true;
    }
  }
  // Shown from the top, nothing selected; the bars measure the new list.
  list_->topRow = 0;
  list_->leftColumn = 0;
  list_->selectedItem = nullptr;
  if (list_->keyCursor > list_->count) list_->keyCursor = list_->count;
  vbar_->thumb = 0;
  hbar_->thumb = 0;
  vbar_->Recalculate();
  hbar_->Recalculate();
}

void MenuWindow::ReloadKeepingPlace() {
  if (list_ == nullptr) return;
  const int top = list_->topRow, left = list_->leftColumn;
  const bool selected = list_->selectedItem != nullptr;
  const std::intptr_t key = selected ? list_->selectedItem->data : 0;
  Reload();
  if (selected) {
    for (ListItem* item = list_->firstItem; item != nullptr; item = item->next) {
      if (item->data == key) {
        list_->selectedItem = item;
        break;
      }
    }
  }
  // The bars clamp the rows and columns into what the list now holds.
  list_->topRow = top;
  list_->leftColumn = left;
  vbar_->Recalculate();
  hbar_->Recalculate();
}

void MenuWindow::DropItem(int i) {
  if (list_ == nullptr) return;
  ListItem* item = list_->Item(i - 1);
  if (item == nullptr) return;
  ListItem* selected = list_->selectedItem == item ? nullptr : list_->selectedItem;
  list_->RemoveItem(item);
  list_->selectedItem = selected;
  vbar_->Recalculate();
  hbar_->Recalculate();
}

void FollowRecipeKey(Desktop& desktop, int32_t oldKey, int32_t newKey) {
  for (Window* w = desktop.topWindow; w != nullptr; w = w->below) {
    MenuWindow* menu = w->kind == ui::kind::kMenu ? AsMenuWindow(w) : nullptr;
    if (menu == nullptr || menu->recipeList() == nullptr) continue;
    ListItem* selected = menu->recipeList()->selectedItem;
    if (selected != nullptr && selected->data == oldKey) selected->data = newKey;
  }
}

void MenuWindow::Done(bool free) {
  Desktop& d = desktop();
  CloseRecipeWindowOf(d, *this);
  if (onGone) std::exchange(onGone, nullptr)(*this);
  path_.clear();
  path_.shrink_to_fit();
  list_ = nullptr;
  vbar_ = nullptr;
  hbar_ = nullptr;
  Window::Done(free);
}

// Counts from 1, so the result serves as the record number in the file; 0 means no selection, and
// callers must not take it for the header.
int MenuWindow::SelectedNumber() const {
  if (list_ == nullptr || list_->selectedItem == nullptr) return 0;
  return list_->IndexOf(list_->selectedItem) + 1;
}

void MenuWindow::DrawNameBar() {
  std::string name;
  if (list_ != nullptr && list_->selectedItem != nullptr) {
    name = list_->selectedItem->text.substr(0, kNameChars);
  }
  ui::DrawTextOnBar(desktop().kit, x1 + 29, x2 - 27, y2 - 46, ui::kBlack, ui::kFieldBack, name.c_str());
}

void MenuWindow::DrawNameText(bool present) {
  if (!IsOpen()) return;
  Desktop& d = desktop();
  ui::PointerHidden hidden(d);
  DrawNameBar();
  if (present) d.PresentRect(x1 + 29, x2 - 27, y2 - 53, y2 - 46);
}

void MenuWindow::Draw() {
  kit::Kit& kit = desktop().kit;
  const ui::FrameColours& c = ui::kMenuColours;
  if (!IsOpen()) {
    ui::DrawCloseZoomIcon(kit, x1, x2, y1, y2, title.substr(0, kTitleIconChars).c_str(), c.title,
                          IsTop());
    return;
  }
  ui::DrawCloseZoomFrame(kit, x1, x2, y1, y2, title.substr(0, kTitleOpenChars).c_str(), c.title,
                         c.pattern, c.base, IsTop());
  DrawControls();
  ui::DrawFieldPanel(kit, x1 + 17, x2 - 17, y2 - 63);
  DrawNameBar();
  const int by = y2 - kButtonsFromBottom;
  ui::DrawButton(kit, x1 + kViewX1, x1 + kViewX2, by, "view", 1);
  ui::DrawButton(kit, x1 + kCopyX1, x1 + kCopyX2, by, "copy", 1);
  ui::DrawButton(kit, x1 + kRemoveX1, x1 + kRemoveX2, by, "remove", 1);
  ui::DrawLampButton(kit, x1 + kPrintX1, x2 - 17, by, "print", 1);
  if (printing_) ui::SetLamp(kit, x1 + kPrintX1, x2 - 17, by, ui::kLampOn);
}

void MenuWindow::HandleEvent(EventCode& code) {
  HandleCommon(code);
  if (!IsOpen() || list_ == nullptr) return;
  Desktop& d = desktop();
  if (code == code::kLeftPress) {
    const int by = y2 - kButtonsFromBottom;
    auto button = [&](int bx1, int bx2) { return d.MouseInRect(bx1, bx2, by, by + 19); };
    const ui::ListBox::PressTaker taker = list_->TakePress(code);
    if (taker == ui::ListBox::PressTaker::kList) {
      if (code == code::kItemMoved) {
        ReorderMenuFile(*this, list_->selectedItem);
        code = code::kNothing;
      }
      DrawNameText(true);
    } else if (taker == ui::ListBox::PressTaker::kBar) {
      // a bar scrolled the list
    } else if (button(x1 + kViewX1, x1 + kViewX2)) {
      ViewAction();
    } else if (button(x1 + kCopyX1, x1 + kCopyX2)) {
      CopyAction(false);
    } else if (button(x1 + kRemoveX1, x1 + kRemoveX2)) {
      RemoveAction();
    } else if (button(x1 + kPrintX1, x2 - 17)) {
      PrintAction();
    }
    d.WaitButtonUp();
    return;
  }
  if (code != code::kKey || !list_->KeyLeftForOwner(code, [this] { DrawNameText(true); })) return;
  switch (std::toupper(d.keyChar)) {
    case 'V': ViewAction(); break;
    case 'R': RemoveAction(); break;
    case 'P': PrintAction(); break;
    case 'C': CopyAction(true); break;
    default: break;
  }
}

void MenuWindow::ViewAction() {
  int entry = SelectedNumber();
  if (entry == 0 && list_->count > 0) entry = 1;
  OpenRecipe(entry);
}

void MenuWindow::OpenRecipe(int entry) {
  RecipeWindowHooks hooks;
  hooks.entryRemoved = [this](int removed) { DropItem(removed); };
  hooks.keyChanged = [&d = desktop()](int32_t oldKey, int32_t newKey) { FollowRecipeKey(d, oldKey, newKey); };
  ViewRecipe(desktop(), *this, path_, entry, std::move(hooks));
}

void MenuWindow::RemoveAction() {
  ListItem* item = list_->selectedItem;
  if (item == nullptr) return;
  Desktop& d = desktop();
  if (!RemoveRecipeFromMenu(item, *this)) return;
  ui::PointerHidden hidden(d);
  list_->RemoveItem(item);
  DrawNameBar();
  d.PresentRect(x1, x2, y1, y2);
}

void MenuWindow::ShowPrintLamp() {
  if (!IsOpen()) return;
  Desktop& d = desktop();
  if (!IsTop()) {
    d.RedrawAll();  // the lamp may be under another window
    return;
  }
  const int by = y2 - kButtonsFromBottom;
  ui::PointerHidden hidden(d);
  ui::SetLamp(d.kit, x1 + kPrintX1, x2 - 17, by, printing_ ? ui::kLampOn : ui::kFace);
  d.PresentRect(x1 + kPrintX1, x2 - 17, by, by + 19);
}

void MenuWindow::PrintAction() {
  const int i = SelectedNumber();
  // One print at a time from a window: its lamp stays lit until the print has ended.
  if (i == 0 || printing_) return;
  Desktop& d = desktop();
  RecipeRecord record;
  if (!db::ReadMenuRecord(path_, i, record)) return;
  printing_ = true;
  ShowPrintLamp();
  d.kit.Pump();  // the lit lamp is on the screen before the print starts
  MenuWindow* self = this;
  Desktop* desktop = &d;
  PrintRecipeFromWindow(d, record, [desktop, self] {
    // The window may have been closed while a print command ran.
    if (!desktop->Holds(self)) return;
    self->printing_ = false;
    self->ShowPrintLamp();
  });
}

// The drop steered by keys or the mouse: the label follows the pointer until Enter, a button
// (press when started by a key, release when started by a click) or Esc.
void MenuWindow::CopyAction(bool byKey) {
  ListItem* selected = list_->selectedItem;
  if (selected == nullptr) return;
  Desktop& d = desktop();
  kit::Kit& kit = d.kit;
  Window* startTop = d.topWindow;
  const std::string label = selected->text.substr(0, kLabelChars);
  const int w = 8 * static_cast<int>(label.size());
  // The label starts at the name field; the pointer hidden, fresh motion counters.
  int px = x1 + 29, py = y2 - 46;
  kit.MouseMove(px, py);
  px = d.mousePresent ? kit.pointer().x : px;
  py = d.mousePresent ? kit.pointer().y : py;
  d.HideMouse();
  int mdx = 0, mdy = 0;
  if (d.mousePresent) kit.MouseMotion(mdx, mdy);  // fresh counters
  std::vector<uint8_t> saved;
  bool drop = false, cancel = false, closeRequested = false;
  // The label moves by mouse or arrow keys until it is dropped or the copy cancelled.
  while (!drop && !cancel) {
    d.mouseX = px;
    d.mouseY = py;
    // A menu window under the label comes to the front.
    Window* under = WindowUnderPointer(d);
    if (under != nullptr && under != d.topWindow && AsMenuWindow(under) != nullptr) {
      under->BringToFront();
    }
    // The label on the shown page.
    kit.SetVisualPage(d.drawingPage);
    kit.SetActivePage(d.drawingPage);
    kit.SaveBlock(saved, px, px + w, py - 7, py);
    ui::DrawText(kit, px, py, ui::kPink, label.c_str());
    // Wait for a move, a drop or a cancel.
    int dx = 0, dy = 0;
    for (;;) {
      const bool inputEnded = kit.backend().InputEnded();
      if (d.mousePresent) {
        const int buttons = kit.MouseButtons();
        if (byKey ? buttons != 0 : (buttons & 1) == 0) {
          drop = true;
          break;
        }
        kit.MouseMotion(mdx, mdy);
        dx += mdx;
        dy += mdy;
      }
      if (kit.KeyWaiting()) {
        const kit::Key key = kit.ReadKey();
        const int step = (kit.ShiftFlags() & 3) != 0 ? 20 : 12;
        if (key.code == keys::kEnter) {
          drop = true;
        } else if (key.code == keys::kEsc) {
          cancel = true;
        } else if (ui::IsCloseRequest(key)) {
          cancel = true;  // as Esc; the request is kept for the main loop
          closeRequested = true;
        } else if (key.code == 0) {
          keys::StepByArrow(key.scan, step, dx, dy);
        }
      }
      if (drop || cancel || dx != 0 || dy != 0) break;
      if (inputEnded && kit.keysQueued() == 0) {
        cancel = true;  // no input can come any more
        break;
      }
      kit.Idle();
    }
    // What lay under the label back, and the label's new place.
    kit.RestoreBlock(saved, px, px + w, py - 7, py);
    kit.SetVisualPage(1 - d.drawingPage);
    kit.SetActivePage(d.drawingPage);
    px += dx;
    py += dy;
    ui::Clamp(px, 0, kit::kWidth - 1 - w);
    ui::Clamp(py, 8, kit::kHeight - 1);
    kit.MouseMove(px, py);
  }
  d.mouseX = px;
  d.mouseY = py;
  d.ShowMouse();
  // Dropped on another menu window: a copy at the row under the label, else at its end.
  if (drop) {
    MenuWindow* top = AsMenuWindow(d.topWindow);
    if (top != nullptr && top != this && top->ContainsMouse()) {
      RecipeList* tl = top->recipeList();
      int position = tl->count + 1;
      if (top->IsOpen() && tl->ContainsMouse()) {
        position = (d.mouseY - tl->y1 + 4) / kRowHeight + tl->topRow + 1;
      }
      ui::Clamp(position, 1, tl->count + 1);
      CopyRecipeToMenu(*top, position, *this);
      ui::PointerHidden hidden(d);
      d.PresentRect(top->x1, top->x2, top->y1, top->y2);
    }
  }
  // The window that was on top is on top again; keys typed meanwhile are dropped.
  if (startTop != nullptr && startTop->linked()) startTop->BringToFront();
  d.FlushKeys();
  if (closeRequested) ui::KeepCloseRequest(kit);
}

}  // namespace plumo::menus
