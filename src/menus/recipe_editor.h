#pragma once
// The recipe text editor: a list control whose items are the lines of a recipe text. In view
// mode it is a read-only display, centred in its area and scrolled by the keys; in edit mode it
// runs its own input loop with a line editor (insert and overwrite, word wrap while typing, line
// split and join, and the protected labels of the title and categories lines).
//
// Line 1 is "     title: " and the title, line 2 "categories: " and the categories, lines 3 on
// the body. Lines and columns are counted from 1.
#include <cstdint>
#include <string>
#include <vector>

#include "ui/list_box.h"

namespace plumo::menus {

inline constexpr int kBodyWrap = 75;     // a body line wraps when typing makes it longer
inline constexpr int kLastColumn = 80;   // the cursor never passes it; lines are drawn to it
inline constexpr int kLabelColumns = 12; // "     title: ", "categories: "

class RecipeEditor : public ui::ListBox {
 public:
  enum class Mode { kNewRecipe, kExistingRecipe };
  // Why the edit loop ended.
  enum class EditEnd { kEsc, kButtonRow, kQuit };

  RecipeEditor(int x1, int x2, int y1, int y2, ui::Control* next);

  void HandleKey(ui::EventCode& code) override;  // view-mode keys
  void DrawItems() override;

  // The whole edit loop: returns when the user leaves it (Esc, a press on the button row, or
  // Alt-X, which the caller passes on as the end of the program). The lines stay in the list.
  EditEnd EditRecipeText(Mode mode);

  // The parts of the loop, for the loop itself and for tests that feed it keys directly.
  void BeginEdit();
  // One key of the loop; false when it leaves the loop (end says why).
  bool EditKey(uint8_t keyChar, uint8_t keyScan, EditEnd& end);
  void TypeChar(uint8_t c);
  // A left press during the loop; true when it leaves the loop (the button row).
  bool EditPress();
  void Blink();
  void EndEdit();
  void MoveCursor(int line, int column);

  // Line operations (k from 1). Replacing removes trailing blanks first.
  std::string Line(int k) const;
  void ReplaceLine(int k, const std::string& text);
  void InsertLine(int k, const std::string& text);  // becomes line k
  void DeleteLine(int k);
  std::vector<std::string> Lines() const;
  // Fills the editor (view mode): top row and left column 0, the longest width, the bar.
  void SetLines(const std::vector<std::string>& lines);
  // Top row and left column 0, the longest width from the lines, the bar recalculated.
  void ResetView();

  bool editMode = false;
  Mode mode = Mode::kExistingRecipe;

  // The edit loop's state (meaningful while editing).
  int cursorLine() const { return line_; }
  int cursorColumn() const { return column_; }
  bool insertMode() const { return insert_; }
  bool continuation() const { return continuation_; }
  bool cursorShown() const { return shown_; }
  const std::string& buffer() const { return buffer_; }

 private:
  int TextLeft() const;
  int FirstBaseline() const;
  int MinColumn(int line) const { return line <= 2 ? kLabelColumns + 1 : 1; }
  const std::string& ShownLine(int index) const;  // index from 0; the buffer for the cursor line
  void StoreBuffer();
  void LoadBuffer();
  void DrawCursor(int colour);
  void EraseCursor();
  void ShowCursor();  // draws it, marks it shown, next blink in 12 ticks
  void KeepCursorVisible();
  void ScrollEditorTo(int top, bool force);
  void RedrawAll();  // every shown line, the bar's track, presented
  void RedrawLineFrom(int column);
  void RedrawCharAt(int column);
  void Present();
  void SyncBar();
  void Join();
  void Enter();
  void Backspace();
  void Delete();
  void CtrlY();
  void Wrap(int typedColumn);

  int line_ = 1, column_ = kLabelColumns + 1;
  std::string buffer_;
  bool insert_ = true;
  bool continuation_ = false;
  bool shown_ = false;
  uint32_t blinkDeadline_ = 0;
};

}  // namespace plumo::menus
