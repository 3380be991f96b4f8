// The message box and the confirm box: their frames, buttons and answers; the box that names a
// file and what went wrong with it.
#include "ui/dialogs.h"

#include <algorithm>

#include "kit/kit.h"
#include "ui/desktop.h"
#include "ui/draw.h"
#include "ui/path_display.h"

namespace plumo::ui {

namespace {

// Shows small modal boxes and returns the user's answer. A box is created on top of the window
// list, drawn once and presented; the modal loop then runs until HandleEvent has turned a press or
// key into an answer code, which is read from the desktop's modalCode before the box is freed.
// ShowMessage and AskConfirm do all of this, whereas OpenConfirmBox stops after drawing and leaves
// the loop and the freeing to its caller. Width follows from the text at 8 pixels a character, so
// long text has to be cut beforehand.
int BoxWidth(const std::string& text) { return 8 * static_cast<int>(text.size()) + 100; }

// Sets the record of a box that is open from the start, centred across the screen.
void SetupBox(Window& w, uint8_t kindCode, int width, int y1, int height) {
  w.kind = kindCode;
  w.state = kOpen;
  w.frameFlags = 0;
  w.openWidth = width;
  w.openHeight = height;
  // A width of 740 gives x1 = 30 and x2 = 770; a width above 800 would make x1 negative.
  w.x1 = (800 - width) / 2;
  w.x2 = w.x1 + width;
  w.y1 = y1;
  w.y2 = y1 + height;
  w.otherX = w.x1;
  w.otherY = w.y1;
}

// The hot-letter line under the first letter of a label drawn at tx.
void HotLine(Kit& kit, int tx, int row) {
  // The line is one pixel high and reaches from one pixel left of the 8-pixel letter to its last
  // column.
  kit.SetColor(kBlack);
  kit.FillRect(tx - 1, tx + 7, row, row);
}

}  // namespace

// --- MessageBox ---

MessageBox::MessageBox(Desktop& desktop, const std::string& titleText, const std::string& first,
                       const std::string& second)
    : Window(desktop), line1(first), line2(second) {
  title = titleText;
  // The longest of the three texts sets the width: 30 characters give 340 pixels.
  const int w = std::max({BoxWidth(titleText), BoxWidth(first), BoxWidth(second)});
  SetupBox(*this, kind::kMessageBox, w, 200, 140);
}

// The texts are cleared first because the base call may free the box, after which no member may be
// touched.
void MessageBox::Done(bool free) {
  line1.clear();
  line2.clear();
  Window::Done(free);
}

void MessageBox::Draw() {
  Kit& kit = desktop().kit;
  const FrameColours& c = kMessageBoxColours;
  DrawDialogFrame(kit, x1, x2, y1, y2, title.c_str(), c.title, c.pattern, c.base, IsTop());
  DrawRaisedBox(kit, x1 + 17, x2 - 17, y1 + 27, y1 + 80, kFace);
  DrawTextCentred(kit, x1, x2, y1 + 48, kBlack, line1.c_str());
  DrawTextCentred(kit, x1, x2, y1 + 64, kBlack, line2.c_str());
  DrawRaisedBox(kit, x1 + 17, x2 - 17, y1 + 86, y2 - 17, kFace);
  // 24 is the width of "o k", three characters of 8 pixels. In a box from x1 = 30 to x2 = 770 the
  // label starts at 388.
  const int tx = x1 + (x2 - x1 - 24) / 2;
  DrawText(kit, tx, y1 + 106, kBlack, "o k");
  HotLine(kit, tx, y1 + 109);
}

void MessageBox::HandleEvent(EventCode& code) {
  HandleCommon(code);
  Desktop& d = desktop();
  // The area that takes the press is larger than the drawn button, reaching from y1 + 66 to y1 +
  // 130 where the panel covers y1 + 86 to y1 + 123.
  if (code == code::kLeftPress && d.MouseInRect(x1 + 10, x2 - 10, y1 + 66, y2 - 10)) {
    code = code::kOk;
    d.WaitButtonUp();  // the press must not reach the window under the box
  } else if (code == code::kKey) {
    const uint8_t ch = d.keyChar;
    if (ch == keys::kEnter || ch == keys::kEsc || ch == 'O' || ch == 'o') code = code::kOk;
  }
}

// --- ConfirmBox ---

ConfirmBox::ConfirmBox(Desktop& desktop, const std::string& question) : Window(desktop) {
  title = question;
  SetupBox(*this, kind::kConfirmBox, BoxWidth(question), 200, 65);
}

void ConfirmBox::Draw() {
  Kit& kit = desktop().kit;
  const FrameColours& c = kConfirmBoxColours;
  // HandleEvent splits the box at the same Middle(), so the drawn buttons and the areas that take
  // a press must be changed together.
  const int m = Middle();
  DrawDialogFrame(kit, x1, x2, y1, y2, title.c_str(), c.title, c.pattern, c.base, IsTop());
  DrawRaisedBox(kit, x1 + 10, m, y1 + 20, y2 - 10, kFace);
  // The left panel is m - x1 - 10 wide; taking off 24 for the label gives the 34.
  const int okX = x1 + 10 + (m - x1 - 34) / 2;
  DrawText(kit, okX, y1 + 40, kBlack, "o k");
  HotLine(kit, okX, y1 + 43);
  DrawRaisedBox(kit, m + 1, x2 - 10, y1 + 20, y2 - 10, kFace);
  // The right panel is x2 - m - 11 wide; taking off 48 for the six letters of "cancel" gives the
  // 59.
  const int cancelX = m + 1 + (x2 - m - 59) / 2;
  DrawText(kit, cancelX, y1 + 40, kBlack, "cancel");
  HotLine(kit, cancelX, y1 + 43);
}

void ConfirmBox::HandleEvent(EventCode& code) {
  HandleCommon(code);
  Desktop& d = desktop();
  const int m = Middle();
  if (code == code::kLeftPress) {
    if (d.MouseInRect(x1 + 10, m, y1 + 20, y2 - 10)) code = code::kOk;
    else if (d.MouseInRect(m + 1, x2 - 10, y1 + 20, y2 - 10)) code = code::kCancel;
    // A changed code means a button was hit; a press elsewhere stays kLeftPress and answers
    // nothing.
    if (code != code::kLeftPress) d.WaitButtonUp();  // one press answers once
  } else if (code == code::kKey) {
    const uint8_t ch = d.keyChar;
    if (ch == keys::kEnter || ch == 'O' || ch == 'o') code = code::kOk;
    else if (ch == keys::kEsc || ch == 'C' || ch == 'c') code = code::kCancel;
  }
}

ConfirmBox* OpenConfirmBox(Desktop& desktop, const std::string& question) {
  ConfirmBox* box = desktop.Create<ConfirmBox>(question);
  {
    // The inner block ends the guard once the box is presented, so the pointer is back before a
    // modal loop waits for a click.
    PointerHidden hidden(desktop);
    box->Draw();
    desktop.PresentRect(box->x1, box->x2, box->y1, box->y2);
  }
  return box;
}

EventCode ShowMessage(Desktop& desktop, const std::string& title, const std::string& line1,
                      const std::string& line2) {
  MessageBox* box = desktop.Create<MessageBox>(title, line1, line2);
  {
    PointerHidden hidden(desktop);
    box->Draw();
    desktop.PresentRect(box->x1, box->x2, box->y1, box->y2);
  }
  desktop.RunModal();
  const EventCode answer = desktop.modalCode;
  box->Done(true);
  return answer;
}

EventCode AskConfirm(Desktop& desktop, const std::string& question) {
  ConfirmBox* box = OpenConfirmBox(desktop, question);
  desktop.RunModal();
  // Copied at once, since modalCode belongs to the desktop and is shared by its modal boxes.
  const EventCode answer = desktop.modalCode;
  box->Done(true);
  return answer;
}

namespace {
constexpr int kMessageChars = 80;  // a message box of 80 characters is 740 pixels wide
}  // namespace

void ShowFileProblem(Desktop& desktop, const std::string& title, const std::string& path,
                     const std::string& reason) {
  // Converted before measuring, so the limit of 80 applies to the text as shown. A longer reason
  // keeps its beginning.
  const std::string shownReason = DisplayName(reason);
  ShowMessage(desktop, title, FitPath(DisplayName(path), kMessageChars),
              shownReason.size() > kMessageChars ? shownReason.substr(0, kMessageChars) : shownReason);
}

void ShowFailure(Desktop& desktop, const std::string& title, const platform::Failure& failure) {
  ShowFileProblem(desktop, title, failure.path, failure.Reason());
}

}  // namespace plumo::ui
