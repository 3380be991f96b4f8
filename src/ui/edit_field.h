#pragma once
// The one-line text entry. EditField edits a TextField in place, modally, on the shown page:
// the first typed character replaces the whole text, Enter keeps the edit, Esc or a press
// outside the field cancels it, and Up or Down end it when the field allows them.
#include <cstdint>
#include <string>

namespace plumo::ui {

class Desktop;

struct TextField {
  std::string text;     // the value (at most 255 characters); replaced only by Enter
  std::string allowed;  // the characters that may be typed (std::string(TextChars()) ...)
  int x = 0;            // left edge of the text
  int y = 0;            // baseline of the text
  uint8_t maxLength = 0;
  uint8_t width = 0;    // W: the field shows W + 1 characters
  uint8_t colour = 0;   // text and cursor colour
  uint8_t upDown = 0;   // in: Up and Down end the edit; out: the edit ended with Up or Down
};

void EditField(Desktop& desktop, TextField& field);

// One edit, pass by pass; EditField runs it to the end. Begin draws the field on the shown page,
// each Pass reads the mouse and one key and blinks the cursor, Finish writes the result back.
class FieldEditor {
 public:
  enum class Ending { kNone, kEnter, kCancel, kUpDown };

  FieldEditor(Desktop& desktop, TextField& field);
  void Begin();
  // One pass; true when something happened (input or a blink), so the caller may idle otherwise.
  bool Pass();
  void Finish();
  void Cancel() { ending_ = Ending::kCancel; }
  bool ended() const { return ending_ != Ending::kNone; }
  Ending ending() const { return ending_; }

  const std::string& edited() const { return text_; }
  int cursor() const { return c_; }  // from 1
  int scroll() const { return s_; }  // characters hidden at the left
  bool cursorShown() const { return shown_; }
  uint32_t deadline() const { return deadline_; }
  // Where the cursor line of column c - s starts: x + 8 (c - s) - 8, row y + 2.
  int CursorX() const;

 private:
  void InitialPlace();
  void Redraw();
  void DrawCursor(int column, int colour);
  void MoveCursor(int newC);
  void TypeChar(uint8_t ch);
  void Key(uint8_t ch, uint8_t scan);
  int Len() const { return static_cast<int>(text_.size()); }

  Desktop& desktop_;
  TextField& field_;
  std::string text_;
  int c_ = 1, s_ = 0;
  int w_ = 0, max_ = 0;
  bool replace_ = true;
  bool shown_ = false;
  uint32_t deadline_ = 0;
  Ending ending_ = Ending::kNone;
};

}  // namespace plumo::ui
