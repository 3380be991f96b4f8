// Journey: a folder of today's recipe files (a UTF-8 recipe text file, a saved web page, a
// MasterCook XML export) chosen as the import file in the import window; the recipes viewed in
// the recipe window. The database is the one plumoctl makes from the same folder, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "db/database.h"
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

TEST(Journey, AFolderOfWebPagesAndOtherFilesImportsAndShows) {
  test_support::TempDir dir("journey-formats");
  test_support::TempDir scratch("journey-formats");
  const std::string fixtures = std::string(PLUMO_SOURCE_DIR) + "/tests/exchange/fixtures/";
  const std::string folder = scratch.path() + "recipes/";
  std::filesystem::create_directories(folder + "saved");
  std::filesystem::copy_file(fixtures + "corpus_two.utf8.mmf", folder + "a-fish-and-pie.mmf");
  std::filesystem::copy_file(fixtures + "web_graph.html", folder + "saved/apple-pie.html");
  std::filesystem::copy_file(fixtures + "mastercook.mx2", folder + "saved/soup.mx2");

  JourneyRun run(dir.path());
  JourneyUser& u = run.user();
  ui::Desktop& d = run.desktop();
  u.Then([&] {
    auto [x, y] = ZoomBox(*d.windows.import);
    u.Click(x, y);
  });
  u.Then([&] { u.Key('i'); });
  u.ThenInLoop([&] { u.Type(folder).Key(ks::kEnter); });
  u.Then([&] { u.Key('s'); });
  u.Then([&] {
    EXPECT_EQ(db::CountRecipes(dir.path()), 4);
    auto [x, y] = ZoomBox(*d.windows.menus);
    u.Click(x, y);
  });
  u.Then([&] { u.Key(0, ks::kScanDown).Key(ks::kEnter).Key('v'); });
  u.Then([&] {
    ASSERT_EQ(d.topWindow->kind, ui::kind::kMenu);
    u.Key(0, ks::kScanDown).Key(ks::kEnter).Key('v');
  });
  u.Then([&] {
    ASSERT_EQ(d.topWindow->kind, ui::kind::kRecipe);
    run.Snap("journey_formats_utf8.png");  // the corpus recipe, its accents and degrees in place
    u.Key('n').Key('n');
  });
  u.Then([&] {
    run.Snap("journey_formats_web_page.png");
    u.Key('n');
  });
  u.Then([&] {
    run.Snap("journey_formats_mastercook.png");
    u.Key('d');
  });
  run.Run();

  test_support::TempDir cli("journey-formats");
  ASSERT_EQ(RunProgram({PLUMO_PLUMOCTL_EXE, "--dir", cli.path(), "import", folder}).status, 0);
  for (const char* f : {"PLUMO.IDX", "PLUMO.DRC", "PLUMO.CAT", "IMPORT.MNU"}) {
    SCOPED_TRACE(f);
    EXPECT_TRUE(ReadFile(dir / f) == ReadFile(cli / f)) << "differs from plumoctl's";
  }
}

}  // namespace
}  // namespace plumo::e2e
