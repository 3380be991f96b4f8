// Journey: search the titles for "soup", copy two of the results into a new menu by dragging
// them from the search menu's window onto the new menu's window, export that menu, and import
// the export into a fresh folder: the same recipes come back, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/database.h"
#include "db/menu_file.h"
#include "journey_user.h"
#include "menus/menus_window.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "ui/event_codes.h"
#include "ui/list_box.h"
#include "ui/window.h"

namespace plumo::e2e {
namespace {

const char* const kRecipes =
    "Title: Apple Pie\r\nCategories: Desserts, Pies\r\nSix apples.\r\nBake.\r\n-----\r\n"
    "Title: Bean Soup\r\nCategories: Soups, Beans\r\nBeans.\r\n  Simmer an hour.\r\n-----\r\n"
    "Title: Carrot Cake\r\nCategories: Desserts\r\nCarrots.\r\n-----\r\n"
    "Title: Onion Soup\r\nCategories: Soups, French\r\nOnions.\r\nGruyere.\r\n-----\r\n"
    "Title: Tomato Soup\r\nCategories: Soups\r\nTomatoes.\r\n-----\r\n";

// The middle of row k (from 1) of a list, as the list shows it now.
std::pair<int, int> Row(const ui::ListBox& list, int k) {
  return {(list.x1 + list.x2) / 2, list.y1 + 18 + 14 * (k - 1 - list.topRow)};
}

// The row (from 1) of the menus window's item with this name, 0 when none.
int MenuRow(ui::Desktop& d, const std::string& name) {
  const ui::ListBox* list = static_cast<menus::MenusWindow*>(d.windows.menus)->menuList();
  for (int i = 0; i < list->count; ++i)
    if (list->Item(i)->text == name) return i + 1;
  return 0;
}

// The first list among a window's controls (a menu window's recipe list), nullptr when it has
// none; callers assert on it, so a missing list fails the step instead of crashing the run.
ui::ListBox* ListOf(ui::Window* w) {
  for (ui::Control* c = w != nullptr ? w->controls : nullptr; c != nullptr; c = c->next)
    if (auto* list = dynamic_cast<ui::ListBox*>(c)) return list;
  return nullptr;
}

TEST(Journey, SearchCopyTwoIntoANewMenuExportAndImportElsewhere) {
  test_support::TempDir dir("journey");
  test_support::TempDir scratch("journey");
  ASSERT_TRUE(ImportedByPlumoctl(dir.path(), scratch / "in.txt", kRecipes));
  const std::string exported = scratch / "picks.txt";

  JourneyRun run(dir.path());
  JourneyUser& u = run.user();
  ui::Desktop& d = run.desktop();
  ui::Window* searchMenu = nullptr;
  ui::Window* picksMenu = nullptr;
  // The search: t edits the title field, s starts.
  u.Then([&] {
    auto [x, y] = ZoomBox(*d.windows.search);
    u.Click(x, y).Key('t');
  });
  u.ThenInLoop([&] { u.Type("soup").Key(ks::kEnter); });
  u.Then([&] { u.Key('s'); });
  u.Then([&] {
    EXPECT_EQ(db::ReadMenuEntries(dir / "SEARCH.MNU").size(), 3u);
    run.Snap("journey_search_done.png");
    auto [x, y] = ZoomBox(*d.windows.menus);
    u.Click(x, y).Key('n');  // a new menu
  });
  u.ThenInLoop([&] { u.Type("picks").Key(ks::kEnter); });
  // View the search menu, then the new one: a click on its row in the menus window, then v.
  auto view = [&](const char* name) {
    const int row = MenuRow(d, name);
    ASSERT_GT(row, 0);
    auto [x, y] = Row(*static_cast<menus::MenusWindow*>(d.windows.menus)->menuList(), row);
    u.Click(x, y).Key('v');
  };
  u.Then([&] { view("search"); });
  u.Then([&] {
    searchMenu = d.topWindow;
    ASSERT_EQ(searchMenu->kind, ui::kind::kMenu);
    ui::Window* menus = d.windows.menus;
    u.Click((menus->x1 + menus->x2) / 2, menus->y1 + 4);
  });
  u.Then([&] { view("picks"); });
  // The search menu's window lies under the others: a press on its frame raises it.
  u.Then([&] {
    picksMenu = d.topWindow;
    u.Click(searchMenu->x1 + 4, searchMenu->y2 - 4);
  });
  // Drag Bean Soup, then Onion Soup, from the search menu's list onto the picks menu's list.
  for (int k = 1; k <= 2; ++k) {
    u.Then([&, k] {
      ASSERT_EQ(d.topWindow, searchMenu);
      ASSERT_EQ(picksMenu->kind, ui::kind::kMenu);
      ASSERT_NE(picksMenu, searchMenu);
      const ui::ListBox* source = ListOf(searchMenu);
      const ui::ListBox* picks = ListOf(picksMenu);
      ASSERT_NE(source, nullptr) << "the search menu's window has no list";
      ASSERT_NE(picks, nullptr) << "the picks menu's window has no list";
      auto [fx, fy] = Row(*source, k);
      const ui::ListBox& target = *picks;
      const int tx = (target.x1 + target.x2) / 2, ty = (target.y1 + target.y2) / 2;
      u.MoveMouse(fx, fy).Press().Wait(4);
      for (int i = 1; i <= 6; ++i) u.MoveMouse(fx + (tx - fx) * i / 6, fy + (ty - fy) * i / 6).Wait(3);
      u.Release().Wait(6);
    });
  }
  u.Then([&] {
    run.Snap("journey_search_copied.png");
    EXPECT_EQ(db::ReadMenuEntries(dir / "picks.MNU").size(), 2u);
    auto [x, y] = ZoomBox(*d.windows.exportWindow);
    u.Click(x, y);
  });
  // The export: the menu chosen in its list, e types the file name, s starts.
  u.Then([&] {
    ui::Window* ex = d.windows.exportWindow;
    ASSERT_EQ(d.topWindow, ex);
    const ui::ListBox* menuList = ListOf(ex);
    ASSERT_NE(menuList, nullptr) << "the export window has no list";
    const ui::ListBox& list = *menuList;
    int row = 0;
    for (int i = 0; i < list.count; ++i)
      if (list.Item(i)->text == "picks") row = i + 1;
    ASSERT_GT(row, 0);
    auto [x, y] = Row(list, row);
    u.Click(x, y).Key('e');
  });
  u.ThenInLoop([&] { u.Type(exported).Key(ks::kEnter); });
  u.Then([&] { u.Key('s'); });
  u.Then([&] { run.Snap("journey_search_exported.png"); });
  run.Run();

  const std::vector<db::RecipeRecord> index = db::ReadIndex(dir.path());
  const std::vector<db::RecipeRecord> picks = db::ReadMenuEntries(dir / "picks.MNU");
  ASSERT_EQ(picks.size(), 2u);
  EXPECT_EQ(picks[0].title, "Bean Soup");
  EXPECT_EQ(picks[1].title, "Onion Soup");
  ASSERT_TRUE(test_support::Exists(exported));

  test_support::TempDir fresh("journey");
  ASSERT_EQ(RunPlumoctl(fresh.path(), {"import", exported}).status, 0);
  const std::vector<db::RecipeRecord> back = db::ReadIndex(fresh.path());
  ASSERT_EQ(back.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(picks[i].title);
    EXPECT_EQ(back[i].title, picks[i].title);
    EXPECT_EQ(back[i].categories, picks[i].categories);
    std::string was, is;
    ASSERT_TRUE(db::ReadRecipeBytes(dir.path(), picks[i], was));
    ASSERT_TRUE(db::ReadRecipeBytes(fresh.path(), back[i], is));
    EXPECT_EQ(is, was);
  }
  for (const std::string& d2 : {dir.path(), fresh.path()}) {
    auto check = RunPlumoctl(d2, {"check"});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
  }
}

}  // namespace
}  // namespace plumo::e2e
