// The recipe text editor: the editing rules as a table of cases (the lines each must leave and
// where the cursor ends), the edit loop's exits and blinking, and the view-mode drawing and keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kit/headless_backend.h"
#include "menus/recipe_editor.h"
#include "menus/recipe_window.h"
#include "recipe_test_support.h"
#include "ui/event_codes.h"

namespace plumo::menus::testing {
namespace {

using Lines = std::vector<std::string>;
// The cast turns a negative n into a huge size, so callers must pass zero or more.
std::string R(int n, char c) { return std::string(static_cast<size_t>(n), c); }

// One key as EditKey takes it: plain and control keys carry their character with scan 0, extended
// keys carry character 0 and their scan code.
struct Key {
  uint8_t ch, scan;
};
// The loop reads unsigned char because a plain char, which may be signed, would be a narrowing
// error in the braces of Key.
std::vector<Key> Text(const std::string& s) {
  std::vector<Key> keys;
  for (unsigned char c : s) keys.push_back({c, 0});
  return keys;
}
Key Ext(uint8_t scan) { return {0, scan}; }
constexpr Key kEnter{13, 0}, kBackspace{8, 0}, kCtrlY{25, 0};
constexpr uint8_t kIns = 0x52, kDel = 0x53;

// An editor inside a recipe window on a menu that does not exist (so the window starts empty).
struct EditorFixture {
  // RecipeWindow takes the menu window by reference, so the owner is created first. The editor is
  // fetched from the window; the three pointers here are only borrowed and are not freed by this
  // struct.
  EditorFixture() {
    owner = f.desktop.Create<StandInMenuWindow>();
    window = f.desktop.Create<RecipeWindow>(*owner, "/nonexistent/NONE.MNU", 0);
    window->Draw();
    editor = window->editor();
  }
  // Closes the windows from the top down while the desktop still exists, since members are
  // destroyed only after this body. Each Done(true) has to change topWindow, or the loop would not
  // end.
  ~EditorFixture() {
    while (f.desktop.topWindow != nullptr) f.desktop.topWindow->Done(true);
  }
  ui::testing::DesktopFixture f;
  StandInMenuWindow* owner = nullptr;
  RecipeWindow* window = nullptr;
  RecipeEditor* editor = nullptr;
};

const std::string kL1 = TitleLine("Soup");
const std::string kL2 = CategoriesLine("Main");
const std::string kL3 = "     yield: 4";

Lines With(const Lines& body) {
  Lines l{kL1, kL2, kL3};
  l.insert(l.end(), body.begin(), body.end());
  return l;
}

// One row of the table: the text and cursor before, the keys, and the text and cursor after. Lines
// and columns count from 1, and a column may lie past the end of its line: column 10 on "abc" is a
// valid start.
struct EditCase {
  const char* name;
  Lines lines;
  int line, column;  // where the cursor starts
  std::vector<Key> keys;
  Lines want;
  int wantLine, wantColumn;
};

// The first list is taken by value, so appending changes a copy and not the caller's keys.
std::vector<Key> Cat(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(RecipeEditorEditing, EachKeyLeavesTheDesignedLines) {
  // For the Del case that joins at a blank: 60 + 13 characters of "one two three" make 73, which
  // fits in 75, while " four" would make 78. So "four five" stays on the next line.
  const std::string sixtyA = R(60, 'a');
  Lines fifty;
  for (int i = 0; i < 50; ++i) fifty.push_back("line " + std::to_string(i + 4));
  const EditCase cases[] = {
      // Word wrap while typing.
      {"wrap without a blank after the 75th character", With({R(75, 'a')}), 4, 76, Text("b"),
       With({R(75, 'a'), "b"}), 5, 2},
      {"wrap at the last blank; typing on keeps the word whole", With({R(70, 'a') + " bcde"}), 4, 76,
       Text("fg"), With({R(70, 'a'), "bcdefg"}), 5, 7},
      {"a character at column 80 of a short line pads and wraps", With({"abc"}), 4, 80, Text("x"),
       With({"abc", "   x"}), 5, 5},
      {"typing into a full line feeds the continuation line up to 73, then a new line",
       With({R(74, 'a'), "tail"}), 4, 1, Text(R(75, 'Z')), With({R(75, 'Z'), "a", R(73, 'a'), "tail"}), 4, 76},
      {"a wrap at a blank carries the last word to a new line", With({"one two " + R(66, 'x'), "tail"}), 4, 1,
       Text("AB"), With({"ABone two", R(66, 'x'), "tail"}), 4, 3},
      {"a word carried into the continuation line is followed by one blank",
       With({R(59, 'a') + " bbbbbbb ccccccc", "tail"}), 4, 1, Text(R(9, 'Z')),
       With({R(9, 'Z') + R(59, 'a'), "bbbbbbb ccccccc", "tail"}), 4, 10},
      {"a blank typed at the end is dropped, the next character lands after it", With({"ab"}), 4, 3,
       Text(" c"), With({"ab c"}), 4, 5},
      // Enter.
      {"enter splits a body line at the cursor", With({"hello world"}), 4, 7, {kEnter},
       With({"hello", "world"}), 5, 1},
      {"enter past the end inserts an empty line", With({"abc"}), 4, 10, {kEnter}, With({"abc", ""}), 5, 1},
      {"enter on the title line moves to the categories at column 13", With({}), 1, 15, {kEnter}, With({}), 2, 13},
      // Backspace.
      {"backspace deletes left of the cursor", With({"abcd"}), 4, 3, {kBackspace}, With({"acd"}), 4, 2},
      {"backspace at column 1 of line 5 joins it to line 4", With({"abc", "def"}), 5, 1, {kBackspace},
       With({"abcdef"}), 4, 4},
      {"backspace at column 1 of line 4 never joins into the yield line", With({"abc"}), 4, 1, {kBackspace},
       With({"abc"}), 4, 1},
      {"backspace at column 13 of the title does nothing", With({}), 1, 13, {kBackspace}, With({}), 1, 13},
      // Del.
      {"del deletes under the cursor", With({"abcd"}), 4, 2, {Ext(kDel)}, With({"acd"}), 4, 2},
      {"del past the end pads and joins", With({"abc", "def"}), 4, 6, {Ext(kDel)}, With({"abc  def"}), 4, 6},
      {"del joins up to the last blank within the room of 75", With({sixtyA, "one two three four five"}), 4, 61,
       {Ext(kDel)}, With({sixtyA + "one two three", "four five"}), 4, 61},
      {"del with a too long next line without a usable blank moves nothing", With({R(70, 'a'), R(10, 'b')}), 4,
       71, {Ext(kDel)}, With({R(70, 'a'), R(10, 'b')}), 4, 71},
      {"del past the end of the yield line joins nothing", With({"abc"}), 3, 20, {Ext(kDel)}, With({"abc"}), 3, 20},
      // Overwrite.
      {"overwrite replaces characters", With({"abcd"}), 4, 2, Cat({Ext(kIns)}, Text("XY")), With({"aXYd"}), 4, 4},
      {"overwrite at column 75 at the end goes to the next line", With({R(74, 'a'), "b"}), 4, 75,
       Cat({Ext(kIns)}, Text("Q")), With({R(74, 'a') + "Q", "b"}), 5, 1},
      {"overwrite past the end pads with blanks", With({"ab"}), 4, 5, Cat({Ext(kIns)}, Text("Q")),
       With({"ab  Q"}), 4, 6},
      // Ctrl-Y.
      {"ctrl-y on the yield line leaves its label", With({"abc"}), 3, 5, {kCtrlY},
       {kL1, kL2, "     yield:", "abc"}, 3, 1},
      {"ctrl-y on the title leaves its label, cursor at 13", With({}), 1, 14, {kCtrlY},
       {"     title:", kL2, kL3}, 1, 13},
      {"ctrl-y on a last line 4 empties it", With({"abc"}), 4, 3, {kCtrlY}, With({""}), 4, 1},
      {"ctrl-y on line 4 with more lines deletes it", With({"a", "b"}), 4, 1, {kCtrlY}, With({"b"}), 4, 1},
      {"ctrl-y on line 5 deletes it; the cursor takes the next line", With({"a", "b", "c"}), 5, 3, {kCtrlY},
       With({"a", "c"}), 5, 1},
      {"ctrl-y on the last line goes to the new last line", With({"a", "b", "c"}), 6, 1, {kCtrlY},
       With({"a", "b"}), 5, 1},
      // The title lines' limits.
      {"the title line is cut at 75 characters", {TitleLine(R(63, 'T')), kL2, kL3}, 1, 13, Text("x"),
       {TitleLine("x" + R(62, 'T')), kL2, kL3}, 1, 14},
      {"typing at column 75 of a full title keeps the cursor there", {TitleLine(R(63, 'T')), kL2, kL3}, 1, 75,
       Text("x"), {TitleLine(R(62, 'T') + "x"), kL2, kL3}, 1, 75},
      {"home on the categories goes to column 13", With({}), 2, 20, {Ext(ui::keys::kScanHome)}, With({}), 2, 13},
      {"left stops at column 13 of the title", With({}), 1, 13, {Ext(ui::keys::kScanLeft)}, With({}), 1, 13},
      {"up onto the title clamps the column to 13", With({"abc"}), 4, 2,
       {Ext(ui::keys::kScanUp), Ext(ui::keys::kScanUp), Ext(ui::keys::kScanUp)}, With({"abc"}), 1, 13},
      {"end goes past the last character", With({"abc"}), 4, 1, {Ext(ui::keys::kScanEnd)}, With({"abc"}), 4, 4},
      {"pgdn scrolls and moves the cursor down by rows - 1", With(fifty), 4, 3, {Ext(ui::keys::kScanPgDn)},
       With(fifty), 39, 3},
      {"pgup after pgdn comes back", With(fifty), 4, 3, {Ext(ui::keys::kScanPgDn), Ext(ui::keys::kScanPgUp)},
       With(fifty), 4, 3},
      {"down past the last line stays on it", With({"a"}), 4, 1, {Ext(ui::keys::kScanDown)}, With({"a"}), 4, 1},
      {"right stops at column 80", With({"abc"}), 4, 79, {Ext(ui::keys::kScanRight), Ext(ui::keys::kScanRight)},
       With({"abc"}), 4, 80},
  };
  // Each case gets a new window and editor, so neither the lines nor the cursor of one case reach
  // the next.
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    EditorFixture fx;
    fx.editor->SetLines(c.lines);
    fx.editor->BeginEdit();
    // The keys go straight to EditKey and the edit loop is not run, so no script or clock is
    // involved and the start place must be set by hand.
    fx.editor->MoveCursor(c.line, c.column);
    RecipeEditor::EditEnd end{};
    // EditKey returns true as long as editing goes on. A false stops the whole test, not just this
    // case, because the keys after it would have no meaning.
    for (const Key& k : c.keys) ASSERT_TRUE(fx.editor->EditKey(k.ch, k.scan, end));
    // The cursor is compared while the edit is still on; the lines are compared after EndEdit, so
    // they are checked as the edit leaves them.
    EXPECT_EQ(fx.editor->cursorLine(), c.wantLine);
    EXPECT_EQ(fx.editor->cursorColumn(), c.wantColumn);
    fx.editor->EndEdit();
    EXPECT_EQ(fx.editor->Lines(), c.want);
    EXPECT_FALSE(fx.editor->editMode);
  }
}

TEST(RecipeEditorEditing, EscAndAltXLeaveTheLoop) {
  EditorFixture fx;
  fx.editor->SetLines(With({}));
  fx.editor->BeginEdit();
  RecipeEditor::EditEnd end{};
  // A false return asks the caller to leave, and the reason is in end. The call itself does not
  // end edit mode, which is why more keys can be sent before EndEdit below.
  EXPECT_FALSE(fx.editor->EditKey(27, 0, end));
  EXPECT_EQ(end, RecipeEditor::EditEnd::kEsc);
  EXPECT_FALSE(fx.editor->EditKey(0, ui::keys::kScanAltX, end));
  EXPECT_EQ(end, RecipeEditor::EditEnd::kQuit);
  // Other control characters and extended keys are ignored.
  EXPECT_TRUE(fx.editor->EditKey(1, 0, end));
  // Neither an extended key without a meaning here nor character 255 may end the edit or put
  // anything into the text; the last check compares all the lines.
  EXPECT_TRUE(fx.editor->EditKey(0, 0x3C, end));
  EXPECT_TRUE(fx.editor->EditKey(255, 0, end));
  fx.editor->EndEdit();
  EXPECT_EQ(fx.editor->Lines(), With({}));
}

// The cursor: a bar one pixel left of its column's cell in insert mode, a two-row underline in
// overwrite mode; shown 7 ticks, hidden 2, and 12 ticks after a move.
TEST(RecipeEditorCursor, BlinksInItsShapeAtItsPlace) {
  EditorFixture fx;
  auto& kit = fx.f.kit;
  // Reads the page being shown, so the checks see what a user would see.
  auto shown = [&](int x, int y) { return kit.GetPixel(x, y, kit.visualPage()); };
  fx.editor->SetLines(With({"abc"}));
  fx.editor->BeginEdit();
  const int x1 = fx.editor->x1, y1 = fx.editor->y1;
  fx.editor->MoveCursor(4, 2);
  // Insert: x = x1 + 63 + 8 * column, y = y1 + 14 + 14 * (line - top row), up 10 pixels.
  const int x = x1 + 63 + 8 * 2, y = y1 + 14 + 14 * 4;
  // With top row 0 the bar's foot is at x1 + 79, y1 + 70. It covers the rows y - 9 to y, so the
  // pixels just above and just below must still be background.
  EXPECT_EQ(shown(x, y), ui::kPink);
  EXPECT_EQ(shown(x, y - 9), ui::kPink);
  EXPECT_EQ(shown(x, y - 10), ui::kFieldBack);
  EXPECT_EQ(shown(x, y + 1), ui::kFieldBack);
  // Taken right after the move, since the first 12 ticks count from there. The trace is: shown at
  // 11, hidden at 12, shown again at 14 (12 + 2), still shown at 20, hidden at 21 (14 + 7).
  const uint32_t t0 = kit.Ticks();
  auto& backend = fx.f.backend;
  backend.SetTicks(t0 + 11);
  fx.editor->Blink();
  EXPECT_TRUE(fx.editor->cursorShown());
  backend.SetTicks(t0 + 12);
  fx.editor->Blink();
  EXPECT_FALSE(fx.editor->cursorShown());
  EXPECT_EQ(shown(x, y), ui::kFieldBack);
  backend.SetTicks(t0 + 14);
  fx.editor->Blink();
  EXPECT_TRUE(fx.editor->cursorShown());
  EXPECT_EQ(shown(x, y), ui::kPink);
  backend.SetTicks(t0 + 20);
  fx.editor->Blink();
  EXPECT_TRUE(fx.editor->cursorShown());
  backend.SetTicks(t0 + 21);
  fx.editor->Blink();
  EXPECT_FALSE(fx.editor->cursorShown());
  // Overwrite: an underline of two rows, 8 pixels wide.
  RecipeEditor::EditEnd end{};
  // The cursor is in its hidden phase here. The move in the next line must show it at once in the
  // new shape, without a call to Blink.
  fx.editor->EditKey(0, kIns, end);
  fx.editor->MoveCursor(4, 3);
  // Column 3 gives x1 + 87. The underline starts where the bar would stand, one pixel left of the
  // cell, and covers ux to ux + 7; so ux + 8 must be background.
  const int ux = x1 + 63 + 8 * 3;
  for (int dx = 0; dx < 8; ++dx) {
    EXPECT_EQ(shown(ux + dx, y), ui::kPink);
    EXPECT_EQ(shown(ux + dx, y + 1), ui::kPink);
  }
  EXPECT_EQ(shown(ux, y - 1), ui::kFieldBack);
  EXPECT_EQ(shown(ux + 8, y), ui::kFieldBack);
  // Ending the edit must also wipe the cursor from the picture, even in its shown phase.
  fx.editor->EndEdit();
  EXPECT_EQ(shown(ux, y), ui::kFieldBack);
}

// A press in the text area puts the cursor at ((y - y1 - 5) div 14 + top row, (x - x1 - 64) div 8);
// a press on the button row leaves the loop; Esc leaves it.
TEST(RecipeEditorLoop, PressesPlaceTheCursorAndTheButtonRowLeaves) {
  EditorFixture fx;
  fx.editor->SetLines(With({"abcdefgh", "second line"}));
  // The script is queued first and played while EditRecipeText runs. Each script must therefore
  // end with something that leaves the loop, or the call would not return.
  auto& script = fx.f.backend;
  const int x1 = fx.editor->x1, y1 = fx.editor->y1;
  // Line 5, column 4: y in row 5's band, x inside column 4's cell.
  script.Wait(3).MoveMouse(x1 + 64 + 8 * 4 + 3, y1 + 5 + 14 * 5 + 2).Press().Wait(2).Release().Wait(2);
  // The press above gives (5 + 70 + 2 - 5) div 14 = 5 for the line and (64 + 32 + 3 - 64) div 8 =
  // 4 for the column. The X therefore lands before the fourth character of "second line".
  script.Type("X").Wait(2);
  // These are screen coordinates, unlike the press before, which is relative to the editor.
  script.MoveMouse(30, 570).Press().Wait(2).Release();
  EXPECT_EQ(fx.editor->EditRecipeText(RecipeEditor::Mode::kExistingRecipe), RecipeEditor::EditEnd::kButtonRow);
  EXPECT_EQ(fx.editor->Lines(), With({"abcdefgh", "secXond line"}));

  // Left of the first column the line's first allowed column is taken (13 on the title).
  script.Wait(3).MoveMouse(75, y1 + 5 + 14 * 1 + 2).Press().Wait(2).Release().Wait(2);
  // This second run goes on with the lines the first one left. The Q goes in front of "Soup",
  // behind the label, and the typed text is still in the editor after Esc.
  script.Type("Q").Wait(2).Key(27);
  EXPECT_EQ(fx.editor->EditRecipeText(RecipeEditor::Mode::kExistingRecipe), RecipeEditor::EditEnd::kEsc);
  EXPECT_EQ(fx.editor->Line(1), TitleLine("QSoup"));
}

// A press on the scroll bar during the edit loop scrolls the lines and changes none of them; the
// cursor line keeps its place in the text.
TEST(RecipeEditorLoop, TheScrollBarScrollsWhileEditing) {
  EditorFixture fx;
  // 3 + 97 makes 100 lines against 36 rows, so there is something to scroll.
  Lines lines = With({});
  for (int i = 0; i < 97; ++i) lines.push_back("line " + std::to_string(i + 4));
  fx.editor->SetLines(lines);
  auto& script = fx.f.backend;
  const ui::ScrollBar& bar = *fx.window->verticalBar();
  script.Wait(3).MoveMouse(bar.x1 + 4, bar.y2 - 4).Press().Wait(3).Release().Wait(3).Key(27);
  EXPECT_EQ(fx.editor->EditRecipeText(RecipeEditor::Mode::kExistingRecipe), RecipeEditor::EditEnd::kEsc);
  // Only the fact of scrolling is checked, not its distance; the thumb must agree with whatever
  // top row came out.
  EXPECT_GT(fx.editor->topRow, 0);
  EXPECT_EQ(bar.thumb, bar.ThumbFor(fx.editor->topRow));
  EXPECT_EQ(fx.editor->Lines(), lines);
  EXPECT_EQ(fx.editor->cursorLine(), 1);
}

// View mode: a short text is centred by its line count and longest line; edit mode draws the
// same text from x1 + 72 and y1 + 26.
TEST(RecipeEditorView, ShortTextIsCentredAndEditModeIsLeftAligned) {
  EditorFixture fx;
  const Lines lines{TitleLine("Centred"), CategoriesLine("Test"), "     yield: 1 pot"};
  fx.editor->SetLines(lines);
  fx.window->Draw();
  auto& kit = fx.f.kit;
  const RecipeEditor& e = *fx.editor;
  auto box = [&]() {
    // Finds the smallest box around the black pixels, 8 pixels in from the editor's edges so that
    // nothing drawn there counts. With no black pixel the minimum stays 9999, which fails the
    // left-edge check.
    int minX = 9999, maxX = -1, minY = 9999, maxY = -1;
    for (int y = e.y1 + 8; y <= e.y2 - 8; ++y)
      for (int x = e.x1 + 8; x <= e.x2 - 8; ++x)
        if (kit.GetPixel(x, y, kit.visualPage()) == ui::kBlack) {
          minX = std::min(minX, x), maxX = std::max(maxX, x);
          minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    return std::vector<int>{minX, maxX, minY, maxY};
  };
  const int longest = static_cast<int>(lines[0].size());  // 19, the title line
  // The sums below use 36 and 91 as plain numbers, so a change of the editor's size must stop the
  // test here.
  ASSERT_EQ(e.rows, 36);
  ASSERT_EQ(e.columns, 91);
  // Half of the free space goes before the text: 4 is half a cell's width and 7 half a row's
  // height. With 19 characters and 3 lines this gives x1 + 12 + 288 = x1 + 300 and y1 + 26 + 231 =
  // y1 + 257.
  const int left = e.x1 + 12 + 4 * (91 - longest);
  const int first = e.y1 + 26 + 7 * (36 - 3);
  auto b = box();
  SaveSnapshot(fx.f, "recipe_editor_view_centred.png");
  // The title and yield lines begin with five blanks, 40 pixels, so a left edge within 7 pixels
  // has to come from the categories line.
  EXPECT_GE(b[0], left);
  EXPECT_LE(b[0], left + 7);
  EXPECT_LE(b[1], left + 8 * longest - 1);
  EXPECT_GE(b[2], first - 7);
  EXPECT_LE(b[3], first + 28);
  // The third line stands two rows of 14 below the first. This lower bound makes sure it was drawn
  // at all.
  EXPECT_GE(b[3], first + 28 - 7);

  // BeginEdit has to redraw the text by itself, as no Draw follows. The pink cursor does not
  // disturb the box, which counts black only.
  fx.editor->BeginEdit();
  b = box();
  EXPECT_GE(b[0], e.x1 + 72);
  EXPECT_LE(b[0], e.x1 + 72 + 7);
  EXPECT_GE(b[2], e.y1 + 26 - 7);
  EXPECT_LE(b[3], e.y1 + 26 + 28);
  fx.editor->EndEdit();
}

// View-mode keys set the top row by the table; the thumb follows.
TEST(RecipeEditorView, KeysScrollByTheTable) {
  EditorFixture fx;
  Lines lines = With({});
  for (int i = 0; i < 97; ++i) lines.push_back("line " + std::to_string(i + 4));
  fx.editor->SetLines(lines);  // 100 lines, 36 rows
  fx.window->Draw();
  // The steps are one chain, each starting from the top row the last one left. The highest top row
  // is 100 - 36 = 64, and a page is 35 rows: 1 + 35 = 36, then 64 - 1 = 63, 63 - 35 = 28, and 28 -
  // 35 is held at 0.
  struct Step {
    uint8_t scan;
    int top;
  } steps[] = {{ui::keys::kScanDown, 1},  {ui::keys::kScanPgDn, 36}, {ui::keys::kScanEnd, 64},
               {ui::keys::kScanDown, 64}, {ui::keys::kScanPgDn, 64}, {ui::keys::kScanUp, 63},
               {ui::keys::kScanPgUp, 28}, {ui::keys::kScanPgUp, 0},  {ui::keys::kScanUp, 0},
               {ui::keys::kScanEnd, 64},  {ui::keys::kScanHome, 0}};
  for (const Step& s : steps) {
    // HandleKey reads the key from the desktop, not from its argument. The code is passed by
    // reference and comes back as kNothing once the key is used, even when the top row was already
    // at its limit.
    fx.f.desktop.keyChar = 0;
    fx.f.desktop.keyScan = s.scan;
    ui::EventCode code = ui::code::kKey;
    fx.editor->HandleKey(code);
    EXPECT_EQ(code, ui::code::kNothing);
    EXPECT_EQ(fx.editor->topRow, s.top) << "scan " << int(s.scan);
    EXPECT_EQ(fx.window->verticalBar()->thumb, fx.window->verticalBar()->ThumbFor(s.top));
  }
  // Left and Right do nothing; characters are left to the window.
  fx.f.desktop.keyScan = ui::keys::kScanRight;
  // The code must come back unchanged, which leaves the key to whoever handles the event next.
  ui::EventCode code = ui::code::kKey;
  fx.editor->HandleKey(code);
  EXPECT_EQ(code, ui::code::kKey);
}

}  // namespace
}  // namespace plumo::menus::testing
