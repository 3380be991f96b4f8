// The menus and menu windows in the real program on the headless backend: the start-up listing,
// a session by keys that views, removes, closes and creates, and the heap back at its mark.
#include <gtest/gtest.h>

#include <memory>

#include "db/locked_directory.h"
#include "e2e/app_harness.h"
#include "menu_window_fixture.h"
#include "db/windows/locked_database.h"

namespace plumo::menus::testing {
namespace {

using ui::keys::kEnter;
using ui::keys::kEsc;
using ui::keys::kScanDown;

// The real program on a directory holding the menus lunch (recipes 1, 2, 3) and supper (4),
// started. The program holds its directory's lock; where the shell does not yet, the run takes
// it for the windows (and gives it up before its own end).
struct TwoMenusRun : e2e::AppRun {
  ~TwoMenusRun() { desktop().services.Provide<const db::LockedDirectory>(nullptr); }
  // Start-up; the menus window, not yet on top.
  MenusWindow* Start() {
    test_support::WriteFile(dir + "LUNCH.MNU", MenuBytes("lunch", Entries({1, 2, 3})));
    test_support::WriteFile(dir + "SUPPER.MNU", MenuBytes("supper", Entries({4})));
    if (!app->StartUp()) return nullptr;
    ui::Desktop& d = desktop();
    if (db::LockedDatabase(d) == nullptr) {
      db::LockOptions options;
      options.wait = db::LockWait::kNever;
      options.recover = false;
      lock = std::make_unique<db::LockedDirectory>(dir, options);
      if (!lock->ok()) return nullptr;
      d.services.Provide<const db::LockedDirectory>(lock.get());
    }
    return dynamic_cast<MenusWindow*>(d.windows.menus);
  }
  std::unique_ptr<db::LockedDirectory> lock;
};

TEST(MenusWindowInTheProgram, ASessionByKeysChangesTheFilesAndGivesBackEveryByte) {
  TwoMenusRun run;
  MenusWindow* menus = run.Start();
  ASSERT_NE(menus, nullptr) << (run.lock ? run.lock->error() : "");
  ui::Desktop& d = run.desktop();
  ASSERT_EQ(menus->menuList()->count, 2);
  EXPECT_EQ(menus->menuList()->Item(0)->secondText, run.dir + "LUNCH.MNU");
  menus->BringToFront();
  menus->ToggleZoom(true);
  kit::HeadlessBackend& s = run.script();
  // Menus list: light the first row, choose it, view it.
  s.Key(0, kScanDown).Key(kEnter).Key('v').Wait(2);
  // Menu window: light and choose the first recipe, remove it, close the window.
  s.Key(0, kScanDown).Key(kEnter).Key('r').Wait(2).Key(kEsc).Wait(4);
  // Menus window again: a new menu.
  s.Key('n').Wait(10).Type("new one").Key(kEnter).Wait(2);
  run.app->MainLoop();
  EXPECT_FALSE(run.app->watchdogFired);
  EXPECT_EQ(run.app->heapDifference, 0);
  run.app->Shutdown();
  d.services.Provide<const db::LockedDirectory>(nullptr);
  EXPECT_EQ(run.app->heapDifference, 0);
  EXPECT_FALSE(run.app->heapError) << run.Messages();
  EXPECT_TRUE(test_support::ReadFile(run.dir + "LUNCH.MNU") == MenuBytes("lunch", Entries({2, 3})));
  EXPECT_TRUE(test_support::ReadFile(run.dir + "newone.MNU") == MenuBytes("new one", {}));
  EXPECT_TRUE(test_support::ReadFile(run.dir + "SUPPER.MNU") == MenuBytes("supper", Entries({4})));
  EXPECT_FALSE(test_support::Exists(run.dir + platform::kRewriteTempFile));
}

}  // namespace
}  // namespace plumo::menus::testing

namespace plumo::menus::testing {
namespace {

// Every action of both windows once, in the real program: nothing they made is left at the
// heap check.
TEST(MenusWindowInTheProgram, EveryActionGivesBackEveryByte) {
  TwoMenusRun run;
  MenusWindow* menus = run.Start();
  ASSERT_NE(menus, nullptr) << (run.lock ? run.lock->error() : "");
  ui::Desktop& d = run.desktop();
  d.options.autoTile = 0;
  menus->BringToFront();
  menus->ToggleZoom(true);
  ui::ListBox& list = *menus->menuList();
  // Both menus open; supper moved away from lunch.
  list.selectedItem = list.Item(1);
  menus->ViewMenu();
  MenuWindow* supper = menus->WindowOf(list.Item(1));
  ASSERT_NE(supper, nullptr);
  supper->MoveTo(400, 340);
  list.selectedItem = list.Item(0);
  menus->ViewMenu();
  MenuWindow* lunch = menus->WindowOf(list.Item(0));
  ASSERT_NE(lunch, nullptr);
  // Copy, remove, print with the box, the low-memory box.
  lunch->recipeList()->selectedItem = lunch->recipeList()->Item(0);
  CopyRecipeToMenu(*supper, 1, *lunch);
  lunch->RemoveAction();
  ::setenv("PLUMO_LPT1", (run.dir + "no such dir/lp").c_str(), 1);
  d.options.printerPort = 1;
  lunch->recipeList()->selectedItem = lunch->recipeList()->Item(0);
  run.script().Wait(3).Key(ui::keys::kEnter).Wait(3);
  lunch->PrintAction();
  ::unsetenv("PLUMO_LPT1");
  menus->freeMemory = [] { return uint64_t{kLowMemoryBytes}; };
  test_support::WriteFile(run.dir + "BIG.MNU", MenuBytes("big", Entries({5, 6, 7})));
  d.notices.Announce(ui::MenuAdded{"big", run.dir + "BIG.MNU"});
  list.selectedItem = list.Item(2);
  run.script().Wait(3).Key(ui::keys::kEnter).Wait(3);
  menus->ViewMenu();
  menus->freeMemory = nullptr;
  // Rename lunch while open, then delete supper while open.
  list.selectedItem = list.Item(0);
  menus->BringToFront();
  run.script().Wait(6).Type("brunch").Key(ui::keys::kEnter).Wait(3);
  menus->RenameAction();
  list.selectedItem = list.Item(1);
  menus->DeleteAction();
  // The fixed menu announced twice, open in between.
  test_support::WriteFile(run.dir + "SEARCH.MNU", MenuBytes("search", Entries({8})));
  d.notices.Announce(ui::MenuAdded{"search", run.dir + "SEARCH.MNU"});
  list.selectedItem = list.Item(list.count - 1);
  menus->ViewMenu();
  d.notices.Announce(ui::MenuAdded{"search", run.dir + "SEARCH.MNU"});
  d.notices.Announce(ui::MenusChanged{});
  run.app->MainLoop();
  run.app->Shutdown();
  d.services.Provide<const db::LockedDirectory>(nullptr);
  EXPECT_EQ(run.app->heapDifference, 0);
  EXPECT_FALSE(run.app->heapError) << run.Messages();
  EXPECT_TRUE(test_support::Exists(run.dir + "brunch.MNU"));
  EXPECT_FALSE(test_support::Exists(run.dir + "SUPPER.MNU"));
}

}  // namespace
}  // namespace plumo::menus::testing
