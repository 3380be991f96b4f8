// The text entry: replace-on-first-key, appending, the ways an edit ends, cursor keys and the
// blinking cursor on the shown page.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "ui/char_sets.h"
#include "ui/draw.h"
#include "ui/edit_field.h"
#include "window_test_support.h"

namespace plumo::ui::testing {
namespace {

// kFieldY is the base row of the text: glyphs cover kFieldY - 7 to kFieldY, and the cursor is
// checked two rows below it.
constexpr int kFieldX = 100, kFieldY = 300;

// width is one less than the number of characters shown, so 10 shows 11. maxLength and width are
// narrowed to uint8_t, so values above 255 would wrap.
TextField MakeField(const std::string& text, int maxLength = 20, int width = 10) {
  TextField f;
  f.text = text;
  f.allowed = std::string(TextChars());
  f.x = kFieldX;
  f.y = kFieldY;
  f.maxLength = static_cast<uint8_t>(maxLength);
  f.width = static_cast<uint8_t>(width);
  f.colour = kBlack;
  return f;
}

using Script = std::function<void(kit::HeadlessBackend&)>;

// Besides moving the cursor, this ends the state in which the first typed key replaces the old
// text.
void End(kit::HeadlessBackend& b) { b.Key(0, keys::kScanEnd); }
void Enter(kit::HeadlessBackend& b) { b.Key(keys::kEnter); }

// Each script is queued in full before EditField runs its own loop, so every script has to include
// something that ends the edit: Enter, Esc, a press outside, or up or down where upDown allows it.
TEST(EditFieldEnding, TextsAfterAnEdit) {
  struct Case {
    const char* name;
    std::string before;
    // Typing into a full field overwrites instead of inserting. With a limit of 3, "abcdef" first
    // gives "abc", then d, e and f take the third place in turn, leaving "abf".
    int maxLength;
    Script script;
    std::string want;
    // With 1, up and down end the edit and keep the old text. With 0, up does not end it but still
    // stops the replacing, which is why the "x" typed after it gives "oldx" and not "x".
    uint8_t upDownIn, upDownOut;
  } cases[] = {
      {"typing replaces the old text", "old", 20, [](auto& b) { b.Type("x"); Enter(b); }, "x", 0, 0},
      {"end, then typing appends", "old", 20, [](auto& b) { End(b); b.Type("er"); Enter(b); },
       "older", 0, 0},
      {"only spaces give an empty text", "old", 20, [](auto& b) { b.Type("   "); Enter(b); }, "",
       0, 0},
      {"leading spaces are kept", "old", 20, [](auto& b) { b.Type("  a"); Enter(b); }, "  a", 0,
       0},
      {"esc keeps the old text", "old", 20, [](auto& b) { b.Type("new").Key(keys::kEsc); }, "old",
       0, 0},
      {"up ends and keeps the old text", "old", 20,
       [](auto& b) { b.Type("new").Key(0, keys::kScanUp); }, "old", 1, 1},
      {"down ends the same way", "old", 20, [](auto& b) { b.Key(0, keys::kScanDown); }, "old", 1,
       1},
      {"up is ignored when not allowed", "old", 20,
       [](auto& b) { b.Key(0, keys::kScanUp).Type("x"); Enter(b); }, "oldx", 0, 0},
      {"backspace deletes before the cursor", "old", 20,
       [](auto& b) { b.Key(8); Enter(b); }, "ol", 0, 0},
      {"home then typing inserts at the start", "old", 20,
       [](auto& b) { b.Key(0, keys::kScanHome).Type("x"); Enter(b); }, "xold", 0, 0},
      {"left, then del deletes under the cursor", "old", 20,
       [](auto& b) { b.Key(0, keys::kScanLeft).Key(0, 0x53); Enter(b); }, "ol", 0, 0},
      {"a full field overwrites at the cursor", "old", 3,
       [](auto& b) { End(b); b.Type("x"); Enter(b); }, "olx", 0, 0},
      {"typing stops at the longest text", "", 3, [](auto& b) { b.Type("abcdef"); Enter(b); },
       "abf", 0, 0},
      {"a press outside the field cancels", "old", 20,
       [](auto& b) { b.Type("new").MoveMouse(500, 500).Press().Wait(1).Release(); }, "old", 0,
       0},
      {"a press in the field moves the cursor", "abcdef", 20,
       [](auto& b) {
         // A press does not end the replacing; Del does, and deletes under the cursor.
         b.MoveMouse(kFieldX + 8 * 2 + 3, kFieldY - 2).Press().Wait(1).Release().Wait(1);
         // The press at offset 19 falls in cell 19 / 8 = 2, on the "c". Del leaves "abdef", and
         // "x" goes in where the "c" was.
         b.Key(0, 0x53).Type("x");
         Enter(b);
       },
       "abxdef", 0, 0},
      {"a press past the text puts the cursor after it", "ab", 20,
       [](auto& b) {
         // Offset 64 is the ninth cell, inside the field but beyond "ab", so the cursor stops
         // after the "b". Left then puts it on the "b", and "x" is inserted before that.
         b.MoveMouse(kFieldX + 8 * 8, kFieldY - 2).Press().Wait(1).Release().Wait(1);
         b.Key(0, keys::kScanLeft).Type("x");
         Enter(b);
       },
       "axb", 0, 0},
  };
  for (const Case& c : cases) {
    // A new desktop for each case, so no queued input carries over from the one before.
    DesktopFixture f;
    TextField field = MakeField(c.before, c.maxLength);
    field.upDown = c.upDownIn;
    f.backend.Wait(3);  // the edit starts by emptying the key buffer
    c.script(f.backend);
    EditField(f.desktop, field);
    EXPECT_EQ(field.text, c.want) << c.name;
    EXPECT_EQ(field.upDown, c.upDownOut) << c.name;
    // However the edit ended, drawing has to be back on the desktop's drawing page, or the next
    // thing drawn would land on the wrong one.
    EXPECT_EQ(f.kit.activePage(), f.desktop.drawingPage) << c.name;
  }
}

TEST(EditFieldEnding, QuittingCancelsTheEditAndStaysQueuedForTheLoopAbove) {
  DesktopFixture f;
  TextField field = MakeField("old");
  f.backend.Wait(3);
  f.backend.Type("new").Key(0, keys::kScanAltX);
  EditField(f.desktop, field);
  EXPECT_EQ(field.text, "old");
  // The key that cancelled the edit has to be readable again. Without this the caller's loop would
  // never learn that the user wants to quit.
  ASSERT_TRUE(f.desktop.ReadKeyIfWaiting());
  EXPECT_EQ(f.desktop.keyChar, 0);
  EXPECT_EQ(f.desktop.keyScan, keys::kScanAltX);
}

TEST(EditFieldEnding, CharactersOutsideTheAllowedSetAreNotTyped) {
  DesktopFixture f;
  TextField field = MakeField("ab");
  field.allowed = "abc";
  // The first z is refused but stops the replacing, so c is appended to "ab". Had the flag
  // survived, the result would be "c".
  f.backend.Wait(3).Type("zcz");
  Enter(f.backend);
  EditField(f.desktop, field);
  EXPECT_EQ(field.text, "abc");  // z only clears the replace flag
}

TEST(EditFieldScroll, ALongTextShowsItsEndAndScrollsWithTheCursor) {
  DesktopFixture f;
  // FieldEditor is driven by hand here, Begin, Pass and Finish, so that cursor and scroll can be
  // read in the middle of an edit.
  TextField field = MakeField(std::string(30, 'a'), 40, 10);
  FieldEditor e(f.desktop, field);
  e.Begin();
  // The cursor counts from 1, so 31 is the place after the last of 30 characters. Scroll is the
  // number of characters hidden on the left: 31 - 20 = 11 puts the cursor in the last visible
  // cell.
  EXPECT_EQ(e.cursor(), 31);
  EXPECT_EQ(e.scroll(), 20);
  auto drain = [&] {
    for (int i = 0; i < 40; ++i) e.Pass();
  };
  f.backend.Key(0, keys::kScanHome);
  drain();
  EXPECT_EQ(e.cursor(), 1);
  EXPECT_EQ(e.scroll(), 0);
  // Right to the edge of the shown part scrolls by one.
  for (int i = 0; i < 11; ++i) f.backend.Key(0, keys::kScanRight);
  drain();
  // Eleven steps from 1 give 12, one more than the 11 visible cells, hence a scroll of 1.
  EXPECT_EQ(e.cursor(), 12);
  EXPECT_EQ(e.scroll(), 1);
  // The field shows W + 1 characters on the shown page, with the background after them.
  bool eleventhDrawn = false;
  for (int y = kFieldY - 7; y <= kFieldY; ++y)
    for (int x = kFieldX + 80; x < kFieldX + 88; ++x) eleventhDrawn |= f.Shown(x, y) == kBlack;
  EXPECT_TRUE(eleventhDrawn);
  // x + 88 is the first column after the eleven cells. The rows reach down to the cursor's row, so
  // a cursor drawn too far right would show up as well.
  for (int y = kFieldY - 7; y <= kFieldY + 2; ++y) EXPECT_EQ(f.Shown(kFieldX + 88, y), kFieldBack);
  f.backend.Key(keys::kEsc);
  while (!e.ended()) e.Pass();
  e.Finish();
  EXPECT_EQ(field.text, std::string(30, 'a'));
}

// A change comes on the first pass whose tick is greater than the deadline: nothing at 102, on at
// 103. The next deadline counts from the tick of that pass, not from the old deadline, so 103 + 2
// = 105 and a late pass at 106 gives 108.
TEST(EditFieldBlink, TheCursorBlinksOnTheTickDeadlines) {
  DesktopFixture f;
  TextField field = MakeField("old");
  f.backend.SetTicks(100);
  FieldEditor e(f.desktop, field);
  e.Begin();
  const int row = kFieldY + 2;
  // Works out CursorX anew at each call, so it follows the cursor when that moves.
  auto cursorPixel = [&] { return f.Shown(e.CursorX() + 3, row); };
  auto passAt = [&](uint32_t tick) {
    f.backend.SetTicks(tick);
    e.Pass();
  };
  EXPECT_EQ(e.CursorX(), kFieldX + 24);  // after the third character
  EXPECT_FALSE(e.cursorShown());
  EXPECT_EQ(e.deadline(), 102u);
  passAt(102);
  EXPECT_FALSE(e.cursorShown());
  // While the first key would still replace the text, it blinks fast: 2 ticks on, 2 off.
  passAt(103);
  EXPECT_TRUE(e.cursorShown());
  EXPECT_EQ(cursorPixel(), kBlack);
  EXPECT_EQ(e.deadline(), 105u);
  passAt(106);
  EXPECT_FALSE(e.cursorShown());
  EXPECT_EQ(cursorPixel(), kFieldBack);
  EXPECT_EQ(e.deadline(), 108u);
  // Moving the cursor shows it at once at its new place, for 12 ticks.
  f.backend.Key(0, keys::kScanLeft);
  passAt(107);
  EXPECT_TRUE(e.cursorShown());
  EXPECT_EQ(e.CursorX(), kFieldX + 16);
  EXPECT_EQ(cursorPixel(), kBlack);
  // 27 is the old cursor offset of 24 plus the 3 pixels that cursorPixel also adds.
  EXPECT_EQ(f.Shown(kFieldX + 27, row), kFieldBack);  // erased at the old place
  EXPECT_EQ(e.deadline(), 119u);
  passAt(119);
  EXPECT_TRUE(e.cursorShown());
  passAt(120);
  EXPECT_FALSE(e.cursorShown());
  EXPECT_EQ(e.deadline(), 122u);
  // Without the replace flag it stays on for 7 ticks.
  passAt(123);
  EXPECT_TRUE(e.cursorShown());
  EXPECT_EQ(e.deadline(), 130u);
  // Typing redraws, which hides the cursor for 2 ticks.
  f.backend.Type("x");
  passAt(124);
  EXPECT_FALSE(e.cursorShown());
  EXPECT_EQ(e.deadline(), 126u);
  f.backend.Key(keys::kEnter);
  passAt(125);
  ASSERT_TRUE(e.ended());
  e.Finish();
  // Left had put the cursor on the "d" and stopped the replacing, so "x" was inserted before it.
  EXPECT_EQ(field.text, "olxd");
  EXPECT_EQ(cursorPixel(), kFieldBack);
}

// Whatever keys and presses come, the text stays within its longest length and the cursor and
// scroll stay inside the text, so no edit reaches past it.
TEST(EditFieldScroll, RandomInputKeepsCursorAndTextInRange) {
  // The draw below takes rng() % 6, so a scan code added here is not used until that number grows
  // too.
  const uint8_t scans[] = {keys::kScanHome, keys::kScanEnd, keys::kScanLeft, keys::kScanRight,
                           0x53, keys::kScanUp};
  // A constant seed gives the same sequence on every run, so the round number in a failure message
  // is enough to find the case again.
  std::mt19937 rng(11);
  for (int round = 0; round < 40; ++round) {
    DesktopFixture f;
    // Limits run from 1 to 12 and widths from 0 to 7, so a field with a single visible cell
    // occurs. The starting text may be empty or already full.
    const int maxLength = 1 + static_cast<int>(rng() % 12);
    const int width = static_cast<int>(rng() % 8);
    TextField field = MakeField(std::string(rng() % (maxLength + 1), 'q'), maxLength, width);
    FieldEditor e(f.desktop, field);
    e.Begin();
    for (int step = 0; step < 200 && !e.ended(); ++step) {
      // Letters, scan codes, backspaces and presses are equally likely. Press offsets run from 0
      // to 8 * width + 8, one pixel beyond the width + 1 cells, so the field's right edge is tried
      // too.
      const unsigned kind = rng() % 4;
      if (kind == 0) f.backend.Key(static_cast<uint8_t>('a' + rng() % 26));
      else if (kind == 1) f.backend.Key(0, scans[rng() % 6]);
      else if (kind == 2) f.backend.Key(8);
      else f.backend.MoveMouse(kFieldX + static_cast<int>(rng() % (8 * width + 9)), kFieldY - 3)
               .Press().Wait(1).Release();
      for (int i = 0; i < 4 && !e.ended(); ++i) e.Pass();
      const int len = static_cast<int>(e.edited().size());
      ASSERT_LE(len, maxLength) << "round " << round;
      ASSERT_GE(e.cursor(), 1) << "round " << round;
      ASSERT_LE(e.cursor(), std::max(len + 1, 1)) << "round " << round;
      ASSERT_GE(e.scroll(), 0) << "round " << round;
      // Together with the next check this keeps the cursor in a visible cell, 1 to width + 1.
      ASSERT_LE(e.cursor() - e.scroll(), width + 1) << "round " << round;
      ASSERT_GE(e.cursor() - e.scroll(), 1) << "round " << round;
    }
    // A round may use up its 200 steps with the edit still open, so it is cancelled before Finish.
    e.Cancel();
    e.Finish();
  }
}

// The size and the edge characters work together: 95 is codes 32 to 126, 223 is 32 to 254, and 33
// is the 95 less 62 letters and digits.
TEST(CharSets, MembersOfEachSet) {
  struct Case {
    const char* name;
    std::string_view set;
    size_t size;
    std::string in, out;
  } cases[] = {
      {"text", TextChars(), 95, " ~aZ09!", std::string("\x1f\x7f\x80", 3)},
      {"path", PathChars(), 95, " /\\:*?\"", std::string("\x1f\x7f", 2)},
      {"word delimiters", WordDelimiters(), 33, " /:@[`{~.,", "aZ09"},
      {"editor", EditorChars(), 223, std::string(" ~\x80\xfe", 4), std::string("\x1f\xff", 2)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.set.size(), c.size) << c.name;
    // The cast matters where char is signed: \x80 would otherwise be a negative number.
    for (char ch : c.in) EXPECT_TRUE(InCharSet(c.set, static_cast<uint8_t>(ch))) << c.name << ch;
    for (char ch : c.out) EXPECT_FALSE(InCharSet(c.set, static_cast<uint8_t>(ch))) << c.name;
  }
  int names = 0;
  for (int ch = 0; ch < 256; ++ch) names += NameChar(static_cast<uint8_t>(ch)) ? 1 : 0;
  // 79 is the 95 printable characters less the 16 refused in the next line.
  EXPECT_EQ(names, 79);  // the path set of DOS without the colon and the backslash
  for (char ch : std::string(" \"*+,/:;<=>?[\\]|")) EXPECT_FALSE(NameChar(ch)) << ch;
  for (char ch : std::string("!#$%&'()-.09@AZ^_`az{}~")) EXPECT_TRUE(NameChar(ch)) << ch;
}

}  // namespace
}  // namespace plumo::ui::testing
