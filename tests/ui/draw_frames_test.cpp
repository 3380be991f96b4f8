// The four open frame forms and the two icon forms: bands, well, client area, boxes, titles and
// the active markers.
#include <gtest/gtest.h>

#include <cstring>

#include "draw_fixture.h"
#include "ui/frames.h"

namespace plumo::ui::drawtest {
namespace {

using FrameFn = void (*)(Kit&, int, int, int, int, const char*, int, int, int, bool);
using IconFn = void (*)(Kit&, int, int, int, int, const char*, int, bool);

struct FrameForm {
  const char* name;
  FrameFn draw;
  bool closeBox, zoomBox;
  int titleRow;      // offset from y1 of the title's base row
  bool titleLines;   // active lines either side of the title
  bool dialogFill;   // active fill across the title rows
};

const FrameForm kForms[] = {
    {"dialog", DrawDialogFrame, false, false, 13, false, true},
    {"zoom", DrawZoomFrame, false, true, 12, true, false},
    {"close", DrawCloseFrame, true, false, 13, false, false},
    {"close-zoom", DrawCloseZoomFrame, true, true, 12, true, false},
};

const int x1 = 100, x2 = 419, y1 = 100, y2 = 299;
const char* const kTitle = "search";  // 6 characters: tx = 100 + (319 - 48) / 2 = 235
const int tx = 235, tw = 48;

void ExpectCloseBox(const Canvas& c, bool present, const char* name) {
  if (!present) {
    EXPECT_TRUE(c.All(x1 + 5, x1 + 14, y1 + 5, y1 + 14, kFace)) << name;
    return;
  }
  EXPECT_TRUE(c.All(x1 + 5, x1 + 14, y1 + 5, y1 + 5, kHighlight)) << name;
  EXPECT_TRUE(c.All(x1 + 6, x1 + 6, y1 + 6, y1 + 12, kHighlight)) << name;
  EXPECT_TRUE(c.All(x1 + 5, x1 + 14, y1 + 14, y1 + 14, kShadow)) << name;
  EXPECT_TRUE(c.All(x1 + 13, x1 + 13, y1 + 7, y1 + 13, kShadow)) << name;
  EXPECT_TRUE(c.All(x1 + 7, x1 + 12, y1 + 7, y1 + 12, kFace)) << name;
}

// Zoom box at the right end of the title bar of a frame or icon whose right edge is r.
void ExpectZoomBox(const Canvas& c, int r, bool present, const char* name) {
  if (!present) {
    EXPECT_TRUE(c.All(r - 15, r - 4, y1 + 4, y1 + 15, kFace)) << name;
    return;
  }
  EXPECT_EQ(c.At(r - 15, y1 + 4), kShadow) << name;     // sunken outside
  EXPECT_EQ(c.At(r - 14, y1 + 13), kShadow) << name;
  EXPECT_EQ(c.At(r - 4, y1 + 15), kHighlight) << name;
  EXPECT_EQ(c.At(r - 5, y1 + 5 + 1), kHighlight) << name;
  EXPECT_EQ(c.At(r - 13, y1 + 6), kHighlight) << name;  // raised inside
  EXPECT_EQ(c.At(r - 12, y1 + 11), kHighlight) << name;
  EXPECT_EQ(c.At(r - 6, y1 + 13), kShadow) << name;
  EXPECT_EQ(c.At(r - 7, y1 + 8), kShadow) << name;
  // Glyph 249 in black: the 2 x 2 dot in the middle of the face-coloured 4 x 4.
  EXPECT_TRUE(c.All(r - 10, r - 9, y1 + 9, y1 + 10, kBlack)) << name;
  EXPECT_EQ(c.Count(r - 11, r - 8, y1 + 8, y1 + 11, kFace), 12) << name;
}

TEST(DrawFrames, OpenFormsShareBandsWellAndClientArea) {
  for (const FrameForm& f : kForms) {
    for (bool active : {false, true}) {
      Canvas c;
      f.draw(c.kit, x1, x2, y1, y2, kTitle, kDarkRed, kDarkBlue, kShadow, active);
      SCOPED_TRACE(std::string(f.name) + (active ? " active" : " inactive"));
      // Face bands, where no box or title lies.
      EXPECT_TRUE(c.All(x1 + 2, x2 - 2, y1 + 2, y1 + 3, kFace));
      EXPECT_TRUE(c.All(x1 + 2, x2 - 2, y1 + 16, y1 + 17, kFace));
      EXPECT_TRUE(c.All(x1 + 2, x2 - 2, y2 - 7, y2 - 2, kFace));
      EXPECT_TRUE(c.All(x1 + 2, x1 + 7, y1 + 18, y2 - 8, kFace));
      EXPECT_TRUE(c.All(x2 - 7, x2 - 2, y1 + 18, y2 - 8, kFace));
      // Outer raised bevel (the dialog's active fill takes rows y1+6..y1+13 of its sides).
      EXPECT_EQ(c.At(x1, y1), kHighlight);
      EXPECT_EQ(c.At(x1 + 1, y2 - 2), kHighlight);
      EXPECT_EQ(c.At(x2, y2), kShadow);
      EXPECT_EQ(c.At(x2 - 1, y1 + 30), kShadow);
      int side = (f.dialogFill && active) ? kFace : kHighlight;
      EXPECT_EQ(c.At(x1, y1 + 9), side);
      EXPECT_EQ(c.At(x1, y1 + 5), kHighlight);
      EXPECT_EQ(c.At(x1, y1 + 14), kHighlight);
      EXPECT_EQ(c.At(x2, y1 + 9), (f.dialogFill && active) ? kFace : kShadow);
      // The sunken well around the client area.
      EXPECT_TRUE(c.All(x1 + 8, x2 - 8, y1 + 18, y1 + 18, kShadow));
      EXPECT_TRUE(c.All(x1 + 9, x1 + 9, y1 + 19, y2 - 10, kShadow));
      EXPECT_TRUE(c.All(x1 + 8, x2 - 8, y2 - 8, y2 - 8, kHighlight));
      EXPECT_TRUE(c.All(x2 - 9, x2 - 9, y1 + 20, y2 - 9, kHighlight));
      // The client area in the checker of pattern and base.
      int wrong = 0;
      for (int y = y1 + 20; y <= y2 - 10; ++y)
        for (int x = x1 + 10; x <= x2 - 10; ++x)
          wrong += c.At(x, y) != ((x + y) % 2 ? kDarkBlue : kShadow);
      EXPECT_EQ(wrong, 0);
      // Nothing outside the rectangle.
      EXPECT_EQ(c.Bounds(), (Canvas::Box{x1, x2, y1, y2}));
    }
  }
}

TEST(DrawFrames, EachFormHasItsBoxesAndTitle) {
  for (const FrameForm& f : kForms) {
    Canvas c;
    f.draw(c.kit, x1, x2, y1, y2, kTitle, kDarkRed, kDarkBlue, kShadow, false);
    ExpectCloseBox(c, f.closeBox, f.name);
    ExpectZoomBox(c, x2, f.zoomBox, f.name);
    // The title: centred between x1 and x2 in the title colour on its row, over face.
    for (int i = 0; i < 6; ++i)
      EXPECT_TRUE(c.ShowsGlyph(tx + 8 * i, y1 + f.titleRow, static_cast<uint8_t>(kTitle[i]),
                               kDarkRed, kFace))
          << f.name << " char " << i;
  }
}

TEST(DrawFrames, ActiveZoomFormsDrawALineEitherSideOfTheTitle) {
  for (const FrameForm& f : kForms) {
    for (bool active : {false, true}) {
      Canvas c;
      f.draw(c.kit, x1, x2, y1, y2, kTitle, kDarkRed, kDarkBlue, kShadow, active);
      SCOPED_TRACE(std::string(f.name) + (active ? " active" : " inactive"));
      const int row = y1 + 10;
      bool lines = active && f.titleLines;
      int lineColour = lines ? kDarkRed : kFace;
      EXPECT_TRUE(c.All(x1 + 48, tx - 30, row, row, lineColour));
      EXPECT_TRUE(c.All(tx + tw + 30, x2 - 48, row, row, lineColour));
      EXPECT_TRUE(c.All(x1 + 16, x1 + 47, row, row, kFace));
      EXPECT_TRUE(c.All(tx - 29, tx - 1, row, row, kFace));
      EXPECT_TRUE(c.All(tx + tw, tx + tw + 29, row, row, kFace));
      EXPECT_TRUE(c.All(x2 - 47, x2 - 17, row, row, kFace));
      // The lines are one pixel thick.
      EXPECT_TRUE(c.All(x1 + 48, tx - 30, row - 1, row - 1, kFace));
      EXPECT_TRUE(c.All(x1 + 48, tx - 30, row + 1, row + 1, kFace));
    }
  }
}

// The active lines run from x1 + 48 to tx - 30 and from tx + 8n + 30 to x2 - 48. A title too
// long for that room would reverse them, across the title, the boxes and out of the frame: a
// reversed line is not drawn. In a menu window (391 wide) that is from 30 characters on
// ("menu: " and a name of 24).
TEST(DrawFrames, ALineWhoseRoomATitleTakesIsNotDrawn) {
  struct Case {
    int width;
    const char* title;
    bool lines;
  };
  const std::string menu29 = "menu: " + std::string(23, 'n'), menu30 = "menu: " + std::string(24, 'n');
  const std::string menu42 = ("menu: " + std::string(56, 'n')).substr(0, 42);  // as a menu window cuts it
  const Case cases[] = {
      {199, "a long title to show", false},
      {391, menu29.c_str(), true},
      {391, menu30.c_str(), false},
      {391, menu42.c_str(), false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.title);
    for (const FrameForm& f : kForms) {
      if (!f.titleLines) continue;
      Canvas c;
      const int fx1 = 10, fx2 = fx1 + t.width, row = y1 + 10;
      f.draw(c.kit, fx1, fx2, y1, y2, t.title, kBlue, kDarkBlue, kFace, true);
      const int n = static_cast<int>(std::strlen(t.title));
      const int tx = CentredStart(fx1, fx2, n);
      // Nothing of the title colour on the row outside the text, but the lines where they fit.
      int outside = 0;
      for (int x = 0; x < kit::kWidth; ++x) {
        if (x >= tx && x < tx + 8 * n) continue;
        if (x >= fx2 - 15 && x <= fx2) continue;  // the zoom glyph
        outside += c.At(x, row) == kBlue;
      }
      const int expected = t.lines ? (tx - 30 - (fx1 + 48) + 1) + (fx2 - 48 - (tx + 8 * n + 30) + 1) : 0;
      EXPECT_EQ(outside, expected) << f.name;
      EXPECT_TRUE(c.All(0, fx1 - 1, 0, y2 + 5, kUntouched)) << f.name;
      EXPECT_TRUE(c.All(fx2 + 1, kit::kWidth - 1, 0, y2 + 5, kUntouched)) << f.name;
    }
  }
}

TEST(DrawFrames, DialogFillTakesTheTitleRowsOnlyWhenActive) {
  for (bool active : {false, true}) {
    Canvas c;
    DrawDialogFrame(c.kit, x1, x2, y1, y2, "message", kDarkRed, kBlack, kHighlight, active);
    int expected = active ? kFace : kHighlight;
    EXPECT_EQ(c.At(x1, y1 + 6), expected);
    EXPECT_EQ(c.At(x1 + 1, y1 + 13), expected);
    EXPECT_EQ(c.At(x2, y1 + 13), active ? kFace : kShadow);
    EXPECT_EQ(c.At(x1, y1 + 5), kHighlight);
    // The title is shown either way: "message" centred between x1 and x2.
    int start = CentredStart(x1, x2, 7);
    EXPECT_TRUE(c.ShowsGlyph(start, y1 + 13, 'm', kDarkRed, kFace)) << active;
  }
}

TEST(DrawFrames, WithoutATitleTheActiveLinesStillLeaveTheCentreOpen) {
  // n = 0: the lines end 30 pixels either side of the centre.
  const int centre = CentredStart(x1, x2, 0);
  for (const FrameForm& f : kForms) {
    Canvas c;
    f.draw(c.kit, x1, x2, y1, y2, nullptr, kDarkRed, kDarkBlue, kShadow, true);
    if (!f.titleLines) {
      EXPECT_EQ(c.Count(x1, x2, y1, y1 + 17, kDarkRed), 0) << f.name;
      continue;
    }
    EXPECT_TRUE(c.All(x1 + 48, centre - 30, y1 + 10, y1 + 10, kDarkRed)) << f.name;
    EXPECT_TRUE(c.All(centre - 29, centre + 29, y1 + 10, y1 + 10, kFace)) << f.name;
    EXPECT_TRUE(c.All(centre + 30, x2 - 48, y1 + 10, y1 + 10, kDarkRed)) << f.name;
    EXPECT_EQ(c.Count(x1, x2, y1, y1 + 17, kDarkRed), (centre - 30 - x1 - 48 + 1) + (x2 - 48 - centre - 30 + 1))
        << f.name;
  }
}

struct IconForm {
  const char* name;
  IconFn draw;
  bool closeBox;
  int titleRight;   // the title is centred between x1 and x2 - titleRight
  int markerX;      // active marker: (x1 + markerX .. x1 + markerX + 2, y1 + 8 .. y1 + 11)
};

const IconForm kIcons[] = {
    {"zoom icon", DrawZoomIcon, false, 12, 4},
    {"close-zoom icon", DrawCloseZoomIcon, true, 0, 20},
};

TEST(DrawFrames, IconsShowTheirBoxesTitleAndActiveMarker) {
  const int ix1 = 100, ix2 = 199;  // icons sit on the same y1 as the frames above
  const int iy2 = y1 + 19;
  for (const IconForm& f : kIcons) {
    for (bool active : {false, true}) {
      Canvas c;
      f.draw(c.kit, ix1, ix2, y1, iy2, "menu", kBlue, active);
      SCOPED_TRACE(std::string(f.name) + (active ? " active" : " inactive"));
      EXPECT_EQ(c.At(ix1, y1), kHighlight);
      EXPECT_EQ(c.At(ix2, iy2), kShadow);
      EXPECT_EQ(c.At(ix1 + 1, iy2 - 2), kHighlight);
      EXPECT_EQ(c.At(ix1 + 1, iy2 - 1), kShadow);
      EXPECT_TRUE(c.All(ix1 + 2, ix2 - 2, iy2 - 3, iy2 - 2, kFace));
      ExpectZoomBox(c, ix2, true, f.name);
      if (f.closeBox) {
        EXPECT_EQ(c.At(ix1 + 5, y1 + 5), kHighlight);
        EXPECT_EQ(c.At(ix1 + 14, y1 + 14), kShadow);
      } else {
        EXPECT_TRUE(c.All(ix1 + 2, ix1 + 3, y1 + 2, iy2 - 2, kFace));
      }
      // The title: "menu" centred between x1 and x2 - titleRight at y1 + 12.
      int start = CentredStart(ix1, ix2 - f.titleRight, 4);
      for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(c.ShowsGlyph(start + 8 * i, y1 + 12, static_cast<uint8_t>("menu"[i]), kBlue,
                                 kFace))
            << i;
      // The active marker: a 3 x 4 block in the title colour.
      int mx = ix1 + f.markerX;
      if (active) {
        EXPECT_TRUE(c.All(mx, mx + 2, y1 + 8, y1 + 11, kBlue));
      } else {
        // Only the title's own strokes may fall there.
        Canvas plain;
        f.draw(plain.kit, ix1, ix2, y1, iy2, nullptr, kBlue, false);
        EXPECT_TRUE(plain.All(mx, mx + 2, y1 + 8, y1 + 11, kFace));
      }
    }
  }
}

}  // namespace
}  // namespace plumo::ui::drawtest
