// Journey: edit a recipe held by two menus and see the change in both: the recipe window's
// editor puts "Best " before the title of "Apple Pie", the save question is answered "o k", and
// the index, the import menu and the search menu all hold "Best Apple Pie" under one new key,
// while both open menu windows show it.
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
#include "ui/window.h"

namespace plumo::e2e {
namespace {

const char* const kRecipes =
    "Title: Apple Pie\r\nCategories: Desserts, Pies\r\nSix apples.\r\nBake.\r\n-----\r\n"
    "Title: Bean Soup\r\nCategories: Soups\r\nBeans.\r\n-----\r\n"
    "Title: Carrot Cake\r\nCategories: Desserts\r\nCarrots.\r\n-----\r\n"
    "Title: Dill Bread\r\nCategories: Breads\r\nDill.\r\n-----\r\n";

TEST(Journey, AnEditedRecipeChangesInEveryMenuThatHoldsIt) {
  test_support::TempDir dir("journey");
  ASSERT_TRUE(ImportedByPlumoctl(dir.path(), dir / "in.txt", kRecipes));
  ASSERT_EQ(RunPlumoctl(dir.path(), {"search", "--title", "pie"}).status, 0);
  ASSERT_EQ(db::ReadMenuEntries(dir / "SEARCH.MNU").size(), 1u);

  JourneyRun run(dir.path());
  JourneyUser& u = run.user();
  ui::Desktop& d = run.desktop();
  ui::Window* searchMenu = nullptr;
  ui::Window* importMenu = nullptr;
  u.Then([&] {
    auto [x, y] = ZoomBox(*d.windows.menus);
    u.Click(x, y);
  });
  // The menus window lists import, then search: view search first.
  u.Then([&] {
    ASSERT_EQ(d.topWindow, d.windows.menus);
    u.Key(0, ks::kScanDown).Key(0, ks::kScanDown).Key(ks::kEnter).Key('v');
  });
  u.Then([&] {
    searchMenu = d.topWindow;
    ASSERT_EQ(searchMenu->kind, ui::kind::kMenu);
    ui::Window* menus = d.windows.menus;
    u.Click((menus->x1 + menus->x2) / 2, menus->y1 + 4);  // its title bar raises it
  });
  u.Then([&] {
    ASSERT_EQ(d.topWindow, d.windows.menus);
    u.Key(0, ks::kScanUp).Key(ks::kEnter).Key('v');
  });
  u.Then([&] {
    importMenu = d.topWindow;
    ASSERT_EQ(importMenu->kind, ui::kind::kMenu);
    ASSERT_NE(importMenu, searchMenu);
    run.Snap("journey_edit_two_menus.png");
    u.Key(0, ks::kScanDown).Key(ks::kEnter).Key('v');  // Apple Pie, the first entry
  });
  u.Then([&] {
    ASSERT_EQ(d.topWindow->kind, ui::kind::kRecipe);
    u.Key('e');
  });
  // The edit starts on the title at its first column: "Best " goes before it; Esc asks.
  u.ThenInLoop([&] { u.Type("Best ").Key(ks::kEsc); });
  u.ThenInLoop([&] {
    run.Snap("journey_edit_save_question.png");
    u.Key(ks::kEnter);  // o k
  });
  u.Then([&] {
    run.Snap("journey_edit_saved.png");
    u.Key('d');  // done
  });
  u.Then([&] { run.Snap("journey_edit_menus_after.png"); });
  run.Run();

  const std::vector<db::RecipeRecord> index = db::ReadIndex(dir.path());
  ASSERT_EQ(index.size(), 4u);
  EXPECT_EQ(index[0].title, "Bean Soup");
  EXPECT_EQ(index[1].title, "Best Apple Pie");
  const db::RecipeRecord edited = index[1];
  EXPECT_EQ(edited.categories, "Desserts, Pies");
  std::string text;
  ASSERT_TRUE(db::ReadRecipeBytes(dir.path(), edited, text));
  EXPECT_EQ(text, "Six apples.\r\nBake.\r\n");
  for (const char* menu : {"IMPORT.MNU", "SEARCH.MNU"}) {
    SCOPED_TRACE(menu);
    const std::vector<db::RecipeRecord> entries = db::ReadMenuEntries(dir / menu);
    int found = 0;
    for (const auto& e : entries) {
      EXPECT_NE(e.title, "Apple Pie");
      if (e.title == "Best Apple Pie") {
        ++found;
        EXPECT_EQ(e, edited);
      }
    }
    EXPECT_EQ(found, 1);
  }
  auto check = RunPlumoctl(dir.path(), {"check"});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
}

}  // namespace
}  // namespace plumo::e2e
