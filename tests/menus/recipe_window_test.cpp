// The recipe window in the real program on the headless backend: its picture in view and edit
// mode against the layout, stepping, removing, editing and new recipes with the save question,
// the refusals once the owner menu is gone, Alt-X while editing, and the heap given back.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db/database.h"
#include "db/menu_file.h"
#include "db/recipe_record.h"
#include "db/recipe_store.h"
#include "e2e/app_harness.h"
#include "menus/menu_window.h"
#include "menus/menus_window.h"
#include "menus/recipe_window.h"
#include "recipe_test_support.h"
#include "support/files.h"
#include "ui/dialogs.h"
#include "ui/draw.h"

namespace plumo::menus::testing {
namespace {

using test_support::ReadFile;
using test_support::WriteFile;

struct Recipe {
  std::string title, categories;
  std::vector<std::string> text;
};

std::string Bytes(const db::RecipeRecord& r) {
  const db::RecordBytes b = r.Bytes();
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}
std::string MenuFile(const std::string& name, const std::vector<db::RecipeRecord>& entries) {
  const db::RecordBytes h = db::MenuHeaderBytes(name);
  std::string s(reinterpret_cast<const char*>(h.data()), h.size());
  for (const auto& e : entries) s += Bytes(e);
  return s;
}

// The program directory of a run, written before start-up (the running program holds the lock):
// the recipes in the given order (titles given sorted), and menus of recipe numbers.
struct Library {
  Library(const std::string& dir, const std::vector<Recipe>& recipes,
          const std::vector<std::pair<std::string, std::vector<int>>>& menus)
      : dir(dir) {
    std::string drc, index;
    for (const Recipe& r : recipes) {
      db::RecipeRecord rec;
      rec.title = r.title;
      rec.categories = r.categories;
      rec.textOffset = static_cast<int32_t>(drc.size());
      for (const auto& l : r.text) drc += l + "\r\n";
      rec.textLength = static_cast<int32_t>(drc.size()) - rec.textOffset;
      records.push_back(rec);
      index += Bytes(rec);
    }
    WriteFile(dir + db::kTextFile, drc);
    WriteFile(dir + db::kIndexFile, index);
    WriteFile(dir + db::kCategoryFile, "");
    for (const auto& [name, numbers] : menus) {
      std::vector<db::RecipeRecord> entries;
      for (int n : numbers) entries.push_back(records[static_cast<size_t>(n)]);
      WriteFile(dir + name, MenuFile(name, entries));
    }
  }
  std::string Path(const std::string& name) const { return dir + name; }
  std::string dir;
  std::vector<db::RecipeRecord> records;
};

const std::vector<Recipe> kRecipes{
    {"Apple pie", "Sweet", {"     yield: 1 pie", "", "Bake the apples."}},
    {"Bean soup", "Soup, Main", {"     yield: 4", "Soak the beans.", "Boil them."}},
    {"Carrot cake", "Sweet", {"     yield: 1 cake", "Grate."}},
};

// A run of the real program with a stand-in owner menu window and the recipe window on top.
struct RecipeRun {
  RecipeRun(const std::vector<std::pair<std::string, std::vector<int>>>& menus, const std::string& menu,
            int entry)
      : library(run.dir, kRecipes, menus), path(library.Path(menu)), entry(entry) {}
  // Start-up, then the windows. Called once the test's arguments are gone, so that the heap mark
  // of start-up sees none of them freed later.
  void Start() {
    if (!run.app->StartUp()) {
      ADD_FAILURE() << "start-up failed";
      return;
    }
    ui::Desktop& d = run.desktop();
    owner = d.Create<StandInMenuWindow>();
    ownerGone = false;
    reloads = d.notices.Subscribe<ui::MenusChanged>([this](const ui::MenusChanged&) { ++menuReloads; });
    counts = d.notices.Subscribe<ui::RecipesChanged>([this](const ui::RecipesChanged&) { ++countChanges; });
    ViewRecipe(d, *owner, path, entry);
    window = dynamic_cast<RecipeWindow*>(d.topWindow);
  }
  // The main loop until the script is used up (Alt-X follows), then shutdown.
  void Loop() {
    run.app->MainLoop();
    EXPECT_FALSE(run.app->watchdogFired);
  }
  // The owner leaves the window list behind the recipe window (it is linked again for shutdown).
  void OwnerGoes() {
    run.desktop().Unlink(*owner);
    ownerGone = true;
  }
  void Finish() {
    ui::Desktop& d = run.desktop();
    if (ownerGone) d.LinkOnTop(*owner);
    reloads.Reset();
    counts.Reset();
    run.app->Shutdown();
    EXPECT_EQ(run.app->heapDifference, 0);
  }
  kit::HeadlessBackend& script() { return run.script(); }
  std::vector<db::RecipeRecord> Entries(const std::string& name) { return db::ReadMenuEntries(library.Path(name)); }

  e2e::AppRun run;
  Library library;
  std::string path;
  int entry = 0;
  StandInMenuWindow* owner = nullptr;
  RecipeWindow* window = nullptr;
  bool ownerGone = false;
  ui::Subscription reloads, counts;
  int menuReloads = 0, countChanges = 0;
};

// Each loop pass takes a script step for the mouse and one for the keys but reads one key, so
// typed keys queue up; the answer to the save question waits until the editor has read them all
// (the box starts by discarding waiting keys).
constexpr int kDrain = 80;

uint8_t Shown(RecipeRun& r, int x, int y) { return r.run.Shown(x, y); }

TEST(RecipeWindowPicture, ViewAndEditModeHoldTheLayout) {
  RecipeRun r({{"A.MNU", {0, 1, 2}}}, "A.MNU", 2);
  r.Start();
  ASSERT_NE(r.window, nullptr);
  EXPECT_EQ(r.window->kind, ui::kind::kRecipe);
  EXPECT_EQ(r.window->frameFlags, 6);
  EXPECT_EQ(r.window->rect().x2, 799);
  EXPECT_EQ(r.window->rect().y2, 599);
  EXPECT_EQ(r.window->current(), 2);
  EXPECT_EQ(r.window->count(), 3);
  const RecipeEditor& e = *r.window->editor();
  EXPECT_EQ(std::vector<int>({e.x1, e.x2, e.y1, e.y2, e.rows, e.columns}), std::vector<int>({17, 767, 27, 559, 36, 91}));
  const ui::ScrollBar& bar = *r.window->verticalBar();
  EXPECT_EQ(std::vector<int>({bar.x1, bar.x2, bar.y1, bar.y2, bar.trackPattern, bar.trackBase}),
            std::vector<int>({773, 782, 27, 559, 13, 2}));
  EXPECT_EQ(e.Lines(), (std::vector<std::string>{"     title: Bean soup", "categories: Soup, Main", "     yield: 4",
                                                 "Soak the beans.", "Boil them."}));
  kit::Kit& kit = r.run.app->kit();
  SaveSnapshot(kit, "recipe_window_view.png");
  // Frame: title bar in face colour with the title in colour 10, the close box at the left.
  EXPECT_EQ(Shown(r, 400, 6), ui::kFace);
  // The editor: raised ring, its text area in colour 4 from x1 + 8 to x2 - 8.
  EXPECT_EQ(Shown(r, 17 + 8, 27 + 8), ui::kFieldBack);
  EXPECT_EQ(Shown(r, 767 - 8, 559 - 8), ui::kFieldBack);
  EXPECT_NE(Shown(r, 17 + 7, 100), ui::kFieldBack);
  EXPECT_NE(Shown(r, 767 - 7, 100), ui::kFieldBack);
  // The bar: arrow boxes at both ends, the track checkered in 13 and 2 between them.
  // Five lines fit: the thumb fills the track.
  EXPECT_EQ(bar.thumbLength, bar.TrackLength());
  EXPECT_EQ(Shown(r, 777, 300), ui::kFace);
  // The buttons: faces within y 564 to 583 at their x ranges, a gap at 217 to 220.
  for (int x : {20, 120, 224, 330, 444, 560, 686, 779}) EXPECT_EQ(Shown(r, x, 566), ui::kFace) << x;
  // Lamps of new, edit and print are out (face).
  // The text: the longest line (22) centres the block: x1 + 12 + 4 * (91 - 22) = 305.
  int minX = 9999;
  for (int y = 35; y < 552; ++y)
    for (int x = 25; x < 760; ++x)
      if (Shown(r, x, y) == ui::kBlack) minX = std::min(minX, x);
  EXPECT_GE(minX, 305);
  EXPECT_LE(minX, 305 + 7);

  // Edit mode: the same text from x1 + 72 (89), the cursor at line 1, column 13.
  RecipeEditor& editor = *r.window->editor();
  editor.BeginEdit();
  RecipeEditor::EditEnd end{};
  editor.EditKey(0, ui::keys::kScanEnd, end);
  for (unsigned char c : std::string(" and ham")) editor.EditKey(c, 0, end);
  editor.Blink();
  SaveSnapshot(kit, "recipe_window_edit.png");
  minX = 9999;
  for (int y = 35; y < 552; ++y)
    for (int x = 25; x < 760; ++x)
      if (Shown(r, x, y) == ui::kBlack) minX = std::min(minX, x);
  EXPECT_GE(minX, 89);
  EXPECT_LE(minX, 89 + 7);
  EXPECT_EQ(editor.cursorLine(), 1);
  EXPECT_EQ(editor.cursorColumn(), 30);
  editor.EndEdit();
  EXPECT_EQ(editor.Line(1), "     title: Bean soup and ham");
  r.Finish();
}

// The window shows recipe `current` of its menu, with this first line (what the checks hold is
// freed on return, before a heap check).
void ExpectShows(RecipeRun& r, int current, const std::string& firstLine) {
  EXPECT_EQ(r.window->current(), current);
  EXPECT_EQ(r.window->editor()->Line(1), firstLine);
}

TEST(RecipeWindowSteps, PrevAndNextWrapAtBothEnds) {
  RecipeRun r({{"A.MNU", {0, 1, 2}}}, "A.MNU", 1);
  r.Start();
  r.script().Wait(2).Type("p").Wait(2);  // 1 -> 3
  r.script().Type("P");                   // 3 -> 2
  r.script().Type("nN");                  // 2 -> 3 -> 1
  r.script().Type("x");                   // not a key of the window
  r.Loop();
  ExpectShows(r, 1, "     title: Apple pie");
  r.Finish();
}

TEST(RecipeWindowSteps, FirstStepGoesFromFirstToLast) {
  RecipeRun r({{"A.MNU", {0, 1, 2}}}, "A.MNU", 1);
  r.Start();
  r.script().Wait(2).Type("p");
  r.Loop();
  ExpectShows(r, 3, "     title: Carrot cake");
  r.Finish();
}

TEST(RecipeWindowRemove, RemovesFromThisMenuOnlyAndShowsTheFirstAfterTheLast) {
  RecipeRun r({{"A.MNU", {0, 1, 2}}, {"B.MNU", {2}}}, "A.MNU", 3);
  const std::string index = ReadFile(r.library.Path(db::kIndexFile));
  r.Start();
  r.script().Wait(2).Type("r");
  r.Loop();
  {  // what the checks hold is freed before the heap check
  EXPECT_EQ(r.window->count(), 2);
  EXPECT_EQ(r.window->current(), 1);
  EXPECT_EQ(r.owner->reloads, 1);
  EXPECT_EQ(r.Entries("A.MNU"), (std::vector<db::RecipeRecord>{r.library.records[0], r.library.records[1]}));
  EXPECT_EQ(r.Entries("B.MNU"), (std::vector<db::RecipeRecord>{r.library.records[2]}));
  EXPECT_EQ(ReadFile(r.library.Path(db::kIndexFile)), index);
  }
  r.Finish();
}

TEST(RecipeWindowRemove, RemovingTheOnlyRecipeLeavesTheWindowEmpty) {
  RecipeRun r({{"A.MNU", {1}}}, "A.MNU", 1);
  r.Start();
  r.script().Wait(2).Type("R").Wait(2).Type("rpnei");  // nothing acts on an empty menu
  r.Loop();
  {  // what the checks hold is freed before the heap check
  EXPECT_EQ(r.window->count(), 0);
  EXPECT_EQ(r.window->current(), 0);
  EXPECT_EQ(r.window->editor()->count, 0);
  EXPECT_TRUE(r.Entries("A.MNU").empty());
  EXPECT_EQ(r.owner->reloads, 1);
  }
  r.Finish();
}

// "new" on an empty menu: the template, typed into, stored as recipe 1 of 1.
TEST(RecipeWindowNew, AnEmptyMenuStoresItsFirstRecipe) {
  RecipeRun r({{"A.MNU", {}}}, "A.MNU", 0);
  const std::string drc = ReadFile(r.library.Path(db::kTextFile));
  r.Start();
  ASSERT_EQ(r.window->current(), 0);
  auto& s = r.script();
  s.Wait(2).Type("w").Wait(kDrain);
  s.Type("Pancakes").Key(13).Type("Breakfast").Key(13).Key(0, ui::keys::kScanEnd).Type(" 4").Key(13).Type("Fry.");
  s.Key(27).Wait(kDrain).Key(13).Wait(2);
  r.Loop();
  {  // what the checks hold is freed before the heap check
  EXPECT_EQ(r.window->count(), 1);
  EXPECT_EQ(r.window->current(), 1);
  const std::string text = "     yield: 4\r\nFry.\r\n";
  db::RecipeRecord want;
  want.title = "Pancakes";
  want.categories = "Breakfast";
  want.textOffset = static_cast<int32_t>(drc.size());
  want.textLength = static_cast<int32_t>(text.size());
  EXPECT_EQ(ReadFile(r.library.Path(db::kTextFile)), drc + text);
  EXPECT_EQ(r.Entries("A.MNU"), std::vector<db::RecipeRecord>{want});
  const auto index = db::ReadIndex(r.library.dir);
  ASSERT_EQ(index.size(), 4u);
  EXPECT_EQ(index[3], want);  // after "Carrot cake"
  EXPECT_EQ(r.menuReloads, 1);
  EXPECT_EQ(r.countChanges, 1);
  EXPECT_EQ(r.window->editor()->topRow, 0);
  EXPECT_FALSE(r.window->editor()->editMode);
  }
  r.Finish();
}

TEST(RecipeWindowNew, CancellingTheQuestionWritesNothingAndShowsTheRecipeBefore) {
  RecipeRun r({{"A.MNU", {0, 1}}}, "A.MNU", 2);
  const std::string drc = ReadFile(r.library.Path(db::kTextFile)), index = ReadFile(r.library.Path(db::kIndexFile)),
                    menu = ReadFile(r.library.Path("A.MNU"));
  r.Start();
  r.script().Wait(2).Type("W").Wait(kDrain).Type("Junk").Key(27).Wait(kDrain).Key(27).Wait(2);
  r.Loop();
  {  // what the checks hold is freed before the heap check
  EXPECT_EQ(ReadFile(r.library.Path(db::kTextFile)), drc);
  EXPECT_EQ(ReadFile(r.library.Path(db::kIndexFile)), index);
  EXPECT_EQ(ReadFile(r.library.Path("A.MNU")), menu);
  ExpectShows(r, 2, "     title: Bean soup");
  EXPECT_EQ(r.menuReloads, 0);
  }
  r.Finish();
}

// Editing a recipe that three menus hold: every copy and the index take the new record.
TEST(RecipeWindowEdit, AStoredEditReachesEveryMenuAndTheIndex) {
  RecipeRun r({{"A.MNU", {0, 1}}, {"B.MNU", {1, 2}}, {"C.MNU", {1}}, {"D.MNU", {2}}}, "A.MNU", 2);
  const std::string drc = ReadFile(r.library.Path(db::kTextFile));
  r.Start();
  auto& s = r.script();
  // Title "Bean soup" -> "Bean soupX"; the press on the button row leaves the loop.
  s.Wait(2).Type("e").Wait(kDrain).Key(0, ui::keys::kScanEnd).Type("X");
  s.Key(0, ui::keys::kScanDown).Key(0, ui::keys::kScanDown).Key(0, ui::keys::kScanDown).Key(0, ui::keys::kScanHome);
  s.Key(0, 0x53).Key(0, 0x53).Key(0, 0x53).Key(0, 0x53).Key(0, 0x53);  // "Soak " goes
  s.Wait(kDrain).MoveMouse(400, 574).Press().Wait(2).Release().Wait(kDrain).Key(13).Wait(2);
  r.Loop();
  {  // what the checks hold is freed before the heap check
  db::RecipeRecord want = r.library.records[1];
  want.title = "Bean soupX";
  want.textOffset = static_cast<int32_t>(drc.size());
  const std::string text = "     yield: 4\r\nthe beans.\r\nBoil them.\r\n";
  want.textLength = static_cast<int32_t>(text.size());
  EXPECT_EQ(ReadFile(r.library.Path(db::kTextFile)), drc + text);
  const auto& rec = r.library.records;
  EXPECT_EQ(r.Entries("A.MNU"), (std::vector<db::RecipeRecord>{rec[0], want}));
  EXPECT_EQ(r.Entries("B.MNU"), (std::vector<db::RecipeRecord>{want, rec[2]}));
  EXPECT_EQ(r.Entries("C.MNU"), (std::vector<db::RecipeRecord>{want}));
  EXPECT_EQ(r.Entries("D.MNU"), (std::vector<db::RecipeRecord>{rec[2]}));
  EXPECT_EQ(db::ReadIndex(r.library.dir), (std::vector<db::RecipeRecord>{rec[0], want, rec[2]}));
  EXPECT_EQ(r.menuReloads, 1);
  ExpectShows(r, 2, "     title: Bean soupX");
  }
  r.Finish();
}

// After a store the window shows the stored recipe: a new recipe, then two edits in a row (the
// title changed each time) all land on that recipe; the one shown before stays as it was.
TEST(RecipeWindowEdit, EditsAfterAStoreGoToTheStoredRecipe) {
  RecipeRun r({{"A.MNU", {0}}}, "A.MNU", 1);
  r.Start();
  auto& s = r.script();
  s.Wait(2).Type("w").Wait(kDrain).Type("Zucchini").Key(27).Wait(kDrain).Key(13).Wait(kDrain);
  for (const char* add : {"X", "Y"}) {
    s.Type("e").Wait(kDrain).Key(0, ui::keys::kScanEnd).Type(add).Key(27).Wait(kDrain).Key(13).Wait(kDrain);
  }
  r.Loop();
  {  // what the checks hold is freed before the heap check
    const std::vector<db::RecipeRecord> entries = r.Entries("A.MNU");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], r.library.records[0]);
    EXPECT_EQ(entries[1].title, "ZucchiniXY");
    const std::vector<db::RecipeRecord> index = db::ReadIndex(r.library.dir);
    ASSERT_EQ(index.size(), 4u);
    EXPECT_EQ(index[0], r.library.records[0]);
    EXPECT_EQ(index[3], entries[1]);
    EXPECT_EQ(r.window->current(), 2);
  }
  r.Finish();
}

// A store that fails (its temporary cannot be written) shows the recipe as it is stored, not the
// edited lines as if they were saved; the index and the menus stay as they were.
// A store that fails says so in a message box naming the file and the reason, and the edited
// lines stay in the editor: the user edits on and stores again once the cause is gone, or
// cancels. Nothing typed is dropped without a word.
TEST(RecipeWindowEdit, AFailedStoreSaysWhyAndKeepsTheEdit) {
  struct Case {
    const char* name;
    const char* line1;
    const char* line2;
    bool mendedAfter;  // the cause goes away and the second store succeeds
  };
  const Case cases[] = {
      {"index_temp_is_a_directory", "cannot write TEMP 1.MNU", "Is a directory", true},
      {"text_file_at_its_limit", "cannot write PLUMO.DRC", "the database is full", false},
      // A link planted in the text file's place is never written through.
      {"text_file_is_a_link", "cannot write PLUMO.DRC", "not a regular file", true},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    RecipeRun r({{"A.MNU", {0, 1}}}, "A.MNU", 2);
    const bool full = !t.mendedAfter;
    const bool link = std::string(t.name) == "text_file_is_a_link";
    const std::string text = r.library.Path(db::kTextFile), elsewhere = text + ".real";
    if (full) {
      // Keys and lengths are 32-bit: nothing more can be appended to a text file this long.
      std::filesystem::resize_file(text, 0x7FFFFFF0);
    }
    const auto spoil = [&] {
      if (link) {
        std::filesystem::rename(text, elsewhere);
        std::filesystem::create_symlink(elsewhere, text);
      } else if (!full) {
        std::filesystem::create_directory(r.library.Path(db::kRecipeIndexTemp));
      }
    };
    const auto mend = [&] {
      if (link) {
        std::filesystem::remove(text);
        std::filesystem::rename(elsewhere, text);
      } else if (!full) {
        std::filesystem::remove(r.library.Path(db::kRecipeIndexTemp));
      }
    };
    if (!link) spoil();
    const std::string index = ReadFile(r.library.Path(db::kIndexFile)), menu = ReadFile(r.library.Path("A.MNU"));
    r.Start();
    if (link) spoil();  // after the start, which would take the link for a damaged database
    ui::Desktop& d = r.run.desktop();
    std::string boxTitle, boxLine1, boxLine2, lineDuringRetry;
    r.script().Wait(2).Type("e").Wait(kDrain).Key(0, ui::keys::kScanEnd).Type("X").Key(27).Wait(kDrain).Key(13);
    r.script().Wait(kDrain).Call([&] {
      if (auto* box = dynamic_cast<ui::MessageBox*>(d.topWindow)) {
        boxTitle = box->title;
        boxLine1 = box->line1;
        boxLine2 = box->line2;
        SaveSnapshot(r.run.app->kit(), std::string("recipe_window_store_failed_") + t.name + ".png");
      }
    });
    r.script().Key(13).Wait(kDrain).Call([&] {
      lineDuringRetry = r.window->editor()->Line(1);
      mend();
    });
    // Back in the editor: Esc, then "o k" stores it again, or "cancel" gives the edit up.
    r.script().Key(27).Wait(kDrain).Key(full ? 'c' : 13).Wait(2);
    r.Loop();
    {  // what the checks hold is freed before the heap check
      EXPECT_EQ(boxTitle, "recipe not saved");
      EXPECT_EQ(boxLine1, t.line1);
      EXPECT_EQ(boxLine2, t.line2);
      EXPECT_EQ(lineDuringRetry, "     title: Bean soupX");
      if (t.mendedAfter) {
        const std::vector<db::RecipeRecord> entries = r.Entries("A.MNU");
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[1].title, "Bean soupX");
        EXPECT_EQ(r.window->editor()->Line(1), "     title: Bean soupX");
        EXPECT_EQ(r.menuReloads, 1);
      } else {
        EXPECT_EQ(ReadFile(r.library.Path(db::kIndexFile)), index);
        EXPECT_EQ(ReadFile(r.library.Path("A.MNU")), menu);
        EXPECT_EQ(r.window->editor()->Line(1), "     title: Bean soup");
        EXPECT_EQ(r.menuReloads, 0);
      }
    }
    for (std::string* seen : {&boxTitle, &boxLine1, &boxLine2, &lineDuringRetry}) std::string().swap(*seen);  // gives the buffer back
    r.Finish();
  }
}

TEST(RecipeWindowEdit, CancelDropsTheEditedLines) {
  RecipeRun r({{"A.MNU", {0}}}, "A.MNU", 1);
  const std::string drc = ReadFile(r.library.Path(db::kTextFile));
  r.Start();
  r.script().Wait(2).Type("E").Wait(kDrain).Type("zzz").Key(27).Wait(kDrain).Type("c").Wait(2);
  r.Loop();
  {  // what the checks hold is freed before the heap check
  EXPECT_EQ(ReadFile(r.library.Path(db::kTextFile)), drc);
  EXPECT_EQ(r.window->editor()->Line(1), "     title: Apple pie");
  }
  r.Finish();
}

// Once the owner menu window is gone (closed behind the recipe window), "remove" and "new"
// refuse: nothing is removed from or appended to the menu file.
TEST(RecipeWindowOwner, GoneOwnerRefusesRemoveAndNew) {
  RecipeRun r({{"A.MNU", {0, 1}}}, "A.MNU", 1);
  const std::string menu = ReadFile(r.library.Path("A.MNU")), index = ReadFile(r.library.Path(db::kIndexFile));
  r.Start();
  r.OwnerGoes();
  r.script().Wait(2).Type("r").Wait(2).Type("w").Wait(kDrain).Type("New").Key(27).Wait(kDrain).Key(13).Wait(2);
  r.Loop();
  {  // what the checks hold is freed before the heap check
  EXPECT_EQ(ReadFile(r.library.Path("A.MNU")), menu);
  EXPECT_EQ(ReadFile(r.library.Path(db::kIndexFile)), index);
  EXPECT_EQ(r.owner->reloads, 0);
  EXPECT_EQ(r.window->count(), 2);
  EXPECT_EQ(r.window->editor()->Line(1), "     title: Apple pie");
  }
  r.Finish();
}

TEST(RecipeWindowOwner, ClosingTheOwnerClosesItsRecipeWindowFirst) {
  RecipeRun r({{"A.MNU", {0, 1}}}, "A.MNU", 1);
  r.Start();
  ui::Desktop& d = r.run.desktop();
  const int windows = d.WindowCount();
  CloseRecipeWindowOf(d, *r.owner);
  EXPECT_EQ(d.WindowCount(), windows - 1);
  for (ui::Window* w = d.topWindow; w != nullptr; w = w->below) EXPECT_NE(w->kind, ui::kind::kRecipe);
  r.Finish();
}

TEST(RecipeWindowClose, DoneAndTheCloseBoxDestroyTheWindowOnly) {
  for (int how = 0; how < 3; ++how) {
    RecipeRun r({{"A.MNU", {0}}}, "A.MNU", 1);
    r.Start();
    ui::Desktop& d = r.run.desktop();
    const int windows = d.WindowCount();
    if (how == 0) r.script().Wait(2).Type("d");
    else if (how == 1) r.script().Wait(2).Click(8, 10);
    else r.script().Wait(2).Click(700, 574);
    r.Loop();
    EXPECT_EQ(d.WindowCount(), windows - 1) << how;
    EXPECT_EQ(d.topWindow != nullptr && d.topWindow->kind == ui::kind::kRecipe, false);
    r.Finish();
  }
}

// "print" sends the shown recipe to the option window's port (LPT1 named as a file here) and
// puts its lamp out again; no message box stays.
TEST(RecipeWindowPrint, PrintsTheShownRecipeToThePort) {
  RecipeRun r({{"A.MNU", {0, 1}}}, "A.MNU", 2);
  const std::string printed = r.run.dir + "printed.txt";
  ::setenv("PLUMO_LPT1", printed.c_str(), 1);
  r.Start();
  r.run.desktop().options.printerPort = 1;
  const int windows = r.run.desktop().WindowCount();
  r.script().Wait(2).Type("i").Wait(4);
  r.Loop();
  {  // what the checks hold is freed before the heap check
    EXPECT_EQ(r.run.desktop().WindowCount(), windows);
    EXPECT_EQ(r.run.desktop().topWindow, r.window);
    const std::string out = ReadFile(printed);
    EXPECT_NE(out.find("Bean soup"), std::string::npos) << out;
    EXPECT_NE(out.find("Soak the beans."), std::string::npos);
    for (int y = 572; y <= 575; ++y)
      for (int x = 567; x <= 570; ++x) EXPECT_EQ(Shown(r, x, y), ui::kFace);
  }
  r.Finish();
  ::unsetenv("PLUMO_LPT1");
}

// A slow print command runs beside the window: its lamp is lit while it runs, "next" is
// handled meanwhile, and the lamp goes out once the command has ended (it waits for a gate).
TEST(RecipeWindowPrint, ASlowPrintCommandDoesNotHoldUpTheWindow) {
  RecipeRun r({{"A.MNU", {0, 1}}}, "A.MNU", 2);
  const std::string gate = r.run.dir + "gate", printed = r.run.dir + "printed.txt";
  ::setenv("PLUMO_COM1", ("|i=0; while [ ! -e '" + gate + "' ] && [ $i -lt 500 ]; do sleep 0.01; i=$((i+1)); done; cat > '" +
                          printed + "'").c_str(), 1);
  r.Start();
  r.run.desktop().options.printerPort = 4;
  uint8_t lampWhile = 0, lampAfter = 0;
  int currentWhile = 0;
  bool printedWhile = true;
  r.script().Wait(2).Type("i").Wait(4).Type("n").Wait(4).Call([&] {
    lampWhile = Shown(r, 568, 573);
    currentWhile = r.window->current();
    printedWhile = test_support::Exists(printed);
    WriteFile(gate, "");
    siginfo_t info{};
    ::waitid(P_ALL, 0, &info, WEXITED | WNOWAIT);  // the command has ended, not yet reaped
  });
  r.script().Wait(4).Call([&] { lampAfter = Shown(r, 568, 573); });
  r.Loop();
  {  // what the checks hold is freed before the heap check
    EXPECT_EQ(lampWhile, ui::kLampOn);
    EXPECT_EQ(currentWhile, 1);  // "next" from the last recipe of two
    EXPECT_FALSE(printedWhile);
    EXPECT_EQ(lampAfter, ui::kFace);
    EXPECT_NE(ReadFile(printed).find("Soak the beans."), std::string::npos);
  }
  r.Finish();
  ::unsetenv("PLUMO_COM1");
}

// Closing the desktop window while editing arrives as Alt-X: the edit ends, the question is
// asked and answered, then the program quits (the keys after it are never read).
TEST(RecipeWindowQuit, AltXWhileEditingAsksThenQuits) {
  RecipeRun r({{"A.MNU", {0}}}, "A.MNU", 1);
  r.Start();
  r.run.script().SetAltXWhenExhausted(false);
  auto& s = r.script();
  s.Wait(2).Type("e").Wait(kDrain).Key(0, ui::keys::kScanEnd).Type("!").Key(0, ui::keys::kScanAltX).Wait(kDrain).Key(13);
  s.Wait(2).Type("d");
  r.Loop();
  {  // what the checks hold is freed before the heap check
  EXPECT_EQ(db::ReadIndex(r.library.dir)[0].title, "Apple pie!");
  EXPECT_FALSE(r.script().ScriptExhausted());
  EXPECT_EQ(r.run.desktop().topWindow, r.window);
  }
  r.Finish();
}

// The windows of a recipe opened the user's way in the real program.
struct Opened {
  MenusWindow* menus = nullptr;
  MenuWindow* menu = nullptr;
  RecipeWindow* recipe = nullptr;
};

// Start-up, the menu file viewed from the menus window and its second entry viewed from the menu
// window: the recipe window on top. A window is null where a step before it failed.
Opened ViewSecondEntry(e2e::AppRun& run, const std::string& path) {
  Opened o;
  if (!run.app->StartUp()) return o;
  o.menus = dynamic_cast<MenusWindow*>(run.desktop().windows.menus);
  ui::ListItem* item = o.menus != nullptr ? o.menus->ItemOfPath(path) : nullptr;
  if (item == nullptr) return o;
  o.menus->menuList()->selectedItem = item;
  o.menus->ViewMenu();
  o.menu = o.menus->WindowOfPath(path);
  if (o.menu == nullptr) return o;
  o.menu->recipeList()->selectedItem = o.menu->recipeList()->Item(1);
  o.menu->ViewAction();
  o.recipe = dynamic_cast<RecipeWindow*>(run.desktop().topWindow);
  return o;
}

// With the real menus and menu windows: "view" opens the recipe window on the selected entry; a
// store reloads the menu window, which then shows the new title; closing the menu window or
// deleting its menu closes the recipe window first, so nothing is left that points at it.
TEST(RecipeWindowWithMenus, TheMenuWindowOpensReloadsAndClosesIt) {
  for (int how = 0; how < 3; ++how) {
    SCOPED_TRACE(how);
    e2e::AppRun run;
    const Library lib(run.dir, kRecipes, {{"A.MNU", {0, 1, 2}}});
    const std::string path = lib.Path("A.MNU");
    const Opened o = ViewSecondEntry(run, path);
    ASSERT_NE(o.recipe, nullptr);
    ui::Desktop& d = run.desktop();
    MenusWindow* menusWindow = o.menus;
    MenuWindow* menuWindow = o.menu;
    RecipeWindow* recipe = o.recipe;
    EXPECT_EQ(recipe->current(), 2);
    EXPECT_EQ(recipe->editor()->Line(1), "     title: Bean soup");
    if (how == 0) {
      run.script().Wait(2).Key(0, ui::keys::kScanEnd).Type("X").Key(27).Wait(kDrain).Key(13).Wait(2);
      EXPECT_FALSE(recipe->EditAction());
      EXPECT_EQ(menuWindow->recipeList()->Item(1)->text, "Bean soupX");
      EXPECT_EQ(db::ReadMenuEntries(path)[1].title, "Bean soupX");
      recipe->Done(true);
    } else if (how == 1) {
      menuWindow->Done(true);  // as its close box does
    } else {
      run.script().Wait(kDrain).Key(13).Wait(2);  // "o k" to the question of delete
      menusWindow->menuList()->selectedItem = menusWindow->ItemOfPath(path);
      menusWindow->DeleteAction();
      EXPECT_FALSE(test_support::Exists(path));
    }
    for (ui::Window* w = d.topWindow; w != nullptr; w = w->below) {
      EXPECT_NE(w->kind, ui::kind::kRecipe);
      if (how > 0) EXPECT_NE(w->kind, ui::kind::kMenu);
    }
    run.app->Shutdown();
    EXPECT_EQ(run.app->heapDifference, 0);
  }
}

// The help window's switching keys reach the other windows while a recipe window stands open:
// a search, an import, a copy or a reorder may rewrite its menu, and the menus window may rename
// it. An edit is then stored over the recipe it came from, in the menu's file where it now is;
// a menu that no longer holds the shown recipe is shown as it is, and nothing is written.
TEST(RecipeWindowWithMenus, AMenuRewrittenOrRenamedBehindTheWindowKeepsTheEditOnItsRecipe) {
  enum How { kRewritten, kRenamed, kGone };
  for (How how : {kRewritten, kRenamed, kGone}) {
    SCOPED_TRACE(how);
    e2e::AppRun run;
    const Library lib(run.dir, kRecipes, {{"A.MNU", {0, 1}}, {"B.MNU", {2}}});
    const std::string path = lib.Path("A.MNU");
    const auto& rec = lib.records;
    const Opened o = ViewSecondEntry(run, path);
    ASSERT_NE(o.recipe, nullptr);
    MenusWindow* menusWindow = o.menus;
    RecipeWindow* recipe = o.recipe;
    ASSERT_EQ(recipe->editor()->Line(1), "     title: Bean soup");
    {  // what the checks hold is freed before the heap check
    std::string menuPath = path;
    if (how == kRewritten) {
      WriteFile(path, MenuFile("A.MNU", {rec[1], rec[2]}));  // Bean soup now first
    } else if (how == kGone) {
      WriteFile(path, MenuFile("A.MNU", {rec[0], rec[2]}));
    } else {
      run.script().Wait(2).Type("Lunch").Key(13).Wait(2);
      menusWindow->RenameAction();
      menuPath = lib.Path("Lunch.MNU");
      ASSERT_NE(menusWindow->ItemOfPath(menuPath), nullptr);
    }
    const std::string index = ReadFile(lib.Path(db::kIndexFile)), menu = ReadFile(menuPath);
    run.script().Wait(2).Key(0, ui::keys::kScanEnd).Type("X").Key(27).Wait(kDrain).Key(13).Wait(2);
    EXPECT_FALSE(recipe->EditAction());
    {
      const std::vector<db::RecipeRecord> index2 = db::ReadIndex(lib.dir);
      const std::vector<db::RecipeRecord> entries = db::ReadMenuEntries(menuPath);
      if (how == kGone) {
        EXPECT_EQ(ReadFile(lib.Path(db::kIndexFile)), index);
        EXPECT_EQ(ReadFile(menuPath), menu);
        EXPECT_EQ(recipe->editor()->Line(1), "     title: Carrot cake");
      } else {
        ASSERT_EQ(index2.size(), 3u);
        EXPECT_EQ(index2[0], rec[0]);
        EXPECT_EQ(index2[1].title, "Bean soupX");
        EXPECT_EQ(index2[2], rec[2]);  // the recipe at the old place is untouched
        const size_t at = how == kRewritten ? 0 : 1;
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[at], index2[1]);
        EXPECT_EQ(entries[1 - at], how == kRewritten ? rec[2] : rec[0]);
        EXPECT_EQ(db::ReadMenuEntries(lib.Path("B.MNU")), (std::vector<db::RecipeRecord>{rec[2]}));
        EXPECT_EQ(recipe->current(), static_cast<int>(at) + 1);
      }
    }
    }
    recipe->Done(true);
    run.app->Shutdown();
    EXPECT_EQ(run.app->heapDifference, 0);
  }
}

// A long menu open in its menu window, scrolled and with a recipe selected, and the recipe
// window on another of its recipes: what the recipe window does keeps the menu window's place.
struct LongMenuRun {
  static std::vector<Recipe> Recipes() {
    std::vector<Recipe> out;
    for (int i = 1; i <= 30; ++i) {
      const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
      out.push_back({"Recipe " + n, "Soup", {"     yield: " + n, "Stir."}});
    }
    return out;
  }
  static std::vector<int> All() {
    std::vector<int> v;
    for (int i = 0; i < 30; ++i) v.push_back(i);
    return v;
  }
  LongMenuRun() : lib(run.dir, Recipes(), {{"A.MNU", All()}, {"B.MNU", {4, 19}}}), path(lib.Path("A.MNU")) {}
  // Opens A.MNU scrolled to row `top` with item `selected` (from 1) selected, and the recipe
  // window on its entry `shown`.
  bool Open(int top, int selected, int shown) {
    if (!run.app->StartUp()) return false;
    ui::Desktop& d = run.desktop();
    auto* menus = dynamic_cast<MenusWindow*>(d.windows.menus);
    if (menus == nullptr) return false;
    menus->menuList()->selectedItem = menus->ItemOfPath(path);
    menus->ViewMenu();
    menu = menus->WindowOfPath(path);
    if (menu == nullptr) return false;
    RecipeList* list = menu->recipeList();
    list->topRow = top;
    menu->verticalBar()->Recalculate();
    list->selectedItem = list->Item(selected - 1);
    menu->OpenRecipe(shown);
    recipe = dynamic_cast<RecipeWindow*>(d.topWindow);
    return recipe != nullptr && recipe->current() == shown;
  }
  std::string SelectedTitle() const {
    const ui::ListItem* s = menu->recipeList()->selectedItem;
    return s != nullptr ? s->text : "(none)";
  }

  e2e::AppRun run;
  Library lib;
  std::string path;
  MenuWindow* menu = nullptr;
  RecipeWindow* recipe = nullptr;
};

// " remove" takes only that item out of the owner's list: no reload, the list keeps its top row,
// and the selection stays unless the removed item was the selected one.
TEST(RecipeWindowOwnerPlace, RemoveDropsOnlyThatItemFromTheOwnersList) {
  struct Case {
    int selected, shown;
    const char* selectedAfter;
  };
  const Case cases[] = {{20, 22, "Recipe 20"}, {22, 22, "(none)"}, {24, 22, "Recipe 24"}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.selected);
    LongMenuRun r;
    ASSERT_TRUE(r.Open(15, t.selected, t.shown));
    const ui::ListItem* before = r.menu->recipeList()->selectedItem;
    r.recipe->RemoveAction();
    RecipeList* list = r.menu->recipeList();
    EXPECT_EQ(list->count, 29);
    EXPECT_EQ(list->topRow, 15);
    EXPECT_EQ(r.menu->verticalBar()->thumb, r.menu->verticalBar()->ThumbFor(15));
    EXPECT_EQ(r.SelectedTitle(), t.selectedAfter);
    if (list->selectedItem != nullptr) EXPECT_EQ(list->selectedItem, before);  // the same item: no reload
    EXPECT_EQ(list->Item(21)->text, "Recipe 23");
    EXPECT_EQ(db::ReadMenuEntries(r.path).size(), 29u);
    EXPECT_EQ(r.recipe->editor()->Line(1), "     title: Recipe 23");
    r.recipe->Done(true);
    r.run.app->Shutdown();
    EXPECT_EQ(r.run.app->heapDifference, 0);
  }
}

// A stored edit reloads every menu window, each keeping its top row and its selected recipe
// (found again by key; the edited recipe under its new key).
TEST(RecipeWindowOwnerPlace, AStoredEditKeepsEachMenuWindowsPlaceAndSelection) {
  struct Case {
    int selected, shown;
    const char* selectedAfter;
  };
  const Case cases[] = {{20, 22, "Recipe 20"}, {22, 22, "Recipe 22X"}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.selected);
    LongMenuRun r;
    ASSERT_TRUE(r.Open(15, t.selected, t.shown));
    r.run.script().Wait(2).Key(0, ui::keys::kScanEnd).Type("X").Key(27).Wait(kDrain).Key(13).Wait(2);
    EXPECT_FALSE(r.recipe->EditAction());
    RecipeList* list = r.menu->recipeList();
    EXPECT_EQ(list->Item(21)->text, "Recipe 22X");
    EXPECT_EQ(list->topRow, 15);
    EXPECT_EQ(r.menu->verticalBar()->thumb, r.menu->verticalBar()->ThumbFor(15));
    EXPECT_EQ(r.SelectedTitle(), t.selectedAfter);
    r.recipe->Done(true);
    r.run.app->Shutdown();
    EXPECT_EQ(r.run.app->heapDifference, 0);
  }
}

// A window scrolled past what the menu holds after a rewrite is kept within it, and a
// selected recipe that is no longer in the menu is selected no more.
TEST(RecipeWindowOwnerPlace, AReloadKeepsOnlyWhatStillExists) {
  LongMenuRun r;
  ASSERT_TRUE(r.Open(22, 25, 1));
  {  // freed before the heap check
    const std::vector<db::RecipeRecord> all = db::ReadMenuEntries(r.path);
    WriteFile(r.path, MenuFile("A.MNU", {all.begin(), all.begin() + 10}));
  }
  r.run.desktop().notices.Announce(ui::MenusChanged{});
  RecipeList* list = r.menu->recipeList();
  EXPECT_EQ(list->count, 10);
  EXPECT_EQ(list->topRow, 2);  // the last full page
  EXPECT_EQ(list->selectedItem, nullptr);
  r.recipe->Done(true);
  r.run.app->Shutdown();
  EXPECT_EQ(r.run.app->heapDifference, 0);
}

// A title or categories line longer than 60 characters is stored cut to 60, and the window
// shows the recipe as stored, after "edit" and after "new".
TEST(RecipeWindowEdit, ALongTitleShowsAsStored) {
  const std::string longTitle(63, 't');
  for (bool isNew : {false, true}) {
    SCOPED_TRACE(isNew);
    RecipeRun r({{"A.MNU", {0, 1}}}, "A.MNU", 2);
    r.Start();
    r.script().Wait(2).Type(isNew ? "w" : "e").Wait(kDrain);
    if (!isNew) r.script().Key(0, ui::keys::kScanEnd).Key(25);  // Ctrl-Y leaves the label
    for (char c : longTitle) r.script().Key(static_cast<uint8_t>(c)).Wait(2);  // never a full key buffer
    r.script().Key(27).Wait(kDrain).Key(13).Wait(2);
    r.Loop();
    {  // what the checks hold is freed before the heap check
      const std::vector<db::RecipeRecord> entries = r.Entries("A.MNU");
      ASSERT_EQ(entries.size(), isNew ? 3u : 2u);
      EXPECT_EQ(entries.back().title, longTitle.substr(0, 60));
      EXPECT_EQ(r.window->editor()->Line(1), "     title: " + longTitle.substr(0, 60));
    }
    r.Finish();
  }
}

}  // namespace
}  // namespace plumo::menus::testing
