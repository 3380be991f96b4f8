// The maintenance window on the real program, headless: its picture with the count and the
// selections, every operation started from the window giving the same files as the engine's own
// run, the title kept true, the menu lists and menu windows after "delete rec" and a rebuild,
// the focus keys and the rename rules, and every byte given back at shutdown.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "db/database.h"
#include "db/maintenance.h"
#include "db/maintenance_fixture.h"
#include "db/windows/maintenance_window.h"
#include "e2e/app_harness.h"
#include "kit/headless_backend.h"
#include "menus/menu_window.h"
#include "menus/menus_window.h"
#include "search/windows/bar_watcher.h"
#include "search/windows/search_window.h"
#include "support/files.h"
#include "support/locked.h"
#include "support/message_look.h"
#include "support/small_disk.h"
#include "support/redraw_counter.h"
#include "support/temp_dir.h"
#include "ui/dialogs.h"
#include "ui/list_box.h"
#include "ui/palette.h"

namespace plumo::db {
namespace {

using testing_support::GenerateDatabase;
using testing_support::Snapshot;
using test_support::ReadFile;

constexpr uint8_t kEnter = 13, kEsc = 27;

// The real program with the maintenance window open on top and its menu list holding every
// menu file of the directory (as the menus window fills it).
struct MaintenanceRun : e2e::AppRun {
  using AppRun::AppRun;
  MaintenanceWindow* Open() { return static_cast<MaintenanceWindow*>(StartWithOnTop(&ui::FixedWindows::maintenance)); }
  // Open() on a database generated from this seed.
  MaintenanceWindow* OpenOnGenerated(unsigned seed, const testing_support::GenOptions& options = {}) {
    GenerateDatabase(dir, seed, options);
    return Open();
  }
  // The item of a menu file in the window's list, added when the menus window did not list it.
  ui::ListItem* MenuItem(MaintenanceWindow* w, const std::string& file, const std::string& name) {
    const std::string path = dir + file;
    for (ui::ListItem* i = w->menuList()->firstItem; i != nullptr; i = i->next)
      if (i->secondText == path) return i;
    return w->menuList()->AddItem(0, name, path, 0);
  }
  // The menus window with a window of its own open on each of these menu files; null, and a
  // failure, when it is missing or does not list one of them.
  menus::MenusWindow* ViewFromTheMenusWindow(std::initializer_list<std::string> paths) {
    auto* menus = dynamic_cast<menus::MenusWindow*>(desktop().windows.menus);
    if (menus == nullptr) return nullptr;
    for (const std::string& path : paths) {
      menus->menuList()->selectedItem = menus->ItemOfPath(path);
      if (menus->menuList()->selectedItem == nullptr) {
        ADD_FAILURE() << path << " is not listed";
        return nullptr;
      }
      menus->ViewMenu();
    }
    return menus;
  }
  // "delete rec" of MENU0.MNU by its key, the window brought to the front first.
  void DeleteRecOfMenu0(MaintenanceWindow* w) {
    w->BringToFront();
    w->menuList()->selectedItem = MenuItem(w, "MENU0.MNU", "menu 0");
    script().Key('d');
    Loop();
  }
  ui::ListItem* CategoryItem(MaintenanceWindow* w, const std::string& name) {
    for (ui::ListItem* i = w->categoryList()->firstItem; i != nullptr; i = i->next)
      if (i->text == name) return i;
    return nullptr;
  }
};

std::map<std::string, std::string> Files(const std::string& dir) {
  std::map<std::string, std::string> files = Snapshot(dir);
  files.erase("PLUMO.LCK");
  return files;
}

struct OperationCase {
  const char* name;
  char key;                  // the window's key for it
  bool needsMenu, needsCategory;
  std::function<MaintenanceResult(const std::string& dir)> engine;
};

// Each operation by its key in the window against the engine on a copy taken after start-up.
TEST(MaintenanceWindowRun, EveryOperationGivesTheEnginesFilesByteForByte) {
  const std::string menuFile = "MENU2.MNU", category = "beef";
  const OperationCase cases[] = {
      {"delete rec", 'd', true, false,
       [&](const std::string& dir) { return DeleteMenuRecipes(test_support::Recovered(dir), dir + menuFile, true); }},
      {"add categ", 'A', true, true,
       [&](const std::string& dir) { return AddCategoryToMenu(test_support::Recovered(dir), category, dir + menuFile); }},
      {"remove categ", 'r', true, true,
       [&](const std::string& dir) { return RemoveCategoryFromMenu(test_support::Recovered(dir), category, dir + menuFile); }},
      {"delete", 'L', false, true, [&](const std::string& dir) { return DeleteCategory(test_support::Recovered(dir), category); }},
      {"rebuild database", 'b', false, false, [&](const std::string& dir) { return RebuildDatabase(test_support::Recovered(dir)); }},
  };
  for (const OperationCase& c : cases) {
    SCOPED_TRACE(c.name);
    MaintenanceRun run;
    GenerateDatabase(run.dir, 11, {.strays = false});
    test_support::TempDir copy("maintcopy");  // made before the heap mark
    MaintenanceWindow* w = run.Open();
    testing_support::CopyDir(run.dir, copy.path());
    if (c.needsMenu) w->menuList()->selectedItem = run.MenuItem(w, menuFile, "menu 2");
    if (c.needsCategory) w->categoryList()->selectedItem = run.CategoryItem(w, category);
    run.script().Key(static_cast<uint8_t>(c.key));
    run.Loop();
    const MaintenanceResult expected = c.engine(copy.path());  // locked and recovered inside
    EXPECT_TRUE(expected.ok());
    EXPECT_TRUE(w->lastResult.ok());
    EXPECT_EQ(Files(run.dir), Files(copy.path()));
    EXPECT_EQ(w->recipeCount, CountRecipes(run.dir));
    run.End();
  }
}

TEST(MaintenanceWindowRun, RenameByItsEntryGivesTheEnginesFiles) {
  MaintenanceRun run;
  GenerateDatabase(run.dir, 5);
  test_support::TempDir copy("maintcopy");  // made before the heap mark
  MaintenanceWindow* w = run.Open();
  testing_support::CopyDir(run.dir, copy.path());
  w->categoryList()->selectedItem = run.CategoryItem(w, "pie ");
  ASSERT_NE(w->categoryList()->selectedItem, nullptr);
  run.script().Key('n').Wait(10).Type("Tart").Key(kEnter);  // the entry empties the key buffer
  run.Loop();
  ASSERT_TRUE(RenameCategory(test_support::Recovered(copy.path()), "pie ", "Tart").ok());
  EXPECT_EQ(Files(run.dir), Files(copy.path()));
  // Both category lists follow PLUMO.CAT.
  EXPECT_NE(run.CategoryItem(w, "tart"), nullptr);
  EXPECT_EQ(run.CategoryItem(w, "pie "), nullptr);
  auto* search = static_cast<search::SearchWindow*>(run.desktop().windows.search);
  EXPECT_EQ(std::count(search->categoryList.names.begin(), search->categoryList.names.end(), "tart"), 1);
  run.End();
}

TEST(MaintenanceWindowRename, UnchangedOrEmptiedNameChangesNothing) {
  const struct {
    const char* name;
    std::vector<uint8_t> keys;
  } cases[] = {
      {"enter at once", {kEnter}},
      {"esc", {'x', kEsc}},
      {"emptied", {' ', kEnter}},
      {"typed the same", {'b', 'e', 'e', 'f', kEnter}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MaintenanceRun run;
    MaintenanceWindow* w = run.OpenOnGenerated(3);
    auto before = Files(run.dir);
    w->categoryList()->selectedItem = run.CategoryItem(w, "beef");
    run.script().Key('N').Wait(10);
    for (uint8_t k : c.keys) run.script().Key(k);
    run.Loop();
    EXPECT_EQ(Files(run.dir), before);
    before.clear();  // freed before the heap check
    run.End();
  }
}

TEST(MaintenanceWindowActions, MissingSelectionsDoNothing) {
  MaintenanceRun run;
  MaintenanceWindow* w = run.OpenOnGenerated(4);
  auto before = Files(run.dir);
  // A menu but no category: add, remove, rename and delete do nothing; no menu: delete rec.
  w->menuList()->selectedItem = run.MenuItem(w, "MENU1.MNU", "menu 1");
  for (char key : {'a', 'r', 'n', 'l'}) run.script().Key(static_cast<uint8_t>(key));
  run.Loop();
  EXPECT_EQ(Files(run.dir), before);
  w->menuList()->selectedItem = nullptr;
  w->categoryList()->selectedItem = run.CategoryItem(w, "beef");
  run.script().Key('d');
  run.Loop();
  EXPECT_EQ(Files(run.dir), before);
  before.clear();  // freed before the heap check
  run.End();
}

// "delete rec": the count is taken again (the menu lists a recipe twice and one that is gone),
// the menu leaves the lists through the menus window's link, and the other menu windows reload.
TEST(MaintenanceWindowDeleteRec, CountsAgainRemovesTheMenuAndReloadsMenuWindows) {
  MaintenanceRun run;
  MaintenanceWindow* w = run.OpenOnGenerated(9, {.strays = false});
  std::vector<std::string> removed;
  int reloads = 0;
  ui::NoticeBus& bus = run.desktop().notices;
  ui::Subscription gone = bus.Subscribe<ui::MenuGone>([&](const ui::MenuGone& n) { removed.push_back(n.path); });
  ui::Subscription changed = bus.Subscribe<ui::MenusChanged>([&](const ui::MenusChanged&) { ++reloads; });
  // Two menu files that differ only in case: only the exact path goes.
  test_support::WriteFile(run.dir + "menu0.MNU", ReadFile(run.dir + "MENU0.MNU"));
  ui::ListItem* target = run.MenuItem(w, "MENU0.MNU", "menu 0");
  run.MenuItem(w, "menu0.MNU", "menu 0 too");
  w->menuList()->selectedItem = target;
  const int32_t before = CountRecipes(run.dir);
  const size_t entries = ReadFile(run.dir + "MENU0.MNU").size() / 130 - 1;
  run.script().Key('D');
  run.Loop();
  EXPECT_FALSE(test_support::Exists(run.dir + "MENU0.MNU"));
  EXPECT_TRUE(test_support::Exists(run.dir + "menu0.MNU"));
  EXPECT_EQ(w->recipeCount, CountRecipes(run.dir));
  EXPECT_NE(w->recipeCount, before - static_cast<int32_t>(entries));
  EXPECT_EQ(removed, (std::vector<std::string>{run.dir + "MENU0.MNU"}));
  EXPECT_EQ(reloads, 1);
  bool exactGone = true, caseTwinKept = false;
  for (ui::ListItem* i = w->menuList()->firstItem; i != nullptr; i = i->next) {
    if (i->secondText == run.dir + "MENU0.MNU") exactGone = false;
    if (i->secondText == run.dir + "menu0.MNU") caseTwinKept = true;
  }
  EXPECT_TRUE(exactGone);
  EXPECT_TRUE(caseTwinKept);
  EXPECT_EQ(w->menuList()->selectedItem, nullptr);
  // A rebuild reloads the menu windows too. The case twin still lists the deleted recipes, so the
  // index does not account for it: the rebuild refuses, and Enter answers its message box.
  run.script().Key('b').Wait(5).Key(kEnter);
  run.Loop();
  EXPECT_EQ(reloads, 2);
  EXPECT_FALSE(w->lastResult.ok());
  w->lastResult = {};
  gone.Reset();
  changed.Reset();
  std::vector<std::string>().swap(removed);  // freed before the heap check
  run.End();
}

// The program on a database of 21 menus, MENU0.MNU to have its recipes deleted and MENU1.MNU to
// stay (their paths made before the heap mark).
struct DeleteRecRun : MaintenanceRun {
  DeleteRecRun() { GenerateDatabase(dir, 21); }
  const std::string gone = dir + "MENU0.MNU", kept = dir + "MENU1.MNU";
};

// With the real menus window: the deleted menu's window closes and its item goes from every list;
// the other open menu window shows its file as it is after "delete rec" and after a rebuild.
TEST(MaintenanceWindowDeleteRec, OpenMenuWindowsCloseOrShowTheirFilesAgain) {
  DeleteRecRun run;
  const std::string &gone = run.gone, &kept = run.kept;
  MaintenanceWindow* w = run.Open();
  if (run.desktop().windows.menus == nullptr) GTEST_SKIP() << "no menus window in this build";
  menus::MenusWindow* menus = run.ViewFromTheMenusWindow({gone, kept});
  ASSERT_NE(menus, nullptr);
  ASSERT_NE(menus->WindowOfPath(gone), nullptr);
  run.DeleteRecOfMenu0(w);
  EXPECT_EQ(menus->WindowOfPath(gone), nullptr);
  EXPECT_EQ(menus->ItemOfPath(gone), nullptr);
  EXPECT_EQ(run.app->menuCatalogue().Find(gone), nullptr);
  for (ui::ListItem* i = w->menuList()->firstItem; i != nullptr; i = i->next) EXPECT_NE(i->secondText, gone);
  auto entries = [&] { return static_cast<int>(ReadFile(kept).size() / 130) - 1; };
  auto* keptWindow = menus->WindowOfPath(kept);
  ASSERT_NE(keptWindow, nullptr);
  EXPECT_EQ(keptWindow->recipeList()->count, entries());
  // A recipe of the kept menu leaves the index behind the windows' back: the index no longer
  // accounts for the menu, so the rebuild refuses, says so in a message box and changes nothing.
  const RecipeRecord first = testing_support::Records(ReadFile(kept), 1).front();
  {
    const std::string index = ReadFile(run.dir + "PLUMO.IDX");
    std::string rest;
    for (const RecipeRecord& r : testing_support::Records(index))
      if (r.textOffset != first.textOffset) rest += testing_support::RecordString(r);
    test_support::WriteFile(run.dir + "PLUMO.IDX", rest);
  }
  auto before = Files(run.dir);
  const int shownBefore = keptWindow->recipeList()->count;
  run.script().Key('B').Wait(5).Key(kEnter).Wait(5);  // Enter answers the message box
  run.Loop();
  EXPECT_EQ(Files(run.dir), before);
  EXPECT_EQ(keptWindow->recipeList()->count, shownBefore);
  EXPECT_EQ(keptWindow->recipeList()->count, entries());
  before.clear();  // freed before the heap check
  w->lastResult = {};
  run.End();
}

// "delete rec" with another menu's window open: the menus window, told that a menu is gone and
// that the menus changed, and the maintenance window redraw the desktop once between them.
TEST(MaintenanceWindowDeleteRec, WithAMenuWindowOpenTheDesktopIsRedrawnOnce) {
  DeleteRecRun run;
  const std::string &gone = run.gone, &kept = run.kept;
  MaintenanceWindow* w = run.Open();
  menus::MenusWindow* menus = run.ViewFromTheMenusWindow({kept});
  ASSERT_NE(menus, nullptr);
  ASSERT_NE(menus->WindowOf(menus->ItemOfPath(kept)), nullptr);
  auto* counter = run.desktop().Create<test_support::RedrawCounter>();
  run.DeleteRecOfMenu0(w);
  EXPECT_EQ(menus->ItemOfPath(gone), nullptr);
  EXPECT_EQ(counter->fullRedraws, 1);
  w->lastResult = {};
  run.End();
}

// The message box of a refused rebuild, as the shown page has it while the box waits: what of the
// index cannot be trusted; the database is left as it was.
class BoxWatcher : public kit::HeadlessBackend {
 public:
  void Pump() override {
    HeadlessBackend::Pump();
    if (desktop == nullptr) return;
    if (auto* box = dynamic_cast<ui::MessageBox*>(desktop->topWindow)) {
      title = box->title;
      line1 = box->line1;
      line2 = box->line2;
    }
  }
  ui::Desktop* desktop = nullptr;
  std::string title, line1, line2;
};

TEST(MaintenanceWindowRebuild, ARefusedRebuildSaysWhyInAMessageBox) {
  struct Case {
    const char* name;
    std::function<void(const std::string& dir)> damage;
    const char* says;
  };
  const Case cases[] = {
      {"an emptied index", [](const std::string& d) { test_support::WriteFile(d + "PLUMO.IDX", ""); },
       "PLUMO.IDX is empty while PLUMO.DRC holds "},
      {"a cut index",
       [](const std::string& d) { std::filesystem::resize_file(d + "PLUMO.IDX", std::filesystem::file_size(d + "PLUMO.IDX") - 7); },
       "PLUMO.IDX: its size, "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::Watchdog guard(std::chrono::seconds(25));
    test_support::TempDir dir("rebuildbox");
    GenerateDatabase(dir.path(), 4, {.strays = false});
    platform::SetProgramDir(dir.path());
    auto owned = std::make_unique<BoxWatcher>();
    BoxWatcher& watcher = *owned;
    watcher.SetAltXWhenExhausted();
    shell::App app(std::move(owned));
    app.maxPasses = 200000;
    ASSERT_TRUE(app.StartUp());
    app.desktop().options.autoTile = 0;
    auto* w = static_cast<MaintenanceWindow*>(app.desktop().windows.maintenance);
    w->BringToFront();
    w->ToggleZoom(true);
    app.kit().FlushKeys();
    c.damage(dir.path());
    auto before = Files(dir.path());
    watcher.desktop = &app.desktop();
    watcher.Key('b').Wait(5).Key(kEnter).Wait(5);
    app.MainLoop();
    EXPECT_EQ(watcher.title, "rebuild database");
    EXPECT_EQ(watcher.line1, "refused: the index does not account for the database");
    EXPECT_EQ(watcher.line2.rfind(c.says, 0), 0u) << watcher.line2;
    EXPECT_FALSE(w->lastResult.ok());
    EXPECT_EQ(Files(dir.path()), before);
    watcher.desktop = nullptr;
    std::string().swap(watcher.title), std::string().swap(watcher.line1), std::string().swap(watcher.line2);
    w->lastResult = {};
    before.clear();  // freed before the heap check
    app.Shutdown();
    EXPECT_EQ(app.heapDifference, 0);
  }
}

// An operation on a full disk says which file and why (the rebuild in its own box), and the
// database stays as it was.
TEST(MaintenanceWindowRun, AFullDiskIsNamed) {
  struct Case {
    const char* name;
    char key;
    const char* says;  // title and first line
  } cases[] = {
      {"rebuild database", 'b', "rebuild database | failed; nothing was changed | "},
      {"delete a category", 'L', "maintenance failed | "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string> said = test_support::InOwnMounts([&c]() -> std::string {
      MaintenanceRun run;
      if (!test_support::MountSmallDisk(run.dir, 256 << 10)) return test_support::kNoSmallDisk;
      GenerateDatabase(run.dir, 7, {.strays = false});
      // Everything but a few kilobytes taken.
      {
        const std::string filler(4096, 'f');
        std::FILE* out = std::fopen((run.dir + "filler").c_str(), "wb");
        while (out != nullptr && std::fwrite(filler.data(), 1, filler.size(), out) == filler.size() && std::fflush(out) == 0) {
        }
        if (out != nullptr) std::fclose(out);
        std::filesystem::resize_file(run.dir + "filler", std::filesystem::file_size(run.dir + "filler") - 8192);
      }
      MaintenanceWindow* w = run.Open();
      w->categoryList()->selectedItem = run.CategoryItem(w, "beef");
      const auto before = Files(run.dir);
      test_support::SeenMessage seen;
      run.script().Key(static_cast<uint8_t>(c.key));
      test_support::LookAtMessage(run.script(), run.desktop(), seen,
                                  std::string(PLUMO_SNAPSHOT_DIR) + "/maintenance_full_disk_" + c.key + ".png");
      run.Loop();
      const bool same = Files(run.dir) == before;
      const std::string answer = seen.title + " | " + seen.line1 + " | " + seen.line2 + (w->lastResult.ok() ? " (ok)" : "") +
                                 (same ? "" : " (files changed)");
      w->lastResult = {};
      run.app->Shutdown();
      return answer;
    });
    if (!said) GTEST_SKIP() << "no mount namespace for a small disk here";
    EXPECT_EQ(said->rfind(c.says, 0), 0u) << *said;
    EXPECT_NE(said->find("No space left on device"), std::string::npos) << *said;
    EXPECT_EQ(said->find("(ok)"), std::string::npos) << *said;
    EXPECT_EQ(said->find("(files changed)"), std::string::npos) << *said;
  }
}

// Keys typed during an operation, more than the key buffer holds, and then a request to close the
// program: the operation ends, the keys are served and the program ends. Without the automatic
// Alt-X at the script's end, only the kept request ends it.
TEST(MaintenanceWindowRun, KeysAndACloseRequestDuringAnOperationAreKept) {
  MaintenanceRun run;
  GenerateDatabase(run.dir, 6, {600, 4, 40, false});
  run.script().SetAltXWhenExhausted(false);
  MaintenanceWindow* w = run.Open();
  run.app->maxPasses = 5000;
  run.script().Key('b');
  for (int i = 0; i < 40; ++i) run.script().Key('z');
  run.script().Key(0, 0x2D);
  run.desktop().eventCode = ui::code::kNothing;
  run.app->MainLoop();
  EXPECT_FALSE(run.app->watchdogFired);
  EXPECT_TRUE(w->lastResult.ok());
  EXPECT_EQ(run.script().stepsLeft(), 0u);
  run.End();
}

// "p", "P" or the stop button held down during an operation stop it before its change is
// decided: every file as it was, the result stopped, and no failure box waiting for a key.
TEST(MaintenanceWindowRun, POrTheStopButtonStopsAnOperationAndChangesNothing) {
  const std::string menuFile = "MENU2.MNU", category = "beef";
  // The press on the stop button (x1 + 311 to x2 - 17, y1 + 227 to y1 + 246) is over before
  // the quickest operations ask whether to stop: it counts all the same.
  struct Way {
    const char* name;
    std::function<void(kit::HeadlessBackend&, MaintenanceWindow*)> stop;
  };
  const Way ways[] = {
      {"p", [](kit::HeadlessBackend& s, MaintenanceWindow*) { s.Key('z').Key('p'); }},
      {"P", [](kit::HeadlessBackend& s, MaintenanceWindow*) { s.Key('P'); }},
      {"stop button",
       [](kit::HeadlessBackend& s, MaintenanceWindow* w) { s.MoveMouse(w->x1 + 400, w->y1 + 236).Press().Wait(3).Release(); }},
  };
  for (char key : {'d', 'a', 'r', 'l', 'b'}) {
    for (const Way& way : ways) {
      SCOPED_TRACE(std::string(1, key) + " stopped by " + way.name);
      MaintenanceRun run;
      MaintenanceWindow* w = run.OpenOnGenerated(12, {3000, 4, 1500, false});
      w->menuList()->selectedItem = run.MenuItem(w, menuFile, "menu 2");
      w->categoryList()->selectedItem = run.CategoryItem(w, category);
      auto before = Files(run.dir);
      run.script().Key(static_cast<uint8_t>(key));
      way.stop(run.script(), w);
      test_support::SeenMessage seen;
      test_support::LookAtMessage(run.script(), run.desktop(), seen, "", 2000);
      run.Loop();
      EXPECT_EQ(seen.title, "(no message box)");
      EXPECT_TRUE(w->lastResult.stopped);
      EXPECT_FALSE(w->lastResult.ok());
      EXPECT_TRUE(Files(run.dir) == before);
      EXPECT_EQ(run.script().stepsLeft(), 0u);
      before.clear();  // freed before the heap check
      std::string().swap(seen.title);
      run.End();
    }
  }
}

// The bar of an operation, seen on the shown page while it runs: from x1 + 27 on its rows, full
// (x1 + 513) at the end of a rebuild and of deleting a category.
TEST(MaintenanceWindowRun, TheProgressBarIsShownWhileAnOperationRuns) {
  for (char key : {'b', 'l'}) {
    SCOPED_TRACE(key);
    auto owned = std::make_unique<test_support::BarWatcher>();
    test_support::BarWatcher& watcher = *owned;
    MaintenanceRun run(std::move(owned));
    MaintenanceWindow* w = run.OpenOnGenerated(8, {700, 4, 60, false});
    w->categoryList()->selectedItem = run.CategoryItem(w, "beef");
    test_support::ExpectTheBarFills(watcher, run, static_cast<uint8_t>(key), w->x1 + 27, w->y1 + 216, w->x1 + 513);
    run.End();
  }
}

TEST(MaintenanceWindowLinks, CountAndCategoriesFollowTheFiles) {
  MaintenanceRun run;
  MaintenanceWindow* w = run.Open();
  const db::MenuCatalogue& catalogue = run.app->menuCatalogue();
  ui::NoticeBus& bus = run.desktop().notices;
  EXPECT_EQ(catalogue.Followers(), 3);  // its menu list, the export and the menus window's
  ASSERT_TRUE(bus.Listeners<ui::RecipesChanged>() > 0 && bus.Listeners<ui::CategoriesChanged>() > 0);
  EXPECT_EQ(w->recipeCount, 0);
  test_support::WriteFile(run.dir + "PLUMO.IDX", std::string(7 * 130, '\0'));
  bus.Announce(ui::RecipesChanged{});
  EXPECT_EQ(w->recipeCount, 7);
  test_support::WriteFile(run.dir + "PLUMO.CAT", "soup\r\nbeef\r\n");
  bus.Announce(ui::CategoriesChanged{});
  ASSERT_EQ(w->categoryList()->count, 2);
  EXPECT_EQ(w->categoryList()->firstItem->text, "beef");
  // A kept selection survives a reload by its name.
  w->categoryList()->selectedItem = run.CategoryItem(w, "soup");
  test_support::WriteFile(run.dir + "PLUMO.CAT", "soup\r\nveg\r\n");
  bus.Announce(ui::CategoriesChanged{});
  ASSERT_NE(w->SelectedCategory(), nullptr);
  EXPECT_EQ(*w->SelectedCategory(), "soup");
  run.End();
  EXPECT_EQ(catalogue.Followers(), 0);
  EXPECT_EQ(bus.Listeners<ui::RecipesChanged>(), 0);
}

TEST(MaintenanceWindowKeys, SpaceMovesTheFocusAndKeepsTheKeyCursor) {
  MaintenanceRun run;
  MaintenanceWindow* w = run.OpenOnGenerated(2);
  for (const char* f : {"MENU0.MNU", "MENU1.MNU", "MENU2.MNU"}) run.MenuItem(w, f, f);
  ASSERT_GE(w->categoryList()->count, 3);
  // Down lights row 1, Down again row 2; Space: the category list gets the saved row (1).
  run.script().Key(0, 0x50).Key(0, 0x50).Key(' ');
  run.Loop();
  EXPECT_EQ(w->focusedList(), w->categoryList());
  EXPECT_EQ(w->categoryList()->keyCursor, 1);
  EXPECT_EQ(w->menuList()->keyCursor, 0);
  EXPECT_EQ(w->savedKeyCursor, 2);
  // Down, Down, Enter picks the third category; Space returns to the menu list at row 2.
  run.script().Key(0, 0x50).Key(0, 0x50).Key(kEnter).Key(' ');
  run.Loop();
  EXPECT_EQ(w->focusedList(), w->menuList());
  EXPECT_EQ(w->menuList()->keyCursor, 2);
  EXPECT_EQ(w->savedKeyCursor, 3);
  ASSERT_NE(w->SelectedCategory(), nullptr);
  EXPECT_EQ(*w->SelectedCategory(), w->categoryList()->Item(2)->text);
  run.End();
}

TEST(MaintenanceWindowPicture, CountSelectionsAndLampsAtTheirPlaces) {
  MaintenanceRun run;
  MaintenanceWindow* w = run.OpenOnGenerated(8);
  ui::ListItem* menu = run.MenuItem(w, "MENU3.MNU", "menu 3");
  w->menuList()->SetItemTexts(menu, "a menu with a name longer than thirty-seven letters",
                              menu->secondText);
  // Pick the menu and the category by clicks on their rows, as a person would.
  const int menuRow = w->menuList()->IndexOf(menu) - w->menuList()->topRow;
  ui::ListItem* beef = run.CategoryItem(w, "beef");
  const int catRow = w->categoryList()->IndexOf(beef) - w->categoryList()->topRow;
  ASSERT_GE(menuRow, 0);
  ASSERT_GE(catRow, 0);
  run.script()
      .Click(w->x1 + 60, w->y1 + 27 + 17 + 14 * menuRow)
      .Wait(5)  // the handler waits for the button to be up: the next click comes later
      .Click(w->x1 + 380, w->y1 + 27 + 17 + 14 * catRow)
      .Wait(5);  // the last press is handled before the script's end sends Alt-X
  run.Loop();
  EXPECT_EQ(w->menuList()->selectedItem, menu);
  EXPECT_EQ(w->categoryList()->selectedItem, beef);
  EXPECT_EQ(w->x2 - w->x1, 540);
  EXPECT_EQ(w->y2 - w->y1, 263);
  const int x1 = w->x1, y1 = w->y1, x2 = w->x2;
  // The stop lamp red, the rename and rebuild lamps out.
  EXPECT_EQ(run.Shown(x1 + 311 + 11, y1 + 227 + 9), ui::kRed);
  EXPECT_EQ(run.Shown(x1 + 345 + 11, y1 + 181 + 9), ui::kFace);
  EXPECT_EQ(run.Shown(x1 + 17 + 11, y1 + 227 + 9), ui::kFace);
  // The menu name is cut to 37 characters: nothing drawn from the 38th on.
  auto blackIn = [&](int xa, int xb, int y) {
    for (int x = xa; x <= xb; ++x)
      for (int dy = -7; dy <= 0; ++dy)
        if (run.Shown(x, y + dy) == ui::kBlack) return true;
    return false;
  };
  EXPECT_TRUE(blackIn(x1 + 29, x1 + 29 + 8 * 37 - 1, y1 + 170));
  EXPECT_FALSE(blackIn(x1 + 29 + 8 * 37, x1 + 324, y1 + 170));
  EXPECT_TRUE(blackIn(x1 + 357, x1 + 357 + 31, y1 + 170));
  // The title carries the count with three spaces.
  EXPECT_EQ(MaintenanceWindowTitle(w->recipeCount),
            "maintenance   " + std::to_string(CountRecipes(run.dir)) + " recipes");
  EXPECT_EQ(MaintenanceWindowTitle(0), "maintenance   0 recipes");
  bool greenTitle = false;  // the title in colour 11
  for (int x = x1 + 20; x < x2 - 20; ++x)
    for (int y = y1 + 2; y < y1 + 18; ++y) greenTitle |= run.Shown(x, y) == ui::kDarkGreen;
  EXPECT_TRUE(greenTitle);
  run.Snap("maintenance_window.png");
  run.End();
}

}  // namespace
}  // namespace plumo::db
