// The help window: the help text split into topics, moving between them, and help for the window
// under the pointer.
#include "utility/help_window.h"

#include <algorithm>
#include <string_view>

#include "kit/kit.h"
#include "ui/desktop.h"
#include "ui/draw.h"
#include "ui/scroll_bar.h"

namespace plumo::utility {

namespace {

using ui::Desktop;
using ui::EventCode;
namespace code = ui::code;

// The help text as written in the source tree; see its rules there.
constexpr std::string_view kHelpSource =
#include "utility/help_text.inc"
    ;

// Geometry, relative to the open rectangle.
constexpr int kIconW = 72, kIconH = 19;
// The view is 342 wide and 304 high from these offsets. The HelpTextView constructor turns that
// into 40 columns and 25 rows, so a change here also changes the page size and must stay in step
// with kShownChars.
constexpr int kOpenW = 391, kOpenH = 400;
constexpr int kViewX1 = 17, kViewX2 = 359, kViewY1 = 27, kViewY2 = 331;
constexpr int kBarX = 365;
constexpr int kRowHeight = 11;
constexpr int kShownChars = 40;
// Buttons: x ranges from x1 (the last one ends at x2 - 17); top at y2 - 35.
constexpr int kIndexX1 = 17, kIndexX2 = 138, kPrevX1 = 139, kPrevX2 = 256, kNextX1 = 257;
constexpr int kButtonsFromBottom = 35;

// The cast matters where char is signed: the marker byte 255 would read as -1 there and never
// match.
bool IsHeader(const std::string& line) {
  return !line.empty() && static_cast<uint8_t>(line[0]) == kTopicMarker;
}

// The bullet as the source writes it (UTF-8 "•").
constexpr std::string_view kSourceBullet = "\xE2\x80\xA2";

// Each three-byte bullet becomes one byte, so that a byte count is also a character count. The
// underline length in HelpLines and the 40-character cuts rely on this.
std::string TranslateLine(std::string_view line) {
  std::string out;
  for (size_t i = 0; i < line.size();) {
    if (line.substr(i, kSourceBullet.size()) == kSourceBullet) {
      out.push_back(static_cast<char>(kBulletChar));
      i += kSourceBullet.size();
    } else {
      out.push_back(line[i++]);
    }
  }
  return out;
}

}  // namespace

// A source line starting with '@' becomes a marker byte plus title, followed by an underline of
// the same length. The first header gets no underline, so the line right after it has index 1,
// where the view expects the entry of topic 1.
std::vector<std::string> HelpLines() {
  std::vector<std::string> lines;
  std::string_view rest = kHelpSource;
  bool first = true;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    // Without the npos case, end + 1 would wrap to 0 on a last line with no newline and the loop
    // would never finish.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line[0] == '@') {
      const std::string title = TranslateLine(line.substr(1));
      lines.push_back(static_cast<char>(kTopicMarker) + title);
      if (!first) lines.push_back(" " + std::string(title.size(), static_cast<char>(kUnderlineChar)));
      first = false;
    } else {
      lines.push_back(TranslateLine(line));
    }
  }
  return lines;
}

// The result is used as a position in HelpWindow's headers_, so these numbers depend on the order
// of the '@' lines in the help text. Moving a topic there means changing its number here.
int ContextTopic(int kindCode) {
  switch (kindCode) {
    case ui::kind::kSystem: return 11;
    case ui::kind::kOption: return 12;
    case ui::kind::kMaintenance: return 13;
    case ui::kind::kImport: return 14;
    case ui::kind::kExport: return 15;
    case ui::kind::kSearch: return 16;
    case ui::kind::kMenus: return 17;
    case ui::kind::kMenu: return 18;
    case ui::kind::kRecipe: return 19;
    case ui::kind::kTime: return 20;
    case ui::kind::kMemory: return 21;
    case ui::kind::kFile: return 22;
    default: return 0;
  }
}

// --- The text view ---

HelpTextView::HelpTextView(int x1, int x2, int y1, int y2, ui::Control* next)
    : ui::ListBox(x1, x2, y1, y2, next, ui::ListMouse::kPick, ui::ListKeys::kPlain) {
  // For the help window's view this is (304 - 22) / 11 = 25. GoToTopic uses it to find the last
  // page.
  rows = (y2 - y1 - 22) / kRowHeight;
  columns = (x2 - x1 - 20) / 8;
}

void HelpTextView::Draw() {
  ui::Kit& kit = desktop().kit;
  ui::DrawRaisedRing(kit, x1, x2, y1, y2, ui::kFace, 6);
  kit.SetColor(ui::kFieldBack);
  kit.FillRect(x1 + 8, x2 - 8, y1 + 8, y2 - 8);
  DrawItems();
}

void HelpTextView::DrawItems() {
  ui::Kit& kit = desktop().kit;
  int baseline = y1 + 20;
  int index = std::max(topRow, 0);
  while (index < count && baseline < y2 - 8) {
    const ui::ListItem* line = Item(index);
    const std::string shown = line->text.substr(0, std::min<size_t>(line->text.size(), kShownChars));
    int colour = ui::kBlack;
    // keyCursor counts from 1 and 0 means no cursor, hence index + 1. The cursor colour wins over
    // the index entry colour.
    if (index + 1 == keyCursor) colour = ui::kPink;
    else if (index >= 1 && index <= kHelpTopics) colour = ui::kDarkBlue;
    ui::DrawTextOnBar(kit, x1 + 12, x2 - 8, baseline, colour, ui::kFieldBack, shown.c_str());
    baseline += kRowHeight;
    ++index;
  }
  // Clears what an earlier, longer page left below the last line. After 10 lines baseline is y1 +
  // 130 and clearing starts at y1 + 123; after a full page baseline is already past y2 and nothing
  // is left to clear.
  if (baseline < y2) {
    kit.SetColor(ui::kFieldBack);
    kit.FillRect(x1 + 12, x2 - 8, baseline - 7, y2 - 8);
  }
}

// A press on an index entry lights it until the button comes up and answers code 14.
void HelpTextView::HandleEvent(EventCode& c) {
  if (owner == nullptr) return;
  Desktop& d = desktop();
  if (!d.MouseInRect(x1 + 8, x2 - 8, y1 + 8, y2 - 11)) return;
  // Gives a line index from 0, each row reaching from 8 pixels above its baseline to 2 below. With
  // topRow 0, a press at y1 + 40 gives 28 / 11 = 2, the line whose baseline is y1 + 42.
  const int k = (d.mouseY - y1 - 12) / kRowHeight + topRow;
  if (k < 1 || k > kHelpTopics) return;
  requestedTopic = k;
  ui::ListItem* line = Item(k);
  if (line == nullptr) return;
  const int baseline = y1 + 20 + kRowHeight * (k - topRow);
  const std::string shown = line->text.substr(0, std::min<size_t>(line->text.size(), kShownChars));
  {
    // The inner block ends this object before WaitButtonUp, so the pointer is not kept hidden
    // while the button is held.
    ui::PointerHidden hidden(d);
    ui::DrawText(d.kit, x1 + 12, baseline, ui::kPink, shown.c_str());
    PresentOwner();
  }
  d.WaitButtonUp();
  {
    ui::PointerHidden hidden(d);
    ui::DrawText(d.kit, x1 + 12, baseline, ui::kDarkBlue, shown.c_str());
    PresentOwner();
  }
  c = code::kTopicChosen;
}

// --- The window ---

HelpWindow::HelpWindow(Desktop& desktop, int iconX, int iconY, int openX, int openY)
    : ui::Window(desktop) {
  SetupIconWindow(ui::kind::kHelp, ui::frame::kZoomBox, iconX, iconY, kIconW, kIconH, openX,
                  openY, kOpenW, kOpenH);
  // The view is made first because the bar takes it as its next control. SetControls then gets the
  // bar as head of the chain, which reaches both.
  view_ = new HelpTextView(openX + kViewX1, openX + kViewX2, openY + kViewY1, openY + kViewY2,
                           nullptr);
  bar_ = ui::ScrollBar::Vertical(openX + kBarX, openY + kViewY1, openY + kViewY2, view_);
  SetControls(bar_);
  view_->verticalBar = bar_;
  bar_->list = view_;
  bar_->trackPattern = ui::kHelpColours.pattern;
  bar_->trackBase = ui::kHelpColours.base;
  ui::ListItem* last = nullptr;
  int index = 0;
  for (const std::string& line : HelpLines()) {
    last = view_->AppendItem(line, "", last);
    // index moves in step with the items, so headers_ holds ascending item positions. FollowLine
    // depends on that order.
    if (IsHeader(line)) headers_.push_back(index);
    ++index;
  }
  bar_->Recalculate();
}

// Both pointers only borrow from the control chain, so they are cleared before the base class runs
// its own Done. A null view_ is what the other methods test for.
void HelpWindow::Done(bool free) {
  view_ = nullptr;
  bar_ = nullptr;
  ui::Window::Done(free);
}

int HelpWindow::HeaderLine(int n) const {
  if (n < 0 || static_cast<size_t>(n) >= headers_.size()) return 0;
  return headers_[static_cast<size_t>(n)];
}

std::string HelpWindow::TitleText() const {
  const ui::ListItem* line = view_ != nullptr ? view_->Item(selectedLine_) : nullptr;
  if (line == nullptr) return {};
  std::string text = line->text.substr(0, std::min<size_t>(line->text.size(), kShownChars));
  // IsHeader is false for an empty string, so text[0] exists here.
  if (IsHeader(text)) text[0] = ' ';
  return text;
}

void HelpWindow::DrawTitleField() {
  ui::Kit& kit = desktop().kit;
  std::string text = view_ != nullptr && view_->Item(selectedLine_) != nullptr
                         ? view_->Item(selectedLine_)->text.substr(0, kShownChars)
                         : std::string();
  ui::DrawTextOnBar(kit, x1 + 29, x2 - 27, y2 - 46, ui::kBlack, ui::kFieldBack, text.c_str());
}

void HelpWindow::PresentSelf() { desktop().PresentRect(x1, x2, y1, y2); }

void HelpWindow::Draw() {
  ui::Kit& kit = desktop().kit;
  if (!ui::DrawZoomWindow(kit, x1, x2, y1, y2, IsOpen(), IsTop(), ui::kHelpColours, "help")) return;
  ui::DrawFieldPanel(kit, x1 + 17, x2 - 17, y2 - 63);
  DrawControls();
  DrawTitleField();
  // HandleEvent tests presses against the same offsets with a height of 19, so the buttons must be
  // moved in both places.
  const int by = y2 - kButtonsFromBottom;
  ui::DrawButton(kit, x1 + kIndexX1, x1 + kIndexX2, by, "index", 1);
  ui::DrawButton(kit, x1 + kPrevX1, x1 + kPrevX2, by, "prev", 1);
  ui::DrawButton(kit, x1 + kNextX1, x2 - 17, by, "next", 1);
}

// currentTopic_ is set only here. Scrolling changes just the title through FollowLine, so "prev"
// and "next" count from the last topic chosen, not from the one scrolled to.
void HelpWindow::GoToTopic(int n, bool force) {
  if (view_ == nullptr) return;
  // A topic in range, and only a new one unless forced.
  ui::Clamp(n, 0, kHelpTopics);
  // This also stops "prev" and "next" at the ends: from topic 22, 23 is clamped back to 22 and
  // nothing happens.
  if (!force && n == currentTopic_) return;
  // It becomes the current topic; the key cursor is gone.
  currentTopic_ = n;
  view_->keyCursor = 0;
  // The header's line at the top, but never past the last page.
  int t = HeaderLine(n);
  t = std::min(t, view_->count - view_->rows);
  if (t < 0) t = 0;
  // A closed window only stores the new position and draws nothing.
  if (!IsOpen()) {
    selectedLine_ = HeaderLine(n);
    view_->topRow = t;
    bar_->thumb = bar_->ThumbFor(t);
    return;
  }
  Desktop& d = desktop();
  ui::PointerHidden hidden(d);
  // The topic's title in the title field.
  selectedLine_ = HeaderLine(n);
  DrawTitleField();
  // The key cursor is gone, so the rows are drawn again in any case.
  if (t != view_->topRow) {
    view_->topRow = t;
    bar_->thumb = bar_->ThumbFor(t);
    bar_->DrawTrack();
  }
  view_->DrawItems();
  // Shown.
  PresentSelf();
}

void HelpWindow::FollowLine(int line) {
  int header = 0;
  for (int h : headers_) {
    if (h > line) break;
    header = h;
  }
  if (header == selectedLine_) return;
  selectedLine_ = header;
  if (!IsOpen()) return;
  ui::PointerHidden hidden(desktop());
  DrawTitleField();
  PresentSelf();
}

void HelpWindow::ContextHelp(EventCode& c) {
  Desktop& d = desktop();
  // To the front, open.
  if (!IsTop()) BringToFront();
  // Opened before the topic is chosen, so that GoToTopic takes its drawing path.
  if (!IsOpen()) ToggleZoom(true);
  // The topic of the window now under the pointer (the help window itself gives 0).
  int topic = 0;
  if (c != code::kHelpIndex) {
    // The walk goes from the top window down, so the first hit is the one visible under the
    // pointer. With no hit the topic stays 0.
    for (ui::Window* w = d.topWindow; w != nullptr; w = w->below) {
      if (w->ContainsMouse()) {
        topic = ContextTopic(w->kind);
        break;
      }
    }
  }
  // Shown even when it is the current topic.
  GoToTopic(topic, true);
  c = code::kNothing;
  d.WaitButtonUp();
}

void HelpWindow::HandleEvent(EventCode& c) {
  if (c == code::kHelpIndex || c == code::kHelpContext || c == code::kHelpRightButton) {
    ContextHelp(c);
    return;
  }
  HandleCommon(c);
  if (!IsOpen() || view_ == nullptr) return;
  Desktop& d = desktop();
  if (c == code::kLeftPress) {
    // Kept to notice scrolling by the bar or the view, after which the title must follow the new
    // top line.
    const int top = view_->topRow;
    if (bar_->ContainsMouse()) {
      bar_->HandleEvent(c);
    } else if (view_->ContainsMouse() && view_->count > 0) {
      view_->HandleEvent(c);
    }
    if (view_->topRow != top) FollowLine(view_->topRow);
    // Comes after FollowLine, so the chosen topic decides the final title.
    if (c == code::kTopicChosen) GoToTopic(view_->requestedTopic, true);
    const int by = y2 - kButtonsFromBottom;
    if (d.MouseInRect(x1 + kIndexX1, x1 + kIndexX2, by, by + 19)) {
      GoToTopic(0, true);
    } else if (d.MouseInRect(x1 + kPrevX1, x1 + kPrevX2, by, by + 19)) {
      GoToTopic(currentTopic_ - 1, false);
    } else if (d.MouseInRect(x1 + kNextX1, x2 - 17, by, by + 19)) {
      GoToTopic(currentTopic_ + 1, false);
    }
    d.WaitButtonUp();
    c = code::kNothing;
    return;
  }
  if (c != code::kKey) return;
  switch (d.keyChar) {
    case 'i':
    case 'I': GoToTopic(0, true); c = code::kNothing; return;
    case 'p':
    case 'P': GoToTopic(currentTopic_ - 1, false); c = code::kNothing; return;
    case 'n':
    case 'N': GoToTopic(currentTopic_ + 1, false); c = code::kNothing; return;
    default: break;
  }
  const int cursor = view_->keyCursor, top = view_->topRow;
  view_->HandleKey(c);
  if (c == code::kItemChosen && view_->keyCursor >= 2 && view_->keyCursor <= kHelpTopics + 1) {
    GoToTopic(view_->keyCursor - 1, true);
    c = code::kNothing;
  } else if (view_->keyCursor != cursor || view_->topRow != top) {
    // The title follows the cursor's line, or the top line when there is no cursor.
    FollowLine(view_->keyCursor > 0 ? view_->keyCursor - 1 : view_->topRow);
  }
}

HelpWindow* CreateHelpWindow(Desktop& desktop, int iconX, int iconY, int openX, int openY) {
  HelpWindow* w = desktop.Create<HelpWindow>(iconX, iconY, openX, openY);
  desktop.windows.help = w;
  return w;
}

}  // namespace plumo::utility
