// Whole sessions as a user has them: windows opened, moved and closed by mouse and keyboard in
// the real main loop, and the program ended by the system window's "quit" and by "q".
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app_harness.h"
#include "ui/event_codes.h"
#include "ui/palette.h"

namespace plumo::e2e {
namespace {

namespace ks = ui::keys;

// Icons of the start screen, as (x1, y1, icon width); a zoom box is the last 16 pixels.
struct IconPlace {
  int x, y, width;
  int ZoomX() const { return x + width - 8; }
  int ZoomY() const { return y + 9; }
};
constexpr IconPlace kSystemIcon{0, 0, 80};
constexpr IconPlace kOptionIcon{0, 22, 80};
constexpr IconPlace kImportIcon{84, 22, 80};

void Snap(AppRun& run, const std::string& name) {
  std::filesystem::create_directories(PLUMO_SNAPSHOT_DIR);
  EXPECT_TRUE(run.script().Snapshot(std::string(PLUMO_SNAPSHOT_DIR) + "/" + name));
}

// The system window opened from its icon by its zoom box, then its "quit" button, or "q".
// A quit leaves the rest of the script unplayed; without one only the Alt-X sent once the
// script is exhausted ends the loop.
TEST(UserSession, TheSystemWindowEndsTheProgram) {
  struct Case {
    const char* name;
    bool open;       // zoom the system window open first
    bool typeQ;      // "q" instead of a click on "quit"
    bool quitsEarly;
  };
  const Case cases[] = {
      {"quit button", true, false, true},
      {"q on the open window", true, true, true},
      {"Q on the open window", true, true, true},
      {"q on the icon does nothing", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path before = std::filesystem::current_path();
    AppRun run;
    std::filesystem::current_path(run.dir);
    kit::HeadlessBackend& s = run.script();
    if (c.open) {
      s.Click(kSystemIcon.ZoomX(), kSystemIcon.ZoomY()).Wait(4);
    } else {
      s.Key(0, ks::kScanShiftTab).Wait(2).Key(0, ks::kScanShiftTab).Wait(2);  // no change
    }
    if (c.typeQ) {
      s.Key(c.name[0] == 'Q' ? 'Q' : 'q').Wait(2);
    } else {
      // Opened in the first free place (0, 71): "quit" is x 221..309, y2 - 35..y2 - 16.
      s.Click(265, 71 + 170 - 25).Wait(4);
    }
    s.Wait(50);
    EXPECT_EQ(run.app->Run(), 0);
    EXPECT_FALSE(run.app->watchdogFired);
    if (c.quitsEarly) {
      EXPECT_GT(s.stepsLeft(), 0u);
    } else {
      EXPECT_EQ(s.stepsLeft(), 0u);
    }
    EXPECT_EQ(run.desktop().topWindow, nullptr);
    EXPECT_FALSE(run.app->heapError) << run.app->heapDifference;
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(run.dir).parent_path());
    std::filesystem::current_path(before);
  }
}

// Auto tile by mouse: each zoom box click opens its window in the next free place; a window
// that does not fit beside the others starts a new row below the window found there.
TEST(UserSession, WindowsOpenedByTheirZoomBoxesTileBelowTheIcons) {
  AppRun run;
  run.script()
      .Click(kSystemIcon.ZoomX(), kSystemIcon.ZoomY()).Wait(4)
      .Click(kOptionIcon.ZoomX(), kOptionIcon.ZoomY()).Wait(4)
      .Click(kImportIcon.ZoomX(), kImportIcon.ZoomY()).Wait(4);
  run.StartAndLoop();
  ui::Desktop& d = run.desktop();
  struct Expect {
    const char* name;
    ui::Window* w;
    int x, y, width, height;
  };
  const Expect expects[] = {
      {"system", d.windows.system, 0, 71, 327, 170},
      {"option", d.windows.option, 333, 71, 327, 183},  // 6 px right of the system window
      {"import", d.windows.import, 0, 260, 431, 220},   // below the option window it overlaps
  };
  // No SCOPED_TRACE here: its first use allocates the test framework's own trace storage,
  // which the heap check at exit would count.
  for (const Expect& e : expects) {
    EXPECT_TRUE(e.w->IsOpen()) << e.name;
    EXPECT_EQ(e.w->x1, e.x) << e.name;
    EXPECT_EQ(e.w->y1, e.y) << e.name;
    EXPECT_EQ(e.w->x2 - e.w->x1, e.width) << e.name;
    EXPECT_EQ(e.w->y2 - e.w->y1, e.height) << e.name;
    // The frame's raised outer edge is on the screen at its corners.
    EXPECT_EQ(run.Shown(e.x, e.y), ui::kHighlight) << e.name;
    EXPECT_EQ(run.Shown(e.x + e.width, e.y + e.height), ui::kShadow) << e.name;
  }
  EXPECT_EQ(d.topWindow, d.windows.import);
  // Their icons left the block: the places are bare.
  EXPECT_EQ(run.Shown(kSystemIcon.x + 2, kSystemIcon.y + 2), ui::kBlack);
  EXPECT_EQ(run.Shown(kOptionIcon.x + 2, kOptionIcon.y + 2), ui::kBlack);
  Snap(run, "session_tiled.png");
  run.app->Shutdown();
  EXPECT_FALSE(run.app->heapError) << run.app->heapDifference;
}

// Plays passes of the main loop until at most `left` script steps remain (a pass ends between
// steps, so the phase's closing Wait is where it stops).
void PlayUntil(AppRun& run, size_t left) {
  while (run.script().stepsLeft() > left) {
    run.app->maxPasses = run.app->passes + 1;
    run.app->MainLoop();
  }
  run.app->maxPasses = 200000;
}

// The keyboard alone: Tab raises the bottom window (export), F5 opens it, F7 with Shift-Right
// moves its outline 20 px a step and Enter puts it there, F5 closes it to its icon place, and
// F5 opens it again in the free place. The whole script is made before start-up, so the heap
// check at exit sees none of it.
TEST(UserSession, TheKeyboardOpensMovesAndClosesAWindow) {
  AppRun run;
  kit::HeadlessBackend& s = run.script();
  s.Key(9, 0x0F).Wait(2).Key(0, ks::kScanF5).Wait(2).Key(0, ks::kScanF7).Wait(2);
  // Shift stays down until the next key step: long waits let each step be read with it.
  for (int i = 0; i < 3; ++i) s.Key(0, ks::kScanRight, 1).Wait(10);
  s.Key(0, ks::kScanDown).Wait(2).Key(13, 0x1C).Wait(8);
  const size_t moved = s.stepsLeft();
  s.Key(0, ks::kScanF5).Wait(8);
  const size_t closed = s.stepsLeft();
  s.Key(0, ks::kScanF5).Wait(8);
  const size_t total = s.stepsLeft();

  ASSERT_TRUE(run.app->StartUp());
  ui::Desktop& d = run.desktop();
  ui::Window* exportWindow = d.windows.exportWindow;
  PlayUntil(run, total - moved);
  EXPECT_EQ(d.topWindow, exportWindow);
  EXPECT_TRUE(exportWindow->IsOpen());
  EXPECT_EQ(exportWindow->x1, 60);  // from (0, 71): three Shift steps right, one step down
  EXPECT_EQ(exportWindow->y1, 72);
  Snap(run, "session_export_moved.png");

  PlayUntil(run, total - closed);
  EXPECT_FALSE(exportWindow->IsOpen());
  EXPECT_EQ(exportWindow->x1, 84);  // back at its icon place
  EXPECT_EQ(exportWindow->y1, 44);

  run.app->MainLoop();  // the last F5, then the Alt-X after the script
  EXPECT_TRUE(exportWindow->IsOpen());
  EXPECT_EQ(exportWindow->x1, 0);  // the free place again, not where it was moved to
  EXPECT_EQ(exportWindow->y1, 71);
  run.app->Shutdown();
  EXPECT_FALSE(run.app->heapError) << run.app->heapDifference;
}

// Dragging a title bar with the mouse moves the window by the pointer's way; a drag of an icon
// moves the icon, and the window opens where it opened before.
TEST(UserSession, DraggingTitleBarsMovesWindowsAndIcons) {
  AppRun run;
  kit::HeadlessBackend& s = run.script();
  // Open the system window at (0, 71), then drag its title bar 100 right and 50 down.
  s.Click(kSystemIcon.ZoomX(), kSystemIcon.ZoomY()).Wait(4);
  s.MoveMouse(100, 80).Press().Wait(2);
  for (int i = 1; i <= 5; ++i) s.MoveMouse(100 + 20 * i, 80 + 10 * i).Wait(2);
  s.Release().Wait(4);
  // Drag the option icon from (0, 22) to (400, 522).
  s.MoveMouse(20, 30).Press().Wait(2).MoveMouse(220, 280).Wait(2).MoveMouse(420, 530).Wait(2);
  s.Release().Wait(4);
  run.StartAndLoop();
  ui::Desktop& d = run.desktop();
  EXPECT_EQ(d.windows.system->x1, 100);
  EXPECT_EQ(d.windows.system->y1, 121);
  EXPECT_TRUE(d.windows.system->IsOpen());
  EXPECT_FALSE(d.windows.option->IsOpen());
  EXPECT_EQ(d.windows.option->x1, 400);
  EXPECT_EQ(d.windows.option->y1, 522);
  EXPECT_EQ(d.topWindow, d.windows.option);
  EXPECT_EQ(run.Shown(100, 121), ui::kHighlight);
  EXPECT_EQ(run.Shown(400, 522), ui::kHighlight);
  EXPECT_EQ(run.Shown(2, 24), ui::kBlack);  // the option icon's old place is bare
  Snap(run, "session_dragged.png");
  run.app->Shutdown();
  EXPECT_FALSE(run.app->heapError) << run.app->heapDifference;
}

}  // namespace
}  // namespace plumo::e2e
