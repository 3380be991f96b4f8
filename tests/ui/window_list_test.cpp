// The window list: linking on top, unlinking in Done, raising, the two-page protocol, overlap.
#include <gtest/gtest.h>

#include <algorithm>

#include "window_test_support.h"

namespace plumo::ui {
namespace {

using testing::DesktopFixture;
using testing::PlainWindow;

// Stack lists the windows from the top down, so the creation order a, b, c comes back as c, b, a.
// The above and below links must agree with it, with null at both ends.
TEST(WindowList, NewWindowsGoOnTopAndWalkingBelowVisitsAllOnce) {
  DesktopFixture f;
  EXPECT_EQ(f.desktop.topWindow, nullptr);
  EXPECT_EQ(f.desktop.bottomWindow, nullptr);
  auto* a = f.Open(0, 100, 50, 50);
  auto* b = f.Open(100, 100, 50, 50);
  auto* c = f.Open(200, 100, 50, 50);
  EXPECT_EQ(f.Stack(), (std::vector<Window*>{c, b, a}));
  EXPECT_EQ(f.desktop.bottomWindow, a);
  EXPECT_EQ(a->above, b);
  EXPECT_EQ(c->above, nullptr);
  EXPECT_EQ(a->below, nullptr);
}

// Index 0 was created first and is the bottom window, 1 is the middle and 2 the top. Removing each
// in turn covers both list ends and the relinking of two neighbours.
TEST(WindowList, DoneUnlinksFromEveryPosition) {
  struct Case {
    int victim;  // index in creation order
    std::vector<int> left;  // creation indices, top first
  };
  for (const Case& c : {Case{0, {2, 1}}, Case{1, {2, 0}}, Case{2, {1, 0}}}) {
    SCOPED_TRACE(c.victim);
    DesktopFixture f;
    std::vector<Window*> w{f.Open(0, 100, 50, 50), f.Open(100, 100, 50, 50),
                           f.Open(200, 100, 50, 50)};
    // The entry for the victim dangles after this call, so only the indices in c.left are read
    // from w below.
    w[c.victim]->Done(true);
    std::vector<Window*> expected;
    for (int i : c.left) expected.push_back(w[i]);
    EXPECT_EQ(f.Stack(), expected);
    EXPECT_EQ(f.desktop.bottomWindow, expected.back());
    EXPECT_EQ(expected.back()->below, nullptr);
    EXPECT_EQ(expected.front()->above, nullptr);
    EXPECT_EQ(f.desktop.WindowCount(), 2);
  }
}

TEST(WindowList, DoneOfTheOnlyWindowEmptiesBothEnds) {
  DesktopFixture f;
  f.Open(0, 100, 50, 50)->Done(true);
  EXPECT_EQ(f.desktop.topWindow, nullptr);
  EXPECT_EQ(f.desktop.bottomWindow, nullptr);
  // The screen was redrawn without it.
  EXPECT_EQ(f.Shown(25, 125), 0);
}

TEST(WindowList, DoneClearsTheFixedWindowHandle) {
  DesktopFixture f;
  auto* help = f.Open(0, 100, 50, 50);
  // Without the reset in Done, this handle would go on pointing at a freed window.
  f.desktop.windows.help = help;
  help->Done(true);
  EXPECT_EQ(f.desktop.windows.help, nullptr);
}

TEST(WindowList, DoneWithoutFreeLeavesAWindowOwnedElsewhereAlive) {
  DesktopFixture f;
  // A local object, not made by Create, so it has to be linked by hand and must not be freed by
  // the desktop.
  PlainWindow dialog(f.desktop, Rect{100, 200, 100, 200}, 0, 7);
  f.desktop.LinkOnTop(dialog);
  EXPECT_EQ(f.desktop.topWindow, &dialog);
  // Passing false unlinks without freeing. It has to happen before the dialog leaves scope, or the
  // list would keep a pointer to a dead local.
  dialog.Done(false);
  EXPECT_EQ(f.desktop.topWindow, nullptr);
  EXPECT_FALSE(dialog.linked());
}

TEST(WindowList, BringToFrontOfTheTopWindowDrawsNothing) {
  DesktopFixture f;
  auto* a = f.Open(0, 100, 50, 50);
  auto* b = f.Open(20, 120, 50, 50);
  f.desktop.RedrawAll();
  // The redraw above has already counted draws, so the counters start again from zero here.
  a->draws = b->draws = 0;
  const uint64_t changes = f.kit.changeCount();
  const int page = f.desktop.drawingPage;
  b->BringToFront();
  EXPECT_EQ(a->draws + b->draws, 0);
  // The change count also catches drawing done outside the windows' own draw methods, and the
  // unchanged page shows that nothing was presented.
  EXPECT_EQ(f.kit.changeCount(), changes);
  EXPECT_EQ(f.desktop.drawingPage, page);
}

TEST(WindowList, BringToFrontDrawsOnlyTheOldTopAndTheRaisedWindow) {
  DesktopFixture f;
  auto* a = f.Open(0, 100, 50, 50, frame::kZoomBox, 5);
  auto* b = f.Open(200, 100, 50, 50, frame::kZoomBox, 6);
  auto* c = f.Open(20, 120, 50, 50, frame::kZoomBox, 7);
  f.desktop.RedrawAll();
  EXPECT_EQ(f.Shown(30, 130), 7);
  a->draws = b->draws = c->draws = 0;
  // The stack was c, b, a. The raised window a and the old top c are each drawn once. The middle
  // window b keeps its place relative to c and is not touched.
  a->BringToFront();
  EXPECT_EQ(f.Stack(), (std::vector<Window*>{a, c, b}));
  EXPECT_EQ(f.desktop.bottomWindow, b);
  EXPECT_EQ(a->draws, 1);
  EXPECT_EQ(c->draws, 1);
  EXPECT_EQ(b->draws, 0);
  // a covers (0, 100) to (50, 150) and c covers (20, 120) to (70, 170), so (30, 130) lies in both
  // and shows whichever is higher.
  EXPECT_EQ(f.Shown(30, 130), 5);  // a now covers c where they overlap
  EXPECT_TRUE(f.PagesEqual());
}

TEST(WindowList, RedrawAllPaintsBottomToTopOnAnErasedPageAndLeavesBothPagesEqual) {
  DesktopFixture f;
  // The fill goes straight to the page that the redraw will use, in a corner no window covers, so
  // only erasing the page can remove it.
  f.kit.SetActivePage(f.desktop.drawingPage);
  f.kit.SetColor(9);
  f.kit.FillRect(700, 799, 500, 599);  // stale picture, erased by the redraw
  f.Open(0, 100, 100, 100, frame::kZoomBox, 5);
  f.Open(50, 150, 100, 100, frame::kZoomBox, 6);
  f.desktop.RedrawAll();
  EXPECT_EQ(f.Shown(10, 110), 5);
  // (60, 160) lies in both windows and must show the later one, while (10, 110) lies in the first
  // alone.
  EXPECT_EQ(f.Shown(60, 160), 6);
  EXPECT_EQ(f.Shown(750, 550), 0);
  // Between drawings the visible page is the one not being drawn on, and the kit's active page
  // follows drawingPage.
  EXPECT_EQ(f.kit.visualPage(), 1 - f.desktop.drawingPage);
  EXPECT_EQ(f.kit.activePage(), f.desktop.drawingPage);
  EXPECT_TRUE(f.PagesEqual());
  EXPECT_FALSE(f.desktop.fullRedraw);
  EXPECT_FALSE(f.desktop.forcedHide);
}

TEST(WindowList, PresentRectShowsTheDrawingAndCopiesOnlyTheRectangleBack) {
  DesktopFixture f;
  f.desktop.RedrawAll();
  const int drawn = f.desktop.drawingPage;
  f.kit.SetColor(8);
  f.kit.FillRect(10, 20, 10, 20);
  f.kit.FillRect(300, 310, 300, 310);  // drawn but outside the presented rectangle
  f.desktop.PresentRect(10, 20, 10, 20);
  // Presenting swaps the roles: the page just drawn becomes visible and drawing moves to the other
  // one.
  EXPECT_EQ(f.kit.visualPage(), drawn);
  EXPECT_EQ(f.desktop.drawingPage, 1 - drawn);
  EXPECT_EQ(f.kit.activePage(), 1 - drawn);
  EXPECT_EQ(f.kit.GetPixel(15, 15, 1 - drawn), 8);
  // The second square was never copied, so the pages now differ there. Whatever is drawn has to
  // lie inside the presented rectangle for both pages to stay alike.
  EXPECT_EQ(f.kit.GetPixel(305, 305, 1 - drawn), 0);

  // While a full redraw runs, presenting does nothing.
  f.desktop.fullRedraw = true;
  f.desktop.PresentRect(0, 799, 0, 599);
  f.desktop.PresentScreen();
  EXPECT_EQ(f.desktop.drawingPage, 1 - drawn);
}

TEST(WindowList, EachPresentedChangeLeavesBothPagesAlike) {
  struct Change {
    Rect r;  // drawn on the drawing page, then presented
    int colour;
  };
  // In turn, so each one is drawn on the other page; the last reaches past two screen edges.
  const Change changes[] = {{{10, 60, 10, 40}, 8},
                            {{40, 90, 30, 70}, 9},
                            {{0, 799, 300, 300}, 10},
                            {{780, 820, 590, 640}, 11}};
  DesktopFixture f;
  f.Open(0, 100, 300, 300, frame::kZoomBox, 5);
  f.desktop.RedrawAll();
  for (const Change& c : changes) {
    SCOPED_TRACE(c.colour);
    f.desktop.HideMouseSoft();
    f.kit.SetColor(c.colour);
    // The last rectangle runs to (820, 640), beyond the 800 by 600 screen. It is passed unclipped
    // to the fill and to PresentRect, so both must cope with that.
    f.kit.FillRectClipped(c.r.x1, c.r.x2, c.r.y1, c.r.y2);
    f.desktop.PresentRect(c.r.x1, c.r.x2, c.r.y1, c.r.y2);
    f.desktop.ShowMouseSoft();
    // The sample points are brought back onto the screen: for the last change they are (780, 590)
    // and (799, 599).
    EXPECT_EQ(f.Shown(std::max(c.r.x1, 0), c.r.y1), c.colour);
    EXPECT_EQ(f.Shown(std::min(c.r.x2, 799), std::min(c.r.y2, 599)), c.colour);
    EXPECT_EQ(f.kit.activePage(), f.desktop.drawingPage);
    EXPECT_EQ(f.kit.visualPage(), 1 - f.desktop.drawingPage);
    EXPECT_TRUE(f.PagesEqual());
  }
  // (15, 15) was painted by the first change alone and (85, 65) by the second alone. Both must
  // survive the page swaps that followed.
  EXPECT_EQ(f.Shown(15, 15), 8);  // the earlier changes stay on the screen
  EXPECT_EQ(f.Shown(85, 65), 9);
}

TEST(WindowList, SoftHideLeavesThePointerAloneWhileAHardHideIsInForce) {
  DesktopFixture f;
  f.desktop.ShowMouse();
  f.desktop.HideMouseSoft();
  EXPECT_FALSE(f.kit.mouseShown());
  f.desktop.ShowMouseSoft();
  EXPECT_TRUE(f.kit.mouseShown());
  f.desktop.HideMouse();
  // The soft show does not lift a hard hide. Only ShowMouse brings the pointer back, so a soft
  // pair around some drawing cannot reveal it too early.
  f.desktop.ShowMouseSoft();
  EXPECT_FALSE(f.kit.mouseShown());
  f.desktop.ShowMouse();
  EXPECT_TRUE(f.kit.mouseShown());
}

// The result is true when a corner of one rectangle lies in or on the other. In the plus sign, b
// has its x edges 40 and 60 inside a but its y edges 0 and 100 outside, and for a it is the other
// way round, so no corner is inside and the result is false.
TEST(RectsOverlap, EdgesInsideTheOtherSpanInBothDirections) {
  struct Case {
    Rect a, b;
    bool overlap;
  };
  const Case cases[] = {
      {{0, 10, 0, 10}, {5, 15, 5, 15}, true},     // corner inside
      {{0, 10, 0, 10}, {10, 20, 10, 20}, true},   // touching corner counts
      {{0, 10, 0, 10}, {11, 20, 0, 10}, false},   // side by side
      {{0, 10, 0, 10}, {0, 10, 11, 20}, false},   // one above the other
      {{0, 100, 0, 100}, {10, 20, 10, 20}, true}, // b inside a
      {{10, 20, 10, 20}, {0, 100, 0, 100}, true}, // a inside b
      {{0, 100, 40, 60}, {40, 60, 0, 100}, false},// a plus sign: no edge inside the other
      {{0, 10, 0, 10}, {5, 8, -20, 30}, false},   // a bar across a box: no edge inside both ways
      {{0, 10, 0, 10}, {5, 20, -5, 5}, true},     // one corner of b inside a
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.a.x1 << "," << c.a.x2 << "," << c.a.y1 << ","
                                      << c.a.y2 << " vs " << c.b.x1 << "," << c.b.x2 << ","
                                      << c.b.y1 << "," << c.b.y2);
    EXPECT_EQ(RectsOverlap(c.a, c.b), c.overlap);
    // Asked both ways because with one rectangle inside the other only the inner one has corners
    // inside. The answer must not depend on which comes first.
    EXPECT_EQ(RectsOverlap(c.b, c.a), c.overlap);
  }
}

}  // namespace
}  // namespace plumo::ui
