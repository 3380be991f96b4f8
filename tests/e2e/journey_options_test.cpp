// Journey: change the options (pointer shape, printer port, auto tile, sticky zoom, the time and
// help windows) in the option window, quit, start again: everything is as it was left, on the
// screen and in PLUMO.DSK, and the next quit writes the same settings again.
#include <gtest/gtest.h>

#include <string>

#include "journey_user.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace plumo::e2e {
namespace {

TEST(Journey, OptionsAndLayoutSurviveARestart) {
  test_support::TempDir dir("journey");
  {
    JourneyRun run(dir.path());
    JourneyUser& u = run.user();
    u.Then([&] {
      ui::Window* option = run.desktop().windows.option;
      ASSERT_NE(option, nullptr);
      auto [x, y] = ZoomBox(*option);
      u.Click(x, y);
    });
    // m: the cross; p p: LPT3; a: auto tile off; s: sticky zoom on; t, h: no time, no help.
    u.Then([&] {
      ASSERT_EQ(run.desktop().topWindow, run.desktop().windows.option);
      u.Type("mppasth");
    });
    u.Then([&] {
      run.Snap("journey_options_changed.png");
      const ui::Options& o = run.desktop().options;
      EXPECT_EQ(o.mouseShape, 2);
      EXPECT_EQ(o.printerPort, 3);
      EXPECT_EQ(o.autoTile, 0);
      EXPECT_EQ(o.stickyZoomOff, 0);
      EXPECT_EQ(o.showTime, 0);
      EXPECT_EQ(o.showMemory, 1);
      EXPECT_EQ(o.showHelp, 0);
      EXPECT_EQ(run.desktop().windows.time, nullptr);
      EXPECT_EQ(run.desktop().windows.help, nullptr);
    });
    run.Run();
  }
  const std::string dsk = test_support::ReadFile(dir / "PLUMO.DSK");
  ASSERT_EQ(dsk.size(), 769u);
  EXPECT_EQ(dsk.substr(0, 7), std::string("\x02\x03\x00\x00\x00\x01\x00", 7));

  {
    JourneyRun run(dir.path());
    JourneyUser& u = run.user();
    u.Then([&] {
      ui::Desktop& d = run.desktop();
      EXPECT_EQ(d.options.mouseShape, 2);
      EXPECT_EQ(d.options.printerPort, 3);
      EXPECT_EQ(d.options.autoTile, 0);
      EXPECT_EQ(d.options.stickyZoomOff, 0);
      EXPECT_EQ(d.windows.time, nullptr);
      EXPECT_EQ(d.windows.help, nullptr);
      EXPECT_NE(d.windows.memory, nullptr);
      // The pointer is the cross, hot spot in its middle.
      EXPECT_EQ(run.app().kit().pointer().hotX, 7);
      EXPECT_EQ(run.app().kit().pointer().hotY, 7);
      run.Snap("journey_options_restarted.png");
      // With sticky zoom on and auto tile off the option window opens where its icon stands.
      ui::Window* option = d.windows.option;
      ASSERT_NE(option, nullptr);
      auto [x, y] = ZoomBox(*option);
      u.Click(x, y);
    });
    u.Then([&] {
      ui::Window* option = run.desktop().windows.option;
      EXPECT_TRUE(option->IsOpen());
      EXPECT_EQ(option->x1, 0);
      EXPECT_EQ(option->y1, 22);
      run.Snap("journey_options_reopened.png");
    });
    run.Run();
  }
  EXPECT_EQ(test_support::ReadFile(dir / "PLUMO.DSK"), dsk);
}

}  // namespace
}  // namespace plumo::e2e
