// Journey: "delete rec" of a menu from the maintenance window, then Ctrl-Z: a confirm box names the
// step, "o k" takes it back, and every recipe is back in every menu, in the files and in the
// windows; Shift-Ctrl-Z does it again.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "db/database.h"
#include "db/menu_file.h"
#include "db/undo.h"
#include "db/windows/maintenance_window.h"
#include "journey_user.h"
#include "menus/menu_window.h"
#include "menus/menus_window.h"
#include "shell/undo_key.h"
#include "support/files.h"
#include "support/locked.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "ui/dialogs.h"
#include "ui/event_codes.h"

namespace plumo::e2e {
namespace {

namespace ks = ui::keys;
using test_support::RunProgram;

// Passed beside ks::kCtrlZ for undo and redo alike; only the shift argument of Key tells the two
// apart.
constexpr uint8_t kScanZ = 0x2C;

// The titles stand in alphabetical order, so index positions 0 to 3 are Apple Pie, Bean Soup,
// Carrot Cake and Dill Bread, and the test below picks recipes by those positions.
const char* const kRecipes =
    "Title: Apple Pie\r\nCategories: Desserts, Pies\r\nSix apples.\r\nBake.\r\n-----\r\n"
    "Title: Bean Soup\r\nCategories: Soups\r\nBeans.\r\n-----\r\n"
    "Title: Carrot Cake\r\nCategories: Desserts\r\nCarrots.\r\nSugar.\r\n-----\r\n"
    "Title: Dill Bread\r\nCategories: Breads\r\nDill.\r\n-----\r\n";

// The database files (not the lock, the desktop file or the undo folder), name -> bytes.
std::map<std::string, std::string> DatabaseFiles(const std::string& dir) {
  // A map sorts by name, so two snapshots compare equal whatever order the directory is listed in,
  // and a file added, removed or changed by one byte makes them differ.
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name == "PLUMO.LCK" || name == "PLUMO.DSK" || name == db::kUndoFolder) continue;
    files[name] = test_support::ReadFile(e.path().string());
  }
  return files;
}

TEST(Journey, DeleteRecOfAMenuThenUndoItFromTheKeyboard) {
  test_support::TempDir dir("journey");
  test_support::WriteFile(dir / "in.txt", kRecipes);
  ASSERT_EQ(RunProgram({PLUMO_PLUMOCTL_EXE, "--dir", dir.path(), "import", dir / "in.txt"}).status, 0);
  // new-menu prints the file it made.
  auto made = [&](const char* name) {
    // EXPECT and not ASSERT, because the lambda returns a value and a gtest ASSERT can only leave
    // a void function.
    auto r = RunProgram({PLUMO_PLUMOCTL_EXE, "--dir", dir.path(), "new-menu", name});
    EXPECT_EQ(r.status, 0);
    return dir / r.out.substr(0, r.out.find('\n'));
  };
  const std::string picnic = made("Picnic"), brunch = made("Brunch");
  const std::vector<db::RecipeRecord> index = db::ReadIndex(dir.path());
  ASSERT_EQ(index.size(), 4u);
  // Picnic gets Apple Pie and Carrot Cake, brunch gets Bean Soup and Carrot Cake. Deleting
  // Picnic's recipes must therefore leave 2 of 4 in the index and in IMPORT.MNU, and 1 of 2 in
  // brunch, which shares only Carrot Cake.
  for (int i : {0, 2}) ASSERT_EQ(db::InsertMenuEntry(test_support::Locked(dir.path()), picnic, 9, index[i]), db::CopyResult::kCopied);
  for (int i : {1, 2}) ASSERT_EQ(db::InsertMenuEntry(test_support::Locked(dir.path()), brunch, 9, index[i]), db::CopyResult::kCopied);
  const auto before = DatabaseFiles(dir.path());

  JourneyRun run(dir.path());
  JourneyUser& u = run.user();
  // The segments capture these locals by reference and run only inside run.Run(), so the locals
  // must live until it returns. The first segment fills in both window pointers for the later
  // ones.
  menus::MenusWindow* menus = nullptr;
  db::MaintenanceWindow* maintenance = nullptr;
  std::map<std::string, std::string> after;
  // The count each open menu window shows, by file.
  auto shown = [&](const std::string& path) {
    // Gives -1 when the menu has no open window, which keeps that case apart from an open window
    // with an empty list (0).
    auto* all = dynamic_cast<menus::MenusWindow*>(run.desktop().windows.menus);
    menus::MenuWindow* w = all != nullptr ? all->WindowOfPath(path) : nullptr;
    return w == nullptr ? -1 : w->recipeList()->count;
  };
  u.Then([&] {
    menus = dynamic_cast<menus::MenusWindow*>(run.desktop().windows.menus);
    ASSERT_NE(menus, nullptr);
    // These two windows are open before the delete, so the counts checked later show that open
    // windows follow the files. Picnic is left unopened until the undo has brought it back.
    for (const std::string& path : {dir / "IMPORT.MNU", brunch}) {
      menus->menuList()->selectedItem = menus->ItemOfPath(path);
      ASSERT_NE(menus->menuList()->selectedItem, nullptr) << path;
      menus->ViewMenu();
    }
    maintenance = dynamic_cast<db::MaintenanceWindow*>(run.desktop().windows.maintenance);
    ASSERT_NE(maintenance, nullptr);
    auto [x, y] = ZoomBox(*maintenance);
    u.Click(x, y);
  });
  u.Then([&] {
    ASSERT_TRUE(maintenance->IsOpen());
    for (ui::ListItem* i = maintenance->menuList()->firstItem; i != nullptr; i = i->next)
      if (i->secondText == picnic) maintenance->menuList()->selectedItem = i;
    ASSERT_NE(maintenance->menuList()->selectedItem, nullptr);
    u.Key('d');  // delete rec
  });
  u.Then([&] {
    after = DatabaseFiles(dir.path());
    EXPECT_EQ(db::ReadIndex(dir.path()).size(), 2u);
    // The snapshot is keyed by bare file name, so the folder is cut off the path before the
    // lookup.
    EXPECT_EQ(after.count(picnic.substr(picnic.rfind('/') + 1)), 0u);
    EXPECT_EQ(shown(dir / "IMPORT.MNU"), 2);
    EXPECT_EQ(shown(brunch), 1);
    EXPECT_EQ(menus->ItemOfPath(picnic), nullptr);
    run.Snap("journey_undo_deleted.png");
    u.Key(ks::kCtrlZ, kScanZ);
  });
  // The confirm box reads input in its own loop, so this has to be ThenInLoop: a Then segment
  // waits for further main-loop passes, which do not come while the box is open.
  u.ThenInLoop([&] {
    // The confirm box waits on top with the step's name.
    auto* box = dynamic_cast<ui::ConfirmBox*>(run.desktop().topWindow);
    ASSERT_NE(box, nullptr);
    run.Snap("journey_undo_confirm.png");
    u.Key(ks::kEnter);
  });
  u.Then([&] {
    // Compared inside EXPECT_TRUE, so a failure reports just false and does not print the bytes of
    // each file.
    EXPECT_TRUE(DatabaseFiles(dir.path()) == before);
    EXPECT_EQ(shown(dir / "IMPORT.MNU"), 4);
    EXPECT_EQ(shown(brunch), 2);
    ASSERT_NE(menus->ItemOfPath(picnic), nullptr);
    // The item is looked up afresh, since the delete had taken Picnic out of this list.
    menus->menuList()->selectedItem = menus->ItemOfPath(picnic);
    menus->ViewMenu();
    EXPECT_EQ(shown(picnic), 2);
    bool inMaintenanceList = false;
    for (ui::ListItem* i = maintenance->menuList()->firstItem; i != nullptr; i = i->next)
      inMaintenanceList = inMaintenanceList || i->secondText == picnic;
    EXPECT_TRUE(inMaintenanceList);
    run.desktop().RedrawAll();
    run.Snap("journey_undo_undone.png");
    u.Key(ks::kCtrlZ, kScanZ, 1);  // with Shift: redo
  });
  u.ThenInLoop([&] { u.Key(ks::kEnter); });
  u.Then([&] {
    EXPECT_TRUE(DatabaseFiles(dir.path()) == after);
    // The Picnic window opened after the undo must be gone once the redo removes its menu again.
    EXPECT_EQ(shown(picnic), -1);
    EXPECT_EQ(shown(dir / "IMPORT.MNU"), 2);
    u.Key(ks::kCtrlZ, kScanZ);
  });
  u.ThenInLoop([&] { u.Key(ks::kEsc); });  // cancel: nothing changes
  u.Then([&] {
    EXPECT_TRUE(DatabaseFiles(dir.path()) == after);
    // This has to stay in the last segment that reads the snapshot, since the map is empty from
    // here on.
    std::map<std::string, std::string>().swap(after);  // freed before the heap check
  });
  run.Run();
  auto check = RunProgram({PLUMO_PLUMOCTL_EXE, "--dir", dir.path(), "check"});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  // The steps are the folder's: plumoctl sees the desktop's and undoes the delete rec again.
  auto history = RunProgram({PLUMO_PLUMOCTL_EXE, "--dir", dir.path(), "history"});
  EXPECT_NE(history.out.find("delete rec of menu 'Picnic'"), std::string::npos) << history.out;
  EXPECT_EQ(RunProgram({PLUMO_PLUMOCTL_EXE, "--dir", dir.path(), "undo"}).status, 0);
  // The last Ctrl-Z was cancelled, so the delete rec was still in force and a single undo from
  // plumoctl leads back to the starting files.
  EXPECT_TRUE(DatabaseFiles(dir.path()) == before);
}

TEST(UndoQuestion, NamesTheStepAndFitsTheScreen) {
  db::UndoStepInfo step;
  step.what = "delete rec of menu 'Picnic'";
  step.recipes = 42;
  EXPECT_EQ(shell::UndoQuestion(step, false), "undo delete rec of menu 'Picnic' (42 recipes)?");
  step.recipes = 1;
  EXPECT_EQ(shell::UndoQuestion(step, true), "redo delete rec of menu 'Picnic' (1 recipe)?");
  step.recipes = -1;  // a killed operation's step: its count is unknown
  EXPECT_EQ(shell::UndoQuestion(step, false), "undo delete rec of menu 'Picnic'?");
  // This name is 6 + 60 + 11 + 60 + 1 = 138 characters long, so the full question would have 155
  // and must be shortened.
  step.what = "copy '" + std::string(60, 'x') + "' to menu '" + std::string(60, 'y') + "'";
  step.recipes = 1;
  const std::string q = shell::UndoQuestion(step, false);
  // At 8 pixels a character plus 100, the limit of 800 allows 87 characters (796); 88 would need
  // 804.
  EXPECT_LE(q.size() * 8 + 100, 800u) << q;
  // The last 15 characters show that the cut falls in the step's name, while the count and the
  // question mark are kept.
  EXPECT_EQ(q.substr(q.size() - 15), "... (1 recipe)?");
}

}  // namespace
}  // namespace plumo::e2e
