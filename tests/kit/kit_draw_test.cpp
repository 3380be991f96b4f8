/*
 * Draws on a Kit with a headless backend and reads the pages back pixel by pixel. Drawing goes to
 * the active page in the current colour, and lines and bitmaps start at the current position, so
 * tests set page, colour and position before they draw. The expected results cover clipping at the
 * page edges, XOR and dither rules, copies between pages and coordinates near the integer limits.
 * The later tests turn to the dissolve between hidden and visual page, the palette, the pointer
 * sprite, the change counter and mode detection.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "kit/headless_backend.h"
#include "kit/kit.h"
#include "kit/picture.h"

namespace plumo::kit {
namespace {

// The framework builds a new fixture for each test, so a test starts with blank pages. Several
// compare the whole page without erasing first and depend on that.
class KitDraw : public ::testing::Test {
 protected:
  Kit kit{std::make_unique<HeadlessBackend>()};

  // The set pixels (non-zero) of the active page.
  std::set<std::pair<int, int>> SetPixels() const {
    // A set makes the comparison independent of drawing order. Colour 0 counts as unset, so shapes
    // checked this way need another colour.
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (kit.GetPixel(x, y, kit.activePage())) out.insert({x, y});
    return out;
  }
  static bool InsidePage(int x, int y) { return x >= 0 && x < kWidth && y >= 0 && y < kHeight; }
  int Count(int page, uint8_t color) const {
    int n = 0;
    const uint8_t* p = kit.PageData(page);
    for (int i = 0; i < kWidth * kHeight; ++i) n += p[i] == color;
    return n;
  }
};

// Both end points belong to the line: from x -3 to 2 there are six pixels, of which 0, 1 and 2 are
// on the page. The last case crosses the page's rows but stays left of column 0, so nothing may
// appear.
TEST_F(KitDraw, LinesAreClippedAtEveryEdge) {
  struct Case {
    int x0, y0, x1, y1;
    std::vector<std::pair<int, int>> expect;
  } cases[] = {
      {-3, 5, 2, 5, {{0, 5}, {1, 5}, {2, 5}}},
      {797, 599, 805, 599, {{797, 599}, {798, 599}, {799, 599}}},
      {10, -5, 10, 1, {{10, 0}, {10, 1}}},
      {5, 598, 5, 700, {{5, 598}, {5, 599}}},
      {-2, -2, 1, 1, {{0, 0}, {1, 1}}},
      {-100, -100, -1, 900, {}},
  };
  for (const auto& c : cases) {
    kit.SetActivePage(0);
    kit.SetColor(0);
    kit.FillRect(0, 799, 0, 599);
    kit.SetColor(7);
    kit.MoveTo(c.x0, c.y0);
    kit.DrawTo(c.x1, c.y1);
    std::set<std::pair<int, int>> expect(c.expect.begin(), c.expect.end());
    EXPECT_EQ(SetPixels(), expect) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
    // The current position becomes the requested end point, not the clipped one: after the line to
    // (805, 599) x is 805, though the last pixel drawn is at 799.
    EXPECT_EQ(kit.x(), c.x1);
    EXPECT_EQ(kit.y(), c.y1);
  }
}

// The horizontal distance is 4000000000, more than a 32-bit int can hold, so a plain int
// difference would overflow.
TEST_F(KitDraw, LineBetweenHugeCoordinatesStaysOnTheLine) {
  kit.SetColor(3);
  kit.MoveTo(-2000000000, 300);
  kit.DrawTo(2000000000, 300);
  for (int x : {0, 400, 799}) EXPECT_EQ(kit.GetPixel(x, 300, 0), 3);
  // One pixel per column and none elsewhere: the three samples above could not show a stray pixel
  // on another row.
  EXPECT_EQ(Count(0, 3), kWidth);
}

TEST_F(KitDraw, DrawByIsRelative) {
  kit.SetColor(2);
  kit.MoveTo(10, 10);
  kit.DrawBy(3, 0);
  kit.DrawBy(0, 2);
  EXPECT_EQ(SetPixels(), (std::set<std::pair<int, int>>{{10, 10}, {11, 10}, {12, 10}, {13, 10}, {13, 11}, {13, 12}}));
}

// Bounds come as minx, maxx, miny, maxy and are inclusive. From -10 to 4 only 0 to 4 is on the
// page, which gives 5 x 5 = 25 pixels, and a rectangle with minx above maxx is empty.
TEST_F(KitDraw, RectanglesAreClippedAndNeverLeaveThePage) {
  struct Case {
    int minx, maxx, miny, maxy, count;
  } cases[] = {
      {-10, 4, -10, 4, 25},         {795, 900, 595, 700, 25}, {0, 799, 0, 599, kWidth * kHeight},
      {5, 4, 0, 10, 0},             {-50, -1, 0, 10, 0},      {-2147483647, 2147483647, 10, 10, kWidth},
  };
  for (const auto& c : cases) {
    for (bool clipped : {false, true}) {
      kit.SetColor(0);
      // Erase fills the active page with the current colour, so colour 0 must be chosen first.
      kit.Erase();
      kit.SetColor(9);
      if (clipped)
        kit.FillRectClipped(c.minx, c.maxx, c.miny, c.maxy);
      else
        kit.FillRect(c.minx, c.maxx, c.miny, c.maxy);
      EXPECT_EQ(Count(0, 9), c.count) << c.minx << " " << c.maxx << " " << c.miny << " " << c.maxy;
      // Page 1 is not active here, so any pixel of colour 9 on it would be a write to the wrong
      // page.
      EXPECT_EQ(Count(1, 9), 0);
    }
  }
}

TEST_F(KitDraw, XorOutlineTwiceRestores) {
  // A busy background, then outlines of several shapes, partly off the page, thin ones included.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) kit.PageData(0)[y * kWidth + x] = static_cast<uint8_t>((x * 7 + y * 3) & 15);
  std::vector<uint8_t> before(kit.PageData(0), kit.PageData(0) + kWidth * kHeight);
  struct Rect {
    int minx, maxx, miny, maxy;
  } rects[] = {{10, 20, 10, 30}, {-5, 805, 5, 605}, {100, 100, 50, 60}, {30, 40, 70, 70}, {5, 5, 5, 5}};
  kit.SetColor(5);
  for (const auto& r : rects) {
    kit.XorOutline(r.minx, r.maxx, r.miny, r.maxy);
    // Without this check an outline that draws nothing would pass the restore test. Even the
    // rectangle reaching to 805 and 605 changes something, because its top edge at row 5 crosses
    // the page.
    EXPECT_FALSE(std::equal(before.begin(), before.end(), kit.PageData(0)));
    kit.XorOutline(r.minx, r.maxx, r.miny, r.maxy);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), kit.PageData(0)))
        << r.minx << " " << r.maxx << " " << r.miny << " " << r.maxy;
  }
}

// The 4 x 3 outline has ten pixels: four on top, four at the bottom and one on each side between.
// A corner drawn by both a row and a column would be 6 XOR 6 = 0 and go missing.
TEST_F(KitDraw, XorOutlineTouchesEachOutlinePixelOnce) {
  kit.SetColor(6);
  kit.XorOutline(10, 13, 20, 22);
  std::set<std::pair<int, int>> expect;
  for (int x = 10; x <= 13; ++x) expect.insert({x, 20}), expect.insert({x, 22});
  expect.insert({10, 21});
  expect.insert({13, 21});
  EXPECT_EQ(SetPixels(), expect);
  for (auto [x, y] : expect) EXPECT_EQ(kit.GetPixel(x, y, 0), 6);
  // A one-pixel-high outline is a line, not a line XORed away twice.
  kit.XorOutline(100, 103, 50, 50);
  for (int x = 100; x <= 103; ++x) EXPECT_EQ(kit.GetPixel(x, 50, 0), 6);
}

// The pattern is tied to page coordinates, not to the rectangle's corner at (3, 5). At (3, 6) the
// row byte is checker[2] = 0x55 and the bit is 7 - 3 = 4, which is set, so the pixel is drawn.
TEST_F(KitDraw, DitherFollowsBitsOfTheRowByteWithAbsoluteParity) {
  const uint8_t checker[4] = {0x55, 0xAA, 0x55, 0xAA};
  kit.SetColor(1);
  kit.FillRect(0, 799, 0, 599);
  kit.SetColor(8);
  kit.DitherRect(3, 20, 5, 12, checker);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) {
      bool inside = x >= 3 && x <= 20 && y >= 5 && y <= 12;
      // Set bits fall where x + y is odd, and a clear bit leaves the background colour 1 in place.
      uint8_t want = inside && (x + y) % 2 == 1 ? 8 : 1;
      ASSERT_EQ(kit.GetPixel(x, y, 0), want) << x << "," << y;
    }
  // Bit 7 - (x mod 8) of m[y mod 4]: one lone bit per row.
  const uint8_t m[4] = {0x80, 0x01, 0x10, 0x00};
  kit.SetColor(0);
  kit.Erase();
  kit.SetColor(4);
  kit.DitherRect(0, 15, 0, 7, m);
  // 0x80 hits x 0 and 8, 0x01 hits 7 and 15, 0x10 hits 3 and 11, and 0x00 leaves row 3 empty. Rows
  // 4 to 7 repeat this because the row byte is chosen by y mod 4.
  std::set<std::pair<int, int>> expect = {{0, 0}, {8, 0}, {7, 1}, {15, 1}, {3, 2}, {11, 2},
                                          {0, 4}, {8, 4}, {7, 5}, {15, 5}, {3, 6}, {11, 6}};
  EXPECT_EQ(SetPixels(), expect);
}

TEST_F(KitDraw, BitmapRowsGoUpwardsAndClearBitsLeaveThePage) {
  kit.SetColor(2);
  kit.FillRect(0, 50, 0, 50);
  const uint8_t bits[] = {0x80, 0x01,   // first row: leftmost and 16th pixel
                          0x40, 0x00,   // second row, one above
                          0x00, 0x80};  // third row: pixel 8
  kit.SetColor(11);
  kit.MoveTo(10, 20);
  // Two bytes per row, three rows, with the first row at the current y. The second byte of the
  // third row is 0x80, pixel 8, so it lands at x 10 + 8 = 18 and y 20 - 2 = 18.
  kit.DrawBitmap(bits, 2, 3);
  for (int y = 15; y <= 22; ++y)
    for (int x = 8; x <= 30; ++x) {
      bool on = (x == 10 && y == 20) || (x == 25 && y == 20) || (x == 11 && y == 19) || (x == 18 && y == 18);
      ASSERT_EQ(kit.GetPixel(x, y, 0), on ? 11 : 2) << x << "," << y;
    }
  // Rows above the top edge and columns past the right edge are cut off.
  const uint8_t full[] = {0xFF, 0xFF, 0xFF};
  // The three rows would fall on y 1, 0 and -1 and the eight columns on x 796 to 803.
  kit.MoveTo(796, 1);
  kit.DrawBitmap(full, 1, 3);
  EXPECT_EQ(kit.GetPixel(799, 1, 0), 11);
  EXPECT_EQ(kit.GetPixel(796, 0, 0), 11);
}

TEST_F(KitDraw, RegionCopyAnchorsAtTheLowerLeftCorner) {
  kit.SetActivePage(1);
  kit.SetColor(7);
  kit.FillRect(10, 12, 20, 21);  // 3 x 2 block
  kit.SetColor(9);
  kit.SetPixel(10, 20);          // its top-left marker
  // The source rectangle comes first, then the target's left column and bottom row, then source
  // and target page. A block two rows high with its bottom at 50 has its top at 49.
  kit.CopyRegion(10, 12, 20, 21, 100, 50, 1, 0);
  // Lower-left (100, 50): the block covers x 100..102, y 49..50; the marker lands at (100, 49).
  EXPECT_EQ(kit.GetPixel(100, 49, 0), 9);
  EXPECT_EQ(kit.GetPixel(102, 50, 0), 7);
  EXPECT_EQ(kit.GetPixel(100, 51, 0), 0);
  EXPECT_EQ(kit.GetPixel(100, 48, 0), 0);
  EXPECT_EQ(kit.GetPixel(103, 50, 0), 0);
  // The whole 3 x 2 block and nothing more has arrived.
  EXPECT_EQ(Count(0, 7) + Count(0, 9), 6);
}

TEST_F(KitDraw, RegionCopyClipsAtBothPagesAndHandlesOverlap) {
  for (int x = 0; x < kWidth; ++x) kit.PageData(0)[x] = static_cast<uint8_t>(x & 15);  // row 0
  // Off the right edge of the destination: only what fits lands.
  kit.CopyRegion(0, 9, 0, 0, 795, 3, 0, 1);
  for (int x = 795; x < 800; ++x) EXPECT_EQ(kit.GetPixel(x, 3, 1), (x - 795) & 15);
  // Source partly above the page.
  kit.CopyRegion(0, 3, -2, 0, 0, 10, 0, 1);
  // Cutting the source must not shift the target: rows -2, -1 and 0 belong to rows 8, 9 and 10, so
  // row 0 still lands on the bottom row.
  for (int x = 0; x < 4; ++x) EXPECT_EQ(kit.GetPixel(x, 10, 1), x);
  // Same page, shifted right by one over itself.
  kit.CopyRegion(0, 9, 0, 0, 1, 0, 0, 0);
  EXPECT_EQ(kit.GetPixel(0, 0, 0), 0);
  // The result must be as if the source had been read before anything was written. Copying left to
  // right in place would smear pixel 0 over the whole run.
  for (int x = 1; x <= 10; ++x) EXPECT_EQ(kit.GetPixel(x, 0, 0), (x - 1) & 15);
  // Same page, a block moved down over itself.
  kit.SetColor(0);
  kit.Erase();
  // Each row gets its own colour, 1 to 4, so a row read after being overwritten can be recognised.
  for (int y = 0; y < 4; ++y) {
    kit.SetColor(y + 1);
    kit.SetPixel(5, y);
  }
  kit.CopyRegion(5, 5, 0, 3, 5, 5, 0, 0);  // rows 0..3 to rows 2..5
  // Copying from the top down in place would put 1 into row 4 instead of 3, because row 2 would
  // already have been replaced by row 0.
  for (int y = 2; y <= 5; ++y) EXPECT_EQ(kit.GetPixel(5, y, 0), y - 1);
}

TEST_F(KitDraw, PolygonFillsInsideAndEdgesOnly) {
  kit.SetColor(12);
  // Corners are x, y pairs and the count passed is of corners, not of ints. Edge pixels belong to
  // the shape, so this one fills 5 x 4 pixels.
  const int square[] = {10, 10, 14, 10, 14, 13, 10, 13};
  kit.FillPolygon(square, 4);
  std::set<std::pair<int, int>> expect;
  for (int y = 10; y <= 13; ++y)
    for (int x = 10; x <= 14; ++x) expect.insert({x, y});
  EXPECT_EQ(SetPixels(), expect);

  kit.SetColor(0);
  kit.Erase();
  kit.SetColor(12);
  const int triangle[] = {100, 100, 120, 100, 100, 120};
  kit.FillPolygon(triangle, 3);
  EXPECT_EQ(kit.GetPixel(105, 105, 0), 12);
  EXPECT_EQ(kit.GetPixel(100, 120, 0), 12);
  EXPECT_EQ(kit.GetPixel(120, 100, 0), 12);
  // The slanted edge is the line x + y = 220, and this point sums to 230.
  EXPECT_EQ(kit.GetPixel(115, 115, 0), 0);
  EXPECT_EQ(kit.GetPixel(99, 110, 0), 0);
  // A concave "U": the notch stays empty.
  kit.SetColor(0);
  kit.Erase();
  kit.SetColor(12);
  const int u[] = {200, 200, 230, 200, 230, 230, 220, 230, 220, 210, 210, 210, 210, 230, 200, 230};
  // Row 225 crosses four upright edges, at x 200, 210, 220 and 230. Filling between the first and
  // second pair leaves x 215 empty, while row 205 lies in the solid base.
  kit.FillPolygon(u, 8);
  EXPECT_EQ(kit.GetPixel(205, 225, 0), 12);
  EXPECT_EQ(kit.GetPixel(225, 225, 0), 12);
  EXPECT_EQ(kit.GetPixel(215, 225, 0), 0);
  EXPECT_EQ(kit.GetPixel(215, 205, 0), 12);
  // Far off the page: nothing, and no crash.
  const int wild[] = {-2000000000, 5, 2000000000, 5, 0, 2000000000};
  kit.SetColor(0);
  kit.Erase();
  kit.SetColor(3);
  kit.FillPolygon(wild, 3);
  // The triangle spreads about two thousand million pixels to each side at row 300, so the middle
  // of the page is inside it and must be filled despite the huge edge lengths.
  EXPECT_EQ(kit.GetPixel(400, 300, 0), 3);
}

TEST_F(KitDraw, SaveAndRestoreBlockRoundTrip) {
  for (int i = 0; i < kWidth * kHeight; ++i) kit.PageData(0)[i] = static_cast<uint8_t>((i * 13) & 15);
  std::vector<uint8_t> original(kit.PageData(0), kit.PageData(0) + kWidth * kHeight);
  struct Rect {
    int minx, maxx, miny, maxy;
  } rects[] = {{100, 139, 200, 219}, {-10, 9, -5, 4}, {790, 809, 590, 609}};
  for (const auto& r : rects) {
    std::vector<uint8_t> block;
    kit.SaveBlock(block, r.minx, r.maxx, r.miny, r.maxy);
    // The buffer is sized for the whole rectangle, also where it hangs off the page: the second
    // one is 20 x 10, although only 10 x 5 pixels of it can be seen.
    EXPECT_EQ(block.size(), static_cast<size_t>(Kit::BlockSize(r.maxx - r.minx + 1, r.maxy - r.miny + 1)));
    kit.SetColor(0);
    kit.FillRect(r.minx, r.maxx, r.miny, r.maxy);
    // Shows that the fill destroyed something, so that the comparison after the restore means
    // anything.
    EXPECT_FALSE(std::equal(original.begin(), original.end(), kit.PageData(0)));
    kit.RestoreBlock(block, r.minx, r.maxx, r.miny, r.maxy);
    EXPECT_TRUE(std::equal(original.begin(), original.end(), kit.PageData(0))) << r.minx << " " << r.miny;
  }
  // A block restored elsewhere carries the saved pixels there.
  std::vector<uint8_t> block;
  kit.SaveBlock(block, 0, 1, 0, 0);
  kit.RestoreBlock(block, 400, 401, 300, 300);
  EXPECT_EQ(kit.GetPixel(400, 300, 0), original[0]);
  EXPECT_EQ(kit.GetPixel(401, 300, 0), original[1]);
  // A buffer too small for the rectangle restores only what it holds.
  std::vector<uint8_t> small(3, 15);
  kit.RestoreBlock(small, 0, 1, 0, 1);
  EXPECT_EQ(kit.GetPixel(0, 0, 0), 15);
  EXPECT_EQ(kit.GetPixel(1, 0, 0), 15);
  // Three bytes hold one full row of two pixels and half of the next, and the incomplete row is
  // left as it was.
  EXPECT_EQ(kit.GetPixel(0, 1, 0), original[kWidth]);
}

TEST_F(KitDraw, DissolveEndsWithVisualEqualToHidden) {
  kit.SetVisualPage(0);
  kit.SetHiddenPage(1);
  for (int i = 0; i < kWidth * kHeight; ++i) kit.PageData(1)[i] = static_cast<uint8_t>((i / 7) & 15);
  std::vector<uint8_t> hidden(kit.PageData(1), kit.PageData(1) + kWidth * kHeight);
  // The duration is in hundredths of a second, so 100 is one second, expected to take 60 frames.
  kit.Dissolve(100);
  EXPECT_TRUE(std::equal(hidden.begin(), hidden.end(), kit.PageData(0)));
  // Paced: about one second's worth of display refreshes.
  EXPECT_EQ(Headless(kit).frames(), 60u);
  kit.SetColor(0);
  kit.SetActivePage(1);
  kit.Erase();
  // With no time to spread the blocks over, the copy must still be complete on return.
  kit.Dissolve(0);
  EXPECT_EQ(Count(0, 0), kWidth * kHeight);
}

TEST_F(KitDraw, DissolveShowsBlocksInScatteredOrder) {
  // After a tenth of the frames some blocks far apart are done, their neighbours not all.
  class Probe : public HeadlessBackend {
   public:
    std::vector<uint8_t> seen;
    // Counts the frame waits during the dissolve and copies the visual page at the sixth, the only
    // way to see the picture half done. The base method still runs, so frames are counted as
    // usual.
    void WaitFrame() override {
      HeadlessBackend::WaitFrame();
      if (++n == 6) seen.assign(kit_->PageData(0), kit_->PageData(0) + kWidth * kHeight);
    }
    int n = 0;
  };
  Kit k(std::make_unique<Probe>());
  std::fill(k.PageData(1), k.PageData(1) + kWidth * kHeight, uint8_t{15});
  k.Dissolve(100);
  // The cast holds because this Kit was built with a Probe as its backend.
  auto& probe = static_cast<Probe&>(k.backend());
  ASSERT_FALSE(probe.seen.empty());
  // The page has 100 x 75 blocks of 8 x 8 pixels, and the top left pixel of each stands for the
  // block.
  int done = 0, topHalf = 0;
  for (int by = 0; by < kHeight / 8; ++by)
    for (int bx = 0; bx < kWidth / 8; ++bx)
      if (probe.seen[(by * 8) * kWidth + bx * 8] == 15) ++done, topHalf += by < kHeight / 16;
  EXPECT_NEAR(done, 750, 5);  // 6 of 60 frames: a tenth of 7500 blocks
  // The top 37 of 75 block rows should hold about 370 of the 750 finished blocks. Going row after
  // row, the first 750 would fill seven and a half rows and all be counted here.
  EXPECT_GT(topHalf, 250);    // spread over the page, not row after row
  EXPECT_LT(topHalf, 500);
}

TEST_F(KitDraw, ExtremeCoordinatesNeverReachOutsideThePages) {
  // Under the address sanitizer any write past a page shows; here the pages must also keep
  // their size and page 1 (never active) stays untouched.
  const int extremes[] = {INT_MIN, INT_MIN + 1, -70000, -1, 0, 799, 800, 599, 600, 70000, INT_MAX - 1, INT_MAX};
  const uint8_t m[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  const uint8_t bits[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  std::vector<uint8_t> block;
  kit.SetColor(15);
  for (int a : extremes)
    for (int b : extremes) {
      kit.FillRect(a, b, a, b);
      kit.FillRectClipped(b, a, a, b);
      kit.XorOutline(a, b, a, b);
      kit.DitherRect(a, b, b, a, m);
      kit.MoveTo(a, b);
      kit.DrawTo(b, a);
      kit.DrawBitmap(bits, 2, 2);
      const int poly[] = {a, b, b, a, a, a};
      kit.FillPolygon(poly, 3);
      // Adding 3 near INT_MAX would overflow in the test itself, so the sum stops at INT_MAX. The
      // saved blocks stay at most 4 x 4 pixels for the same pairs that give the fills enormous
      // rectangles.
      const int a3 = a > INT_MAX - 3 ? INT_MAX : a + 3, b3 = b > INT_MAX - 3 ? INT_MAX : b + 3;
      kit.SaveBlock(block, a, a3, b, b3);
      kit.RestoreBlock(block, a, a3, b, b3);
      kit.CopyRegion(a, b, a, b, b, a, 0, 0);
      kit.SetPixel(a, b);
      // SetPixel came last, so a point on the page must be 15 whatever the calls before it did.
      // Reading a point off the page gives 0.
      EXPECT_EQ(kit.GetPixel(a, b, 0), InsidePage(a, b) ? 15 : 0);
    }
  EXPECT_EQ(Count(1, 0), kWidth * kHeight);
}

TEST_F(KitDraw, ExtremePaletteIndicesHotSpotsAndDevicePositionsStayDefined) {
  // Under the undefined-behaviour sanitizer an overflowing sum shows.
  const int extremes[] = {INT_MIN, -1, 0, 15, 16, INT_MAX - 1, INT_MAX};
  const uint8_t rgb[6] = {1, 2, 3, 4, 5, 6};
  uint16_t solid[32];
  // The first 16 words are the screen mask and the last 16 the cursor mask. Zeros followed by ones
  // make a solid 16 x 16 square of colour 15.
  std::fill(solid, solid + 16, uint16_t{0});
  std::fill(solid + 16, solid + 32, uint16_t{0xFFFF});
  kit.MouseInit();
  kit.MouseVisible(true);
  for (int a : extremes) {
    kit.SetPaletteBlock(a, 2, rgb);
    for (int b : extremes) {
      kit.MousePointerShape(solid, a, b);
      for (int at : {0, 799}) {
        kit.MouseMove(at, at % kHeight);
        // A hot spot this far off puts the sprite off the page: nothing of it shows.
        const bool far = (a < -16 || a > 815) || (b < -16 || b > 615);
        // The sprite is drawn into a copy. Nothing was drawn on the page in this test, so any 15
        // found in the copy comes from the sprite.
        std::vector<uint8_t> picture(kit.PageData(kit.visualPage()), kit.PageData(kit.visualPage()) + kWidth * kHeight);
        DrawPointerSprite(kit.pointer(), picture.data());
        if (far) {
          EXPECT_EQ(std::count(picture.begin(), picture.end(), 15), 0) << a << " " << b;
        }
      }
      // Moving between INT_MIN and INT_MAX is a step too large for an int, which the motion
      // counters have to cope with.
      kit.FeedPointer(a, b);
      kit.FeedPointer(b, a);
    }
  }
  int dx, dy;
  kit.MouseMotion(dx, dy);
  // Only the entries of a block that fall in 0..15 are taken.
  const uint8_t zero[6] = {};
  kit.SetPaletteBlock(0, 2, zero);
  kit.SetPaletteBlock(15, 2, zero);
  kit.SetPaletteBlock(-1, 2, rgb);
  kit.SetPaletteBlock(INT_MAX, 2, rgb);
  kit.SetPaletteBlock(15, 2, rgb);
  // The block at -1 loses its first entry and its second, starting with 4, goes to entry 0. The
  // block at 15 keeps only its first, and entry 1 still being 0 shows that nothing was shifted or
  // wrapped.
  EXPECT_EQ(kit.palette()[0].r, 4);
  EXPECT_EQ(kit.palette()[1].r, 0);
  EXPECT_EQ(kit.palette()[15].r, 1);
}

TEST_F(KitDraw, PaletteBlockKeepsSixBitsAndIgnoresEntriesPastFifteen) {
  const uint8_t rgb[] = {63, 0, 1, 255, 64, 32, 1, 2, 3};
  kit.SetPaletteBlock(14, 3, rgb);
  EXPECT_EQ(kit.palette()[14].r, 63);
  // Values are masked, not limited to 63: 255 becomes 63, but the 64 beside it becomes 0. The
  // third entry would be number 16 and must not wrap round to entry 0.
  EXPECT_EQ(kit.palette()[15].r, 63);
  EXPECT_EQ(kit.palette()[15].g, 0);
  EXPECT_EQ(kit.palette()[15].b, 32);
  EXPECT_EQ(kit.palette()[0].r, 0);
}

TEST_F(KitDraw, DrawingOnTheVisualPageCountsAsAChange) {
  kit.SetVisualPage(0);
  kit.SetActivePage(1);
  uint64_t before = kit.changeCount();
  kit.SetColor(3);
  kit.FillRect(0, 10, 0, 10);
  // Drawing on a page that is not shown leaves the picture as it was, so the counter must stand
  // still.
  EXPECT_EQ(kit.changeCount(), before);
  kit.SetActivePage(0);
  kit.SetPixel(1, 1);
  EXPECT_GT(kit.changeCount(), before);
}

TEST_F(KitDraw, ModeAndDetection) {
  EXPECT_FALSE(kit.ModeIs800x600x16());
  EXPECT_EQ(kit.DetectSvga(), 1);
  EXPECT_EQ(kit.VideoMemoryKb(), 1024);
  int saved = kit.GetMode();
  kit.SetMode(kMode800x600x16);
  EXPECT_TRUE(kit.ModeIs800x600x16());
  // The value from GetMode must be usable to put the earlier mode back.
  kit.SetMode(saved);
  EXPECT_EQ(kit.GetMode(), saved);

  auto backend = std::make_unique<HeadlessBackend>();
  // The backend is set up before it is moved into the Kit, since the local pointer is empty after
  // that.
  backend->SetNoDisplay();
  Kit blind(std::move(backend));
  EXPECT_EQ(blind.DetectSvga(), 0);
  EXPECT_EQ(blind.VideoMemoryKb(), 0);
  blind.SetMode(kMode800x600x16);
  // Without a display the request must not take effect, so callers can ask for the mode and then
  // test whether they got it.
  EXPECT_FALSE(blind.ModeIs800x600x16());
}

}  // namespace
}  // namespace plumo::kit
