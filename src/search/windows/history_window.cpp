// The history pop-up of a search field: opened under the field, served modally, its order and
// scroll position handed back.
#include "search/windows/history_window.h"

#include "kit/kit.h"
#include "ui/desktop.h"
#include "ui/draw.h"
#include "ui/list_box.h"
#include "ui/palette.h"
#include "ui/scroll_bar.h"
#include "utility/file_window.h"

namespace plumo::search {

using ui::EventCode;
namespace code = ui::code;

namespace {
// Geometry, relative to the pop-up's top-left corner.
constexpr int kListX1 = 17, kListX2 = 228, kListY1 = 27, kListY2 = 144;
constexpr int kVerticalBarX = 234;
constexpr int kHorizontalBarY = 150;
}  // namespace

HistoryWindow::HistoryWindow(ui::Desktop& desktop, int x, int y,
                             const std::deque<std::string>& entries)
    : Window(desktop) {
  ui::Clamp(x, 0, kit::kWidth - 1 - kWidth);
  ui::Clamp(y, 0, kit::kHeight - 1 - kHeight);
  kind = ui::kind::kSearchHistory;
  frameFlags = ui::frame::kCloseBox;
  state = ui::kOpen;
  x1 = x;
  x2 = x + kWidth;
  y1 = y;
  y2 = y + kHeight;
  openWidth = iconWidth = kWidth;
  openHeight = iconHeight = kHeight;
  otherX = x;
  otherY = y;
  list_ = new ui::ListBox(x + kListX1, x + kListX2, y + kListY1, y + kListY2, nullptr,
                          ui::ListMouse::kDrag, ui::ListKeys::kHistory);
  vbar_ = ui::ScrollBar::Vertical(x + kVerticalBarX, y + kListY1, y + kListY2, list_);
  hbar_ = ui::ScrollBar::Horizontal(x + kListX1, x + kListX2, y + kHorizontalBarY, vbar_);
  SetControls(hbar_);
  ui::TieListBars(*list_, *vbar_, *hbar_, ui::kHistoryColours.pattern, ui::kHistoryColours.base);
  ui::ListItem* last = nullptr;
  for (const std::string& text : entries) last = list_->AppendItem(text, "", last);
  vbar_->Recalculate();
  hbar_->Recalculate();
}

void HistoryWindow::Done(bool free) {
  chosen_ = nullptr;
  list_ = nullptr;
  vbar_ = nullptr;
  hbar_ = nullptr;
  Window::Done(free);
}

void HistoryWindow::Draw() {
  const ui::FrameColours& c = ui::kHistoryColours;
  ui::DrawCloseFrame(desktop().kit, x1, x2, y1, y2, "history", c.title, c.pattern, c.base,
                     IsTop());
  DrawControls();
}

void HistoryWindow::HandleEvent(EventCode& code) {
  HandleCommon(code);
  if (list_ == nullptr) return;
  ui::Desktop& d = desktop();
  if (code == code::kLeftPress) {
    if (list_->TakePress(code) == ui::ListBox::PressTaker::kList) {
      // A press released on its own row picks the entry; a drag to another row only reorders.
      if ((code == code::kNothing || code == code::kItemDoubleClick) &&
          list_->selectedItem != nullptr) {
        chosen_ = list_->selectedItem;
        code = code::kClose;
      }
    }
    if (code != code::kClose) code = code::kNothing;
    d.WaitButtonUp();
  } else if (code == code::kKey) {
    if (d.keyChar == 0 && d.keyScan == ui::keys::kScanAltX) {
      // The program is to end: the pop-up closes without a choice and the request is kept for
      // the main loop.
      chosen_ = nullptr;
      code = code::kClose;
      ui::KeepCloseRequest(d.kit);
      return;
    }
    list_->HandleKey(code);
    if (code == code::kClose) chosen_ = list_->selectedItem;
  }
}

std::deque<std::string> HistoryWindow::Entries() const {
  std::deque<std::string> out;
  if (list_ == nullptr) return out;
  for (const ui::ListItem* item = list_->firstItem; item != nullptr; item = item->next) {
    out.push_back(item->text);
  }
  return out;
}

int HistoryWindow::TopRow() const { return list_ == nullptr ? 0 : list_->topRow; }

std::optional<std::string> RunHistoryPopup(ui::Desktop& desktop, int x, int y,
                                           std::deque<std::string>& entries, int& scroll,
                                           bool highlightFirst) {
  // The pop-up, its first entry lit when it comes from the end of an edit.
  HistoryWindow* popup = desktop.Create<HistoryWindow>(x, y, entries);
  ui::ListBox* list = popup->list();
  if (highlightFirst && list->count > 0) list->keyCursor = 1;
  // The saved first visible row, kept within the list.
  int top = scroll;
  if (top > list->count - list->rows) top = list->count - list->rows;
  if (top < 0) top = 0;
  list->topRow = top;
  popup->verticalBar()->Recalculate();
  // Shown, then served until it answers.
  {
    ui::PointerHidden hidden(desktop);
    popup->Draw();
    desktop.PresentRect(popup->x1, popup->x2, popup->y1, popup->y2);
  }
  desktop.RunModal();
  // The order and the scroll position go back to the field before the list is freed.
  std::optional<std::string> choice;
  if (desktop.modalCode == code::kClose && popup->chosen() != nullptr) {
    choice = popup->chosen()->text.substr(0, 80);
  }
  entries = popup->Entries();
  scroll = popup->TopRow();
  popup->Done(true);
  return choice;
}

}  // namespace plumo::search
