// The font's style rules, how glyphs land on the page, text metrics and the centring rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "draw_fixture.h"
#include "ui/font.h"

namespace plumo::ui::drawtest {
namespace {

// Row r counted from the top (0) of glyph code, as 8 characters '#' / '.'.
std::string Row(uint8_t code, int r) {
  std::string s;
  uint8_t bits = Glyph(code)[7 - r];
  for (int col = 0; col < 8; ++col) s += (bits & (0x80 >> col)) ? '#' : '.';
  return s;
}

std::vector<std::string> Rows(uint8_t code) {
  std::vector<std::string> v;
  for (int r = 0; r < 8; ++r) v.push_back(Row(code, r));
  return v;
}

TEST(DrawFont, PrintableGlyphsKeepTwoColumnsOfSpacing) {
  for (int c = 33; c <= 126; ++c)
    for (int r = 0; r < 8; ++r)
      EXPECT_EQ(Row(static_cast<uint8_t>(c), r).substr(6), "..")
          << "char " << static_cast<char>(c) << " row " << r;
  for (int r = 0; r < 8; ++r) EXPECT_EQ(Row(' ', r), "........");
}

TEST(DrawFont, CapitalsAndDigitsFillAllEightRows) {
  for (char c : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")) {
    EXPECT_NE(Row(static_cast<uint8_t>(c), 0), "........") << c;
    EXPECT_NE(Row(static_cast<uint8_t>(c), 7), "........") << c;
  }
}

TEST(DrawFont, LowerCaseIsSixRowSmallCapitalsOnTheBottomRow) {
  for (char c = 'a'; c <= 'z'; ++c) {
    EXPECT_EQ(Row(static_cast<uint8_t>(c), 0), "........") << c;
    EXPECT_EQ(Row(static_cast<uint8_t>(c), 1), "........") << c;
    EXPECT_NE(Row(static_cast<uint8_t>(c), 2), "........") << c;
    EXPECT_NE(Row(static_cast<uint8_t>(c), 7), "........") << c;
    // A small capital, not a copy of the capital.
    EXPECT_NE(Rows(static_cast<uint8_t>(c)), Rows(static_cast<uint8_t>(c - 'a' + 'A'))) << c;
  }
}

TEST(DrawFont, LettersDigitsAndSymbolsAreAllDistinct) {
  // Every visible glyph but the blanks differs from every other: a pasted duplicate or an
  // empty slot in the table shows up here.
  std::set<std::vector<std::string>> seen;
  for (int c = 0; c < 256; ++c) {
    if (c == 0 || c == 32 || c == 255) continue;
    std::vector<std::string> rows = Rows(static_cast<uint8_t>(c));
    EXPECT_NE(rows, Rows(0)) << "code " << c << " is blank";
    EXPECT_TRUE(seen.insert(rows).second) << "code " << c << " repeats an earlier glyph";
  }
}

TEST(DrawFont, NamedSymbolShapes) {
  // 249: a 2 x 2 dot in the middle of the cell.
  EXPECT_EQ(Rows(249), (std::vector<std::string>{"........", "........", "........", "...##...",
                                                 "...##...", "........", "........", "........"}));
  // 240: three horizontal bars and nothing else.
  int bars = 0;
  for (int r = 0; r < 8; ++r) {
    std::string row = Row(240, r);
    if (row == "........") continue;
    EXPECT_EQ(row, "######..") << "row " << r;
    ++bars;
    if (r > 0) {
      EXPECT_EQ(Row(240, r - 1), "........") << "bars must be apart";
    }
  }
  EXPECT_EQ(bars, 3);
  // 24 and 25: arrows up and down, one the other upside down, the point at the far end.
  for (int r = 0; r < 8; ++r) EXPECT_EQ(Row(24, r), Row(25, 7 - r));
  EXPECT_EQ(Row(24, 0), "...#....");
  EXPECT_EQ(Row(24, 7), "...#....");
  std::string head = Row(24, 3);
  EXPECT_GT(std::count(head.begin(), head.end(), '#'), 1);
}

TEST(DrawFont, LineDrawingShapesReachTheCellEdges) {
  // Horizontal pieces join the neighbouring cells, vertical pieces the rows above and below.
  struct Case {
    uint8_t code;
    bool left, right, up, down;
  } cases[] = {
      {196, true, true, false, false}, {179, false, false, true, true},
      {218, false, true, false, true}, {217, true, false, true, false},
      {197, true, true, true, true},   {205, true, true, false, false},
      {186, false, false, true, true}, {201, false, true, false, true},
  };
  for (const Case& k : cases) {
    std::vector<std::string> g = Rows(k.code);
    bool left = false, right = false;
    for (const std::string& row : g) {
      left |= row[0] == '#';
      right |= row[7] == '#';
    }
    EXPECT_EQ(left, k.left) << int(k.code);
    EXPECT_EQ(right, k.right) << int(k.code);
    EXPECT_EQ(g[0] != "........", k.up) << int(k.code);
    EXPECT_EQ(g[7] != "........", k.down) << int(k.code);
  }
}

TEST(DrawText, GlyphBytesRunFromTheBottomRowUp) {
  Canvas c;
  DrawChar(c.kit, 100, 50, kBlack, 'F');
  // 'F' has its bar across the top and only the stem at the bottom.
  EXPECT_EQ(c.Span(43, 100, 107, kBlack), std::make_pair(100, 105));
  EXPECT_EQ(c.Span(50, 100, 107, kBlack), std::make_pair(100, 100));
  EXPECT_TRUE(c.ShowsGlyph(100, 50, 'F', kBlack, kUntouched));
  EXPECT_EQ(c.Touched().size(), static_cast<size_t>(c.Count(100, 107, 43, 50, kBlack)));
}

TEST(DrawText, TextsOccupyEightPixelsACharacterAboveTheirBaseRow) {
  struct Case {
    const char* text;
    int x, y;
  } cases[] = {{"M", 10, 20},
               {"HELLO", 300, 300},
               {"WWWWWWWWWWWWWWWW", 0, 7},
               {"o k", 41, 599},
               {"\xDB\x80\xFF\xB3", 500, 100}};  // codes above 127 index the upper half
  for (const Case& k : cases) {
    Canvas c;
    DrawText(c.kit, k.x, k.y, kBlue, k.text);
    int n = static_cast<int>(std::string(k.text).size());
    Canvas::Box b = c.Bounds();
    EXPECT_GE(b.x1, k.x) << k.text;
    EXPECT_LE(b.x2, k.x + 8 * n - 1) << k.text;
    EXPECT_GE(b.y1, k.y - 7) << k.text;
    EXPECT_EQ(b.y2, k.y) << k.text;  // every text here has a letter standing on the base row
    for (int i = 0; i < n; ++i)
      EXPECT_TRUE(c.ShowsGlyph(k.x + 8 * i, k.y, static_cast<uint8_t>(k.text[i]), kBlue,
                               kUntouched))
          << k.text << " char " << i;
  }
  EXPECT_EQ(TextWidth("abc"), 24);
  EXPECT_EQ(TextWidth(nullptr), 0);
}

TEST(DrawText, CentringRoundsDownAlsoWhenTheTextIsWider) {
  struct Case {
    int x1, x2, n, start;
  } cases[] = {
      {0, 799, 4, 383},   // (799 - 32) / 2 = 383.5 -> 383
      {10, 100, 2, 47},   // even space
      {10, 101, 2, 47},   // odd space rounds down
      {0, 10, 2, -3},     // wider: -6 / 2
      {0, 9, 2, -4},      // wider and odd: -7 / 2 rounds down to -4, not towards zero
      {50, 50, 1, 46},    // a single column
      {20, 60, 0, 40},    // empty text
  };
  for (const Case& k : cases)
    EXPECT_EQ(CentredStart(k.x1, k.x2, k.n), k.start) << k.x1 << ".." << k.x2 << " n " << k.n;

  // The drawn text starts there and is not clipped to the space.
  Canvas c;
  DrawTextCentred(c.kit, 200, 209, 100, kBlack, "MM");  // start 200 + floor(-7 / 2) = 196
  EXPECT_TRUE(c.ShowsGlyph(196, 100, 'M', kBlack, kUntouched));
  EXPECT_TRUE(c.ShowsGlyph(204, 100, 'M', kBlack, kUntouched));
}

TEST(DrawText, AbsentTextsDrawNothingButBarsAreStillFilled) {
  Canvas c;
  DrawText(c.kit, 10, 10, kBlack, nullptr);
  DrawTextCentred(c.kit, 10, 100, 10, kBlack, nullptr);
  DrawText(c.kit, 10, 10, kBlack, "");
  EXPECT_TRUE(c.Touched().empty());

  DrawTextOnBar(c.kit, 100, 150, 60, kBlack, kFieldBack, nullptr);
  EXPECT_EQ(c.Count(0, 799, 0, 599, kFieldBack), 51 * 8);
  EXPECT_TRUE(c.All(100, 150, 53, 60, kFieldBack));
  EXPECT_EQ(c.Count(0, 799, 0, 599, kBlack), 0);
}

TEST(DrawText, BarsTakeTheirRowsThenTheText) {
  Canvas c;
  DrawTextOnBar(c.kit, 100, 199, 60, kBlack, kFieldBack, "AB");
  EXPECT_TRUE(c.ShowsGlyph(100, 60, 'A', kBlack, kFieldBack));
  EXPECT_TRUE(c.ShowsGlyph(108, 60, 'B', kBlack, kFieldBack));
  EXPECT_TRUE(c.All(116, 199, 53, 60, kFieldBack));
  EXPECT_EQ(c.Bounds().y1, 53);

  Canvas d;
  DrawTextCentredOnBar(d.kit, 100, 199, 60, kBlack, kFace, "AB");  // start 100 + 41
  EXPECT_TRUE(d.ShowsGlyph(141, 60, 'A', kBlack, kFace));
  EXPECT_TRUE(d.All(100, 140, 53, 60, kFace));

  Canvas e;
  DrawCharOnBar(e.kit, 30, 40, kBlack, kFace, 'x');
  EXPECT_TRUE(e.ShowsGlyph(30, 40, 'x', kBlack, kFace));
  EXPECT_EQ(e.Bounds(), (Canvas::Box{30, 37, 33, 40}));
}

TEST(DrawText, TextAtTheScreenEdgeIsCutByTheKitNotByUs) {
  Canvas c;
  DrawText(c.kit, 795, 3, kBlack, "WW");  // partly off the right and top edges
  DrawText(c.kit, -4, 599, kBlack, "W");
  EXPECT_GT(c.Count(795, 799, 0, 3, kBlack), 0);
  EXPECT_GT(c.Count(0, 3, 592, 599, kBlack), 0);
}

}  // namespace
}  // namespace plumo::ui::drawtest
