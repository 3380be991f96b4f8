// The list box: items in rows with a key cursor and a selection, scrolled by its bars and keys,
// items dragged within the list or out of it.
#include "ui/list_box.h"

#include <algorithm>
#include <utility>

#include "kit/backend.h"
#include "kit/kit.h"
#include "ui/desktop.h"
#include "ui/draw.h"
#include "ui/scroll_bar.h"

namespace plumo::ui {

namespace {
// Rows are 14 pixels apart wherever the list draws, hit-tests or works out a drop position, so
// these places must go on sharing this value.
constexpr int kRowHeight = 14;
constexpr int kLabelChars = 25;
}  // namespace

// Only whole rows and characters count, as both divisions drop the rest. A box with y2 - y1 = 158
// has 140 / 14 = 10 rows; one with x2 - x1 = 180 has 160 / 8 = 20 columns.
ListBox::ListBox(int x1, int x2, int y1, int y2, Control* next, ListMouse mouse, ListKeys keys)
    : Control(x1, x2, y1, y2, next),
      mouseVariant(mouse),
      keyVariant(keys),
      rows((y2 - y1 - 18) / kRowHeight),
      columns((x2 - x1 - 20) / 8) {}

ListBox::~ListBox() = default;

void ListBox::Done(bool free) {
  ClearItems();
  Control::Done(free);
}

// Needs an owner: ItemAt, HandleEvent and HandleKey return early without one before they come
// here.
Desktop& ListBox::desktop() const { return owner->desktop(); }

bool ListBox::OwnerOpen() const { return owner != nullptr && owner->IsOpen(); }

void ListBox::PresentOwner() {
  if (owner == nullptr) return;
  desktop().PresentRect(owner->x1, owner->x2, owner->y1, owner->y2);
}

void ListBox::DrawTracks() {
  if (verticalBar != nullptr) verticalBar->DrawTrack();
  if (horizontalBar != nullptr) horizontalBar->DrawTrack();
}

// --- The item array and chain ---

void ListBox::Relink(size_t from, size_t to) {
  // Unless the array is empty, from must be a valid index, since items_[from] is read below
  // without a check; Extract therefore skips this call after taking the last item.
  if (items_.empty()) {
    firstItem = nullptr;
    return;
  }
  to = std::min(to, items_.size() - 1);
  for (size_t i = from; i <= to; ++i) {
    items_[i]->indexHint_ = i;
    items_[i]->next = i + 1 < items_.size() ? items_[i + 1].get() : nullptr;
  }
  // The item before the range still points at its old neighbour, so its link is mended as well.
  if (from > 0 && from - 1 < items_.size()) items_[from - 1]->next = items_[from].get();
  firstItem = items_.front().get();
}

// An index past the end appends. Later items shift by one, so links and hints are redone from
// index to the end; an append touches just the new item and the one before it.
void ListBox::Insert(size_t index, std::unique_ptr<ListItem> item) {
  index = std::min(index, items_.size());
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
  Relink(index, items_.size() - 1);
  count = static_cast<int>(items_.size());
}

// The index is not checked; callers take it from IndexOf. Ownership passes to the caller, and an
// item whose result is dropped is freed at once.
std::unique_ptr<ListItem> ListBox::Extract(size_t index) {
  std::unique_ptr<ListItem> item = std::move(items_[index]);
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  item->next = nullptr;
  if (index < items_.size()) Relink(index, items_.size() - 1);
  else if (!items_.empty()) items_.back()->next = nullptr;
  if (items_.empty()) firstItem = nullptr;
  else firstItem = items_.front().get();
  count = static_cast<int>(items_.size());
  return item;
}

ListItem* ListBox::Item(int index) const {
  if (index < 0 || index >= static_cast<int>(items_.size())) return nullptr;
  return items_[static_cast<size_t>(index)].get();
}

// The hint makes the usual lookup immediate, and comparing the pointer guards against a stale hint
// or an item of another list; then the array is searched. The item must still be alive, because
// its hint is read first.
int ListBox::IndexOf(const ListItem* item) const {
  if (item == nullptr) return -1;
  const size_t hint = item->indexHint_;
  if (hint < items_.size() && items_[hint].get() == item) return static_cast<int>(hint);
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].get() == item) return static_cast<int>(i);
  }
  return -1;
}

int ListBox::LongestText() const {
  size_t best = 0;
  for (const auto& item : items_) best = std::max(best, item->text.size());
  return static_cast<int>(best);
}

// --- Operations ---

ListItem* ListBox::AddItem(int position, const std::string& text, const std::string& secondText,
                           std::intptr_t data) {
  auto item = std::make_unique<ListItem>();
  item->text = text;
  item->secondText = secondText;
  item->data = data;
  ListItem* raw = item.get();
  // Positions count from 1, so position 1 becomes index 0, while 0, negative numbers and those
  // above count go to the end.
  const bool append = position <= 0 || position > count;
  Insert(append ? items_.size() : static_cast<size_t>(position - 1), std::move(item));
  if (horizontalBar != nullptr) horizontalBar->Recalculate();
  // Scrolls just far enough to show the appended item: with 12 items and 10 rows the top row
  // becomes 2. An item inserted in the middle leaves the view where it is.
  if (append && count > rows) topRow = count - rows;
  if (verticalBar != nullptr) verticalBar->Recalculate();
  if (owner != nullptr && owner->IsTop() && owner->IsOpen()) {
    DrawItems();
    DrawTracks();
  }
  return raw;
}

ListItem* ListBox::AppendItem(std::string text, const std::string& secondText,
                              ListItem* last, std::intptr_t data) {
  auto item = std::make_unique<ListItem>();
  item->text = std::move(text);
  item->secondText = secondText;
  item->data = data;
  ListItem* raw = item.get();
  // With the previously appended item as last, the hint answers at once, so filling a list in a
  // loop needs no search. A last that is not in this list gives -1 and the item goes to the end.
  const int at = IndexOf(last);
  Insert(at < 0 ? items_.size() : static_cast<size_t>(at) + 1, std::move(item));
  return raw;
}

void ListBox::SetItemTexts(ListItem* item, const std::string& text,
                           const std::string& secondText) {
  if (item == nullptr) return;
  item->text = text;
  item->secondText = secondText;
  if (horizontalBar != nullptr) horizontalBar->Recalculate();
  if (OwnerOpen()) {
    DrawItems();
    DrawTracks();
  }
}

void ListBox::RemoveItem(ListItem* item) {
  const int index = IndexOf(item);
  if (index < 0) return;
  // The returned owner is discarded, so the item is freed in this statement and the pointer passed
  // in must not be used afterwards.
  Extract(static_cast<size_t>(index));
  // The highlight stays on a row that exists, so Enter never chooses past the end.
  if (keyCursor > count) keyCursor = count;
  if (verticalBar != nullptr) verticalBar->Recalculate();
  if (horizontalBar != nullptr) horizontalBar->Recalculate();
  selectedItem = nullptr;
  if (OwnerOpen()) {
    DrawItems();
    DrawTracks();
  }
}

// Frees the items, so pointers the owner kept to them become invalid. The bars are not
// recalculated and nothing is redrawn here.
void ListBox::ClearItems() {
  items_.clear();
  firstItem = nullptr;
  count = 0;
  selectedItem = nullptr;
}

void ListBox::MoveItem(ListItem* item, int position) {
  const int index = IndexOf(item);
  if (index < 0) return;
  movedFrom = index + 1;
  // Taking the item out first makes position its final number: moving A to 3 in A B C D leaves B C
  // D, and inserting at index 2 gives B C A D.
  std::unique_ptr<ListItem> taken = Extract(static_cast<size_t>(index));
  const size_t to = position < 1 ? 0 : static_cast<size_t>(position - 1);
  Insert(to, std::move(taken));
  // A target just below the shown rows scrolls by one: with top row 0 and 10 rows, position 11
  // makes the top row 1, and the moved item is the last one shown.
  if (topRow + rows < position) ++topRow;
  if (count <= rows) topRow = 0;
  else Clamp(topRow, 0, count - rows);
  if (OwnerOpen()) {
    PointerHidden hidden(desktop());
    DrawItems();
    if (verticalBar != nullptr) {
      // The number of items is the same as before the move, so only the thumb has to follow the
      // top row.
      verticalBar->thumb = verticalBar->ThumbFor(topRow);
      verticalBar->DrawTrack();
    }
    PresentOwner();
  }
}

ItemHit ListBox::ItemAt() const {
  ItemHit hit;
  if (owner == nullptr) return hit;
  const Desktop& d = desktop();
  if (!d.MouseInRect(x1 + 8, x2 - 8, y1 + 8, y2 - 11)) return hit;
  // With y1 = 100 and the pointer at y 130, 20 / 14 = 1 gives the second shown row, whose baseline
  // is 134. The two pixel rows above y1 + 10 also fall on the first row, because the division
  // rounds toward zero.
  const int index = topRow + (d.mouseY - y1 - 10) / kRowHeight;
  ListItem* item = Item(index);
  if (item == nullptr) return hit;
  hit.item = item;
  hit.index = index;
  hit.textX = x1 + 12;
  hit.baseline = y1 + 20 + kRowHeight * (index - topRow);
  return hit;
}

// --- Drawing ---

std::string ListBox::ShownText(const ListItem* item) const {
  const std::string& text = item->text;
  // substr throws when the start lies beyond the text, and a negative column count would turn into
  // a huge length, so these cases give an empty string first.
  if (leftColumn < 0 || static_cast<size_t>(leftColumn) >= text.size() || columns <= 0) return {};
  return text.substr(static_cast<size_t>(leftColumn), static_cast<size_t>(columns));
}

void ListBox::Draw() {
  Kit& kit = desktop().kit;
  DrawRaisedRing(kit, x1, x2, y1, y2, kFace, 6);
  // The whole field is cleared here because DrawItems starts at x1 + 12 and leaves the strip to
  // its left alone.
  kit.SetColor(kFieldBack);
  kit.FillRect(x1 + 8, x2 - 8, y1 + 8, y2 - 8);
  DrawItems();
}

// Slot 5. Only the shown rows are touched: the first one is found by its number.
void ListBox::DrawItems() {
  Kit& kit = desktop().kit;
  int baseline = y1 + 20;
  int index = std::max(topRow, 0);
  while (baseline < y2 - 8 && index < count) {
    const ListItem* item = items_[static_cast<size_t>(index)].get();
    const std::string shown = ShownText(item);
    // index counts from 0 and keyCursor from 1, so a cursor of 0 matches no row and nothing is
    // highlighted.
    const int colour = index + 1 == keyCursor ? kPink : kBlack;
    DrawTextOnBar(kit, x1 + 12, x2 - 8, baseline, colour, kFieldBack, shown.c_str());
    baseline += kRowHeight;
    ++index;
  }
  if (baseline < y2 - 8) {  // rows remain below the last item
    kit.SetColor(kFieldBack);
    // Clears rows left from a longer list or an earlier scroll position, starting at the top of
    // the next text line.
    kit.FillRect(x1 + 12, x2 - 8, baseline - 7, y2 - 8);
  }
}

// --- Mouse ---

void ListBox::HandleEvent(EventCode& code) {
  if (owner == nullptr) return;
  if (mouseVariant == ListMouse::kPick) PickPress(code);
  else DragPress(code);
}

void ListBox::PickPress(EventCode& code) {
  Desktop& d = desktop();
  const ItemHit hit = ItemAt();
  // A press on no item clears the selection and leaves code as it came.
  selectedItem = hit.item;
  if (hit.item == nullptr) return;
  {
    PointerHidden hidden(d);
    DrawText(d.kit, hit.textX, hit.baseline, kPink, ShownText(hit.item).c_str());
    PresentOwner();
  }
  // A mouse pick drops the key highlight; the next key then lights the first shown row again,
  // except in the text variant.
  keyCursor = 0;
  // The pick ends with the release, and the pointer is visible during the wait because the hiding
  // object above has gone out of scope. The owner learns of the pick from selectedItem, since code
  // ends as kNothing.
  d.WaitButtonUp();
  {
    PointerHidden hidden(d);
    DrawItems();
    PresentOwner();
  }
  code = code::kNothing;
}

void StepDragLabel(Desktop& d, const std::string& label, std::vector<uint8_t>& saved, int& x,
                   int& y, int& lastX, int& lastY, int& buttons, bool scrolling) {
  kit::Kit& kit = d.kit;
  const int w = 8 * static_cast<int>(label.size());
  // The background is saved before the label is drawn and restored before x and y change, so both
  // calls cover the same block.
  kit.SaveBlock(saved, x, x + w, y - 7, y);
  DrawText(kit, x, y, kPink, label.c_str());
  int nowX = lastX, nowY = lastY;
  while (true) {
    kit.MouseRead(nowX, nowY, buttons);
    if ((buttons & 1) == 0 || nowX != lastX || nowY != lastY) break;
    // Returns even without motion, so that a pointer held still at the list's edge keeps the
    // caller scrolling.
    if (scrolling) {  // one row a display frame
      kit.backend().WaitFrame();
      break;
    }
    if (kit.backend().InputEnded()) {
      // Counts as a release, as no further input could end the caller's drag loop.
      buttons = 0;
      break;
    }
    kit.Idle();
  }
  kit.RestoreBlock(saved, x, x + w, y - 7, y);
  // The label moves by the pointer's motion, not to its position, so it keeps the offset at which
  // it was picked up until the screen limits below hold it back.
  x += nowX - lastX;
  y += nowY - lastY;
  Clamp(x, 0, kit::kWidth - 1 - w);
  Clamp(y, 8, kit::kHeight - 1);
  lastX = nowX;
  lastY = nowY;
  d.mouseX = nowX;
  d.mouseY = nowY;
}

bool ListBox::DropTouchesList(int labelX, int labelW) const {
  return InRange(labelX, x1, x2) || InRange(labelX + labelW, x1, x2);
}

ListBox::LabelDrag ListBox::BeginLabelDrag(const ItemHit& hit) {
  Desktop& d = desktop();
  Kit& kit = d.kit;
  // Puts the pointer inside the item's row, so that a release without motion finds the same row:
  // for the first row it stands at y1 + 16, and DragPress computes (16 - 8) / 14 = 0 rows below
  // the top.
  kit.MouseMove(d.mouseX, hit.baseline - 4);
  LabelDrag drag;
  drag.lastX = kit.pointer().x;
  drag.lastY = kit.pointer().y;
  d.mouseX = drag.lastX;
  d.mouseY = drag.lastY;
  // Stays hidden when this returns; the caller has to call ShowMouse once the drag is over.
  d.HideMouse();
  // Cut from the start of the text, even when the list is scrolled sideways.
  drag.label = hit.item->text.substr(0, kLabelChars);
  drag.width = 8 * static_cast<int>(drag.label.size());
  drag.x = hit.textX;
  drag.y = hit.baseline;
  return drag;
}

ListBox::PressTaker ListBox::TakePress(EventCode& code) {
  for (ScrollBar* bar : {verticalBar, horizontalBar}) {
    if (bar != nullptr && bar->ContainsMouse()) {
      bar->HandleEvent(code);
      return PressTaker::kBar;
    }
  }
  // With kNone the code is left untouched for the window to handle.
  if (!ContainsMouse() || count == 0) return PressTaker::kNone;
  HandleEvent(code);
  return PressTaker::kList;
}

bool ListBox::KeyLeftForOwner(EventCode& code, const std::function<void()>& chosen) {
  // HandleKey leaves code alone for keys it does not take, so a remaining kKey belongs to the
  // window. Other results, such as kClose or kListSpace, stay in code for the caller although this
  // returns false.
  HandleKey(code);
  if (code == code::kItemChosen) {
    if (chosen) chosen();
    code = code::kNothing;
    return false;
  }
  return code == code::kKey;
}

void ListBox::SetTopRow(int row) {
  // The row is not checked here; callers bring it into range first.
  topRow = row;
  if (verticalBar != nullptr) verticalBar->thumb = verticalBar->ThumbFor(row);
}

// The label of the item follows the pointer on the shown page; the list scrolls while the label
// is held at its upper or lower edge and scrolls back when the label leaves it.
void ListBox::DragPress(EventCode& code) {
  Desktop& d = desktop();
  Kit& kit = d.kit;
  // The item under the pointer is selected; a press on no item does nothing.
  const int startTop = topRow;
  // Kept for the release: a double click is reported only if the item is dropped on its own row.
  const bool wasDouble = d.doubleClick;
  keyCursor = 0;
  const ItemHit hit = ItemAt();
  selectedItem = hit.item;
  if (hit.item == nullptr) return;
  // The label is drawn over the shown page from here.
  auto [lastX, lastY, label, w, x, y] = BeginLabelDrag(hit);
  int buttons = 1;
  // The label is drawn on the drawing page, so that page is shown during the drag while the other
  // one keeps a picture without the label.
  kit.SetVisualPage(d.drawingPage);
  std::vector<uint8_t> saved;

  // Redraws the rows and the vertical track on the hidden page, then shows them.
  auto scrollTo = [&](int row) {
    // Runs only between steps, when StepDragLabel has already taken the label off the page, so no
    // piece of it scrolls along with the rows.
    kit.SetVisualPage(1 - d.drawingPage);
    kit.SetActivePage(d.drawingPage);
    SetTopRow(row);
    DrawItems();
    if (verticalBar != nullptr) verticalBar->DrawTrack();
    PresentOwner();
    kit.SetVisualPage(d.drawingPage);
  };

  // Follow the pointer until the button is let go, scrolling at the list's edges.
  while ((buttons & 1) != 0) {
    bool scrolling = false;
    if (count > rows && InRange(d.mouseY, y1, y2) && DropTouchesList(x, w)) {
      int wanted = topRow;
      // The outer 10 pixel rows at either end scroll by one row a pass: with y1 = 100 and y2 =
      // 258, y 100 to 109 scrolls up and 249 to 258 down. At the first or last position the clamp
      // leaves topRow as it is, and the step waits for input instead of a frame.
      if (d.mouseY < y1 + 10) --wanted;
      else if (d.mouseY > y2 - 10) ++wanted;
      Clamp(wanted, 0, count - rows);
      if (wanted != topRow) {
        scrollTo(wanted);
        scrolling = true;
      }
    } else if (topRow != startTop) {
      scrollTo(startTop);
    }
    kit.SetActivePage(d.drawingPage);
    StepDragLabel(d, label, saved, x, y, lastX, lastY, buttons, scrolling);
  }
  // The drag read the buttons from the kit directly, so the desktop's own flag still shows the
  // press and is cleared by hand.
  d.leftDown = false;
  // The clean page shown again, the pointer back.
  kit.SetVisualPage(1 - d.drawingPage);
  d.ShowMouse();
  // Dropped on the list: the item moves to the row under the pointer.
  if (InRange(d.mouseY, y1, y2) && DropTouchesList(x, w)) {
    // With y1 = 100, top row 3 and the pointer at y 150, 42 / 14 = 3 gives position 7. A position
    // past the end is allowed, as MoveItem then puts the item last.
    const int position = topRow + 1 + (d.mouseY - (y1 + 8)) / kRowHeight;
    if (IndexOf(selectedItem) + 1 != position) {
      MoveItem(selectedItem, position);
      code = code::kItemMoved;
    } else {
      code = wasDouble ? code::kItemDoubleClick : code::kNothing;
    }
    PointerHidden hidden(d);
    DrawItems();
    PresentOwner();
  } else {
    // Dropped elsewhere: the owner decides (a copy to another menu).
    code = code::kDroppedOutside;
  }
}

// --- Keys ---

void ListBox::HandleKey(EventCode& code) {
  if (owner == nullptr) return;
  Desktop& d = desktop();
  const uint8_t ch = d.keyChar;
  // A scan code counts only when the key has no character.
  const uint8_t scan = ch == 0 ? d.keyScan : 0;
  const bool text = keyVariant == ListKeys::kText;

  // The first key on a list without a key cursor only lights the first shown row.
  if (!text && keyCursor == 0 && count > 0) {
    keyCursor = topRow + 1;
    PointerHidden hidden(d);
    DrawItems();
    PresentOwner();
    return;
  }

  if (ch == keys::kEnter || ch == ' ') {
    if (text) return;
    const bool space = ch == ' ';
    if (space && (keyVariant == ListKeys::kMaintenance || keyVariant == ListKeys::kFile)) {
      code = code::kListSpace;
      return;
    }
    // With no items this is null while the code is still set, so the owner has to check
    // selectedItem.
    selectedItem = Item(keyCursor - 1);
    code = keyVariant == ListKeys::kHistory ? code::kClose : code::kItemChosen;
    return;
  }
  if (ch != 0) return;
  if (keyVariant == ListKeys::kFile && (scan == keys::kScanLeft || scan == keys::kScanRight)) {
    code = code::kListSpace;
    return;
  }

  // The key cursor, the top row and the left column the key asks for.
  int n = keyCursor;
  int t = topRow;
  int lc = leftColumn;
  switch (scan) {
    case keys::kScanDown:
      if (text) {
        t = topRow + 1;
      } else {
        n = std::min(keyCursor + 1, count);
        // Scrolls only when the cursor leaves the last shown row: with 10 rows, top row 0 and
        // cursor 10, n becomes 11 and the top row 1.
        if (t + rows < n) t = n - rows;
      }
      break;
    case keys::kScanUp:
      if (text) {
        t = topRow - 1;
      } else {
        n = std::max(keyCursor - 1, 1);
        // The mirror case: with top row 5 and cursor 6, n becomes 5, which is hidden above the
        // view, so the top row becomes 4.
        if (n <= t) t = n - 1;
      }
      break;
    case keys::kScanPgUp:
      // A page is one row less than the height, so one row stays in view as a link between pages.
      if (!text) n = std::max(keyCursor - (rows - 1), 1);
      t = t - (rows - 1);
      break;
    case keys::kScanPgDn:
      if (text) {
        t = t + rows - 1;
      } else {
        n = std::min(keyCursor + rows - 1, count);
        t = std::min(t + rows - 1, count - rows);
      }
      break;
    case keys::kScanHome:
      if (!text) n = 1;
      t = 0;
      break;
    case keys::kScanEnd:
      if (!text) n = count;
      // Negative for a list shorter than the box; the limits after the switch bring it back to 0.
      t = count - rows;
      break;
    case keys::kScanLeft:
      lc = leftColumn - 1;
      break;
    case keys::kScanRight:
      lc = std::min(leftColumn + 1, longest - columns);
      break;
    default:
      // Returns before code is cleared, so unknown keys pass on to the owner. The keys handled
      // above are used up even when nothing can move.
      return;
  }
  code = code::kNothing;
  if (text) t = std::min(t, count - rows);
  if (t < 0) t = 0;
  if (lc < 0) lc = 0;

  // Redrawn only when one of them changed.
  if (n == keyCursor && t == topRow && lc == leftColumn) return;
  PointerHidden hidden(d);
  // A list that fits in its rows does not scroll, whatever top row was worked out.
  if (t != topRow && count > rows) SetTopRow(t);
  if (lc != leftColumn && longest > columns) {
    leftColumn = lc;
    if (horizontalBar != nullptr) horizontalBar->thumb = horizontalBar->ThumbFor(lc);
  }
  keyCursor = n;
  if (verticalBar != nullptr) verticalBar->DrawTrack();
  if (horizontalBar != nullptr) horizontalBar->DrawTrack();
  Draw();
  PresentOwner();
}

}  // namespace plumo::ui
