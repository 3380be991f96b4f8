// The recipe text editor: the recipe shown as lines of a list, and its edit loop (cursor, typing
// with word wrap, line split and join, the protected labels of the first two lines).
#include "menus/recipe_editor.h"

#include <algorithm>

#include "kit/backend.h"
#include "kit/kit.h"
#include "ui/desktop.h"
#include "ui/draw.h"
#include "ui/scroll_bar.h"

namespace plumo::menus {

namespace {

constexpr int kRowHeight = 14;
constexpr int kEndOfLine = 999;  // MoveCursor's column for "just past the end of the line"
constexpr int kTitleLines = 2;   // lines 1 and 2 carry protected labels
// With the joining blank added, 73 becomes at most 74 characters, which stays within the 75 a line
// may hold.
constexpr int kRoomAfterWrap = 73;  // overflow + continuation line, at most

// Blinking, in ticks.
constexpr uint32_t kShownTicks = 7;
constexpr uint32_t kHiddenTicks = 2;
constexpr uint32_t kAfterMoveTicks = 12;

// Where the edit loop takes presses, relative to the editor's top-left corner: the text area
// (x 72 to 711, y 19 to 516 in the recipe window) and the recipe window's button row below the
// editor (x 17 to 782, y 564 to 583).
constexpr int kClickX1 = 55, kClickX2 = 694, kClickY1 = -8, kClickY2 = 489;
// The offsets fit an editor whose corner is at (17, 27): 17 + 55 gives x 72 and 27 + 537 gives y
// 564. If the editor or the buttons move, they must follow.
constexpr int kButtonsX1 = 0, kButtonsX2 = 765, kButtonsY1 = 537, kButtonsY2 = 556;

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kCtrlY = 25;
constexpr uint8_t kScanIns = 0x52;
constexpr uint8_t kScanDel = 0x53;

void TrimRight(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

// Rounds down instead of towards zero, for a positive b. FloorDiv(-1, 14) is -((1 + 13) / 14) =
// -1, where plain division would give 0 and so the wrong row.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

RecipeEditor::RecipeEditor(int x1, int x2, int y1, int y2, ui::Control* next)
    : ui::ListBox(x1, x2, y1, y2, next, ui::ListMouse::kPick, ui::ListKeys::kText) {}

// --- Lines ---

const std::string& RecipeEditor::ShownLine(int index) const {
  // The cursor line's item may hold older text until StoreBuffer runs, so the buffer wins while
  // editing. The index must name an existing item, since the pointer is not checked.
  if (editMode && index == line_ - 1) return buffer_;
  return Item(index)->text;
}

std::string RecipeEditor::Line(int k) const {
  if (k < 1 || k > count) return {};
  return ShownLine(k - 1);
}

// Writes the item, not the buffer: on the cursor line the change stays hidden behind buffer_ until
// LoadBuffer. Trailing blanks are cut, and a missing line is ignored.
void RecipeEditor::ReplaceLine(int k, const std::string& text) {
  ui::ListItem* item = Item(k - 1);
  if (item == nullptr) return;
  item->text = text;
  TrimRight(item->text);
}

void RecipeEditor::InsertLine(int k, const std::string& text) {
  if (k >= 1 && k <= count) {
    // Placed without AddItem: that would draw the rows at once and may move the top row.
    ui::ListItem* before = k >= 2 ? Item(k - 2) : nullptr;
    if (before != nullptr) {
      AppendItem(text, "", before);
      return;
    }
    // A new first line: the list has no "insert at the front" without drawing; rebuild it.
    std::vector<std::string> all = Lines();
    all.insert(all.begin(), text);
    ClearItems();
    ui::ListItem* last = nullptr;
    for (const auto& l : all) last = AppendItem(l, "", last);
    return;
  }
  AppendItem(text, "", Item(count - 1));
}

void RecipeEditor::DeleteLine(int k) {
  ui::ListItem* item = Item(k - 1);
  if (item == nullptr) return;
  const int top = topRow;
  // RemoveItem redraws the rows when the window is open; the caller redraws anyway, and the
  // cursor line's text must not be taken from the buffer of a line that moved.
  const bool wasEditing = editMode;
  editMode = false;
  RemoveItem(item);
  editMode = wasEditing;
  // The old top row is put back, but pulled up if the text now ends too early: 40 lines left in 35
  // rows allow a top row of at most 5.
  topRow = std::min(top, std::max(count - rows, 0));
}

std::vector<std::string> RecipeEditor::Lines() const {
  std::vector<std::string> out;
  out.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) out.push_back(ShownLine(i));
  return out;
}

void RecipeEditor::SetLines(const std::vector<std::string>& lines) {
  ClearItems();
  ui::ListItem* last = nullptr;
  for (const auto& l : lines) last = AppendItem(l, "", last);
  ResetView();
}

void RecipeEditor::ResetView() {
  topRow = 0;
  leftColumn = 0;
  longest = LongestText();
  SyncBar();
}

void RecipeEditor::SyncBar() {
  if (verticalBar != nullptr) verticalBar->Recalculate();
  else if (topRow > std::max(count - rows, 0)) topRow = std::max(count - rows, 0);
}

// --- Drawing ---

int RecipeEditor::FirstBaseline() const {
  int baseline = y1 + 26;
  // In view mode a short text is centred, with half of each missing 14-pixel row above it: 10
  // lines in 34 rows move down 7 * 24 = 168 pixels. Edit mode keeps y1 + 26, which equals y1 + 12
  // + 14 * 1, the row formula of the line redraw.
  if (!editMode && count < rows) baseline += 7 * (rows - count);
  return baseline;
}

int RecipeEditor::TextLeft() const {
  // A missing column shifts the text by half a character, 4 pixels. In edit mode it starts at x1 +
  // 72, which is x1 + 64 + 8 * column for column 1; the cursor and click calculations depend on
  // that.
  if (!editMode && longest < columns) return x1 + 12 + 4 * (columns - longest);
  return x1 + 72;
}

void RecipeEditor::DrawItems() {
  if (owner == nullptr) return;
  ui::Kit& kit = desktop().kit;
  kit.SetColor(ui::kFieldBack);
  kit.FillRect(x1 + 8, x2 - 8, y1 + 8, y2 - 8);
  const int left = TextLeft();
  int baseline = FirstBaseline();
  for (int i = std::max(topRow, 0); i < count && baseline < y2 - 8; ++i, baseline += kRowHeight) {
    const std::string& text = ShownLine(i);
    const std::string shown = text.substr(0, std::min<size_t>(text.size(), kLastColumn));
    ui::DrawText(kit, left, baseline, ui::kBlack, shown.c_str());
  }
  if (editMode) shown_ = false;  // the fill took the cursor with it
}

void RecipeEditor::Present() {
  const int right = verticalBar != nullptr ? std::max(x2, verticalBar->x2) : x2;
  desktop().PresentRect(x1, right, y1, y2);
}

void RecipeEditor::RedrawAll() {
  ui::PointerHidden hidden(desktop());
  DrawItems();
  if (verticalBar != nullptr) verticalBar->DrawTrack();
  Present();
}

// The cursor line from `column` to the end: the rest of the row is filled first.
void RecipeEditor::RedrawLineFrom(int column) {
  if (line_ <= topRow || line_ > topRow + rows) return;
  ui::Kit& kit = desktop().kit;
  const int baseline = y1 + 12 + kRowHeight * (line_ - topRow);
  const int x = x1 + 64 + 8 * column;
  ui::PointerHidden hidden(desktop());
  kit.SetColor(ui::kFieldBack);
  kit.FillRect(x, x2 - 8, baseline - 7, baseline);
  if (column <= kLastColumn && static_cast<size_t>(column - 1) < buffer_.size()) {
    const size_t from = static_cast<size_t>(column - 1);
    const std::string part = buffer_.substr(from, std::min(buffer_.size(), size_t{kLastColumn}) - from);
    ui::DrawText(kit, x, baseline, ui::kBlack, part.c_str());
  }
  desktop().PresentRect(x, x2 - 8, baseline - 7, baseline);
}

// One character cell of the cursor line (overwrite mode).
void RecipeEditor::RedrawCharAt(int column) {
  if (line_ <= topRow || line_ > topRow + rows || column > kLastColumn) return;
  const size_t at = static_cast<size_t>(column - 1);
  if (at >= buffer_.size()) return;
  const int baseline = y1 + 12 + kRowHeight * (line_ - topRow);
  const int x = x1 + 64 + 8 * column;
  ui::PointerHidden hidden(desktop());
  ui::DrawCharOnBar(desktop().kit, x, baseline, ui::kBlack, ui::kFieldBack, static_cast<uint8_t>(buffer_[at]));
  desktop().PresentRect(x, x + 7, baseline - 7, baseline);
}

void RecipeEditor::DrawCursor(int colour) {
  if (line_ <= topRow || line_ > topRow + rows) return;
  ui::Kit& kit = desktop().kit;
  // The insert cursor is a one-pixel column just left of the character cell, hence 63 and not 64.
  // The overwrite cursor is a bar two pixels below the baseline, so redrawing the text does not
  // cover it.
  const int x = x1 + 63 + 8 * column_;
  const int y = y1 + 14 + kRowHeight * (line_ - topRow);
  ui::PointerHidden hidden(desktop());
  kit.SetColor(colour);
  if (insert_) {
    kit.FillRect(x, x, y - 9, y);
    desktop().PresentRect(x, x, y - 9, y);
  } else {
    kit.FillRect(x, x + 7, y, y + 1);
    desktop().PresentRect(x, x + 7, y, y + 1);
  }
}

// Erasing repaints the same shape in the background colour, computed from line_, column_, topRow
// and insert_. It has to run before one of these changes, or the old cursor stays on the screen.
void RecipeEditor::EraseCursor() {
  if (!shown_) return;
  DrawCursor(ui::kFieldBack);
  shown_ = false;
}

void RecipeEditor::ShowCursor() {
  DrawCursor(ui::kPink);
  shown_ = true;
  blinkDeadline_ = desktop().kit.Ticks() + kAfterMoveTicks;
}

void RecipeEditor::Blink() {
  const uint32_t now = desktop().kit.Ticks();
  // The signed difference still works when the tick counter wraps: now = 5 against a deadline of
  // 0xFFFFFFFB gives 10, which is due.
  if (static_cast<int32_t>(now - blinkDeadline_) < 0) return;
  if (shown_) {
    EraseCursor();
    blinkDeadline_ = now + kHiddenTicks;
  } else {
    DrawCursor(ui::kPink);
    shown_ = true;
    blinkDeadline_ = now + kShownTicks;
  }
}

// --- View mode ---

void RecipeEditor::HandleKey(ui::EventCode& code) {
  if (owner == nullptr) return;
  ui::Desktop& d = desktop();
  if (d.keyChar != 0) return;
  int t = topRow;
  switch (d.keyScan) {
    case ui::keys::kScanHome: t = 0; break;
    case ui::keys::kScanUp: t = topRow - 1; break;
    case ui::keys::kScanPgUp: t = topRow - (rows - 1); break;
    case ui::keys::kScanDown: t = std::min(topRow + 1, count - rows); break;
    case ui::keys::kScanPgDn: t = std::min(topRow + rows - 1, count - rows); break;
    case ui::keys::kScanEnd: t = count - rows; break;
    default: return;
  }
  // The key counts as used even when the view is already at its limit. A text shorter than the
  // window makes count - rows negative, which the next line turns into row 0.
  code = ui::code::kNothing;
  if (t < 0) t = 0;
  if (t == topRow) return;
  topRow = t;
  if (verticalBar != nullptr && count > rows) verticalBar->thumb = verticalBar->ThumbFor(t);
  RedrawAll();
}

// --- Edit mode ---

void RecipeEditor::StoreBuffer() {
  ReplaceLine(line_, buffer_);
}

void RecipeEditor::LoadBuffer() {
  const ui::ListItem* item = Item(line_ - 1);
  buffer_ = item != nullptr ? item->text : std::string{};
}

void RecipeEditor::ScrollEditorTo(int top, bool force) {
  ui::Clamp(top, 0, std::max(count - rows, 0));
  if (top == topRow && !force) return;
  topRow = top;
  SyncBar();
  RedrawAll();
}

void RecipeEditor::KeepCursorVisible() {
  int top = topRow;
  if (line_ <= topRow) top = line_ - 1;
  else if (line_ > topRow + rows) top = line_ - rows;
  ScrollEditorTo(top, false);
}

void RecipeEditor::MoveCursor(int line, int column) {
  ui::Clamp(line, 1, std::max(count, 1));
  // Noted before the clamp, which would turn 999 into kLastColumn.
  const bool toEnd = column == kEndOfLine;
  ui::Clamp(column, MinColumn(line), kLastColumn);
  if (line == line_ && column == column_) return;
  EraseCursor();
  if (line != line_) {
    // The old text is stored while line_ still names its line, and the load follows once line_
    // names the new one. Leaving the line also ends its continuation, so a later wrap opens a new
    // line instead of filling the next one.
    StoreBuffer();
    line_ = line;
    LoadBuffer();
    continuation_ = false;
    if (toEnd) {
      column = static_cast<int>(std::min(buffer_.size(), size_t{kLastColumn - 1})) + 1;
      column = std::max(column, MinColumn(line));
    }
  }
  column_ = column;
  KeepCursorVisible();
  ShowCursor();
}

void RecipeEditor::BeginEdit() {
  ui::Desktop& d = desktop();
  editMode = true;
  topRow = 0;
  SyncBar();
  line_ = 1;
  column_ = kLabelColumns + 1;
  shown_ = false;
  // A deadline of now lets the first Blink show the cursor at once.
  blinkDeadline_ = d.kit.Ticks();
  LoadBuffer();
  insert_ = true;
  continuation_ = false;
  RedrawAll();
  // A press still held from before would be taken by the edit loop as a click, and waiting keys as
  // typed text.
  d.WaitButtonUp();
  d.FlushKeys();
}

void RecipeEditor::EndEdit() {
  StoreBuffer();
  EraseCursor();
  editMode = false;
  buffer_.clear();
  buffer_.shrink_to_fit();
}

RecipeEditor::EditEnd RecipeEditor::EditRecipeText(Mode editAs) {
  mode = editAs;
  ui::Desktop& d = desktop();
  BeginEdit();
  EditEnd end = EditEnd::kEsc;
  for (;;) {
    d.ReadMouse();
    if (d.leftDown && EditPress()) {
      end = EditEnd::kButtonRow;
      break;
    }
    bool keyRead = false;
    if (d.ReadKeyIfWaiting()) {
      keyRead = true;
      if (!EditKey(d.keyChar, d.keyScan, end)) break;
    }
    Blink();
    // No input can come any more (an exhausted test script): the loop is left as by Esc.
    if (d.kit.backend().InputEnded() && d.kit.keysQueued() == 0) break;
    if (!keyRead) d.kit.Idle();
  }
  EndEdit();
  return end;
}

bool RecipeEditor::EditPress() {
  ui::Desktop& d = desktop();
  if (d.MouseInRect(x1 + kClickX1, x1 + kClickX2, y1 + kClickY1, y1 + kClickY2)) {
    // Reverses the drawing formulas: a press at y1 + 19 gives 14 / 14 = 1, the first visible line.
    // The area begins above the text, so y1 + 5 gives 0 and y1 - 8 gives -1; MoveCursor then
    // scrolls up to reach those lines where they exist.
    MoveCursor(FloorDiv(d.mouseY - y1 - 5, kRowHeight) + topRow,
               std::max(FloorDiv(d.mouseX - x1 - 64, 8), 0));
    return false;
  }
  if (verticalBar != nullptr && verticalBar->ContainsMouse()) {
    // Wipes the cursor and clears shown_ before the bar moves the top row, so no erase is drawn
    // later on a row that has scrolled.
    RedrawAll();
    ui::EventCode code = ui::code::kLeftPress;
    verticalBar->HandleEvent(code);
    blinkDeadline_ = d.kit.Ticks();  // the cursor comes back at once where it is shown
    return false;
  }
  return d.MouseInRect(x1 + kButtonsX1, x1 + kButtonsX2, y1 + kButtonsY1, y1 + kButtonsY2);
}

bool RecipeEditor::EditKey(uint8_t ch, uint8_t scan, EditEnd& end) {
  if (ch >= 32 && ch <= 254) {
    TypeChar(ch);
  } else if (ch == ui::keys::kEsc) {
    end = EditEnd::kEsc;
    return false;
  } else if (ch == ui::keys::kEnter) {
    Enter();
  } else if (ch == kBackspace) {
    Backspace();
  } else if (ch == kCtrlY) {
    CtrlY();
  } else if (ch == 0) {
    switch (scan) {
      case ui::keys::kScanAltX:
        end = EditEnd::kQuit;
        return false;
      case ui::keys::kScanHome: MoveCursor(line_, 1); break;
      case ui::keys::kScanEnd:
        TrimRight(buffer_);
        MoveCursor(line_, static_cast<int>(std::min(buffer_.size(), size_t{kLastColumn})) + 1);
        break;
      case ui::keys::kScanLeft: MoveCursor(line_, column_ - 1); break;
      case ui::keys::kScanRight: MoveCursor(line_, column_ + 1); break;
      case ui::keys::kScanUp: MoveCursor(line_ - 1, column_); break;
      case ui::keys::kScanDown: MoveCursor(line_ + 1, column_); break;
      case ui::keys::kScanPgUp:
        // View and cursor move by the same distance, so the cursor keeps its place on the screen
        // unless one of them reaches a limit.
        ScrollEditorTo(topRow - (rows - 1), false);
        MoveCursor(line_ - (rows - 1), column_);
        break;
      case ui::keys::kScanPgDn:
        ScrollEditorTo(topRow + rows - 1, false);
        MoveCursor(line_ + rows - 1, column_);
        break;
      case kScanIns:
        EraseCursor();
        insert_ = !insert_;
        return true;  // the new shape shows at the next blink
      case kScanDel: Delete(); break;
      default: return true;
    }
  } else {
    return true;  // other control characters
  }
  // A redraw may have wiped the cursor without MoveCursor showing it again, as when its position
  // did not change.
  if (!shown_) ShowCursor();
  return true;
}

void RecipeEditor::TypeChar(uint8_t c) {
  KeepCursorVisible();
  const size_t at = static_cast<size_t>(column_ - 1);
  if (!insert_) {
    if (buffer_.size() < at) buffer_.append(at - buffer_.size(), ' ');
    if (at < buffer_.size()) buffer_[at] = static_cast<char>(c);
    else buffer_.push_back(static_cast<char>(c));
    RedrawCharAt(column_);
    // From column 75 on, with no text after the cursor, typing continues at the start of the next
    // line if there is one.
    if (column_ >= kBodyWrap && static_cast<size_t>(column_) >= buffer_.size() && line_ < count) {
      MoveCursor(line_ + 1, 1);
    } else {
      MoveCursor(line_, column_ + 1);
    }
    return;
  }
  if (buffer_.size() < at) buffer_.append(at - buffer_.size(), ' ');
  buffer_.insert(at, 1, static_cast<char>(c));
  // A blank typed at the end is cut again while the cursor still moves on. After "ab" it leaves
  // "ab" with the cursor in column 4, and a following "c" is padded back to "ab c".
  TrimRight(buffer_);
  if (buffer_.size() <= static_cast<size_t>(kBodyWrap)) {
    RedrawLineFrom(column_);
    MoveCursor(line_, column_ + 1);
  } else if (line_ <= kTitleLines) {
    // Title lines do not wrap: the character pushed past 75 is dropped.
    buffer_.resize(kBodyWrap);
    RedrawLineFrom(1);
    if (column_ < kBodyWrap) MoveCursor(line_, column_ + 1);
  } else {
    Wrap(column_);
  }
}

// The cursor line is longer than 75 after a character typed at `typedColumn`.
void RecipeEditor::Wrap(int typedColumn) {
  // The last blank at a position (from 0) of 1 to 75, dropped; else after the 75th character.
  int split = -1;
  // Position 0 is left out because a split there would leave an empty line. In a line of 76
  // characters with its last blank at 70, positions 0 to 69 stay and the 5 characters from 71 on
  // are carried.
  for (int p = std::min<int>(kBodyWrap, static_cast<int>(buffer_.size()) - 1); p >= 1; --p) {
    if (buffer_[static_cast<size_t>(p)] == ' ') {
      split = p;
      break;
    }
  }
  const bool atBlank = split >= 0;
  const int overflowStart = atBlank ? split + 1 : kBodyWrap;
  const std::string overflow = buffer_.substr(static_cast<size_t>(overflowStart));
  // Into the continuation line while it has room, else a new line below.
  const std::string next = line_ < count ? Line(line_ + 1) : std::string{};
  // Further wraps from the same line put their words in front of the line the first one made: 5
  // carried and 60 present characters join with a blank as 66. A word cut at 75 gets no blank,
  // since that would put a gap inside it.
  if (continuation_ && line_ < count && overflow.size() + next.size() <= kRoomAfterWrap) {
    ReplaceLine(line_ + 1, overflow + (atBlank ? " " : "") + next);
  } else {
    InsertLine(line_ + 1, overflow);
    continuation_ = true;
  }
  // The cursor line keeps what is left, and everything is drawn again.
  buffer_.resize(static_cast<size_t>(atBlank ? split : kBodyWrap));
  StoreBuffer();
  SyncBar();
  RedrawAll();
  // The cursor just after the typed character, wherever it went. The column counts from where the
  // carried text starts, so a word typed on across the wrap stays whole.
  if (typedColumn - 1 >= overflowStart) {
    // With text carried from position 71, a character typed in column 74 becomes the third one
    // below, so the cursor goes to 74 - 71 + 1 = 4.
    MoveCursor(line_ + 1, typedColumn - overflowStart + 1);
  } else {
    MoveCursor(line_, typedColumn + 1);
  }
  KeepCursorVisible();
}

void RecipeEditor::Enter() {
  if (line_ <= kTitleLines) {
    MoveCursor(line_ + 1, 1);
    return;
  }
  const size_t at = static_cast<size_t>(column_ - 1);
  // Text from the cursor on moves down: in "abcdefg" with the cursor in column 5, "abcd" stays and
  // "efg" becomes the next line. With the cursor past the text, an empty line is added.
  const std::string rest = at < buffer_.size() ? buffer_.substr(at) : std::string{};
  if (at < buffer_.size()) buffer_.resize(at);
  StoreBuffer();
  InsertLine(line_ + 1, rest);
  SyncBar();
  RedrawAll();
  MoveCursor(line_ + 1, 1);
}

void RecipeEditor::Backspace() {
  if (column_ > MinColumn(line_)) {
    // The character before the cursor has index column_ - 2. Past the end of the text nothing is
    // erased and the cursor just steps left.
    const size_t at = static_cast<size_t>(column_ - 2);
    if (at < buffer_.size()) buffer_.erase(at, 1);
    RedrawLineFrom(column_ - 1);
    MoveCursor(line_, column_ - 1);
  } else if (column_ == 1 && line_ >= 5) {
    // Lines 1 to 3 are the title, categories and yield lines: line 4 never joins into line 3.
    MoveCursor(line_ - 1, kEndOfLine);
    Join();
  }
}

void RecipeEditor::Delete() {
  const size_t at = static_cast<size_t>(column_ - 1);
  if (at < buffer_.size()) {
    buffer_.erase(at, 1);
    RedrawLineFrom(column_);
  } else if (line_ >= 4) {
    Join();
  }
}

// The next line joins the cursor line, whole when it fits in the room of 75, else up to a blank.
void RecipeEditor::Join() {
  if (line_ >= count) return;
  const size_t padTo = static_cast<size_t>(column_ - 1);
  if (buffer_.size() < padTo) buffer_.append(padTo - buffer_.size(), ' ');
  const int room = kBodyWrap - static_cast<int>(buffer_.size());
  const std::string next = Line(line_ + 1);
  if (static_cast<int>(next.size()) <= room) {
    buffer_ += next;
    DeleteLine(line_ + 1);
  } else {
    int found = 0;  // position from 1
    for (int q = static_cast<int>(next.size()); q >= 2; --q) {
      // The last blank that fits splits the next line and is dropped. With 60 characters here the
      // room is 15; a blank at position 12 brings up 11 characters, and the rest starts at
      // position 13. Without such a blank the words stay where they are.
      if (q <= room && next[static_cast<size_t>(q - 1)] == ' ') {
        found = q;
        break;
      }
    }
    if (found > 0) {
      buffer_ += next.substr(0, static_cast<size_t>(found - 1));
      ReplaceLine(line_ + 1, next.substr(static_cast<size_t>(found)));
    }
  }
  StoreBuffer();
  SyncBar();
  RedrawAll();
  KeepCursorVisible();
}

void RecipeEditor::CtrlY() {
  if (line_ >= 5 || (line_ == 4 && count > 4)) {
    EraseCursor();
    DeleteLine(line_);
    line_ = std::min(line_, count);
    // Loaded directly instead of through MoveCursor, which would first store the deleted text over
    // the line that moved up.
    LoadBuffer();
    column_ = MinColumn(line_);
    continuation_ = false;
    SyncBar();
    RedrawAll();
    KeepCursorVisible();
    return;
  }
  if (line_ <= 3) {
    if (buffer_.size() > static_cast<size_t>(kLabelColumns)) buffer_.resize(kLabelColumns);
  } else {
    buffer_.clear();  // line 4, the last line
  }
  EraseCursor();
  RedrawLineFrom(1);
  column_ = MinColumn(line_);
}

}  // namespace plumo::menus
