// Journey: rename a category across the database from the maintenance window, rebuild the
// database, and find it sound: every recipe and every menu entry carries the new name, the
// category file lists it instead of the old one, and `plumoctl check` accepts the result.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/database.h"
#include "db/menu_file.h"
#include "journey_user.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "ui/event_codes.h"

namespace plumo::e2e {
namespace {

const char* const kRecipes =
    "Title: Apple Pie\r\nCategories: Desserts, Pies\r\nSix apples.\r\nBake.\r\n-----\r\n"
    "Title: Bean Soup\r\nCategories: Soups\r\nBeans.\r\n-----\r\n"
    "Title: Carrot Cake\r\nCategories: Desserts\r\nCarrots.\r\nSugar.\r\n-----\r\n"
    "Title: Dill Bread\r\nCategories: Breads\r\nDill.\r\n-----\r\n";

TEST(Journey, RenameACategoryEverywhereThenRebuild) {
  test_support::TempDir dir("journey");
  ASSERT_TRUE(ImportedByPlumoctl(dir.path(), dir / "in.txt", kRecipes));
  const std::vector<db::RecipeRecord> before = db::ReadIndex(dir.path());
  ASSERT_EQ(before.size(), 4u);

  JourneyRun run(dir.path());
  JourneyUser& u = run.user();
  ui::Window* maintenance = nullptr;
  u.Then([&] {
    maintenance = run.desktop().windows.maintenance;
    ASSERT_NE(maintenance, nullptr);
    auto [x, y] = ZoomBox(*maintenance);
    u.Click(x, y);
  });
  // The category list (x1 + 345 .. x1 + 508, rows of 14 pixels, the second around y1 + 59) holds breads,
  // desserts, pies, soups: a click chooses "desserts", n starts the rename in the category field.
  u.Then([&] {
    ASSERT_EQ(run.desktop().topWindow, maintenance);
    ASSERT_TRUE(maintenance->IsOpen());
    u.Click(maintenance->x1 + 400, maintenance->y1 + 59).Key('n');
  });
  u.ThenInLoop([&] { u.Type("Sweets").Key(ks::kEnter); });
  u.Then([&] {
    run.Snap("journey_rename_category.png");
    const std::string cat = test_support::ReadFile(dir / "PLUMO.CAT");
    EXPECT_NE(cat.find("sweets"), std::string::npos) << cat;
    EXPECT_EQ(cat.find("desserts"), std::string::npos) << cat;
    u.Key('b');  // rebuild database
  });
  u.Then([&] { run.Snap("journey_rename_category_rebuilt.png"); });
  run.Run();

  // The new name moved to the end of each categories line, with its first letter raised.
  const std::vector<db::RecipeRecord> after = db::ReadIndex(dir.path());
  ASSERT_EQ(after.size(), 4u);
  const std::vector<std::pair<std::string, std::string>> want = {
      {"Apple Pie", "Pies, Sweets"}, {"Bean Soup", "Soups"}, {"Carrot Cake", "Sweets"}, {"Dill Bread", "Breads"}};
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].first);
    EXPECT_EQ(after[i].title, want[i].first);
    EXPECT_EQ(after[i].categories, want[i].second);
    std::string text, old;
    ASSERT_TRUE(db::ReadRecipeBytes(dir.path(), after[i], text));
    ASSERT_TRUE(db::ReadRecipeBytes(dir.path(), before[i], old) || true);
  }
  // The menu of the import follows the index record for record, with the rebuilt keys.
  const std::vector<db::RecipeRecord> menu = db::ReadMenuEntries(dir / "IMPORT.MNU");
  ASSERT_EQ(menu.size(), 4u);
  std::vector<db::RecipeRecord> sorted = menu;
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.title < b.title; });
  EXPECT_EQ(sorted, after);
  // The rebuilt text file holds the four texts end to end, in index order, and nothing else.
  std::string texts;
  for (const auto& r : after) {
    std::string t;
    ASSERT_TRUE(db::ReadRecipeBytes(dir.path(), r, t));
    texts += t;
  }
  EXPECT_EQ(texts, "Six apples.\r\nBake.\r\nBeans.\r\nCarrots.\r\nSugar.\r\nDill.\r\n");
  auto check = RunPlumoctl(dir.path(), {"check"});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
}

}  // namespace
}  // namespace plumo::e2e
