// Bevel rings, raised and sunken edges, boxes, the raised ring, check boxes and the checker fill.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "draw_fixture.h"

namespace plumo::ui::drawtest {
namespace {

TEST(DrawBevel, RingLinesCoverTheOutlineOnceAndShareNoPixel) {
  const int l = 100, r = 140, t = 50, b = 70;
  Canvas topLeft, bottomRight, both;
  DrawRing(topLeft.kit, l, r, t, b, kBlack, kUntouched);  // only the top-left line shows
  DrawRing(bottomRight.kit, l, r, t, b, kUntouched, kBlack);
  DrawRing(both.kit, l, r, t, b, kShadow, kHighlight);
  auto a = topLeft.Touched(), c = bottomRight.Touched();
  std::set<std::pair<int, int>> common;
  std::set_intersection(a.begin(), a.end(), c.begin(), c.end(), std::inserter(common, common.end()));
  EXPECT_TRUE(common.empty());
  // Together the two lines are exactly the outline of the rectangle.
  int perimeter = 2 * (r - l + 1) + 2 * (b - t - 1);
  EXPECT_EQ(static_cast<int>(a.size() + c.size()), perimeter);
  EXPECT_EQ(static_cast<int>(both.Touched().size()), perimeter);
  // The corners: top-right belongs to the top-left line, bottom-left to the bottom-right line.
  EXPECT_EQ(both.At(r, t), kShadow);
  EXPECT_EQ(both.At(l, t), kShadow);
  EXPECT_EQ(both.At(l, b - 1), kShadow);
  EXPECT_EQ(both.At(l, b), kHighlight);
  EXPECT_EQ(both.At(r, b), kHighlight);
  EXPECT_EQ(both.At(r, t + 1), kHighlight);
}

TEST(DrawBevel, RaisedAndSunkenEdgesColourBothRings) {
  struct Case {
    const char* name;
    void (*draw)(Kit&, int, int, int, int);
    int topLeft, bottomRight;
  } cases[] = {
      {"raised", DrawRaisedEdge, kHighlight, kShadow},
      {"sunken", DrawSunkenEdge, kShadow, kHighlight},
  };
  const int x1 = 200, x2 = 260, y1 = 100, y2 = 130;
  for (const Case& k : cases) {
    Canvas c;
    k.draw(c.kit, x1, x2, y1, y2);
    for (int ring = 0; ring < 2; ++ring) {
      int l = x1 + ring, r = x2 - ring, t = y1 + ring, b = y2 - ring;
      EXPECT_TRUE(c.All(l, r, t, t, k.topLeft)) << k.name << " ring " << ring << " top";
      EXPECT_TRUE(c.All(l, l, t, b - 1, k.topLeft)) << k.name << " ring " << ring << " left";
      EXPECT_TRUE(c.All(l, r, b, b, k.bottomRight)) << k.name << " ring " << ring << " bottom";
      EXPECT_TRUE(c.All(r, r, t + 1, b, k.bottomRight)) << k.name << " ring " << ring << " right";
    }
    // The inside is left, nothing outside is touched.
    EXPECT_TRUE(c.All(x1 + 2, x2 - 2, y1 + 2, y2 - 2, kUntouched)) << k.name;
    EXPECT_EQ(c.Bounds(), (Canvas::Box{x1, x2, y1, y2})) << k.name;
  }
}

TEST(DrawBevel, BoxesFillTheirInside) {
  struct Case {
    const char* name;
    void (*draw)(Kit&, int, int, int, int, int);
    int corner;  // colour of the top-left corner
  } cases[] = {{"raised", DrawRaisedBox, kHighlight}, {"sunken", DrawSunkenBox, kShadow}};
  for (const Case& k : cases) {
    Canvas c;
    k.draw(c.kit, 10, 40, 20, 35, kFieldBack);
    EXPECT_TRUE(c.All(12, 38, 22, 33, kFieldBack)) << k.name;
    EXPECT_EQ(c.At(10, 20), k.corner) << k.name;
    EXPECT_EQ(c.At(11, 21), k.corner) << k.name;
    EXPECT_EQ(c.Touched().size(), 31u * 16u) << k.name;
  }
}

TEST(DrawBevel, RaisedRingFillsFourBandsAndLeavesTheMiddle) {
  const int x1 = 100, x2 = 199, y1 = 100, y2 = 169, w = 5;
  Canvas c;
  DrawRaisedRing(c.kit, x1, x2, y1, y2, kFace, w);
  EXPECT_TRUE(c.All(x1 + 2, x2 - 2, y1 + 2, y1 + w + 1, kFace));          // top band
  EXPECT_TRUE(c.All(x1 + 2, x2 - 2, y2 - w - 1, y2 - 2, kFace));          // bottom band
  EXPECT_TRUE(c.All(x1 + 2, x1 + w + 1, y1 + w + 2, y2 - w - 2, kFace));  // left band
  EXPECT_TRUE(c.All(x2 - w - 1, x2 - 2, y1 + w + 2, y2 - w - 2, kFace));  // right band
  EXPECT_TRUE(c.All(x1 + w + 2, x2 - w - 2, y1 + w + 2, y2 - w - 2, kUntouched));
  EXPECT_EQ(c.At(x1, y1), kHighlight);
  EXPECT_EQ(c.At(x2, y2), kShadow);
}

TEST(DrawBevel, CheckBoxHasASunkenEdgeAndAColouredMiddle) {
  Canvas c;
  DrawCheckBox(c.kit, 300, 200, kBlack);
  EXPECT_TRUE(c.All(302, 305, 202, 205, kBlack));
  EXPECT_EQ(c.At(300, 200), kShadow);
  EXPECT_EQ(c.At(307, 207), kHighlight);
  EXPECT_EQ(c.Touched().size(), 64u);

  // At the screen's corner the middle is cut to the screen; nothing wraps into other rows.
  Canvas edge;
  DrawCheckBox(edge.kit, 795, 595, kBlack);
  EXPECT_TRUE(edge.All(797, 799, 597, 599, kBlack));
  EXPECT_TRUE(edge.All(0, 9, 0, 9, kUntouched));
}

TEST(DrawBevel, CheckerGivesPatternToOddAndBaseToEvenPixelSums) {
  // Odd and even origins and sizes: parity follows the screen position, not the rectangle.
  struct Case {
    int x1, x2, y1, y2;
  } cases[] = {{0, 15, 0, 7}, {11, 30, 7, 20}, {790, 799, 590, 599}, {5, 5, 3, 3}};
  for (const Case& k : cases) {
    Canvas c;
    FillChecker(c.kit, k.x1, k.x2, k.y1, k.y2, kDarkBlue, kShadow);
    for (int y = k.y1; y <= k.y2; ++y)
      for (int x = k.x1; x <= k.x2; ++x)
        ASSERT_EQ(c.At(x, y), (x + y) % 2 ? kDarkBlue : kShadow) << x << "," << y;
    EXPECT_EQ(static_cast<int>(c.Touched().size()), (k.x2 - k.x1 + 1) * (k.y2 - k.y1 + 1));
  }
}

}  // namespace
}  // namespace plumo::ui::drawtest
