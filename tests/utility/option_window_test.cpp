// The option window: its record and start values, the picture against its box table, the
// pointer shapes, the port and the four switches by mouse and key, sticky zoom re-anchoring,
// and the time, memory and help windows made again at their start places.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "e2e/app_harness.h"
#include "kit/kit.h"
#include "shell/fixed_windows.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "ui/desktop.h"
#include "ui/draw.h"
#include "ui/palette.h"
#include "ui/window_test_support.h"
#include "utility/help_window.h"
#include "utility/memory_window.h"
#include "utility/option_window.h"
#include "utility/time_window.h"

namespace plumo::utility {
namespace {

using ui::testing::DesktopFixture;

struct OptionFixture : DesktopFixture {
  OptionFixture() {
    ui::SetDefaultPalette(kit);
    desktop.options.printerPort = 4;  // start values replace whatever was there
    desktop.options.autoTile = 0;
    window = CreateOptionWindow(desktop, 0, 22, 300, 200);
    desktop.options.autoTile = 0;  // open at the remembered place (300, 200)
    keys = shell::ServeDesktopKeys(desktop);
  }
  void Open() {
    window->ToggleZoom(true);
    window->BringToFront();
  }
  void Run() {
    while (!backend.ScriptExhausted()) desktop.PollAndDispatch();
  }
  void Click(int dx, int dy) {
    backend.MoveMouse(window->x1 + dx, window->y1 + dy).Press().Wait(2).Release().Wait(2);
    Run();
  }
  void Key(char c) {
    backend.Key(static_cast<uint8_t>(c));
    Run();
  }
  // The middle pixel of the 8 x 8 indicator or lamp at (dx, dy) from the window's corner.
  uint8_t Lamp(int dx, int dy) { return Shown(window->x1 + dx + 3, window->y1 + dy + 3); }
  OptionWindow* window = nullptr;
  shell::DesktopKeys keys;
};

TEST(OptionWindowRecord, IconOpenPlaceAndStartValues) {
  OptionFixture f;
  OptionWindow& w = *f.window;
  EXPECT_EQ(f.desktop.windows.option, &w);
  EXPECT_EQ(w.kind, ui::kind::kOption);
  EXPECT_EQ(w.frameFlags, ui::frame::kZoomBox);
  EXPECT_EQ(ui::testing::Edges(w.rect()), (std::vector<int>{0, 80, 22, 41}));
  EXPECT_EQ(w.openWidth, 327);
  EXPECT_EQ(w.openHeight, 183);
  EXPECT_EQ(w.otherX, 300);
  EXPECT_EQ(w.otherY, 200);
  const ui::Options& o = f.desktop.options;
  EXPECT_EQ(o.mouseShape, 1);
  EXPECT_EQ(o.printerPort, 1);
  EXPECT_EQ(o.stickyZoomOff, 1);
  EXPECT_EQ(o.showTime, 1);
  EXPECT_EQ(o.showMemory, 1);
  EXPECT_EQ(o.showHelp, 1);
}

TEST(OptionWindowPicture, BoxesLabelsShapesIndicatorsAndLamps) {
  OptionFixture f;
  f.Open();
  f.desktop.options.autoTile = 1;  // its start value, as the program shows it
  f.desktop.RedrawAll();
  ASSERT_TRUE(f.backend.Snapshot(std::string(PLUMO_SNAPSHOT_DIR) + "/option_window.png"));
  const int x1 = f.window->x1, y1 = f.window->y1;
  // Port indicators: LPT1 lit in yellow, the other five sunken edges only.
  EXPECT_EQ(f.Lamp(108, 65), ui::kYellow);
  for (auto [dx, dy] : {std::pair{179, 65}, {249, 65}, {108, 93}, {179, 93}, {249, 93}}) {
    EXPECT_EQ(f.Lamp(dx, dy), ui::kFace) << dx << "," << dy;
  }
  // Lamps: auto tile, time, memory, help lit; sticky zoom lit only when the byte is 0.
  for (auto [dx, dy] : {std::pair{27, 121}, {27, 149}, {120, 149}, {228, 149}}) {
    EXPECT_EQ(f.Lamp(dx, dy), ui::kLampOn) << dx << "," << dy;
  }
  EXPECT_EQ(f.Lamp(166, 121), ui::kFace);
  // Hot lines under the first letters (and under the "e" of "memory").
  for (auto [xa, y] : {std::pair{26, 46}, {26, 88}, {57, 130}, {196, 130}, {52, 158}, {151, 158}, {253, 158}}) {
    for (int x = xa; x <= xa + 7; ++x) EXPECT_EQ(f.Shown(x1 + x, y1 + y), ui::kBlack) << xa << "," << y;
  }
  // The three shape pictures: the cursor mask's pixels in colour 15 with their lower-left
  // corners at (145, 50), (208, 49), (271, 48).
  const int corners[3][2] = {{145, 50}, {208, 49}, {271, 48}};
  for (int shape = 1; shape <= 3; ++shape) {
    const uint16_t* rows = PointerShapeRows(shape);
    for (int r = 0; r < 16; ++r) {
      for (int c = 0; c < 16; ++c) {
        const bool set = (rows[r] & (0x8000u >> c)) != 0;
        const uint8_t px = f.Shown(x1 + corners[shape - 1][0] + c, y1 + corners[shape - 1][1] - 15 + r);
        if (set) EXPECT_EQ(px, 15) << shape << " " << r << " " << c;
        else EXPECT_NE(px, 15) << shape << " " << r << " " << c;
      }
    }
  }
}

TEST(OptionWindowShape, PicturesAreThePointerShapesAndTheChoiceSetsThePointer) {
  OptionFixture f;
  for (int shape = 1; shape <= 3; ++shape) {
    ui::SetPointerShape(f.kit, shape);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(f.kit.pointer().masks[16 + i], PointerShapeRows(shape)[i]);
  }
  ui::SetPointerShape(f.kit, 1);
  f.Open();
  struct Case {
    int dx;  // from the window's left edge, on the shape row
    int want;
  };
  // The shape boxes choose their shape; the label steps 1, 2, 3, 1.
  for (const Case& c : {Case{300, 3}, Case{200, 2}, Case{130, 1}, Case{40, 2}, Case{40, 3}, Case{40, 1}}) {
    f.Click(c.dx, 40);
    EXPECT_EQ(f.desktop.options.mouseShape, c.want) << c.dx;
    EXPECT_EQ(f.kit.pointer().masks[16 + 7], PointerShapeRows(c.want)[7]) << c.dx;
  }
  f.Key('m');
  EXPECT_EQ(f.desktop.options.mouseShape, 2);
  f.Key('M');
  EXPECT_EQ(f.desktop.options.mouseShape, 3);
  f.window->SetMouseShape(7);  // out of range: the arrow
  EXPECT_EQ(f.desktop.options.mouseShape, 1);
}

TEST(OptionWindowPort, KeysStepThroughTheSixPortsAndBoxesChooseThem) {
  OptionFixture f;
  // No printer target is opened by choosing a port.
  test_support::TempDir dir("option");
  const std::string target = dir / "lpt2.txt";
  ::setenv("PLUMO_LPT2", target.c_str(), 1);
  f.Open();
  std::vector<int> seen;
  for (int i = 0; i < 6; ++i) {
    f.Key(i % 2 ? 'P' : 'p');
    seen.push_back(f.desktop.options.printerPort);
  }
  EXPECT_EQ(seen, (std::vector<int>{2, 3, 4, 5, 0, 1}));
  EXPECT_FALSE(test_support::Exists(target));
  ::unsetenv("PLUMO_LPT2");
  struct Case {
    int dx, dy, port;
    int ix, iy;  // its indicator
  };
  const Case cases[] = {{150, 70, 1, 108, 65}, {200, 70, 2, 179, 65}, {300, 60, 3, 249, 65},
                        {120, 100, 4, 108, 93}, {239, 84, 5, 179, 93}, {305, 108, 0, 249, 93}};
  for (const Case& c : cases) {
    f.Click(c.dx, c.dy);
    EXPECT_EQ(f.desktop.options.printerPort, c.port) << c.port;
    EXPECT_EQ(f.Lamp(c.ix, c.iy), ui::kYellow) << c.port;
  }
  // The label box steps on from "none".
  f.Click(50, 80);
  EXPECT_EQ(f.desktop.options.printerPort, 1);
  EXPECT_EQ(f.Lamp(108, 65), ui::kYellow);
  EXPECT_EQ(f.Lamp(249, 93), ui::kFace);
  f.window->SetPrinterPort(9);
  EXPECT_EQ(f.desktop.options.printerPort, 0);
}

TEST(OptionWindowPort, TheSettingAlreadyChosenChangesAndDrawsNothing) {
  OptionFixture f;
  f.Open();
  // A mark on the shown picture inside the window survives a choice that changes nothing.
  const int mx = f.window->x1 + 200, my = f.window->y1 + 100;
  auto mark = [&] {
    f.kit.SetActivePage(f.kit.visualPage());
    f.kit.SetColor(ui::kRed);
    f.kit.SetPixel(mx, my);
    f.kit.SetActivePage(f.desktop.drawingPage);
  };
  mark();
  f.window->SetPrinterPort(1);
  f.window->SetMouseShape(1);
  EXPECT_EQ(f.Shown(mx, my), ui::kRed);
  EXPECT_EQ(f.desktop.options.printerPort, 1);
  f.window->SetPrinterPort(2);
  EXPECT_NE(f.Shown(mx, my), ui::kRed);  // a change redraws the window
  mark();
  f.window->SetMouseShape(2);  // a new shape sets the pointer only
  EXPECT_EQ(f.Shown(mx, my), ui::kRed);
  EXPECT_EQ(f.desktop.options.mouseShape, 2);
}

TEST(OptionWindowSwitches, AutoTileAndStickyZoomFlipAndReanchorIcons) {
  OptionFixture f;
  // An icon whose controls wait at its open place (500, 300).
  auto* icon = f.desktop.Create<ui::testing::PlainWindow>(600, 60, 80, 19, 500, 300, 200, 100);
  const int controlX = icon->control().x1;
  f.Open();
  f.Key('a');
  EXPECT_EQ(f.desktop.options.autoTile, 1);
  EXPECT_EQ(f.Lamp(27, 121), ui::kLampOn);
  f.Click(100, 120);
  EXPECT_EQ(f.desktop.options.autoTile, 0);
  EXPECT_EQ(f.Lamp(27, 121), ui::kFace);
  // Sticky zoom on: the icon's controls move to the frame anchored at the icon's top-right.
  f.Key('s');
  EXPECT_EQ(f.desktop.options.stickyZoomOff, 0);
  EXPECT_EQ(f.Lamp(166, 121), ui::kLampOn);
  EXPECT_EQ(icon->control().x1, controlX + (600 + 80 - 200 - 500));
  f.Click(250, 130);
  EXPECT_EQ(f.desktop.options.stickyZoomOff, 1);
  EXPECT_EQ(icon->control().x1, controlX);
}

TEST(OptionWindowSwitches, TimeMemoryAndHelpGoAndComeBackAtTheirStartPlaces) {
  OptionFixture f;
  CreateMemoryWindow(f.desktop, 244, 22);
  TimeWindow* time = CreateTimeWindow(f.desktop, 244, 0);
  time->MoveTo(500, 500);
  f.desktop.notices.Announce(ui::HelpWindowWanted{});
  f.desktop.windows.help->MoveTo(600, 400);
  f.Open();
  f.Key('t');
  EXPECT_EQ(f.desktop.windows.time, nullptr);
  EXPECT_EQ(f.desktop.options.showTime, 0);
  EXPECT_EQ(f.Lamp(27, 149), ui::kFace);
  f.Click(60, 150);  // the time box
  ASSERT_NE(f.desktop.windows.time, nullptr);
  EXPECT_EQ(f.desktop.windows.time->x1, 244);
  EXPECT_EQ(f.desktop.windows.time->y1, 0);
  EXPECT_EQ(f.desktop.options.showTime, 1);
  EXPECT_EQ(f.Lamp(27, 149), ui::kLampOn);
  // The new window is drawn and shown.
  EXPECT_NE(f.Shown(250, 5), 0);
  for (char key : {'e', 'E'}) f.Key(key);
  ASSERT_NE(f.desktop.windows.memory, nullptr);
  EXPECT_EQ(f.desktop.windows.memory->x1, 244);
  EXPECT_EQ(f.desktop.windows.memory->y1, 22);
  f.Click(260, 150);  // the help box
  EXPECT_EQ(f.desktop.windows.help, nullptr);
  EXPECT_EQ(f.desktop.options.showHelp, 0);
  f.Key('h');
  ASSERT_NE(f.desktop.windows.help, nullptr);
  EXPECT_EQ(f.desktop.windows.help->x1, 168);
  EXPECT_EQ(f.desktop.windows.help->y1, 0);
  EXPECT_EQ(f.desktop.windows.help->otherX, 100);
  EXPECT_EQ(f.desktop.windows.help->otherY, 0);
  EXPECT_FALSE(f.desktop.windows.help->IsOpen());
  // Made again while sticky zoom is on, it opens with its controls inside its frame.
  f.window->ToggleStickyZoom();
  f.window->ToggleHelp();
  f.window->ToggleHelp();
  ui::Window* help = f.desktop.windows.help;
  ASSERT_NE(help, nullptr);
  help->ToggleZoom(true);
  ASSERT_NE(help->controls, nullptr);
  for (const ui::Control* c = help->controls; c != nullptr; c = c->next) {
    EXPECT_TRUE(ui::InRange(c->x1, help->x1, help->x2) && ui::InRange(c->y2, help->y1, help->y2))
        << c->x1 << "," << c->y2 << " in " << help->x1 << ".." << help->x2;
  }
}

// The window a switch makes again is shown, and the option window stays on top, drawn active,
// so the next key still reaches it: the same key turns the window off again.
TEST(OptionWindowSwitches, TheOptionWindowKeepsTheKeysAfterShowingAWindow) {
  struct Case {
    char key;
    ui::Window* ui::FixedWindows::*window;
    const char* snapshot;
  };
  const Case cases[] = {{'t', &ui::FixedWindows::time, "option_window_time_shown.png"},
                        {'e', &ui::FixedWindows::memory, "option_window_memory_shown.png"},
                        {'h', &ui::FixedWindows::help, "option_window_help_shown.png"}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.key);
    OptionFixture f;
    CreateMemoryWindow(f.desktop, 244, 22);
    CreateTimeWindow(f.desktop, 244, 0);
    f.desktop.notices.Announce(ui::HelpWindowWanted{});
    f.Open();
    f.Key(t.key);  // off
    EXPECT_EQ(f.desktop.windows.*t.window, nullptr);
    f.Key(t.key);  // on again
    ASSERT_NE(f.desktop.windows.*t.window, nullptr);
    EXPECT_EQ(f.desktop.topWindow, f.window);
    // Drawn as the top window: the active lines of its title are there.
    const int row = f.window->y1 + 10;
    EXPECT_EQ(f.Shown(f.window->x1 + 48, row), ui::kOptionColours.title);
    std::filesystem::create_directories(PLUMO_SNAPSHOT_DIR);
    EXPECT_TRUE(f.backend.Snapshot(std::string(PLUMO_SNAPSHOT_DIR) + "/" + t.snapshot));
    f.Key(t.key);  // and off again: the key reached the option window
    EXPECT_EQ(f.desktop.windows.*t.window, nullptr);
  }
}

TEST(OptionWindowInTheProgram, SwitchingWindowsOffAndOnGivesBackEveryByte) {
  e2e::AppRun run;
  ASSERT_TRUE(run.app->StartUp());
  ui::Desktop& d = run.desktop();
  ASSERT_NE(d.windows.option, nullptr);
  auto* option = dynamic_cast<OptionWindow*>(d.windows.option);
  ASSERT_NE(option, nullptr);
  option->BringToFront();
  option->ToggleZoom(true);
  for (int i = 0; i < 2; ++i) {
    option->ToggleTime();
    option->ToggleMemory();
    option->ToggleHelp();
    option->ToggleStickyZoom();
    option->ToggleAutoTile();
  }
  option->SetMouseShape(3);
  option->SetPrinterPort(0);
  run.app->MainLoop();
  run.app->Shutdown();
  EXPECT_EQ(run.app->heapDifference, 0);
  EXPECT_FALSE(run.app->heapError) << run.Messages();
}

}  // namespace
}  // namespace plumo::utility
