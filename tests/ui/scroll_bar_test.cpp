// Scroll bars: thumb geometry and rounding, jumps, thumb drags with the pinned pointer, arrows.
#include <gtest/gtest.h>

#include "control_fixture.h"

namespace plumo::ui::testing {
namespace {

TEST(ScrollRounding, HalvesGoToTheEvenNeighbour) {
  struct Case {
    int64_t num, den, want;
  } cases[] = {{5, 2, 2}, {7, 2, 4}, {3, 2, 2}, {1, 2, 0}, {504, 100, 5}, {-1, 2, 0},
               {-3, 2, -2}, {-5, 4, -1}, {11, 4, 3}, {9, 4, 2}, {0, 7, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(RoundDivHalfEven(c.num, c.den), c.want) << c.num << "/" << c.den;
  }
}

TEST(ScrollBarGeometry, TrackThumbTravelAndScale) {
  ListFixture f;
  ListWindow* w = f.Make(100);
  ScrollBar& bar = *w->vbar;
  ASSERT_EQ(bar.y2 - bar.y1, 103);
  EXPECT_EQ(bar.TrackLength(), 84);
  EXPECT_EQ(w->list->rows, 6);
  // round(6 / 100 x 84) = 5, raised to the least thumb of 10.
  EXPECT_EQ(bar.thumbLength, 10);
  EXPECT_EQ(bar.travel, 74);
  EXPECT_DOUBLE_EQ(bar.scale, 75.0 / 94.0);
  EXPECT_EQ(bar.thumb, 0);
}

TEST(ScrollBarGeometry, ThumbLengthFollowsTheShare) {
  struct Case {
    int items, wantLength;
  } cases[] = {{6, 84}, {3, 84}, {0, 84}, {7, 72}, {12, 42}, {14, 36}, {50, 10}, {100000, 10}};
  for (const Case& c : cases) {
    ListFixture f;
    ListWindow* w = f.Make(c.items);
    EXPECT_EQ(w->vbar->thumbLength, c.wantLength) << c.items << " items";
    EXPECT_GE(w->vbar->thumbLength, 10);
    EXPECT_EQ(w->vbar->travel, 84 - c.wantLength) << c.items << " items";
  }
}

TEST(ScrollBarGeometry, RecalculateClampsTheTopRowAndPlacesTheThumb) {
  ListFixture f;
  ListWindow* w = f.Make(100);
  w->list->topRow = 500;
  w->vbar->Recalculate();
  EXPECT_EQ(w->list->topRow, 94);
  EXPECT_EQ(w->vbar->thumb, 74);
  w->list->topRow = 47;  // 47 x 75 / 94 = 37.5 -> 38 (even)
  w->vbar->Recalculate();
  EXPECT_EQ(w->vbar->thumb, 38);
}

TEST(ScrollBarDrawing, ArrowsTrackAndThumb) {
  ListFixture f;
  ListWindow* w = f.Make(100);
  const ScrollBar& b = *w->vbar;
  // Arrow buttons raised: light top-left, dark bottom-right; the dot glyph in black.
  EXPECT_EQ(f.Shown(b.x1, b.y1), kHighlight);
  EXPECT_EQ(f.Shown(b.x2, b.y1 + 9), kShadow);
  EXPECT_EQ(f.Shown(b.x1, b.y2 - 9), kHighlight);
  // The thumb (rows y1 + 10 .. y1 + 19) is raised, the track below it checkered.
  EXPECT_EQ(f.Shown(b.x1, b.y1 + 10), kHighlight);
  EXPECT_EQ(f.Shown(b.x2, b.y1 + 19), kShadow);
  for (int y = b.y1 + 30; y < b.y1 + 34; ++y) {
    const int x = b.x1 + 3;
    EXPECT_EQ(f.Shown(x, y), (x + y) % 2 == 1 ? kDarkRed : kFace) << y;
  }
}

TEST(ScrollBarPress, AListThatFitsIgnoresPresses) {
  ListFixture f;
  ListWindow* w = f.Make(6);
  EXPECT_EQ(w->vbar->thumbLength, w->vbar->TrackLength());
  f.Click(w->vbar->x1 + 4, w->vbar->y2 - 20);
  f.Click(w->vbar->x1 + 4, w->vbar->y2 - 3);
  f.RunScript();
  EXPECT_EQ(w->list->topRow, 0);
  EXPECT_EQ(w->vbar->thumb, 0);
}

TEST(ScrollBarPress, TrackPressCentresTheThumbOnThePointer) {
  ListFixture f;
  ListWindow* w = f.Make(100);
  const ScrollBar& b = *w->vbar;
  // t = y - 5 - (y1 + 10) = 40; position round(40 x 94 / 75) = round(50.13) = 50.
  f.Click(b.x1 + 4, b.y1 + 55);
  f.RunScript();
  EXPECT_EQ(w->list->topRow, 50);
  EXPECT_EQ(b.thumb, 40);
  EXPECT_EQ(w->RowText(0), "item 51");
}

TEST(ScrollBarPress, DraggingTheThumbToTheEndShowsTheLastItems) {
  ListFixture f;
  ListWindow* w = f.Make(100);
  const ScrollBar& b = *w->vbar;
  const int px = b.x1 + 4, py = b.y1 + 14;  // on the thumb
  f.Hold(px, py);
  // The pointer is pinned: these positions only count as motion from the pin.
  f.backend.MoveMouse(px, py + 30).MoveMouse(px, py + 30 + 200);
  f.backend.Release();
  f.RunScript();
  EXPECT_EQ(w->list->topRow, 94);
  EXPECT_EQ(b.thumb, 74);
  EXPECT_EQ(w->RowText(0), "item 95");
  EXPECT_EQ(w->RowText(5), "item 100");
  // The pointer is free again once the drag ended.
  const auto& p = f.kit.pointer();
  EXPECT_EQ(p.minx, 0);
  EXPECT_EQ(p.maxx, kit::kWidth - 1);
  EXPECT_EQ(p.miny, 0);
  EXPECT_EQ(p.maxy, kit::kHeight - 1);
}

TEST(ScrollBarPress, DragKeepsThePointerPinnedBesideTheThumb) {
  ListFixture f;
  ListWindow* w = f.Make(100);
  const ScrollBar& b = *w->vbar;
  const int px = b.x1 + 4, py = b.y1 + 14;
  f.Hold(px, py);
  f.backend.Wait(2).MoveMouse(px, py + 20);
  // The drag runs until the script is used up; the thumb moved by 20 and the pointer with it,
  // keeping its offset of 4 from the thumb's top.
  f.RunScript();
  EXPECT_EQ(b.thumb, 20);
  EXPECT_EQ(w->list->topRow, 25);  // round(20 x 94 / 75)
  EXPECT_EQ(f.kit.pointer().y, b.y1 + 10 + 20 + 4);
}

TEST(ScrollBarPress, ArrowsStepOncePerTickWhileHeld) {
  ListFixture f;
  ListWindow* w = f.Make(100);
  const ScrollBar& b = *w->vbar;
  // A short click steps once.
  f.Click(b.x1 + 4, b.y2 - 4);
  f.RunScript();
  EXPECT_EQ(w->list->topRow, 1);
  // Held, it steps again after every tick (each empty wait lets one tick pass).
  f.Hold(b.x1 + 4, b.y2 - 4);
  f.backend.Wait(20).Release().Wait(2);
  f.RunScript();
  const int held = w->list->topRow;
  EXPECT_GE(held, 5);
  // The up arrow steps back once per click and stops at the top.
  f.Click(b.x1 + 4, b.y1 + 4);
  f.RunScript();
  EXPECT_EQ(w->list->topRow, held - 1);
  w->vbar->ScrollTo(0);
  f.Click(b.x1 + 4, b.y1 + 4);
  f.RunScript();
  EXPECT_EQ(w->list->topRow, 0);
  EXPECT_EQ(w->vbar->thumb, 0);
}

TEST(ScrollBarPress, HorizontalBarScrollsColumns) {
  ListFixture f;
  ListWindow* w = f.Make(0, 103, ListMouse::kDrag, ListKeys::kPlain, true);
  w->list->AddItem(0, std::string(80, 'x'), "", 0);
  ASSERT_EQ(w->list->columns, 27);
  EXPECT_EQ(w->list->longest, 80);
  const ScrollBar& h = *w->hbar;
  f.Click(h.x2 - 4, h.y1 + 4);
  f.RunScript();
  EXPECT_EQ(w->list->leftColumn, 1);
  EXPECT_EQ(w->vbar->thumb, 0);
}

}  // namespace
}  // namespace plumo::ui::testing
