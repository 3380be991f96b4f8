// The one-line text entry: drawing the field and editing it in place, modally.
#include "ui/edit_field.h"

#include <algorithm>

#include "kit/backend.h"
#include "kit/kit.h"
#include "ui/char_sets.h"
#include "ui/desktop.h"
#include "ui/draw.h"

namespace plumo::ui {

namespace {
// Edits a working copy of the field's text, drawing straight on the visible page. Begin must come
// first, as it loads the copy and selects that page; Pass then runs until an ending is set, and
// Finish restores the drawing page and stores the result. The cursor c_ counts from 1 and s_ is
// the number of characters scrolled off, so c_ - s_ is the screen column, kept within 1..w_ + 1.
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kScanDel = 0x53;
}  // namespace

FieldEditor::FieldEditor(Desktop& desktop, TextField& field)
    : desktop_(desktop), field_(field), w_(field.width), max_(field.maxLength) {}

int FieldEditor::CursorX() const { return field_.x + 8 * (c_ - s_) - 8; }

// Puts the cursor after the text, or on the last character when the text is full, scrolled so that
// it lands in the last column. With w_ 10 and 20 characters, max_ 30 gives c_ 21, s_ 10 and max_
// 20 gives c_ 20, s_ 9: column 11 both times.
void FieldEditor::InitialPlace() {
  const int len = Len();
  if (len < max_) {
    c_ = len + 1;
    s_ = len - w_;
  } else {
    c_ = max_;
    s_ = len - w_ - 1;
  }
  if (s_ < 0) s_ = 0;
  if (c_ < 1) c_ = 1;
}

void FieldEditor::Begin() {
  kit::Kit& kit = desktop_.kit;
  kit.SetActivePage(kit.visualPage());
  text_ = field_.text;
  InitialPlace();
  replace_ = true;
  Redraw();
  // Pass takes a held button for a press, so the one that led here could cancel the edit at once.
  desktop_.WaitButtonUp();
  desktop_.FlushKeys();
}

void FieldEditor::Redraw() {
  kit::Kit& kit = desktop_.kit;
  kit.SetColor(kFieldBack);
  // The fill reaches down to row y + 2 and so wipes the cursor line too; hence shown_ is cleared
  // below.
  kit.FillRect(field_.x, field_.x + 8 * w_ + 8, field_.y - 7, field_.y + 2);
  std::string shown;
  if (s_ < Len()) shown = text_.substr(static_cast<size_t>(s_), static_cast<size_t>(w_) + 1);
  DrawText(kit, field_.x, field_.y, field_.colour, shown.c_str());
  shown_ = false;
  deadline_ = kit.Ticks() + 2;
}

void FieldEditor::DrawCursor(int column, int colour) {
  kit::Kit& kit = desktop_.kit;
  const int cx = field_.x + 8 * column - 8;
  kit.SetColor(colour);
  kit.FillRect(cx, cx + 6, field_.y + 2, field_.y + 2);
}

// Moves the cursor without a redraw: it shows at once at the new place and stays a while.
void FieldEditor::MoveCursor(int newC) {
  // Erasing relies on c_ and s_ still describing the old place.
  DrawCursor(c_ - s_, kFieldBack);
  c_ = newC;
  DrawCursor(c_ - s_, field_.colour);
  shown_ = true;
  deadline_ = desktop_.kit.Ticks() + 12;
}

void FieldEditor::TypeChar(uint8_t ch) {
  if (replace_) {
    text_.clear();
    c_ = 1;
    s_ = 0;
  }
  replace_ = false;
  const size_t at = static_cast<size_t>(std::min(c_, Len() + 1) - 1);
  // A full text is overwritten instead of growing: with max_ 5, typing x at c_ 5 turns "abcde"
  // into "abcdx" and the cursor stays.
  if (Len() < max_) {
    text_.insert(at, 1, static_cast<char>(ch));
  } else if (at < text_.size()) {
    text_[at] = static_cast<char>(ch);
  }
  if (c_ < max_) ++c_;
  if (c_ - s_ > w_ + 1) ++s_;
  Redraw();
}

void FieldEditor::Key(uint8_t ch, uint8_t scan) {
  if (ch != 0 && InCharSet(field_.allowed, ch)) {
    TypeChar(ch);
    return;
  }
  // Any key that isn't an allowed character, even an ignored one, keeps the old text for editing.
  replace_ = false;
  if (ch == keys::kEsc) {
    ending_ = Ending::kCancel;
  } else if (ch == 0 && scan == keys::kScanAltX) {
    // Quitting (also closing the desktop window) cancels the edit and stays queued, so the
    // loop the field was edited from quits as well.
    ending_ = Ending::kCancel;
    desktop_.kit.PushKey(kit::Key{0, keys::kScanAltX});
  } else if (ch == keys::kEnter) {
    ending_ = Ending::kEnter;
  } else if (ch == kBackspace) {
    if (c_ > 1) {
      --c_;
      text_.erase(static_cast<size_t>(c_ - 1), 1);
      // Scrolling back along with the cursor keeps its column until s_ reaches 0.
      s_ = std::max(s_ - 1, 0);
      Redraw();
    }
  } else if (ch != 0) {
    // Another character outside the allowed set: ignored.
  } else if (scan == kScanDel) {
    if (c_ <= Len()) {
      text_.erase(static_cast<size_t>(c_ - 1), 1);
      Redraw();
    }
  } else if (scan == keys::kScanHome || scan == keys::kScanEnd) {
    const int oldS = s_;
    const int oldC = c_;
    if (scan == keys::kScanHome) {
      s_ = 0;
      c_ = 1;
    } else {
      InitialPlace();
    }
    const int newC = c_;
    if (s_ != oldS) {
      Redraw();
    } else {
      // MoveCursor needs the old position to erase the line there.
      c_ = oldC;
      MoveCursor(newC);
    }
  } else if (scan == keys::kScanLeft) {
    if (c_ >= 2) {
      if (c_ - 1 <= s_) {
        --c_;
        s_ = c_ - 1;
        Redraw();
      } else {
        MoveCursor(c_ - 1);
      }
    }
  } else if (scan == keys::kScanRight) {
    // The cursor may stand past the last character only while there is room to add one.
    if (c_ < Len() || (c_ == Len() && Len() < max_)) {
      if (c_ + 1 - s_ > w_ + 1) {
        ++c_;
        ++s_;
        Redraw();
      } else {
        MoveCursor(c_ + 1);
      }
    }
  } else if (scan == keys::kScanUp || scan == keys::kScanDown) {
    if (field_.upDown != 0) ending_ = Ending::kUpDown;
  }
}

bool FieldEditor::Pass() {
  if (ended()) return false;
  kit::Kit& kit = desktop_.kit;
  bool active = false;
  desktop_.ReadMouse();
  if (desktop_.leftDown) {
    if (desktop_.MouseInRect(field_.x, field_.x + 8 * w_, field_.y - 7, field_.y)) {
      // A press past the end of the text puts the cursor just after it.
      int newC = (desktop_.mouseX - field_.x) / 8 + s_ + 1;
      // With x 100, s_ 3 and the mouse at 117, newC is 17 / 8 + 3 + 1 = 6 before this limit.
      newC = std::min({newC, Len() + 1, std::max(max_, 1)});
      // A button held still counts as no activity, so the caller can idle.
      if (newC != c_ || !shown_) {
        MoveCursor(newC);
        active = true;
      }
    } else {
      ending_ = Ending::kCancel;
      return true;
    }
  }
  if (desktop_.ReadKeyIfWaiting()) {
    active = true;
    Key(desktop_.keyChar, desktop_.keyChar == 0 ? desktop_.keyScan : 0);
    if (ended()) return true;
  }
  const uint32_t now = kit.Ticks();
  if (now > deadline_) {
    active = true;
    if (shown_) {
      DrawCursor(c_ - s_, kFieldBack);
      shown_ = false;
      deadline_ = now + 2;
    } else {
      DrawCursor(c_ - s_, field_.colour);
      shown_ = true;
      // The cursor blinks faster while the next typed character would replace the whole text.
      deadline_ = now + (replace_ ? 2 : 7);
    }
  }
  return active;
}

void FieldEditor::Finish() {
  DrawCursor(c_ - s_, kFieldBack);
  shown_ = false;
  if (ending_ == Ending::kEnter) {
    // A text of spaces alone is stored as empty; other texts keep their spaces.
    const bool blank = text_.find_first_not_of(' ') == std::string::npos;
    field_.text = blank ? std::string() : text_;
  }
  desktop_.kit.SetActivePage(desktop_.drawingPage);
  // This overwrites the caller's setting, so it must be set again before another edit.
  field_.upDown = ending_ == Ending::kUpDown ? 1 : 0;
}

void EditField(Desktop& desktop, TextField& field) {
  FieldEditor editor(desktop, field);
  editor.Begin();
  while (!editor.ended()) {
    if (editor.Pass() || editor.ended()) continue;
    // No input can come any more: the edit is cancelled rather than waited for.
    if (desktop.kit.backend().InputEnded()) editor.Cancel();
    else desktop.kit.Idle();
  }
  editor.Finish();
}

}  // namespace plumo::ui
