// The pacer of a window's long run: what stops it, and the keys and the close request it hands
// back to the main loop.
#include "ui/long_run.h"

#include <gtest/gtest.h>

#include <vector>

#include "ui/palette.h"
#include "window_test_support.h"

namespace plumo::ui {
namespace {

using testing::DesktopFixture;

// The character is 0, so only the scan code tells this key apart; Same must therefore compare both
// fields.
constexpr kit::Key kAltX{0, keys::kScanAltX};
// The order is left, right, top, bottom: a press at (350, 210) lies inside, one at x = 401 is just
// past the right edge.
constexpr Rect kStop{300, 400, 200, 219};

// Reading takes the keys out, so the queue is empty afterwards and a second call returns only what
// was pushed since.
std::vector<kit::Key> Drain(kit::Kit& kit) {
  std::vector<kit::Key> keys;
  while (kit.keysQueued() > 0) keys.push_back(kit.ReadKey());
  return keys;
}

// The sizes are compared first, which keeps b[i] in range in the loop.
bool Same(const std::vector<kit::Key>& a, const std::vector<kit::Key>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].code != b[i].code || a[i].scan != b[i].scan) return false;
  return true;
}

TEST(LongRun, StopsOnPOrTheStopButtonAndStaysStopped) {
  struct Case {
    const char* name;
    std::vector<kit::Key> keys;
    int mouseX, mouseY;
    bool press;
    bool stops;
  };
  const Case cases[] = {
      {"p", {{'p', 0x19}}, 10, 10, false, true},
      {"P", {{'P', 0x19}}, 10, 10, false, true},
      {"another key is dropped", {{'x', 0x2D}}, 10, 10, false, false},
      {"a press on the stop button", {}, 350, 210, true, true},
      {"a press beside it", {}, 401, 210, true, false},
      {"the pointer on it without a press", {}, 350, 210, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DesktopFixture f;
    f.backend.MoveMouse(c.mouseX, c.mouseY);
    if (c.press) f.backend.Press();
    // The first look takes the move and the second the press, so the button is already down before
    // the run starts.
    f.desktop.ReadMouse();  // one script step a look
    f.desktop.ReadMouse();
    ASSERT_EQ(f.desktop.leftDown, c.press);
    for (const kit::Key& key : c.keys) f.kit.PushKey(key);
    LongRun run(f.desktop, kStop);
    EXPECT_EQ(run.StopRequested(), c.stops);
    EXPECT_EQ(run.StopRequested(), c.stops);  // latched, and otherwise not due yet
    // A latched stop answers the second call without counting it, so the count stays 1; without a
    // stop both calls count.
    EXPECT_EQ(run.asked(), c.stops ? 1 : 2);
    EXPECT_FALSE(run.closeRequested());
    run.Finish();
    // Finish hands back neither the key that stopped the run nor the dropped 'x'.
    EXPECT_EQ(f.kit.keysQueued(), 0u);
  }
}

TEST(LongRun, ACloseRequestReadDuringTheRunIsHandedBackBehindLaterKeys) {
  DesktopFixture f;
  f.kit.PushKey(kAltX);
  {
    LongRun run(f.desktop, kStop);
    EXPECT_FALSE(run.StopRequested());
    EXPECT_TRUE(run.closeRequested());
    EXPECT_EQ(f.kit.keysQueued(), 0u);
    f.kit.PushKey({'a', 0x1E});
  }  // the destructor finishes
  // Alt-X was typed before 'a' but comes back after it, so the main loop handles the later key
  // before it closes.
  EXPECT_TRUE(Same(Drain(f.kit), {{'a', 0x1E}, kAltX}));
}

TEST(LongRun, AFullQueueIsSetAsideAndGivenBackWithTheCloseRequestLast) {
  DesktopFixture f;
  LongRun run(f.desktop);
  std::vector<kit::Key> typed;
  // This pushes kKeyQueueSize - 2 keys; Alt-X then makes kKeyQueueSize - 1, enough for Serve to
  // empty the queue.
  for (size_t i = 0; i + 2 < kit::kKeyQueueSize; ++i) {
    typed.push_back({static_cast<uint8_t>('a' + i % 26), 0});
    f.kit.PushKey(typed.back());
  }
  f.kit.PushKey(kAltX);
  run.Serve(true);
  EXPECT_EQ(f.kit.keysQueued(), 0u);
  EXPECT_TRUE(run.closeRequested());
  // Typed since: more than the queue holds together with those set aside.
  for (int i = 0; i < 5; ++i) {
    typed.push_back({'0', 0});
    f.kit.PushKey(typed.back());
  }
  run.Finish();
  // With the five late keys, typed holds kKeyQueueSize + 3. The cut to kKeyQueueSize - 1 drops the
  // newest four and leaves the last place for Alt-X.
  typed.resize(kit::kKeyQueueSize - 1);
  typed.push_back(kAltX);
  EXPECT_TRUE(Same(Drain(f.kit), typed));
  run.Finish();  // once only
  EXPECT_EQ(f.kit.keysQueued(), 0u);
}

TEST(LongRun, NothingIsSetAsideWhileTheQueueHasRoom) {
  DesktopFixture f;
  LongRun run(f.desktop);
  f.kit.PushKey({'a', 0x1E});
  run.Serve(true);
  EXPECT_EQ(f.kit.keysQueued(), 1u);
  run.Finish();
  EXPECT_TRUE(Same(Drain(f.kit), {{'a', 0x1E}}));
}

TEST(LongRun, FillShownDrawsOnTheShownPageOnly) {
  DesktopFixture f;
  LongRun run(f.desktop);
  ASSERT_EQ(f.kit.activePage(), 1);
  run.FillShown(10, 20, 30, 33, kDarkBlue);
  EXPECT_EQ(f.kit.activePage(), 1);
  // The rectangle is again left, right, top, bottom: (15, 31) is inside, x = 21 one past the right
  // edge. Page 0 is the shown one, while page 1 stays active and unpainted.
  EXPECT_EQ(f.kit.GetPixel(15, 31, 0), kDarkBlue);
  EXPECT_NE(f.kit.GetPixel(15, 31, 1), kDarkBlue);
  EXPECT_NE(f.kit.GetPixel(21, 31, 0), kDarkBlue);
  EXPECT_TRUE(run.FrameDue());
  EXPECT_FALSE(run.FrameDue());  // within the same display frame
}

}  // namespace
}  // namespace plumo::ui
