// Zooming between icon and open frame under the four combinations of "auto tile" and "sticky
// zoom", moving with the controls, re-anchoring, and automatic placement with its fallbacks.
#include <gtest/gtest.h>

#include "window_test_support.h"

namespace plumo::ui {
namespace {

using testing::DesktopFixture;
using testing::PlainWindow;

struct Pos {
  int x, y;
  bool operator==(const Pos&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Pos& p) { return os << "(" << p.x << ", " << p.y << ")"; }

Pos At(const Window& w) { return {w.x1, w.y1}; }
Pos ControlAt(PlainWindow& w) { return {w.control().x1, w.control().y1}; }

// A 200 x 100 window whose icon (80 x 19) stands at (ix, iy) and whose open place is (ox, oy).
PlainWindow* MakeIcon(DesktopFixture& f, int ix, int iy, int ox, int oy) {
  return f.desktop.Create<PlainWindow>(ix, iy, 80, 19, ox, oy, 200, 100);
}

TEST(ToggleZoom, AutoTileOpensBelowTheIconsWithTheControlsAndClosesBack) {
  struct Case {
    uint8_t sticky;
    Pos icon;
    Pos iconAfterClose;
  };
  // Sticky zoom off: back to the remembered icon place. On: the icon keeps the frame's top-right.
  for (const Case& c : {Case{1, {400, 0}, {400, 0}}, Case{0, {400, 0}, {120, 71}}}) {
    SCOPED_TRACE(int(c.sticky));
    DesktopFixture f;
    f.desktop.options.autoTile = 1;
    f.desktop.options.stickyZoomOff = c.sticky;
    auto* w = MakeIcon(f, c.icon.x, c.icon.y, 300, 300);
    // Built for sticky zoom off; start-up re-anchors when the restored setting differs.
    if (c.sticky == 0) w->ReanchorControls();
    w->ToggleZoom(true);
    EXPECT_TRUE(w->IsOpen());
    EXPECT_EQ(At(*w), (Pos{0, 71}));
    EXPECT_EQ(w->x2, 200);
    EXPECT_EQ(w->y2, 171);
    EXPECT_EQ(ControlAt(*w), (Pos{10, 101}));  // the control keeps its place in the frame
    w->ToggleZoom(true);
    EXPECT_FALSE(w->IsOpen());
    EXPECT_EQ(At(*w), c.iconAfterClose);
    EXPECT_EQ(w->x2 - w->x1, 80);
    EXPECT_EQ(w->y2 - w->y1, 19);
    EXPECT_EQ(ControlAt(*w), (Pos{10, 101}));  // closing never moves the controls
  }
}

TEST(ToggleZoom, WithoutAutoTileAndStickyZoomOnTheFrameHangsFromTheIconCornerInsideTheScreen) {
  struct Case {
    Pos icon;
    Pos open;
  };
  const Case cases[] = {
      {{400, 30}, {280, 30}},  // right edges meet
      {{0, 30}, {0, 30}},      // left screen edge: x1 clamped to 0
      {{500, 550}, {380, 499}},// would reach below 599: lifted
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.icon);
    DesktopFixture f;
    f.desktop.options.autoTile = 0;
    f.desktop.options.stickyZoomOff = 0;
    auto* w = MakeIcon(f, c.icon.x, c.icon.y, 300, 300);
    w->ReanchorControls();
    w->ToggleZoom(true);
    EXPECT_EQ(At(*w), c.open);
    EXPECT_EQ(w->x2 - w->x1, 200);
    EXPECT_EQ(w->y2 - w->y1, 100);
    EXPECT_EQ(ControlAt(*w), (Pos{c.open.x + 10, c.open.y + 30}));
  }
}

TEST(ToggleZoom, WithoutAutoTileAndStickyZoomOffADraggedIconStillOpensAtTheLastOpenPlace) {
  DesktopFixture f;
  f.desktop.options.autoTile = 0;
  f.desktop.options.stickyZoomOff = 1;
  auto* w = MakeIcon(f, 0, 0, 300, 300);
  w->MoveTo(500, 500);
  EXPECT_EQ(ControlAt(*w), (Pos{310, 330}));  // an icon moved keeps its controls
  w->ToggleZoom(true);
  EXPECT_EQ(At(*w), (Pos{300, 300}));
  EXPECT_EQ(w->x2, 500);
  EXPECT_EQ(w->y2, 400);
  EXPECT_EQ(ControlAt(*w), (Pos{310, 330}));
  w->ToggleZoom(true);
  EXPECT_EQ(At(*w), (Pos{500, 500}));
  EXPECT_EQ(w->otherX, 300);
  EXPECT_EQ(w->otherY, 300);
}

TEST(ToggleZoom, RedrawFlagDecidesWhetherTheScreenIsRepainted) {
  DesktopFixture f;
  f.desktop.options.autoTile = 0;
  auto* w = MakeIcon(f, 0, 0, 300, 300);
  w->draws = 0;
  w->ToggleZoom(false);
  EXPECT_EQ(w->draws, 0);
  w->ToggleZoom(true);
  EXPECT_EQ(w->draws, 1);
}

TEST(MoveBy, ControlsFollowAnOpenFrameAndAnIconOnlyUnderStickyZoom) {
  struct Case {
    bool open;
    uint8_t sticky;
    bool controlsMove;
  };
  const Case cases[] = {{true, 1, true}, {true, 0, true}, {false, 1, false}, {false, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "open " << c.open << " stickyZoomOff " << int(c.sticky));
    DesktopFixture f;
    f.desktop.options.autoTile = 0;
    f.desktop.options.stickyZoomOff = 1;
    auto* w = MakeIcon(f, 0, 0, 300, 300);
    if (c.open) w->ToggleZoom(false);
    f.desktop.options.stickyZoomOff = c.sticky;
    const Pos before = At(*w);
    w->draws = 0;
    w->MoveBy(7, -3);
    EXPECT_EQ(At(*w), (Pos{before.x + 7, before.y - 3}));
    EXPECT_EQ(ControlAt(*w), (c.controlsMove ? Pos{317, 327} : Pos{310, 330}));
    EXPECT_EQ(w->draws, 1);  // a move repaints everything
  }
}

TEST(ReanchorControls, MovesAnIconsControlsBetweenTheTwoPlacesAndLeavesAnOpenWindowAlone) {
  DesktopFixture f;
  auto* icon = MakeIcon(f, 400, 10, 300, 300);
  auto* open = MakeIcon(f, 0, 30, 300, 300);
  f.desktop.options.autoTile = 0;
  open->ToggleZoom(false);
  f.desktop.options.stickyZoomOff = 0;
  icon->ReanchorControls();
  open->ReanchorControls();
  // Anchored at the icon's top-right corner: (480 - 200, 10).
  EXPECT_EQ(ControlAt(*icon), (Pos{290, 40}));
  EXPECT_EQ(ControlAt(*open), (Pos{310, 330}));
  f.desktop.options.stickyZoomOff = 1;
  icon->ReanchorControls();
  EXPECT_EQ(ControlAt(*icon), (Pos{310, 330}));
}

TEST(AutoPlace, FillsRowsLeftToRightSixPixelsApartThenStartsARowBelowTheLeftWindow) {
  DesktopFixture f;
  std::vector<PlainWindow*> w;
  for (int i = 0; i < 5; ++i) w.push_back(MakeIcon(f, 0, 0, 300, 300));
  const Pos expected[] = {{0, 71}, {206, 71}, {412, 71}, {0, 177}, {206, 177}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    w[i]->ToggleZoom(false);
    EXPECT_EQ(At(*w[i]), expected[i]);
    EXPECT_EQ(ControlAt(*w[i]), (Pos{expected[i].x + 10, expected[i].y + 30}));
  }
}

TEST(AutoPlace, AnIconInTheWayCountsAsMuchAsAnOpenFrame) {
  DesktopFixture f;
  auto* dragged = MakeIcon(f, 0, 0, 300, 300);
  dragged->MoveTo(30, 120);  // an icon left below the block
  auto* w = MakeIcon(f, 0, 0, 300, 300);
  w->ToggleZoom(false);
  EXPECT_EQ(At(*w), (Pos{116, 71}));  // 6 pixels after the icon's right edge
}

TEST(AutoPlace, WithNoFreePlaceSuccessiveOpeningsTakeTheNineFallbacksInTurn) {
  DesktopFixture f;
  f.Open(0, 64, 799, 535);  // covers everything below the icons
  auto* w = MakeIcon(f, 0, 0, 300, 300);
  const Pos expected[] = {{20, 479},  {579, 479}, {299, 285}, {299, 90},  {569, 285},
                          {30, 285},  {299, 469}, {579, 100}, {20, 100},  {20, 479}};
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i + 1);
    w->ToggleZoom(false);
    EXPECT_EQ(f.desktop.placeCycle, i % 9 + 1);
    EXPECT_EQ(At(*w), expected[i]);
    EXPECT_EQ(w->x2 - w->x1, 200);
    EXPECT_EQ(w->y2 - w->y1, 100);
    EXPECT_EQ(ControlAt(*w), (Pos{expected[i].x + 10, expected[i].y + 30}));
    w->ToggleZoom(false);
  }
}

TEST(AutoPlace, AWindowTooBigForAnyPlaceStaysWhereTheZoomRulesPutIt) {
  DesktopFixture f;
  auto* w = f.desktop.Create<PlainWindow>(0, 0, 80, 19, 5, 5, 900, 100);
  w->ToggleZoom(false);
  EXPECT_EQ(At(*w), (Pos{5, 5}));
  EXPECT_EQ(w->x2, 905);
  EXPECT_EQ(ControlAt(*w), (Pos{15, 35}));
}

}  // namespace
}  // namespace plumo::ui
