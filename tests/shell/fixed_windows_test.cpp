// The fixed windows as the shell creates them: kind, sizes and the frame colours of each open
// form, seen in the checker of its client area.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "db/windows/maintenance_window.h"
#include "kit/headless_backend.h"
#include "kit/kit.h"
#include "platform/program_dir.h"
#include "shell/fixed_windows.h"
#include "support/temp_dir.h"
#include "ui/desktop.h"
#include "ui/palette.h"
#include "ui/window_test_support.h"

namespace plumo::shell {
namespace {

// Runs the fixed windows on a headless desktop and checks their places, sizes, colours, handles
// and reaction to help codes. Each case builds its own Fixture, so no window or option carries
// over from one case to the next. Windows come either from a single create function or from
// CreateFixedWindows, and both routes are checked through the desktop's window list and its
// handles in desktop.windows. Done(true) ends a window and takes it off the desktop again.
struct Fixture : ui::testing::DesktopFixture {
  Fixture() {
    ui::SetDefaultPalette(kit);
    desktop.options.autoTile = 0;
  }
};

TEST(FixedWindows, OpenFormsShowTheirColoursAndSizes) {
  using Factory = ui::Window* (*)(ui::Desktop&, int, int, int, int);
  // The sizes are coordinate differences, compared with x2 - x1 and y2 - y1 as they stand.
  struct Case {
    const char* name;
    Factory create;
    uint8_t kind;
    int iconWidth, openWidth, openHeight;
    ui::FrameColours colours;
  };
  const Case cases[] = {
      {"export", CreateExportWindow, ui::kind::kExport, 80, 351, 274, {9, 5, 3}},
      {"maintenance", CreateMaintenanceWindow, ui::kind::kMaintenance, 80, 540, 263, {11, 11, 1}},
      {"system", CreateSystemWindow, ui::kind::kSystem, 80, 327, 170, {14, 14, 2}},
      {"search", CreateSearchWindow, ui::kind::kSearch, 80, 471, 166, {5, 5, 2}},
      {"menus", CreateMenusWindow, ui::kind::kMenus, 72, 351, 216, {13, 13, 1}},
      {"option", CreateOptionWindow, ui::kind::kOption, 80, 327, 183, {11, 11, 1}},
      {"import", CreateImportWindow, ui::kind::kImport, 80, 431, 220, {9, 5, 3}},
      {"help", CreateHelpWindow, ui::kind::kHelp, 72, 391, 400, {14, 14, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // (10, 20) is the icon place and (30, 40) the open place; the window starts as an icon, so the
    // icon sizes must be checked before ToggleZoom.
    ui::Window* w = c.create(f.desktop, 10, 20, 30, 40);
    ASSERT_NE(w, nullptr);
    f.desktop.options.autoTile = 0;  // the option window starts every setting afresh
    EXPECT_EQ(w->kind, c.kind);
    EXPECT_EQ(w->frameFlags, ui::frame::kZoomBox);
    EXPECT_EQ(w->x2 - w->x1, c.iconWidth);
    EXPECT_EQ(w->y2 - w->y1, 19);
    w->ToggleZoom(true);
    EXPECT_EQ(w->x1, 30);
    EXPECT_EQ(w->y1, 40);
    EXPECT_EQ(w->x2 - w->x1, c.openWidth);
    EXPECT_EQ(w->y2 - w->y1, c.openHeight);
    // Client area checker: pattern where x + y is odd, base where it is even. Sampled at the
    // bottom-right corner, below every window's own contents.
    const int x = w->x2 - 11, y = w->y2 - 11;
    // Two neighbouring pixels have opposite parity, so the pair covers both colours whatever the
    // window's size. For export x2 = 30 + 351 = 381 and y2 = 40 + 274 = 314, which samples (370,
    // 303): the sum 673 is odd and shows pattern, and (369, 303) with 672 shows base.
    EXPECT_EQ(f.Shown(x, y), (x + y) % 2 ? c.colours.pattern : c.colours.base);
    EXPECT_EQ(f.Shown(x - 1, y), (x - 1 + y) % 2 ? c.colours.pattern : c.colours.base);
    w->Done(true);
    EXPECT_EQ(f.desktop.topWindow, nullptr);
  }
}

TEST(FixedWindows, CreatingRecordsTheHandlesAndFreeingClearsThem) {
  Fixture f;
  CreateFixedWindows(f.desktop);
  EXPECT_EQ(f.desktop.WindowCount(), 10);
  EXPECT_EQ(f.desktop.bottomWindow, f.desktop.windows.exportWindow);
  EXPECT_EQ(f.desktop.topWindow, f.desktop.windows.time);
  EXPECT_EQ(f.desktop.windows.help->otherY, 100);  // the start-up open place (0, 100)
  // Ending the window clears its handle, so the handle has to be read again after the re-creation
  // below.
  f.desktop.windows.help->Done(true);
  EXPECT_EQ(f.desktop.windows.help, nullptr);
  // A help key later re-creates it with the open place (100, 0).
  const DesktopKeys keys = ServeDesktopKeys(f.desktop);
  // The announcement is served within this call: the new handle is expected on the very next line.
  f.desktop.notices.Announce(ui::HelpWindowWanted{});
  ui::Window* help = f.desktop.windows.help;
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(f.desktop.windows.help, help);
  EXPECT_EQ(help->x1, 168);
  // The re-created window is still an icon, so otherX and otherY hold the open place it would zoom
  // to.
  EXPECT_EQ(help->otherX, 100);
  EXPECT_EQ(help->otherY, 0);
}

TEST(FixedWindows, TheMaintenanceTitleCountsTheRecipesOfTheIndex) {
  EXPECT_EQ(MaintenanceTitle(0), "maintenance   0 recipes");
  EXPECT_EQ(MaintenanceTitle(12345), "maintenance   12345 recipes");

  const std::string dir = test_support::MakeTempDir("shell");
  ASSERT_FALSE(dir.empty());
  const std::string saved = platform::ProgramDir();
  // Must come before the window is created, because the count is taken from the PLUMO.IDX of this
  // directory. The setting outlives the test body, hence the saved value put back at the end.
  platform::SetProgramDir(dir);
  struct Case {
    const char* name;
    int indexBytes;  // -1: no index file
    int32_t count;
  };
  // An index record takes 130 bytes. The last row has 2 * 130 + 17 = 277 bytes, which is two whole
  // records with 17 bytes left over, so 2 is expected.
  const Case cases[] = {{"no index", -1, 0}, {"three records", 3 * 130, 3},
                        {"a partial record is not counted", 2 * 130 + 17, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir + "PLUMO.IDX");
    if (c.indexBytes >= 0) {
      // The temporary stream closes at the end of the statement, so the bytes are in the file
      // before the window reads it. Zero bytes are enough because the count follows from the
      // length.
      std::ofstream(dir + "PLUMO.IDX", std::ios::binary) << std::string(c.indexBytes, '\0');
    }
    Fixture f;
    CreateMaintenanceWindow(f.desktop, 0, 44, 50, 50);
    // The handle is a plain ui::Window, while recipeCount belongs to the derived class; a window
    // of another type gives null and stops the test here.
    auto* w = dynamic_cast<db::MaintenanceWindow*>(f.desktop.windows.maintenance);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->recipeCount, c.count);
    w->Done(true);
  }
  platform::SetProgramDir(saved);
  std::filesystem::remove_all(dir);
}

TEST(FixedWindows, TheHelpWindowComesToTheFrontAndOpensOnAHelpCode) {
  for (ui::EventCode code : {ui::code::kHelpIndex, ui::code::kHelpContext,
                             ui::code::kHelpRightButton}) {
    SCOPED_TRACE(code);
    Fixture f;
    // With all the fixed windows present another one starts on top, so finding help there
    // afterwards proves that it was raised.
    CreateFixedWindows(f.desktop);
    ui::Window* help = f.desktop.windows.help;
    // HandleEvent takes the code by reference and sets it to kNothing once handled, so it gets a
    // copy that is refilled before the second call.
    ui::EventCode c = code;
    help->HandleEvent(c);
    EXPECT_EQ(c, ui::code::kNothing);
    EXPECT_EQ(f.desktop.topWindow, help);
    EXPECT_TRUE(help->IsOpen());
    // Already open and on top: stays open.
    c = code;
    help->HandleEvent(c);
    EXPECT_TRUE(help->IsOpen());
  }
}

}  // namespace
}  // namespace plumo::shell
