// The screen saver: rotation, the start scene, motion and bounces, the drawing order, and the
// saver run by the real program: started by the middle button and by idle ticks, its frames
// unlike the desktop, ended by motion, a press or a key, the desktop picture back exactly, the
// ending key and press consumed, and Alt-X (closing the window) still quitting.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "e2e/app_harness.h"
#include "kit/headless_backend.h"
#include "kit/kit.h"
#include "saver/screen_saver.h"
#include "ui/desktop.h"
#include "ui/palette.h"
#include "utility/memory_window.h"
#include "utility/time_window.h"

namespace plumo::saver {
namespace {

TEST(SaverGeometry, RotatePointTurnsAboutEachAxisInHalfDegrees) {
  struct Case {
    Point3 in;
    int ax, ay, az;
    Point3 out;
  };
  const Case cases[] = {
      {{100, 0, 0}, 0, 180, 0, {0, 0, 100}},    // 90 degrees about the vertical axis
      {{0, 0, 100}, 0, 180, 0, {-100, 0, 0}},
      {{100, 0, 0}, 0, 0, 180, {0, -100, 0}},   // about the viewing axis
      {{0, 0, 100}, 180, 0, 0, {0, 100, 0}},    // about the horizontal axis
      {{10, 20, 30}, 0, 720, 0, {10, 20, 30}},  // a full turn
      {{100, 0, 0}, 180, 180, 0, {0, 100, 0}},  // vertical first, then horizontal
  };
  for (const Case& c : cases) {
    Point3 p = c.in;
    RotatePoint(p, c.ax, c.ay, c.az);
    EXPECT_NEAR(p.x, c.out.x, 1e-9);
    EXPECT_NEAR(p.y, c.out.y, 1e-9);
    EXPECT_NEAR(p.z, c.out.z, 1e-9);
  }
}

TEST(SaverGeometry, TheStartSceneHasItsPanelsWordsAndColours) {
  const SaverScene s = BuildScene();
  EXPECT_EQ(s.spinY, 10);
  EXPECT_EQ(s.cx, 400);
  EXPECT_EQ(s.cy, 170);
  EXPECT_DOUBLE_EQ(s.vx, 4.0);
  const Panel& a = s.panels[0];
  const double corners[5][3] = {{0, 0, 0}, {125, -45, 175}, {125, 45, 175}, {-125, 45, 175},
                                {-125, -45, 175}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_DOUBLE_EQ(a.points[i].x, corners[i][0]);
    EXPECT_DOUBLE_EQ(a.points[i].y, corners[i][1]);
    EXPECT_DOUBLE_EQ(a.points[i].z, corners[i][2]);
  }
  // "Plumo" spans x -86..82 and y -16..11 on panel A.
  double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
  for (int i = 0; i < a.segments; ++i) {
    for (const Point3& p : {a.text[i].a, a.text[i].b}) {
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
      EXPECT_DOUBLE_EQ(p.z, 175);
    }
  }
  EXPECT_EQ(minX, -86);
  EXPECT_EQ(maxX, 82);
  EXPECT_EQ(minY, -16);
  EXPECT_EQ(maxY, 11);
  // B and C are A turned by 120 and 240 degrees, with words of their own.
  for (int k = 1; k < 3; ++k) {
    Point3 p{125, -45, 175};
    RotatePoint(p, 0, 240 * k, 0);
    EXPECT_NEAR(s.panels[k].points[1].x, p.x, 1e-9);
    EXPECT_NEAR(s.panels[k].points[1].z, p.z, 1e-9);
    EXPECT_GT(s.panels[k].segments, 0);
    EXPECT_LE(s.panels[k].segments, kMaxSegments);
  }
  EXPECT_EQ(a.faceColour, 4);
  EXPECT_EQ(a.textColour, 13);
  EXPECT_EQ(s.panels[1].faceColour, 10);
  EXPECT_EQ(s.panels[1].textColour, 4);
  EXPECT_EQ(s.panels[2].faceColour, 9);
  EXPECT_EQ(s.panels[2].textColour, 4);
}

double Lowest(const SaverScene& s) {
  double y = 0;
  for (const Panel& p : s.panels)
    for (const Point3& q : p.points) y = std::max(y, q.y);
  return y;
}

TEST(SaverMotion, TheSignFliesBouncesAndTumblesWithinTheScreen) {
  SaverScene s = BuildScene();
  AdvanceScene(s);
  EXPECT_EQ(s.cx, 404);
  EXPECT_DOUBLE_EQ(s.vy, 0.8);
  EXPECT_NEAR(s.panels[0].points[1].z, 125 * std::sin(10 * M_PI / 360) + 175 * std::cos(10 * M_PI / 360), 1e-9);
  int horizontalBounces = 0, bottomBounces = 0;
  for (int frame = 0; frame < 20000; ++frame) {
    const double vx = s.vx, vy = s.vy;
    AdvanceScene(s);
    if (s.vx != vx) ++horizontalBounces;
    if (s.vy < 0 && vy > 0) ++bottomBounces;
    ASSERT_TRUE(std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.vy));
    ASSERT_LT(s.cy + Lowest(s), 599) << frame;  // lifted out of the bottom edge at once
    ASSERT_GE(s.spinX, -359);
    ASSERT_LE(s.spinX, 359);
    ASSERT_GE(s.spinZ, -359);
    ASSERT_LE(s.spinZ, 359);
    ASSERT_GT(s.cx, -400);
    ASSERT_LT(s.cx, 1200);
  }
  EXPECT_GT(horizontalBounces, 10);
  EXPECT_GT(bottomBounces, 10);
  EXPECT_TRUE(s.spinX != 0 || s.spinZ != 0);  // it tumbles after bouncing
}

TEST(SaverMotion, ABounceOnALowPointWithoutHeightStaysBounded) {
  // A sign lying flat at the edge: the lowest point has y 0, so the turn would be 50 / 0.
  SaverScene s = BuildScene();
  for (Panel& p : s.panels)
    for (Point3& q : p.points) q.y = std::min(q.y, 0.0);
  s.spinX = s.spinY = s.spinZ = 0;
  s.y = 650;
  s.vy = 0;
  AdvanceScene(s);
  EXPECT_EQ(std::abs(s.spinZ), 359);
  EXPECT_EQ(std::abs(s.spinX), 359);
  EXPECT_LT(s.cy, 599);
}

TEST(SaverDrawing, TheFrontPanelIsDrawnLastWithItsWord) {
  kit::Kit kit(std::make_unique<kit::HeadlessBackend>());
  kit.SetMode(kit::kMode800x600x16);
  kit.SetActivePage(0);
  kit.Erase();
  const SaverScene s = BuildScene();
  DrawScene(kit, s);
  int counts[16] = {};
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) ++counts[kit.GetPixel(x, y, 0)];
  EXPECT_GT(counts[4], 15000);   // panel A's face, 250 x 90 less its letters
  EXPECT_GT(counts[13], 200);    // "Plumo"
  EXPECT_GT(counts[10] + counts[9], 1000);  // B and C show beside it, behind
  EXPECT_EQ(kit.GetPixel(400 - 120, 170 - 40, 0), 4);
  EXPECT_EQ(kit.GetPixel(5, 5, 0), 0);
}

// --- In the real program ---

struct SaverRun : e2e::AppRun {
  SaverRun() {
    script().SetTicks(1000);
    app->screenSaver = [this](ui::Desktop& d) {
      ++runs;
      before = Visible();
      frames += RunScreenSaver(d, [this](int frame) {
        if (frame == 25) script().Snapshot(std::string(PLUMO_SNAPSHOT_DIR) + "/saver_frame.png");
        const std::vector<uint8_t> now = Visible();
        size_t differ = 0;
        for (size_t i = 0; i < now.size(); ++i) differ += now[i] != before[i];
        minDiffer = std::min(minDiffer, differ);
        blackTop = blackTop && now[5 * 800 + 5] == 0;
      });
      after = Visible();
    };
  }
  // Fixed clock and memory so that every redraw gives the same picture.
  bool Start() {
    if (!app->StartUp()) return false;
    ui::Desktop& d = desktop();
    if (auto* t = dynamic_cast<utility::TimeWindow*>(d.windows.time))
      t->clock = [] { return utility::ClockTime{6, 12}; };
    if (auto* m = dynamic_cast<utility::MemoryWindow*>(d.windows.memory))
      m->freeBytes = [] { return uint64_t{640} * 1024; };
    d.RedrawAll();
    return true;
  }
  // The pictures kept by the test are given back before the heap check.
  void Shutdown() {
    std::vector<uint8_t>().swap(before);
    std::vector<uint8_t>().swap(after);
    app->Shutdown();
  }
  std::vector<uint8_t> Visible() {
    const kit::Kit& k = app->kit();
    const uint8_t* p = k.PageData(k.visualPage());
    return {p, p + 800 * 600};
  }
  int runs = 0, frames = 0;
  size_t minDiffer = SIZE_MAX;
  bool blackTop = true;
  std::vector<uint8_t> before, after;
};

TEST(SaverProgram, TheMiddleButtonStartsItAndMotionEndsItWithTheDesktopBackExactly) {
  SaverRun run;
  run.script().Wait(3).MoveMouse(600, 400).Wait(3).Press(kit::kMiddleButton).Wait(2)
      .Release(kit::kMiddleButton).Wait(60).MoveMouse(610, 400).Wait(3);
  ASSERT_TRUE(run.Start());
  run.app->MainLoop();
  EXPECT_EQ(run.runs, 1);
  EXPECT_GT(run.frames, 20);  // the middle button's release did not end it (two reads a frame)
  EXPECT_GT(run.minDiffer, 20000u);
  EXPECT_TRUE(run.blackTop);
  EXPECT_EQ(run.after, run.before);
  EXPECT_TRUE(run.app->kit().mouseShown());
  run.Shutdown();
  EXPECT_EQ(run.app->heapDifference, 0);
}

TEST(SaverProgram, IdleTicksStartItAndTheEndingKeyAndPressAreConsumed) {
  struct Case {
    const char* name;
    bool key;  // else a left press held for a while, over the system icon's zoom box
  };
  for (Case c : {Case{"tab key", true}, Case{"left press", false}}) {
    SCOPED_TRACE(c.name);
    SaverRun run;
    run.script().Wait(3).MoveMouse(72, 8).Wait(3).AdvanceTicks(2100).Wait(20);
    if (c.key) {
      run.script().Key(9).Wait(5);
    } else {
      run.script().Press().Wait(20).Release().Wait(5);
    }
    ASSERT_TRUE(run.Start());
    ui::Window* top = run.desktop().topWindow;
    run.app->MainLoop();
    EXPECT_EQ(run.runs, 1);
    EXPECT_GT(run.frames, 5);
    EXPECT_EQ(run.after, run.before);
    // Tab switched no window, the press opened nothing.
    EXPECT_EQ(run.desktop().topWindow, top);
    EXPECT_FALSE(run.desktop().windows.system->IsOpen());
    run.Shutdown();
    EXPECT_EQ(run.app->heapDifference, 0);
  }
}

TEST(SaverProgram, ClosingTheWindowDuringTheSaverStillQuits) {
  SaverRun run;
  run.script().SetAltXWhenExhausted(false);
  // Alt-X (what closing the desktop window sends) amid other keys; steps remain after it.
  run.script().Wait(3).Press(kit::kMiddleButton).Release(kit::kMiddleButton).Wait(10)
      .Key('a').Key(0, 0x2D).Key('b').Wait(5).Wait(500).Key(9);
  ASSERT_TRUE(run.Start());
  run.app->MainLoop();
  EXPECT_FALSE(run.app->watchdogFired);
  EXPECT_EQ(run.runs, 1);
  EXPECT_EQ(run.desktop().eventCode, ui::code::kQuit);
  EXPECT_GT(run.script().stepsLeft(), 0u);  // it ended on the Alt-X, not on exhaustion
  run.Shutdown();
}

}  // namespace
}  // namespace plumo::saver
