// The menus and menu windows in the real program on the headless backend: the start-up listing,
// a session by keys that views, removes, closes and creates, and the heap back at its mark.
#include <gtest/gtest.h>

#include <memory>

#include "db/locked_directory.h"
#include "e2e/app_harness.h"
#include "menu_window_fixture.h"

namespace plumo::menus::testing {
namespace {

using ui::keys::kEnter;
using ui::keys::kEsc;
using ui::keys::kScanDown;

TEST(MenusWindowInTheProgram, ASessionByKeysChangesTheFilesAndGivesBackEveryByte) {
  e2e::AppRun run;
  test_support::WriteFile(run.dir + "LUNCH.MNU", MenuBytes("lunch", Entries({1, 2, 3})));
  test_support::WriteFile(run.dir + "SUPPER.MNU", MenuBytes("supper", Entries({4})));
  ASSERT_TRUE(run.app->StartUp());
  ui::Desktop& d = run.desktop();
  // The program holds its directory's lock; take it here while the shell does not yet.
  std::unique_ptr<db::LockedDirectory> lock;
  if (d.database == nullptr) {
    db::LockOptions options;
    options.wait = db::LockWait::kNever;
    options.recover = false;
    lock = std::make_unique<db::LockedDirectory>(run.dir, options);
    ASSERT_TRUE(lock->ok()) << lock->error();
    d.database = lock.get();
  }
  auto* menus = dynamic_cast<MenusWindow*>(d.windows.menus);
  ASSERT_NE(menus, nullptr);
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
  d.database = nullptr;
  EXPECT_EQ(run.app->heapDifference, 0);
  EXPECT_FALSE(run.app->heapError) << run.Messages();
  EXPECT_TRUE(test_support::ReadFile(run.dir + "LUNCH.MNU") == MenuBytes("lunch", Entries({2, 3})));
  EXPECT_TRUE(test_support::ReadFile(run.dir + "newone.MNU") == MenuBytes("new one", {}));
  EXPECT_TRUE(test_support::ReadFile(run.dir + "SUPPER.MNU") == MenuBytes("supper", Entries({4})));
  EXPECT_FALSE(test_support::Exists(run.dir + kMenuRewriteTempFile));
}

}  // namespace
}  // namespace plumo::menus::testing
