// Buttons with their hot-letter line, lamp buttons and their lamp, field and combo panels.
#include <gtest/gtest.h>

#include <string>

#include "draw_fixture.h"

namespace plumo::ui::drawtest {
namespace {

// The line under a hot letter whose glyph starts at x: 8 black pixels from x - 1 on row y and
// nothing black on the rows either side.
void ExpectHotLine(const Canvas& c, int x, int y, const std::string& what) {
  EXPECT_TRUE(c.All(x - 1, x + 6, y, y, kBlack)) << what;
  EXPECT_NE(c.At(x - 2, y), kBlack) << what;
  EXPECT_NE(c.At(x + 7, y), kBlack) << what;
  EXPECT_EQ(c.Count(x - 1, x + 6, y - 1, y - 1, kBlack), 0) << what;
  EXPECT_EQ(c.Count(x - 1, x + 6, y + 1, y + 1, kBlack), 0) << what;
}

TEST(DrawButtons, ButtonFaceBevelLabelAndHotLetter) {
  struct Case {
    const char* label;
    int x1, x2, hot;
  } cases[] = {
      {"o k", 100, 179, 1},    {"cancel", 100, 179, 1}, {"cancel", 100, 179, 6},
      {"quit", 300, 371, 0},   {"x", 20, 40, 1},
      {"much too long a label", 100, 139, 3},  // wider than the button: starts left of x1
  };
  const int y = 200;
  for (const Case& k : cases) {
    Canvas c;
    DrawButton(c.kit, k.x1, k.x2, y, k.label, k.hot);
    std::string what = std::string(k.label) + " hot " + std::to_string(k.hot);
    int n = static_cast<int>(std::string(k.label).size());
    int tx = CentredStart(k.x1, k.x2, n);
    EXPECT_EQ(c.At(k.x1, y), kHighlight) << what;
    EXPECT_EQ(c.At(k.x1 + 1, y + 18), kShadow) << what;
    EXPECT_EQ(c.At(k.x2, y + 19), kShadow) << what;
    EXPECT_TRUE(c.All(k.x1 + 2, k.x2 - 2, y + 2, y + 4, kFace)) << what;
    EXPECT_TRUE(c.All(k.x1 + 2, k.x2 - 2, y + 16, y + 17, kFace)) << what;
    for (int i = 0; i < n; ++i) {
      int gx = tx + 8 * i;
      if (gx < k.x1 + 2 || gx + 7 > k.x2 - 2) continue;  // only where the face lies behind it
      EXPECT_TRUE(c.ShowsGlyph(gx, y + 12, static_cast<uint8_t>(k.label[i]), kBlack, kFace))
          << what << " char " << i;
    }
    if (k.hot > 0) {
      ExpectHotLine(c, tx + 8 * (k.hot - 1), y + 15, what);
      EXPECT_EQ(c.Count(0, 799, y + 15, y + 15, kBlack), 8) << what;
    } else {
      EXPECT_EQ(c.Count(k.x1, k.x2, y + 15, y + 15, kBlack), 0) << what;
    }
  }
}

TEST(DrawButtons, WideLabelStartsLeftOfTheButtonAndIsNotCut) {
  Canvas c;
  DrawButton(c.kit, 100, 139, 200, "abcdefgh", 0);  // 64 pixels in 39: start 100 - 13 = 87
  EXPECT_EQ(CentredStart(100, 139, 8), 87);
  EXPECT_EQ(c.Span(212, 0, 799, kBlack).first, 87);
  EXPECT_GT(c.Count(140, 151, 205, 212, kBlack), 0);
}

TEST(DrawButtons, LampButtonHasAnUnlitLampAndLabelRightOfIt) {
  const int x1 = 100, x2 = 199, y = 300;
  Canvas c;
  DrawLampButton(c.kit, x1, x2, y, "print", 1);
  // Lamp: a sunken 8 x 8 whose 4 x 4 middle keeps the face colour.
  EXPECT_EQ(c.At(x1 + 8, y + 6), kShadow);
  EXPECT_EQ(c.At(x1 + 9, y + 11), kShadow);
  EXPECT_EQ(c.At(x1 + 15, y + 13), kHighlight);
  EXPECT_EQ(c.At(x1 + 14, y + 8), kHighlight);
  EXPECT_TRUE(c.All(x1 + 10, x1 + 13, y + 8, y + 11, kFace));
  // Label centred between x1 + 14 and x2.
  int tx = CentredStart(x1 + 14, x2, 5);
  EXPECT_EQ(tx, 136);
  for (int i = 0; i < 5; ++i)
    EXPECT_TRUE(c.ShowsGlyph(tx + 8 * i, y + 12, static_cast<uint8_t>("print"[i]), kBlack, kFace));
  ExpectHotLine(c, tx, y + 15, "lamp");
  EXPECT_EQ(c.At(x1, y), kHighlight);
  EXPECT_EQ(c.At(x2, y + 19), kShadow);
}

TEST(DrawButtons, SetLampColoursOnlyTheLampMiddle) {
  const int x1 = 100, x2 = 199, y = 300;
  for (int colour : {kLampOn, kRed, kYellow, kFace}) {
    Canvas c;
    DrawLampButton(c.kit, x1, x2, y, "print", 1);
    Canvas before;
    DrawLampButton(before.kit, x1, x2, y, "print", 1);
    SetLamp(c.kit, x1, x2, y, colour);
    EXPECT_TRUE(c.All(x1 + 10, x1 + 13, y + 8, y + 11, colour)) << colour;
    int changed = 0;
    for (int yy = y; yy <= y + 19; ++yy)
      for (int xx = x1; xx <= x2; ++xx) changed += c.At(xx, yy) != before.At(xx, yy);
    EXPECT_EQ(changed, colour == kFace ? 0 : 16) << colour;
  }
  // Lit, then put out again.
  Canvas c;
  DrawLampButton(c.kit, x1, x2, y, "print", 1);
  SetLamp(c.kit, x1, x2, y, kLampOn);
  SetLamp(c.kit, x1, x2, y, kFace);
  EXPECT_TRUE(c.All(x1 + 10, x1 + 13, y + 8, y + 11, kFace));
}

TEST(DrawButtons, FieldPanelHoldsALightField) {
  const int x1 = 100, x2 = 399, y = 400;
  Canvas c;
  DrawFieldPanel(c.kit, x1, x2, y);
  EXPECT_TRUE(c.All(x1 + 8, x2 - 8, y + 8, y + 19, kFieldBack));
  EXPECT_TRUE(c.All(x1 + 2, x2 - 2, y + 2, y + 7, kFace));
  EXPECT_TRUE(c.All(x1 + 2, x2 - 2, y + 20, y + 25, kFace));
  EXPECT_TRUE(c.All(x1 + 2, x1 + 7, y + 8, y + 19, kFace));
  EXPECT_TRUE(c.All(x2 - 7, x2 - 2, y + 8, y + 19, kFace));
  EXPECT_EQ(c.At(x1, y), kHighlight);
  EXPECT_EQ(c.At(x2, y + 27), kShadow);
  EXPECT_EQ(c.At(x1 + 1, y + 25), kHighlight);
  Canvas::Box b = c.Bounds();
  EXPECT_EQ(b.y2, y + 27);
  EXPECT_EQ(b.x2, x2);
}

TEST(DrawButtons, ComboPanelLabelFieldAndListButton) {
  const int x1 = 100, x2 = 399, y = 400;
  struct Case {
    const char* label;
    int hot;
  } cases[] = {{"file", 1}, {"file", 4}, {"path", 0}, {nullptr, 0}};
  for (const Case& k : cases) {
    Canvas c;
    DrawComboPanel(c.kit, x1, x2, y, k.label, k.hot);
    int m = TextLength(k.label);
    std::string what = std::string(k.label ? k.label : "(none)") + " " + std::to_string(k.hot);
    // The field runs from x1 + 8m + 12 to x2 - 29.
    EXPECT_TRUE(c.All(x1 + 8 * m + 12, x2 - 29, y + 8, y + 19, kFieldBack)) << what;
    EXPECT_EQ(c.At(x1 + 8 * m + 11, y + 12), kFace) << what;
    EXPECT_EQ(c.At(x2 - 28, y + 12), kFace) << what;
    // List button: sunken outside, raised inside, glyph 240 in black.
    EXPECT_EQ(c.At(x2 - 22, y + 5), kShadow) << what;
    EXPECT_EQ(c.At(x2 - 5, y + 22), kHighlight) << what;
    EXPECT_EQ(c.At(x2 - 20, y + 7), kHighlight) << what;
    EXPECT_EQ(c.At(x2 - 7, y + 20), kShadow) << what;
    EXPECT_TRUE(c.ShowsGlyph(x2 - 16, y + 18, 240, kBlack, kFace)) << what;
    // The label at (x1 + 8, y + 16) and its hot line on row y + 19.
    for (int i = 0; i < m; ++i)
      EXPECT_TRUE(c.ShowsGlyph(x1 + 8 + 8 * i, y + 16, static_cast<uint8_t>(k.label[i]), kBlack,
                               kFace))
          << what << " char " << i;
    if (k.hot > 0)
      ExpectHotLine(c, x1 + 8 * k.hot, y + 19, what);
    else
      EXPECT_EQ(c.Count(x1, x1 + 8 * m + 11, y + 19, y + 19, kBlack), 0) << what;
    EXPECT_EQ(c.At(x1, y), kHighlight) << what;
    EXPECT_EQ(c.At(x2, y + 27), kShadow) << what;
  }
}

TEST(DrawButtons, ComboTextIsCutToItsSpace) {
  // label "file" (m 4): at most (399 - 32 - 100 - 45) / 8 = 27 characters on the bar 148..370.
  const int x1 = 100, x2 = 399, y = 400;
  struct Case {
    const char* text;
    int shown;
  } cases[] = {{"short", 5}, {"abcdefghijklmnopqrstuvwxyz0", 27},
               {"abcdefghijklmnopqrstuvwxyz0123456789", 27}, {"", 0}, {nullptr, 0}};
  for (const Case& k : cases) {
    Canvas c;
    DrawComboPanel(c.kit, x1, x2, y, "file", 1);
    ShowComboText(c.kit, x1, x2, y, "file", k.text);
    std::string what = k.text ? k.text : "(none)";
    for (int i = 0; i < k.shown; ++i)
      EXPECT_TRUE(c.ShowsGlyph(148 + 8 * i, y + 17, static_cast<uint8_t>(k.text[i]), kBlack,
                               kFieldBack))
          << what << " char " << i;
    EXPECT_TRUE(c.All(148 + 8 * k.shown, 370, y + 10, y + 17, kFieldBack)) << what;
    EXPECT_EQ(c.At(371, y + 12), kFace) << what;  // the bar ends at x2 - 29
  }
  // A panel too narrow for any text shows an empty bar and no garbage.
  Canvas narrow;
  ShowComboText(narrow.kit, 100, 160, y, "file", "abc");
  EXPECT_EQ(narrow.Count(0, 799, 0, 599, kBlack), 0);
}

}  // namespace
}  // namespace plumo::ui::drawtest
