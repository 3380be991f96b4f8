// Journey: the first start on an empty folder. Import the sample recipes from the import window,
// open the "import" menu from the menus window, open a recipe, step through the menu, quit.
// The database is the one plumoctl makes from the same file, byte for byte; the pictures of the
// desktop with the menu open and of the recipe window are the README's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "db/database.h"
#include "db/menu_file.h"
#include "journey_user.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "ui/event_codes.h"
#include "ui/window.h"

namespace plumo::e2e {
namespace {

namespace ks = ui::keys;
using test_support::ReadFile;
using test_support::RunProgram;

// The sample recipes that come with the program ("suppers.txt", six recipes), copied below a
// folder long enough that the import window shows only the tail of the path ("/.../plumo/samples/
// suppers.txt"), so the README's pictures show no folder of the machine they were made on.
std::string RecipeFile(const std::string& scratch) {
  const std::string dir = scratch + "recipes-to-try/plumo/samples/";
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(std::string(PLUMO_SOURCE_DIR) + "/share/samples/suppers.txt", dir + "suppers.txt");
  return dir + "suppers.txt";
}

// A fingerprint of the shown page, to tell two pictures apart without keeping one.
uint64_t PictureHash(kit::Kit& kit) {
  const uint8_t* p = kit.PageData(kit.visualPage());
  uint64_t h = 1469598103934665603ull;
  for (int i = 0; i < kit::kWidth * kit::kHeight; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

TEST(Journey, FirstStartImportViewAndStepThroughARecipe) {
  test_support::TempDir dir("journey");
  test_support::TempDir scratch("journey");
  const std::string file = RecipeFile(scratch.path());
  ASSERT_LE(file.size(), 79u) << "the import window takes paths of at most 79 characters";

  JourneyRun run(dir.path());
  JourneyUser& u = run.user();
  ui::Desktop& d = run.desktop();
  uint64_t first = 0, second = 0;
  u.Then([&] {
    EXPECT_EQ(d.windows.menus != nullptr, true);
    run.Snap("journey_first_start_empty.png");
    auto [x, y] = ZoomBox(*d.windows.import);
    u.Click(x, y);
  });
  u.Then([&] {
    ASSERT_EQ(d.topWindow, d.windows.import);
    u.Key('i');  // edit the import file path
  });
  u.ThenInLoop([&] { u.Type(file).Key(ks::kEnter); });
  u.Then([&] { u.Key('s'); });  // start
  u.Then([&] {
    run.Snap("journey_first_start_imported.png");
    EXPECT_GT(db::CountRecipes(dir.path()), 0);
    auto [x, y] = ZoomBox(*d.windows.menus);
    u.Click(x, y);
  });
  // The menus window lists "import": the first key lights its row, Enter selects, v views.
  u.Then([&] {
    ASSERT_EQ(d.topWindow, d.windows.menus);
    u.Key(0, ks::kScanDown).Key(ks::kEnter).Key('v');
  });
  u.Then([&] {
    ASSERT_NE(d.topWindow, d.windows.menus);
    EXPECT_EQ(d.topWindow->kind, ui::kind::kMenu);
    run.Snap("journey_first_start_menu.png");
    u.Key(0, ks::kScanDown).Key(ks::kEnter).Key('v');  // the first recipe, viewed
  });
  u.Then([&] {
    ASSERT_EQ(d.topWindow->kind, ui::kind::kRecipe);
    run.Snap("journey_first_start_recipe.png");
    first = PictureHash(run.app().kit());
    u.Key('n');
  });
  u.Then([&] {
    second = PictureHash(run.app().kit());
    EXPECT_NE(second, first) << "next shows another recipe";
    run.Snap("journey_first_start_next.png");
    u.Key('p');
  });
  u.Then([&] {
    EXPECT_EQ(PictureHash(run.app().kit()), first) << "prev shows the first recipe again";
    u.Key('d');  // done: back to the menu window
  });
  u.Then([&] { EXPECT_EQ(d.topWindow->kind, ui::kind::kMenu); });
  run.Run();

  // The same file imported by plumoctl into a fresh folder gives the same database.
  test_support::TempDir cli("journey");
  ASSERT_EQ(RunProgram({PLUMO_PLUMOCTL_EXE, "--dir", cli.path(), "import", file}).status, 0);
  for (const char* f : {"PLUMO.IDX", "PLUMO.DRC", "PLUMO.CAT", "IMPORT.MNU"}) {
    SCOPED_TRACE(f);
    const std::string mine = ReadFile(dir / f);
    EXPECT_FALSE(mine.empty());
    EXPECT_TRUE(mine == ReadFile(cli / f)) << "differs from plumoctl's";
  }
  EXPECT_TRUE(test_support::Exists(dir / "PLUMO.DSK"));
  auto check = RunProgram({PLUMO_PLUMOCTL_EXE, "--dir", dir.path(), "check"});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
}

}  // namespace
}  // namespace plumo::e2e
