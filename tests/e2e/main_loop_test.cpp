// The main loop end to end: the global keys, quitting, the screen saver's place, the start
// directory and the heap check at exit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "app_harness.h"
#include "ui/event_codes.h"

namespace plumo::e2e {
namespace {

namespace ks = ui::keys;

TEST(MainLoop, AltXEndsTheRunWithExitCodeZeroAndTheStartDirectoryCurrentAgain) {
  const std::filesystem::path before = std::filesystem::current_path();
  AppRun run;
  std::filesystem::current_path(run.dir);
  // The saver (the middle button) wanders off to another directory.
  bool saverRan = false;
  run.app->screenSaver = [&](ui::Desktop&) {
    saverRan = true;
    ASSERT_EQ(chdir("/"), 0);
  };
  run.script().MoveMouse(700, 500).Press(kit::kMiddleButton).Wait(4).Release(kit::kMiddleButton);
  const int code = run.app->Run();
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(saverRan);
  EXPECT_FALSE(run.app->watchdogFired);
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(run.dir).parent_path());
  EXPECT_EQ(run.desktop().topWindow, nullptr);
  EXPECT_FALSE(run.app->heapError) << run.app->heapDifference;
  std::filesystem::current_path(before);
}

TEST(MainLoop, GlobalKeys) {
  enum Top { kTime, kExport, kMemory, kHelp };
  struct Case {
    const char* name;
    std::vector<kit::Key> keys;
    Top top;
    bool helpOpen;
  };
  const Case cases[] = {
      {"F1", {{0, ks::kScanF1}}, kHelp, true},
      {"Ctrl-F1", {{0, ks::kScanCtrlF1}}, kHelp, true},
      {"Tab", {{9, 0x0F}}, kExport, false},
      {"F6", {{0, ks::kScanF6}}, kExport, false},
      {"Alt-F6", {{0, ks::kScanAltF6}}, kExport, false},
      {"Alt-Tab", {{0, ks::kScanAltTab}}, kExport, false},
      {"Shift-Tab", {{0, ks::kScanShiftTab}}, kMemory, false},
      {"Ctrl-F6", {{0, ks::kScanCtrlF6}}, kMemory, false},
      {"Shift-Tab twice", {{0, ks::kScanShiftTab}, {0, ks::kScanShiftTab}}, kTime, false},
      {"Esc", {{27, 1}}, kTime, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppRun run;
    for (const kit::Key& k : c.keys) run.script().Key(k.code, k.scan).Wait(2);
    run.StartAndLoop();
    ui::Desktop& d = run.desktop();
    ui::Window* tops[] = {d.windows.time, d.windows.exportWindow, d.windows.memory,
                          d.windows.help};
    EXPECT_EQ(d.topWindow, tops[c.top]);
    EXPECT_EQ(d.windows.help->IsOpen(), c.helpOpen);
    EXPECT_EQ(d.WindowCount(), 10);
    run.app->Shutdown();
    EXPECT_FALSE(run.app->heapError) << run.app->heapDifference;
  }
}

TEST(MainLoop, TabCyclesThroughAllTenWindows) {
  AppRun run;
  for (int i = 0; i < 10; ++i) run.script().Key(9, 0x0F).Wait(2);
  run.StartAndLoop();
  // Ten forward steps bring every window up once and restore the order.
  std::vector<uint8_t> kinds;
  for (ui::Window* w = run.desktop().bottomWindow; w != nullptr; w = w->above) {
    kinds.push_back(w->kind);
  }
  EXPECT_EQ(kinds, (std::vector<uint8_t>{4, 2, 0, 5, 10, 1, 3, 13, 16, 15}));
  run.app->Shutdown();
}

TEST(MainLoop, ARightClickOverTheBackgroundOpensHelpEvenWhenItWasAbsent) {
  AppRun run;
  run.script().Wait(4).MoveMouse(700, 500).Press(kit::kRightButton).Wait(4).Release(kit::kRightButton);
  ASSERT_TRUE(run.app->StartUp());
  ui::Desktop& d = run.desktop();
  d.windows.help->Done(true);
  d.options.showHelp = 0;
  run.app->MainLoop();
  ASSERT_NE(d.windows.help, nullptr);
  EXPECT_EQ(d.options.showHelp, 1);
  EXPECT_EQ(d.topWindow, d.windows.help);
  EXPECT_TRUE(d.windows.help->IsOpen());
  EXPECT_EQ(d.windows.help->otherX, 168);  // re-created with its icon at (168, 0)
  run.app->Shutdown();
  EXPECT_FALSE(run.app->heapError) << run.app->heapDifference;
}

TEST(MainLoop, ClickingAZoomBoxOpensTheWindowAndAltF4DoesNotCloseAFixedWindow) {
  AppRun run;
  // The search icon's zoom box: x 149..164 at y 0..19.
  run.script().MoveMouse(157, 8).Press().Wait(2).Release().Wait(4);
  run.script().Key(0, ks::kScanAltF4).Wait(2);
  run.StartAndLoop();
  ui::Desktop& d = run.desktop();
  EXPECT_EQ(d.topWindow, d.windows.search);
  EXPECT_TRUE(d.windows.search->IsOpen());
  EXPECT_EQ(d.windows.search->x1, 0);  // the first free place below the icons
  EXPECT_EQ(d.windows.search->y1, 71);
  EXPECT_EQ(d.WindowCount(), 10);
  run.app->Shutdown();
}

TEST(MainLoop, WithoutAMouseTheKeyboardStillWorks) {
  AppRun run(/*noMouse=*/true);
  // Clicks on the search icon's zoom box and the middle button reach nothing.
  run.script().Click(157, 8).Wait(2).Click(157, 8, kit::kMiddleButton).Wait(2);
  run.script().Key(0, ks::kScanShiftTab).Wait(2).Key(0, ks::kScanF5).Wait(2);
  int saverRuns = 0;
  run.app->screenSaver = [&](ui::Desktop&) { ++saverRuns; };
  run.StartAndLoop();
  ui::Desktop& d = run.desktop();
  EXPECT_FALSE(d.mousePresent);
  EXPECT_FALSE(d.middleDown || d.doubleClick || d.leftDown || d.rightDown);
  EXPECT_EQ(d.mouseX, 0);
  EXPECT_EQ(d.mouseY, 0);
  EXPECT_FALSE(d.windows.search->IsOpen());
  EXPECT_EQ(saverRuns, 0);
  // Shift-Tab raised the memory window, which has no zoom box: F5 did nothing.
  EXPECT_EQ(d.topWindow, d.windows.memory);
  EXPECT_FALSE(d.windows.memory->IsOpen());
  run.app->Shutdown();
}

TEST(MainLoop, TheIdleTimerStartsTheSaverAfter2040TicksWithoutInput) {
  AppRun run;
  int saverRuns = 0;
  run.app->screenSaver = [&](ui::Desktop&) { ++saverRuns; };
  // Idle passes move the virtual clock one tick each; a key in between restarts the period.
  run.script().Wait(4).AdvanceTicks(1500).Wait(2).Key('a').Wait(2).AdvanceTicks(1500).Wait(20);
  run.StartAndLoop();
  EXPECT_EQ(saverRuns, 0);
  AppRun idle;
  idle.app->screenSaver = [&](ui::Desktop&) { ++saverRuns; };
  // After the saver returns the period starts again from zero: 1900 more ticks start nothing.
  idle.script().Wait(4).AdvanceTicks(2000).Wait(200).AdvanceTicks(1900).Wait(20);
  idle.StartAndLoop();
  EXPECT_EQ(saverRuns, 1);
}

TEST(MainLoop, HeapCheckAtExitReportsMemoryStillHeld) {
  AppRun run;
  std::vector<char>* kept = nullptr;
  run.app->screenSaver = [&](ui::Desktop&) {
    if (kept == nullptr) kept = new std::vector<char>(1000);
  };
  run.script().Press(kit::kMiddleButton).Wait(4).Release(kit::kMiddleButton);
  EXPECT_EQ(run.app->Run(), 0);
  EXPECT_TRUE(run.app->heapError) << run.app->heapDifference;
  EXPECT_NE(run.Messages().find("Heap Error"), std::string::npos);
  delete kept;
}

}  // namespace
}  // namespace plumo::e2e
