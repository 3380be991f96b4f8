// The common window handling: the interactive outline move by keys and by mouse, the close
// and zoom boxes, the keys every window shares, and moving an icon with the arrow keys.
#include <gtest/gtest.h>

#include "window_test_support.h"

namespace plumo::ui {
namespace {

using testing::DesktopFixture;
using testing::PlainWindow;
namespace ks = keys;

// One scripted key press, queued on the backend for TrackMove to read while a move is running.
struct KeyStep {
  // A key is either a character in code with scan 0, or code 0 with a scan code; 13 is Enter and
  // 27 is Esc.
  uint8_t code, scan;
  // Both 1 and 2 count as shift held: either turns the 1 pixel arrow step into 20.
  int shift;
};

// Hands the window a key as the dispatcher would.
void SendKey(DesktopFixture& f, Window& w, uint8_t ch, uint8_t scan, EventCode& code) {
  // HandleEvent receives only the event code, so the key itself has to be in the desktop's fields
  // before the call. On return code tells the outcome: kNothing when the key was used up, kKey
  // when it is left for others.
  f.desktop.keyChar = ch;
  f.desktop.keyScan = scan;
  code = code::kKey;
  w.HandleEvent(code);
}

// The whole script is queued before F7 is sent, because the move runs to its end inside that one
// HandleEvent call.
TEST(TrackMove, KeysStepTheOutlineAndEnterOrEscEndTheMove) {
  struct Case {
    const char* name;
    std::vector<KeyStep> keys;  // after F7
    int x, y;
  };
  // The window is 200 x 100 on an 800 x 600 screen, so its corner can reach 799 - 200 = 599 and
  // 599 - 100 = 499; Home, End, PgUp and PgDn jump to those extremes. In "shift down, left" the
  // steps add up: y is 100 + 20 and x is 100 - 1.
  const Case cases[] = {
      {"right", {{0, ks::kScanRight, 0}, {13, 0, 0}}, 101, 100},
      {"shift right", {{0, ks::kScanRight, 1}, {13, 0, 0}}, 120, 100},
      {"shift down, left", {{0, ks::kScanDown, 2}, {0, ks::kScanLeft, 0}, {13, 0, 0}}, 99, 120},
      {"home", {{0, ks::kScanHome, 0}, {13, 0, 0}}, 0, 0},
      {"end", {{0, ks::kScanEnd, 0}, {13, 0, 0}}, 0, 499},
      {"pgup", {{0, ks::kScanPgUp, 0}, {13, 0, 0}}, 599, 0},
      {"pgdn", {{0, ks::kScanPgDn, 0}, {13, 0, 0}}, 599, 499},
      {"home then esc", {{0, ks::kScanHome, 0}, {27, 0, 0}}, 100, 100},
      {"other keys ignored", {{'a', 0, 0}, {0, ks::kScanF5, 0}, {13, 0, 0}}, 100, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DesktopFixture f;
    auto* w = f.Open(100, 100, 200, 100);
    f.desktop.RedrawAll();
    // A copy of the picture before the move, one byte a pixel. The visible page is asked for again
    // when comparing, since its number may have changed by then.
    const std::vector<uint8_t> before(f.kit.PageData(f.kit.visualPage()),
                                      f.kit.PageData(f.kit.visualPage()) + 800 * 600);
    for (const KeyStep& k : c.keys) f.backend.Key(k.code, k.scan, k.shift).Wait(4);
    // RedrawAll has already drawn the window, so the count starts again here to cover the move
    // alone.
    w->draws = 0;
    EventCode code = 0;
    SendKey(f, *w, 0, ks::kScanF7, code);
    EXPECT_EQ(code, code::kNothing);
    EXPECT_EQ(w->x1, c.x);
    EXPECT_EQ(w->y1, c.y);
    EXPECT_EQ(w->x2 - w->x1, 200);
    // The outline is gone and the drawing page is hidden again.
    EXPECT_EQ(f.kit.visualPage(), 1 - f.desktop.drawingPage);
    EXPECT_TRUE(f.PagesEqual());
    // These are the Esc case and the case of ignored keys: both end at the starting place and must
    // leave the picture as it was.
    if (c.x == 100 && c.y == 100) {
      EXPECT_EQ(w->draws, 0);  // no move, no redraw
      EXPECT_TRUE(std::equal(before.begin(), before.end(), f.kit.PageData(f.kit.visualPage())));
    }
  }
}

// Closing the program during a move gives the move up as Esc does; the request stays queued
// for the main loop.
TEST(TrackMove, ClosingTheProgramGivesTheMoveUpAndStaysQueued) {
  DesktopFixture f;
  auto* w = f.Open(100, 100, 200, 100);
  f.desktop.RedrawAll();
  // The step to the right comes first so that a move wrongly accepted would show as x1 = 101.
  f.backend.Key(0, ks::kScanRight).Wait(4).Key(0, ks::kScanAltX).Wait(4);
  EventCode code = 0;
  SendKey(f, *w, 0, ks::kScanF7, code);
  EXPECT_EQ(w->x1, 100);
  EXPECT_EQ(w->y1, 100);
  EXPECT_TRUE(f.PagesEqual());
  ASSERT_TRUE(f.kit.KeyWaiting());
  const kit::Key kept = f.kit.ReadKey();
  EXPECT_EQ(kept.code, 0);
  EXPECT_EQ(kept.scan, ks::kScanAltX);
}

// TrackMove is called directly here, without HandleEvent around it, to show that it hands back the
// outline's place through x and y and leaves the window's own edges alone.
TEST(TrackMove, APressEndsAKeyboardMoveAndOnlyReportsThePlace) {
  DesktopFixture f;
  auto* w = f.Open(100, 100, 200, 100);
  f.desktop.RedrawAll();
  f.backend.Key(0, ks::kScanHome).Wait(6).Press();
  // No place on the screen is -1, so the values checked below can only come from the call.
  int x = -1, y = -1;
  w->TrackMove(x, y, code::kKey);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(w->x1, 100);  // the caller moves the window
  EXPECT_TRUE(f.PagesEqual());
}

// The script runs dry after one step without Enter or Esc. TrackMove must still return, and it
// reports the starting place (100, 100), not the outline's (101, 100).
TEST(TrackMove, WhenInputEndsTheMoveIsGivenUpWithoutMoving) {
  DesktopFixture f;
  auto* w = f.Open(100, 100, 200, 100);
  f.backend.Key(0, ks::kScanRight).Wait(3);
  int x = -1, y = -1;
  w->TrackMove(x, y, code::kKey);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 100);
}

// The counterpart of the test above: input ends here too, but an Enter is still in the queue, so
// the step to 101 is accepted. It must hold with and without a mouse.
TEST(TrackMove, KeysThatArriveAsInputEndsAreStillRead) {
  for (bool noMouse : {false, true}) {
    SCOPED_TRACE(noMouse ? "no mouse" : "mouse");
    DesktopFixture f(noMouse);
    auto* w = f.Open(100, 100, 200, 100);
    // The last keys come in one go: two ignored ones, then Enter.
    f.backend.Key(0, ks::kScanRight).Wait(4).Key('a').Key('b').Key(13);
    int x = -1, y = -1;
    w->TrackMove(x, y, code::kKey);
    EXPECT_EQ(x, 101);
    EXPECT_EQ(y, 100);
  }
}

TEST(TrackMove, MouseDragOfTheTitleBarMovesTheWindowAndThePointerKeepsItsGrip) {
  struct Case {
    int toX, toY;  // pointer released here, pressed at (150, 105)
    int x, y;      // window's new place
  };
  // The grip is (150 - 100, 105 - 100) = (50, 5), and the new corner is the release point less the
  // grip, kept on the screen. So (250, 205) gives (200, 200), x = 900 gives 850 cut to 599, and
  // (20, 0) gives (-30, -5) raised to (0, 0).
  const Case cases[] = {{250, 205, 200, 200}, {900, 105, 599, 100}, {20, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.toX << "," << c.toY);
    DesktopFixture f;
    auto* w = f.Open(100, 100, 200, 100);
    f.backend.MoveMouse(150, 105).Press();
    // The scripted move and press must be read before the event is handed over by hand, as the
    // drag starts from the desktop's current mouse state.
    f.desktop.ReadMouse();
    f.desktop.ReadMouse();
    ASSERT_TRUE(f.desktop.leftDown);
    f.backend.Wait().MoveMouse(c.toX, c.toY).Release();  // the wait is the counters' reset
    EventCode code = code::kLeftPress;
    w->HandleEvent(code);
    EXPECT_EQ(code, code::kNothing);
    EXPECT_EQ(w->x1, c.x);
    EXPECT_EQ(w->y1, c.y);
    // The pointer is set back to the grip even when the window stopped at an edge: for the release
    // at x = 900 it ends at 599 + 50 = 649.
    EXPECT_EQ(f.kit.pointer().x, c.x + 50);
    EXPECT_EQ(f.kit.pointer().y, c.y + 5);
  }
}

TEST(TrackMove, AfterAKeyboardMoveThePointerTakesTheTitleMiddleOnlyWhenTheMouseMoved) {
  struct Case {
    const char* name;
    bool moveMouse;  // the mouse travels (30, 40) during the move
    int x, y;        // window's new place
    int px, py;      // pointer afterwards
  };
  // Shift Down adds 20 to y in both cases. With the mouse's (30, 40) the window lands at (130,
  // 160), and the pointer at (130 + 100, 160 + 10).
  const Case cases[] = {
      {"mouse moved: grip at (w/2, 10)", true, 130, 160, 230, 170},
      {"keys only: the pointer stays", false, 100, 120, 50, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DesktopFixture f;
    auto* w = f.Open(100, 100, 200, 100);
    f.backend.MoveMouse(50, 60);
    // Reading the mouse now makes (50, 60) the starting point, so the later jump to (80, 100)
    // counts as (30, 40).
    f.desktop.ReadMouse();
    f.backend.Key(0, ks::kScanDown, 1).Wait(4);
    if (c.moveMouse) f.backend.MoveMouse(80, 100).Wait(4);
    f.backend.Key(13).Wait(4);
    EventCode code = 0;
    SendKey(f, *w, 0, ks::kScanAltF7, code);
    EXPECT_EQ(w->x1, c.x);
    EXPECT_EQ(w->y1, c.y);
    EXPECT_EQ(f.kit.pointer().x, c.px);
    EXPECT_EQ(f.kit.pointer().y, c.py);
    EXPECT_TRUE(f.kit.mouseShown());
  }
}

// A box reacts only when its flag is set. Without the close box its spot acts as title bar, and a
// press released on the spot is a move to the same place; without the zoom box the press at its
// spot comes back unhandled.
TEST(CommonHandling, BoxesAndTitleBarByPress) {
  struct Case {
    const char* name;
    uint8_t flags;
    int px, py;
    EventCode code;  // after the handling
    bool zoomed;
  };
  // Window at (100, 100) .. (300, 200).
  const Case cases[] = {
      {"close box", frame::kCloseBox | frame::kZoomBox, 105, 110, code::kClose, false},
      {"close box absent", frame::kZoomBox, 105, 110, code::kNothing, false},  // title bar
      {"zoom box", frame::kZoomBox, 290, 110, code::kNothing, true},
      {"zoom box absent", 0, 290, 110, code::kLeftPress, false},
      {"client area", frame::kZoomBox, 200, 150, code::kLeftPress, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DesktopFixture f;
    f.desktop.options.autoTile = 0;
    auto* w = f.Open(100, 100, 200, 100, c.flags);
    f.backend.MoveMouse(c.px, c.py).Press();
    f.desktop.ReadMouse();
    f.desktop.ReadMouse();
    // The release is queued beforehand because the handling waits for it before it returns.
    f.backend.Release();
    EventCode code = code::kLeftPress;
    w->HandleEvent(code);
    EXPECT_EQ(code, c.code);
    // The window starts open, so zooming turns it into an icon.
    EXPECT_EQ(w->IsOpen(), !c.zoomed);
    EXPECT_FALSE(f.desktop.leftDown && c.code != code::kLeftPress);  // waited for the release
  }
}

// The press at (200, 150) lies in the lower window's client area, clear of the second one, and
// goes straight to the lower window's handler: raising it is the handler's work.
TEST(CommonHandling, APressRaisesAWindowThatIsNotOnTop) {
  DesktopFixture f;
  auto* lower = f.Open(100, 100, 200, 100);
  f.Open(400, 100, 200, 100);
  f.backend.MoveMouse(200, 150).Press();
  f.desktop.ReadMouse();
  f.desktop.ReadMouse();
  EventCode code = code::kLeftPress;
  lower->HandleEvent(code);
  EXPECT_EQ(f.desktop.topWindow, lower);
}

// The keys follow the frame's boxes: a key whose box is missing stays kKey, so that others may
// still use it.
TEST(CommonHandling, KeysForZoomMoveAndClose) {
  struct Case {
    const char* name;
    uint8_t flags;
    uint8_t ch, scan;
    EventCode code;
    bool zoomed;
  };
  const Case cases[] = {
      {"F5", frame::kZoomBox, 0, ks::kScanF5, code::kNothing, true},
      {"Alt-F8", frame::kZoomBox, 0, ks::kScanAltF8, code::kNothing, true},
      {"Alt-F9", frame::kZoomBox, 0, ks::kScanAltF9, code::kNothing, true},
      {"Alt-F10", frame::kZoomBox, 0, ks::kScanAltF10, code::kNothing, true},
      {"F5 without zoom box", 0, 0, ks::kScanF5, code::kKey, false},
      {"Alt-F4 with close box", frame::kCloseBox, 0, ks::kScanAltF4, code::kClose, false},
      {"Alt-F4 without close box", frame::kZoomBox, 0, ks::kScanAltF4, code::kKey, false},
      {"Esc with close box", frame::kCloseBox, 27, 0, code::kClose, false},
      {"Esc without close box", frame::kZoomBox, 27, 0, code::kKey, false},
      {"letter", frame::kCloseBox | frame::kZoomBox, 'x', 0, code::kKey, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DesktopFixture f;
    f.desktop.options.autoTile = 0;
    auto* w = f.Open(100, 100, 200, 100, c.flags);
    EventCode code = 0;
    SendKey(f, *w, c.ch, c.scan, code);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(w->IsOpen(), !c.zoomed);
  }
}

TEST(CommonHandling, ArrowKeysMoveAnIconButNotAnOpenWindow) {
  struct Case {
    uint8_t scan;
    int dx, dy;
  };
  // Arrows step 1 pixel. Home and End step 20 sideways, PgUp and PgDn 20 up and down, unlike in
  // TrackMove, where these four jump to the screen's corners.
  const Case cases[] = {{ks::kScanUp, 0, -1},   {ks::kScanDown, 0, 1},  {ks::kScanLeft, -1, 0},
                        {ks::kScanRight, 1, 0}, {ks::kScanHome, -20, 0}, {ks::kScanEnd, 20, 0},
                        {ks::kScanPgUp, 0, -20}, {ks::kScanPgDn, 0, 20}};
  for (const Case& c : cases) {
    // The cast makes the trace print a number; a uint8_t would be printed as a character.
    SCOPED_TRACE(int(c.scan));
    DesktopFixture f;
    // This constructor builds the window closed, as an 80 x 19 icon at (100, 30).
    auto* icon = f.desktop.Create<PlainWindow>(100, 30, 80, 19, 300, 300, 200, 100);
    EventCode code = 0;
    SendKey(f, *icon, 0, c.scan, code);
    EXPECT_EQ(icon->x1, 100 + c.dx);
    EXPECT_EQ(icon->y1, 30 + c.dy);
    // The same key sent to an open window must leave it in place; there a move has to be started
    // with F7 or Alt-F7 first.
    auto* open = f.Open(100, 300, 200, 100);
    SendKey(f, *open, 0, c.scan, code);
    EXPECT_EQ(open->x1, 100);
    EXPECT_EQ(open->y1, 300);
  }
}

}  // namespace
}  // namespace plumo::ui
