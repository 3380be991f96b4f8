// Undo and redo of every kind of step: the files before, after, after undo (the files before) and
// after redo (the files after); a long chain undone to the start; the limits of the undo folder;
// plumoctl's undo, redo and history; kills of plumoctl undo and redo at random instants.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <random>
#include <thread>

#include "cli/plumoctl_run.h"
#include "db/database.h"
#include "db/journal.h"
#include "db/maintenance.h"
#include "db/maintenance_fixture.h"
#include "db/menu_file.h"
#include "db/recipe_store.h"
#include "db/undo.h"
#include "exchange/generator/recipe_generator.h"
#include "exchange/import_engine.h"
#include "platform/file_ops.h"
#include "platform/output_guard.h"
#include "search/search_engine.h"
#include "support/locked.h"

namespace plumo::cli {
namespace {

using db::testing_support::GenerateDatabase;
using db::testing_support::Snapshot;
using db::testing_support::TempDir;
using test_support::Locked;
using test_support::WriteFile;
using Files = std::map<std::string, std::string>;

// A recipe text file outside the program directory.
std::string RecipeFile(const TempDir& where, int64_t recipes, uint64_t seed) {
  // The file name is fixed because the expected step titles quote it: "import of 'recipes.txt'".
  // Size and seed are the caller's, so two calls can ask for different recipes under the same
  // name.
  exchange::GeneratorOptions o;
  o.recipes = recipes;
  o.seed = seed;
  const std::string path = where.path() + "recipes.txt";
  WriteFile(path, exchange::GenerateRecipeText(o));
  return path;
}

// The settings start from the directory's defaults and differ in the import file alone. An import
// that stored nothing would leave hardly anything to undo, so at least one stored recipe is
// demanded.
void Import(const std::string& dir, const std::string& file) {
  exchange::ImportSettings s = exchange::DefaultImportSettings(dir);
  s.importFile = file;
  auto r = exchange::RunImport(Locked(dir), s);
  ASSERT_TRUE(r.ok()) << r.failure.Text();
  ASSERT_GT(r.stored, 0);
}

// The ASSERT returns from this helper and not from its caller. A caller that must stop after a
// failure has to wrap the call in ASSERT_NO_FATAL_FAILURE.
void Ok(const db::MaintenanceResult& r) { ASSERT_TRUE(r.ok()) << r.failure.Text(); }

// A database without the damage the fixture plants, so that a rebuild accepts it: menus
// "Menu1.MNU" ... "Menu3.MNU" of 40 recipes each.
void SoundDatabase(const std::string& dir, unsigned seed) {
  // Callers may pass a directory the fixture has already filled, so its files and any undo folder
  // go before the generator writes new ones.
  for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(e.path());
  const std::string gen = std::string(PLUMO_TOOLS_DIR) + "/gendb_tool";
  ASSERT_EQ(test_support::RunProgram({gen, dir, "--recipes", "300", "--menus", "3", "--entries", "40", "--seed",
                                      std::to_string(seed)})
                .status,
            0);
}

// The first menu file of the directory.
std::string FirstMenu(const std::string& dir) {
  // The callback runs for each menu file that is visited, and the emptiness test keeps the first
  // path. Without menus the result is an empty string.
  std::string first;
  db::ForEachMenuFile(dir, [&](const std::string& path, const db::MenuHeader&) {
    if (first.empty()) first = path;
  });
  return first;
}

// The last step undone and redone, twice over: undo gives the files before, redo the files after,
// and the undo folder stays sound each time; `what`, unless empty, is the undone step's title.
void UndoAndRedoTwice(const std::string& dir, const Files& before, const Files& after, const std::string& what = "") {
  // The second round shows that redo also restored what undo needs, since one undo and one redo
  // could work while leaving a step that cannot be undone again. On entry the step must be the
  // newest one done, and the directory must hold the files of `after`.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The lock is a temporary that ends with this statement, so undo, redo and the snapshots
    // between them do not share one lock.
    auto undone = db::UndoLastStep(Locked(dir));
    ASSERT_TRUE(undone.ok()) << undone.failure.Text();
    if (!what.empty()) EXPECT_EQ(undone.step.what, what);
    // The maps are compared inside EXPECT_TRUE because EXPECT_EQ would print both sets of whole
    // binary files on a mismatch.
    EXPECT_TRUE(Snapshot(dir) == before);
    EXPECT_EQ(db::CheckUndoFolder(dir), std::vector<std::string>{});
    auto redone = db::RedoNextStep(Locked(dir));
    ASSERT_TRUE(redone.ok()) << redone.failure.Text();
    EXPECT_TRUE(Snapshot(dir) == after);
    EXPECT_EQ(db::CheckUndoFolder(dir), std::vector<std::string>{});
  }
}

// One row of the table below. An empty `what` means that the title holds names from the generated
// database, and the test then reads it from the step itself. Undo steps made by `setUp` are thrown
// away before the step under test runs.
struct StepCase {
  const char* name;
  const char* what;  // the step's description as history shows it
  std::function<void(const std::string& dir, const TempDir& outside)> run;
  std::function<void(const std::string& dir)> setUp = {};  // before the files are taken as "before"
};

// GoogleTest finds this by argument-dependent lookup. Without it a failing case would be shown as
// the raw bytes of the struct.
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

// Rows without a set-up leave that member an empty std::function, which the test checks before
// calling. The assertions inside the lambdas end the lambda alone; the test body goes on to
// compare the files.
const StepCase kCases[] = {
    {"import", "import of 'recipes.txt'",
     [](const std::string& dir, const TempDir& outside) { Import(dir, RecipeFile(outside, 60, 5)); }},
    {"import_into_nothing", "import of 'recipes.txt'",
     [](const std::string& dir, const TempDir& outside) { Import(dir, RecipeFile(outside, 30, 6)); },
     [](const std::string& dir) {
       // The menus stay, because the test still adds a category to the first one before it runs
       // the import. The results are ignored, so a file that is already absent does no harm.
       for (const char* f : {"PLUMO.IDX", "PLUMO.DRC", "PLUMO.CAT"}) ::unlink((dir + f).c_str());
     }},
    {"add_category", "add category 'quick' to menu 'menu 0'",
     [](const std::string& dir, const TempDir&) { Ok(db::AddCategoryToMenu(Locked(dir), "quick", dir + "MENU0.MNU")); }},
    {"remove_category", "remove category 'beef' from menu 'menu 2'",
     [](const std::string& dir, const TempDir&) { Ok(db::RemoveCategoryFromMenu(Locked(dir), "beef", dir + "MENU2.MNU")); }},
    {"delete_category", "delete category 'soup'",
     [](const std::string& dir, const TempDir&) { Ok(db::DeleteCategory(Locked(dir), "soup")); }},
    {"rename_category", "rename category 'beef' to 'Ox'",
     [](const std::string& dir, const TempDir&) { Ok(db::RenameCategory(Locked(dir), "beef", "Ox")); }},
    {"delete_rec", "delete rec of menu 'menu 1'",
     [](const std::string& dir, const TempDir&) { Ok(db::DeleteMenuRecipes(Locked(dir), dir + "MENU1.MNU", true)); }},
    {"rebuild", "rebuild", [](const std::string& dir, const TempDir&) { Ok(db::RebuildDatabase(Locked(dir))); },
     [](const std::string& dir) { SoundDatabase(dir, 12); }},
    {"salvage", "salvage", [](const std::string& dir, const TempDir&) { Ok(db::SalvageIndex(Locked(dir))); }},
    {"new_recipe", "new recipe 'Fresh bread' in menu 'few'",
     [](const std::string& dir, const TempDir&) {
       // The title line of the recipe text supplies the name in the step's title. The menu appears
       // there by its own title, 'few', and not by its file name FEW.MNU.
       auto r = db::StoreNewRecipe(Locked(dir), dir + "FEW.MNU",
                                   {"     Title: Fresh bread", "Categories: Breads", "", "Flour, water."});
       ASSERT_TRUE(r.ok());
     }},
    {"edited_recipe", "edit 'Apple pie again'",
     [](const std::string& dir, const TempDir&) {
       // The recipe edited is entry 2 of the menu, and the step is named after the new title in
       // the text given here, not after the old one.
       auto r = db::StoreEditedRecipe(Locked(dir), dir + "FEW.MNU", 2,
                                      {"     Title: Apple pie again", "Categories: Pies", "", "Bake it."});
       ASSERT_TRUE(r.ok());
     }},
    {"remove_from_menu", "",
     [](const std::string& dir, const TempDir&) { ASSERT_EQ(db::RemoveMenuEntry(Locked(dir), dir + "MENU0.MNU", 3).Text(), ""); }},
    {"copy_to_menu", "",
     [](const std::string& dir, const TempDir&) {
       // The record comes from entry 5 of one menu and goes in at position 2 of another. Its name
       // depends on the generated data, hence the empty title of this case.
       db::RecipeRecord r;
       ASSERT_TRUE(db::ReadMenuRecord(dir + "MENU3.MNU", 5, r));
       ASSERT_EQ(db::InsertMenuEntry(Locked(dir), dir + "FEW.MNU", 2, r), db::CopyResult::kCopied);
     }},
    {"move_in_menu", "",
     [](const std::string& dir, const TempDir&) { ASSERT_EQ(db::MoveMenuEntry(Locked(dir), dir + "MENU2.MNU", 1, 7).Text(), ""); }},
    {"search", "search",
     [](const std::string& dir, const TempDir&) {
       // A search counts as a step because it changes files in the directory. Demanding a match
       // makes sure there is a result to write.
       search::SearchSettings s;
       s.title = "apple";
       auto r = search::RunSearch(Locked(dir), s, {}, {});
       ASSERT_TRUE(r.ok());
       ASSERT_GT(r.matches, 0);
     }},
    {"search_again", "search",
     [](const std::string& dir, const TempDir&) {
       // The set-up has already searched for 'pie', so this search replaces an earlier result, and
       // undo must bring that older result back.
       search::SearchSettings s;
       s.category = "soup";
       ASSERT_TRUE(search::RunSearch(Locked(dir), s, {}, {}).ok());
     },
     [](const std::string& dir) {
       search::SearchSettings s;
       s.title = "pie";
       ASSERT_TRUE(search::RunSearch(Locked(dir), s, {}, {}).ok());
     }},
    {"new_menu", "new menu 'Picnic'",
     [](const std::string& dir, const TempDir&) { ASSERT_EQ(Ctl(dir, {"new-menu", "Picnic"}).status, 0); }},
    {"rename_menu", "rename menu 'menu 1' to 'Brunch'",
     [](const std::string& dir, const TempDir&) { ASSERT_EQ(Ctl(dir, {"rename-menu", "menu 1", "Brunch"}).status, 0); }},
    {"delete_menu", "delete menu 'menu 2'",
     [](const std::string& dir, const TempDir&) { ASSERT_EQ(Ctl(dir, {"delete-menu", "menu 2"}).status, 0); }},
};

class UndoStepTest : public testing::TestWithParam<StepCase> {};

// The order matters: set-up, an emptied undo folder, one earlier step, the "before" snapshot, the
// step under test, the "after" snapshot. That leaves exactly two steps in the folder, which the
// end of the test relies on.
TEST_P(UndoStepTest, UndoGivesTheFilesBeforeAndRedoTheFilesAfter) {
  TempDir dir, outside;
  GenerateDatabase(dir.path(), 11);
  // Calling an empty std::function would throw, so cases without a set-up are skipped here.
  if (GetParam().setUp) GetParam().setUp(dir.path());
  std::filesystem::remove_all(dir.path() + db::kUndoFolder);  // the set-up is where undo stops
  // A step before, so that the one under test is not alone in the folder.
  const std::string firstMenu = FirstMenu(dir.path());
  Ok(db::AddCategoryToMenu(Locked(dir.path()), "earlier", firstMenu));
  // Taken after the earlier step, so undoing the step under test must leave the category 'earlier'
  // in place.
  const Files before = Snapshot(dir.path());
  GetParam().run(dir.path(), outside);
  const Files after = Snapshot(dir.path());
  // If the step changed nothing, each later comparison with `before` or `after` would hold even
  // when undo and redo did no work.
  ASSERT_TRUE(after != before);
  auto next = db::StepToUndo(dir.path());
  ASSERT_TRUE(next);
  // With an empty title the comparison just below cannot fail, but UndoAndRedoTwice still checks
  // that the step it undoes carries the title that was announced beforehand.
  const std::string what = *GetParam().what ? GetParam().what : next->what;  // "": the title is the fixture's
  EXPECT_EQ(next->what, what);
  // The helper's ASSERTs return from the helper alone. This wrapper stops the test too, so the two
  // undos below do not start from an unknown state.
  ASSERT_NO_FATAL_FAILURE(UndoAndRedoTwice(dir.path(), before, after, what));
  // Undone twice: this step, then the one before it.
  ASSERT_TRUE(db::UndoLastStep(Locked(dir.path())).ok());
  // The round trips ended with a redo, so the first undo takes back the step under test and this
  // one the earlier step.
  ASSERT_TRUE(db::UndoLastStep(Locked(dir.path())).ok());
  EXPECT_EQ(test_support::ReadFile(firstMenu).find("Earlier"), std::string::npos);
  // The undo folder was removed before the earlier step, so nothing done by the set-up can turn up
  // as a third step.
  EXPECT_FALSE(db::StepToUndo(dir.path()));
  // A kept step costs what it replaced, no more than the database itself holds.
  for (const auto& s : db::ListUndoSteps(dir.path())) EXPECT_GE(s.bytes, 0);
}

// The case name becomes part of the test name, where GoogleTest accepts letters, digits and
// underscores and demands that names be unique. New rows must keep to that.
INSTANTIATE_TEST_SUITE_P(Kinds, UndoStepTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

// Operations 0..n-1 of a chain, each a step of its own.
void ChainStep(const std::string& dir, int i) {
  // The operations depend on one another, so they must run from 0 upwards without gaps. Operation
  // 0 adds 'step 0' to the first menu, 1 renames it to 'Renamed 1', 2 rebuilds, 3 deletes 'renamed
  // 1', and 4 adds 'extra 4' to the second menu.
  switch (i % 5) {
    case 0: Ok(db::AddCategoryToMenu(Locked(dir), "step " + std::to_string(i), dir + "Menu1.MNU")); break;
    case 1: Ok(db::RenameCategory(Locked(dir), "step " + std::to_string(i - 1), "Renamed " + std::to_string(i))); break;
    case 2: Ok(db::RebuildDatabase(Locked(dir))); break;
    // The category was named two operations earlier: for i = 8 this deletes 'renamed 6', which
    // operation 6 made from 'step 5'.
    case 3: Ok(db::DeleteCategory(Locked(dir), "renamed " + std::to_string(i - 2))); break;
    case 4: Ok(db::AddCategoryToMenu(Locked(dir), "extra " + std::to_string(i), dir + "Menu2.MNU")); break;
  }
}

TEST(UndoChainTest, TwentyFiveStepsUndoneToTheStartAndRedoneToTheEnd) {
  TempDir dir;
  SoundDatabase(dir.path(), 3);
  // states[i] holds the files after i operations, so states[0] is the untouched database and the
  // list ends with 26 entries.
  std::vector<Files> states = {Snapshot(dir.path())};
  for (int i = 0; i < 25; ++i) {
    ChainStep(dir.path(), i);
    states.push_back(Snapshot(dir.path()));
  }
  // One operation must give one step, and the limits normally in force must leave room for all 25.
  EXPECT_EQ(db::ListUndoSteps(dir.path()).size(), 25u);
  // Undoing step i must give states[i - 1]: the first pass expects states[24], the last one
  // states[0].
  for (int i = 25; i > 0; --i) {
    auto r = db::UndoLastStep(Locked(dir.path()));
    ASSERT_TRUE(r.ok()) << "undo to " << i - 1 << ": " << r.failure.Text();
    ASSERT_TRUE(Snapshot(dir.path()) == states[i - 1]) << "after undo to " << i - 1;
  }
  // `nothing` tells the end of the chain apart from an undo that was tried and failed.
  EXPECT_TRUE(db::UndoLastStep(Locked(dir.path())).nothing);
  for (int i = 1; i <= 25; ++i) {
    auto r = db::RedoNextStep(Locked(dir.path()));
    ASSERT_TRUE(r.ok()) << "redo to " << i << ": " << r.failure.Text();
    ASSERT_TRUE(Snapshot(dir.path()) == states[i]) << "after redo to " << i;
  }
  // All 25 steps are done again, so redo must report the end of the chain in the same way.
  EXPECT_TRUE(db::RedoNextStep(Locked(dir.path())).nothing);
  EXPECT_EQ(db::CheckUndoFolder(dir.path()), std::vector<std::string>{});
}

TEST(UndoChainTest, SomethingNewAfterAnUndoEndsTheRedoSteps) {
  TempDir dir;
  SoundDatabase(dir.path(), 4);
  // The three steps add 'step 0', rename it to 'Renamed 1' and rebuild. The two undos below take
  // back the rebuild and the rename, so 'step 0' exists again under its first name when it is
  // deleted later.
  for (int i = 0; i < 3; ++i) ChainStep(dir.path(), i);
  ASSERT_TRUE(db::UndoLastStep(Locked(dir.path())).ok());
  ASSERT_TRUE(db::UndoLastStep(Locked(dir.path())).ok());
  ASSERT_TRUE(db::StepToRedo(dir.path()));
  // A failed operation writes nothing: the redo steps stay.
  EXPECT_FALSE(db::AddCategoryToMenu(Locked(dir.path()), "x", dir.path() + "NOSUCH.MNU").ok());
  ASSERT_TRUE(db::StepToRedo(dir.path()));
  Ok(db::DeleteCategory(Locked(dir.path()), "step 0"));
  // The new deletion starts from the state after the first step, so the undone rename and rebuild
  // no longer follow from the files and must be gone.
  EXPECT_FALSE(db::StepToRedo(dir.path()));
  EXPECT_TRUE(db::RedoNextStep(Locked(dir.path())).nothing);
  const auto steps = db::ListUndoSteps(dir.path());
  // What remains is the addition of 'step 0' and its deletion. The list runs from newest to
  // oldest, so the deletion comes first.
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].what, "delete category 'step 0'");
  EXPECT_EQ(db::CheckUndoFolder(dir.path()), std::vector<std::string>{});
}

// The same under one lock: the steps its recovery read are not taken for the folder after an undo.
TEST(UndoChainTest, UnderOneLockAnUndoThenSomethingNewEndsTheRedoStep) {
  TempDir dir;
  SoundDatabase(dir.path(), 5);
  for (int i = 0; i < 2; ++i) ChainStep(dir.path(), i);
  {
    // The lock is taken with recovery and shared by the calls in this block. Anything it remembers
    // from that recovery is out of date once the first undo has run, and the deletion must still
    // drop the undone rename.
    test_support::TestLock lock(dir.path(), /*recover=*/true);
    ASSERT_TRUE(db::UndoLastStep(lock).ok());
    ASSERT_TRUE(db::StepToRedo(dir.path()));
    Ok(db::DeleteCategory(lock, "step 0"));
    EXPECT_FALSE(db::StepToRedo(dir.path()));
    // The new step must itself go through undo and redo under the same lock. It ends up done,
    // which the `undone` flag checked below confirms.
    ASSERT_TRUE(db::UndoLastStep(lock).ok());
    ASSERT_TRUE(db::RedoNextStep(lock).ok());
  }
  const auto steps = db::ListUndoSteps(dir.path());
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].what, "delete category 'step 0'");
  EXPECT_FALSE(steps[0].undone);
  EXPECT_EQ(db::CheckUndoFolder(dir.path()), std::vector<std::string>{});
}

// One step that writes files in place over and over: ranges of the index that overlap, a menu
// grown, its header rewritten, cut below its old length and grown again, and a menu written in
// place and then replaced.
void OverlappingInPlaceStep(const std::string& dir) {
  // The step is declared after the lock, so it is destroyed first and ends while the lock is still
  // held. Everything written in between belongs to this single step.
  auto lock = Locked(dir);
  db::UndoStep step(lock, "in place");
  const std::string few = dir + "FEW.MNU";
  db::RecipeRecord r1, r2;
  ASSERT_TRUE(db::ReadMenuRecord(dir + "MENU1.MNU", 1, r1));
  ASSERT_TRUE(db::ReadMenuRecord(dir + "MENU1.MNU", 2, r2));
  // One in-place write: `size` bytes of `fill` at `offset` of a file named relative to the
  // database directory.
  struct Write {
    const char* file;
    uint64_t offset;
    size_t size;
    char fill;
  };
  // All writes of one call go into a single journal and run together, so ranges can overlap inside
  // one journal as well as between two of them.
  auto journaled = [&](std::initializer_list<Write> writes) {
    db::Journal j;
    for (const Write& w : writes) j.WriteBytes(w.file, w.offset, std::string(w.size, w.fill).data(), w.size);
    ASSERT_TRUE(j.Run(dir));
  };
  // Fills bytes 260 to 559, whose original content has to be saved now, because the next journal
  // finds 'a' there.
  journaled({{"PLUMO.IDX", 260, 300, 'a'}});
  // These cover 390 to 589, 310 to 319 and 300 to 699. Of all that, just 560 to 699 still holds
  // original bytes; for the rest undo must use what was saved before the first write.
  journaled({{"PLUMO.IDX", 390, 200, 'b'}, {"PLUMO.IDX", 310, 10, 'c'}, {"PLUMO.IDX", 300, 400, 'd'}});
  ASSERT_EQ(db::AppendMenuEntries(lock, few, {r1, r2}).Text(), "");
  ASSERT_EQ(db::WriteMenuHeader(lock, few, "Few again").Text(), "");
  db::Journal cut;
  // After growing by two entries the file is cut to two records and then grown again. Its tail has
  // thus been lost and rewritten, and undo has to restore both the old bytes and the old length.
  cut.SetLength("FEW.MNU", 2 * db::kRecordSize);
  ASSERT_TRUE(cut.Run(dir));
  ASSERT_EQ(db::AppendMenuEntries(lock, few, {r2}).Text(), "");
  // Bytes 130 to 259 change in place before the whole file is replaced below. The version to keep
  // is the one from before this write, not the one the replacement finds.
  journaled({{"MENU0.MNU", 130, 130, 'e'}});
  ASSERT_EQ(db::RemoveMenuEntry(lock, dir + "MENU0.MNU", 2).Text(), "");  // replaced, in the same step
}

TEST(UndoRangesTest, OverlappingInPlaceWritesOfOneStepComeBackByteForByte) {
  TempDir dir;
  GenerateDatabase(dir.path(), 13);
  const Files before = Snapshot(dir.path());
  OverlappingInPlaceStep(dir.path());
  const Files after = Snapshot(dir.path());
  ASSERT_TRUE(after != before);
  const std::string folder = dir.path() + db::kUndoFolder + "/";
  // The index and the grown menu keep their ranges; the replaced menu its old version whole.
  const std::string stepFile = test_support::ReadFile(folder + "00000001 STEP");
  // The newlines on both sides make each pattern match a whole line of the step file, not a part
  // of a longer one.
  for (const char* line : {"\nP FEW.MNU\n", "\nF 11 MENU0.MNU\n", "\nP PLUMO.IDX\n"})
    EXPECT_NE(stepFile.find(line), std::string::npos) << line << " in\n" << stepFile;
  EXPECT_FALSE(platform::FileExists(folder + "00000001 B PLUMO.IDX"));
  EXPECT_FALSE(platform::FileExists(folder + "00000001 B FEW.MNU"));
  // Compared with the content before the whole step, this fails if the copy was taken after the
  // in-place write of 'e' bytes.
  EXPECT_TRUE(test_support::ReadFile(folder + "00000001 B MENU0.MNU") == before.at("MENU0.MNU"));
  // Keeping ranges is worth it if they take less room than the file. Less than half the size of
  // the index rules out a hidden copy of it.
  EXPECT_LT(platform::FileSize(folder + "00000001 RANGES"), platform::FileSize(dir.path() + "PLUMO.IDX") / 2);
  auto step = db::StepToUndo(dir.path());
  ASSERT_TRUE(step);
  // The files are listed by name and not in the order of writing: the index was written first but
  // comes last.
  EXPECT_EQ(step->files, (std::vector<std::string>{"FEW.MNU", "MENU0.MNU", "PLUMO.IDX"}));
  EXPECT_EQ(db::CheckUndoFolder(dir.path()), std::vector<std::string>{});
  ASSERT_NO_FATAL_FAILURE(UndoAndRedoTwice(dir.path(), before, after));
  // Saved ranges that are damaged or gone are named, and undo then changes nothing.
  const std::string ranges = test_support::ReadFile(folder + "00000001 RANGES");
  // Three kinds of damage: content far too short, content of the right length with its first byte
  // changed, and, for the empty string, the file removed altogether.
  for (const std::string& damage : {std::string("PLUMO"), "X" + ranges.substr(1), std::string()}) {
    SCOPED_TRACE(damage.size());
    if (damage.empty())
      ASSERT_EQ(::unlink((folder + "00000001 RANGES").c_str()), 0);
    else
      WriteFile(folder + "00000001 RANGES", damage);
    const std::string how = damage.empty() ? "are missing" : "cannot be read";
    // Both files kept as ranges are named. MENU0.MNU is not, because its old version is a file of
    // its own and is still intact.
    EXPECT_EQ(db::CheckUndoFolder(dir.path()),
              (std::vector<std::string>{"PLUMO.UND/00000001 STEP: the saved bytes of FEW.MNU " + how,
                                        "PLUMO.UND/00000001 STEP: the saved bytes of PLUMO.IDX " + how}));
    // MENU0.MNU could still be restored, but undo must refuse the step as a whole; putting back
    // one file of three would leave a mix.
    EXPECT_FALSE(db::UndoLastStep(Locked(dir.path())).ok());
    EXPECT_TRUE(Snapshot(dir.path()) == after);
  }
}

// An undo killed while it put the ranges back leaves some of them back and the length either
// one; putting them all back again gives the file before all the same.
TEST(UndoRangesTest, PuttingTheRangesBackOverAHalfDoneUndoGivesTheFileBefore) {
  // The half-done files are built in a directory of their own, so the database and its saved
  // ranges stay as the step left them.
  TempDir dir, scratch;
  GenerateDatabase(dir.path(), 13);
  const Files before = Snapshot(dir.path());
  OverlappingInPlaceStep(dir.path());
  const Files after = Snapshot(dir.path());
  const std::string ranges = test_support::ReadFile(dir.path() + db::kUndoFolder + "/00000001 RANGES");
  std::mt19937 rng(3);
  // These are the two files the step keeps as ranges; MENU0.MNU is restored from a whole copy and
  // has no part here.
  for (const std::string name : {"PLUMO.IDX", "FEW.MNU"}) {
    const std::string &b = before.at(name), &a = after.at(name);
    for (int k = 0; k < 6; ++k) {
      SCOPED_TRACE(name + " " + std::to_string(k));
      std::string half = a;
      // Starting from the file after the step, about half of the differing bytes are set back, as
      // if undo had been cut off at some point. The loop stops at the shorter length, since beyond
      // it one version has no byte to compare.
      for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i] && rng() % 2) half[i] = b[i];
      // Odd rounds have the length already put back, with zeros where the file has to grow; even
      // rounds still have the length after the step.
      if (k % 2) half.resize(b.size(), '\0');
      const std::string path = scratch.path() + "file";
      WriteFile(path, half);
      platform::Fd fd(platform::OpenRegularFile(path, O_RDWR));
      uint64_t length = 0;
      // The descriptor is open for reading and writing because the bytes are put back through it.
      // The old length comes back in `length`, and the comparison of the whole file below shows
      // that the file has that length too.
      ASSERT_TRUE(db::PutSavedRanges(fd.get(), ranges, name, true, length));
      EXPECT_EQ(length, b.size());
      EXPECT_TRUE(test_support::ReadFile(path) == b);
    }
  }
}

// The limits in force for one test.
class ScopedLimits {
 public:
  // The member is initialised before the constructor body runs, so it holds the old limits and not
  // the new ones.
  explicit ScopedLimits(const db::UndoLimits& limits) : saved_(db::CurrentUndoLimits()) { db::SetUndoLimits(limits); }
  // Runs on early returns as well, so a failed ASSERT does not leave the small limits in force for
  // the tests that follow.
  ~ScopedLimits() { db::SetUndoLimits(saved_); }

 private:
  db::UndoLimits saved_;
};

TEST(UndoLimitsTest, TheOldestStepsGoFirst) {
  TempDir dir;
  SoundDatabase(dir.path(), 5);
  {
    // Five steps and a budget of 1 GiB, which this small database does not reach, so the number of
    // steps decides what is dropped.
    ScopedLimits limits({5, int64_t{1} << 30});
    std::vector<Files> states = {Snapshot(dir.path())};
    for (int i = 0; i < 8; ++i) {
      ChainStep(dir.path(), i);
      states.push_back(Snapshot(dir.path()));
    }
    const auto steps = db::ListUndoSteps(dir.path());
    // Operation i makes step i + 1, so eight operations make steps 1 to 8. Steps 1 to 3 are
    // dropped and the list runs from 8 down to 4.
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(steps.front().number, 8);
    EXPECT_EQ(steps.back().number, 4);
    // Runs for i = 8 down to 4 and ends at states[3], the files as dropped step 3 left them.
    // Nothing earlier can be reached.
    for (int i = 8; i > 3; --i) {
      ASSERT_TRUE(db::UndoLastStep(Locked(dir.path())).ok());
      EXPECT_TRUE(Snapshot(dir.path()) == states[i - 1]) << "undo to " << i - 1;
    }
    EXPECT_TRUE(db::UndoLastStep(Locked(dir.path())).nothing);
  }
  {
    // A budget below one rebuild's old files: each new step leaves only itself.
    TempDir other;
    SoundDatabase(other.path(), 6);
    // A hundred steps but 1000 bytes, so here the size decides.
    ScopedLimits limits({100, 1000});
    Ok(db::RebuildDatabase(Locked(other.path())));
    Ok(db::AddCategoryToMenu(Locked(other.path()), "late", other.path() + "Menu3.MNU"));
    const auto steps = db::ListUndoSteps(other.path());
    // Step 1 is dropped when step 2 comes in, yet numbering goes on, so the files left in the
    // folder must begin with 00000002.
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].what, "add category 'late' to menu 'Menu 3'");
    // No file of a dropped step stays behind.
    for (const auto& e : std::filesystem::directory_iterator(other.path() + db::kUndoFolder))
      EXPECT_EQ(e.path().filename().string().substr(0, 8), "00000002") << e.path();
  }
}

// The step a killed run left open, as recovery ends it.
std::optional<db::UndoStepInfo> StepLeftByRecovery(const std::string& dir) {
  { auto lock = test_support::Recovered(dir); }
  // The lock taken for recovery is given up at the end of the inner block above, and the step is
  // then read from the folder as any later caller would find it.
  return db::StepToUndo(dir);
}

// Undo of the last step gives the files of before back and leaves the folder sound.
void ExpectUndoGivesBack(const std::string& dir, const Files& before) {
  ASSERT_TRUE(db::UndoLastStep(Locked(dir)).ok());
  EXPECT_TRUE(Snapshot(dir) == before);
  EXPECT_EQ(db::CheckUndoFolder(dir), std::vector<std::string>{});
}

TEST(UndoFolderTest, AStepKilledInTheMiddleIsEndedByRecoveryWithWhatItChanged) {
  TempDir dir;
  GenerateDatabase(dir.path(), 8);
  const Files before = Snapshot(dir.path());
  // The step begins, the menu is rewritten, the program dies before the step ends.
  const pid_t pid = ::fork();
  // The child leaves through _exit, which runs no destructors. The step is therefore still open
  // and the lock not given up in the normal way, much as after a kill, but at a known point.
  if (pid == 0) {
    db::LockedDirectory lock(dir.path(), {db::LockWait::kNever, {}, false, false, {}});
    db::UndoStep step(lock, "remove 'x' from menu 'few'");
    // The call returns something that tests true on failure, hence the negation. The exit status
    // carries the outcome, because a failed assertion in the child would not reach the parent's
    // results.
    const bool ok = !db::RemoveMenuEntry(lock, dir.path() + "FEW.MNU", 1);
    ::_exit(ok ? 0 : 1);
  }
  ASSERT_EQ(test_support::Wait(pid), 0);
  const Files after = Snapshot(dir.path());
  ASSERT_TRUE(after != before);
  auto step = StepLeftByRecovery(dir.path());
  ASSERT_TRUE(step);
  EXPECT_EQ(step->what, "remove 'x' from menu 'few'");
  // The step did not come to its own end, so it has no recipe count, and -1 stands for that.
  EXPECT_EQ(step->recipes, -1);
  ExpectUndoGivesBack(dir.path(), before);
}

// A step of named files only (a new menu): killed before it ends, recovery ends it with them.
TEST(UndoFolderTest, AKilledStepOfNamedFilesIsEndedByRecoveryWithThem) {
  TempDir dir;
  GenerateDatabase(dir.path(), 8);
  const Files before = Snapshot(dir.path());
  const pid_t pid = ::fork();
  if (pid == 0) {
    db::LockedDirectory lock(dir.path(), {db::LockWait::kNever, {}, false, false, {}});
    // The files are named when the step begins. LATE.MNU does not exist yet, so undo must delete
    // it, while FEW.MNU must get its old content back.
    db::UndoStep step(lock, "new menu 'Late'", {"LATE.MNU", "FEW.MNU"});
    const bool ok = !db::CreateMenuFile(lock, dir.path() + "LATE.MNU", "Late") &&
                    !db::RemoveMenuEntry(lock, dir.path() + "FEW.MNU", 1);
    ::_exit(ok ? 0 : 1);
  }
  ASSERT_EQ(test_support::Wait(pid), 0);
  ASSERT_TRUE(Snapshot(dir.path()) != before);
  auto step = StepLeftByRecovery(dir.path());
  ASSERT_TRUE(step);
  EXPECT_EQ(step->what, "new menu 'Late'");
  // Sorted by name again, although the step was given LATE.MNU first.
  EXPECT_EQ(step->files, (std::vector<std::string>{"FEW.MNU", "LATE.MNU"}));
  ExpectUndoGivesBack(dir.path(), before);
}

TEST(UndoFolderTest, CheckNamesAMissingSavedVersion) {
  TempDir dir;
  GenerateDatabase(dir.path(), 9);
  Ok(db::DeleteCategory(Locked(dir.path()), "beef"));
  ASSERT_EQ(db::CheckUndoFolder(dir.path()), std::vector<std::string>{});
  // The deletion is the first step in a fresh database, hence number 1. Removing the saved index
  // leaves the step listed but impossible to undo.
  ASSERT_EQ(::unlink((dir.path() + db::kUndoFolder + "/00000001 B PLUMO.IDX").c_str()), 0);
  const auto problems = db::CheckUndoFolder(dir.path());
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], "PLUMO.UND/00000001 STEP: the saved version of PLUMO.IDX is missing");
  const Files now = Snapshot(dir.path());
  auto r = db::UndoLastStep(Locked(dir.path()));
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.failure.Text().find("00000001 B PLUMO.IDX"), std::string::npos) << r.failure.Text();
  EXPECT_TRUE(Snapshot(dir.path()) == now);  // nothing was changed
  // The check command has to look into the undo folder too and report its problems through its
  // exit status.
  EXPECT_NE(Ctl(dir.path(), {"check"}).status, 0);
}

TEST(UndoCommandsTest, UndoRedoAndHistory) {
  TempDir dir, outside;
  GenerateDatabase(dir.path(), 10);
  // The exit status tells the cases apart: 1 when there is nothing to undo, 2 for a wrong command
  // line, as with the extra argument further down.
  auto r = Ctl(dir.path(), {"undo"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "plumoctl: nothing to undo\n");
  EXPECT_EQ(Ctl(dir.path(), {"redo"}).err, "plumoctl: nothing to redo\n");
  EXPECT_EQ(Ctl(dir.path(), {"history"}).out, "0 steps, 0.0 MB kept\n");
  const Files before = Snapshot(dir.path());
  ASSERT_EQ(Ctl(dir.path(), {"import", RecipeFile(outside, 40, 2)}).status, 0);
  ASSERT_EQ(Ctl(dir.path(), {"delete-recipes", "menu 3"}).status, 0);
  const Files after = Snapshot(dir.path());
  const std::string history = Ctl(dir.path(), {"history"}).out;
  EXPECT_NE(history.find("   2  done  "), std::string::npos) << history;
  // Positions in the output stand for the order of the lines: the deletion came second, so it must
  // be printed before the import.
  const size_t del = history.find("delete rec of menu 'menu 3'"), imp = history.find("import of 'recipes.txt'");
  EXPECT_NE(del, std::string::npos) << history;
  EXPECT_LT(del, imp) << "newest first:\n" << history;
  r = Ctl(dir.path(), {"undo"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("undone: delete rec of menu 'menu 3' ("), std::string::npos) << r.out;
  r = Ctl(dir.path(), {"undo"});
  EXPECT_NE(r.out.find("undone: import of 'recipes.txt' ("), std::string::npos) << r.out;
  EXPECT_TRUE(Snapshot(dir.path()) == before);
  // An undone step stays in the history, marked as undone, because redo can still take it.
  EXPECT_NE(Ctl(dir.path(), {"history"}).out.find("   1  undone"), std::string::npos);
  EXPECT_EQ(Ctl(dir.path(), {"redo"}).status, 0);
  // Redo goes in the original order, so the first call repeats the import and this one the
  // deletion.
  EXPECT_EQ(Ctl(dir.path(), {"redo"}).status, 0);
  EXPECT_TRUE(Snapshot(dir.path()) == after);
  EXPECT_EQ(Ctl(dir.path(), {"undo", "extra"}).status, 2);
  // The undo folder is no place for an export.
  r = Ctl(dir.path(), {"export", "import", dir.path() + "PLUMO.UND/out.txt"});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("undo folder"), std::string::npos) << r.err;
}

// Names in the steps are stored code page 437: history, undo and redo print them as UTF-8
// (history --raw as stored).
TEST(UndoCommandsTest, StepNamesArePrintedAsUtf8) {
  TempDir dir;
  GenerateDatabase(dir.path(), 10);
  const std::string menu = FirstMenu(dir.path());
  // A hex escape runs on as long as hex digits follow. The space and the closing quote end the two
  // escapes here; a letter from a to f in their place would be swallowed.
  const std::string name = "Caf\x82 \x9c";  // "Café £" in code page 437
  ASSERT_EQ(db::RenameMenuFile(Locked(dir.path()), menu, db::MakeMenuFileName(dir.path(), name), name).Text(), "");
  const std::string history = Ctl(dir.path(), {"history"}).out;
  // In UTF-8 the two characters take two bytes each: C3 A9 for the accented e and C2 A3 for the
  // pound sign. The line feed after the quote shows that nothing follows the title.
  EXPECT_NE(history.find("to 'Caf\xc3\xa9 \xc2\xa3'\n"), std::string::npos) << history;
  EXPECT_EQ(history.find('\x82'), std::string::npos) << history;
  const std::string raw = Ctl(dir.path(), {"history", "--raw"}).out;
  EXPECT_NE(raw.find("to '" + name + "'\n"), std::string::npos) << raw;
  EXPECT_EQ(Ctl(dir.path(), {"history", "--raw", "extra"}).status, 2);
  auto r = Ctl(dir.path(), {"undo"});
  EXPECT_NE(r.out.find("undone: rename "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("to 'Caf\xc3\xa9 \xc2\xa3'"), std::string::npos) << r.out;
  r = Ctl(dir.path(), {"redo"});
  EXPECT_NE(r.out.find("redone: rename "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("to 'Caf\xc3\xa9 \xc2\xa3'"), std::string::npos) << r.out;
}

// The steady clock does not jump when the system time is set, so the duration cannot come out
// negative.
double Seconds(const std::function<void()>& f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The undo folder is copied along with the database, so the copy can be undone and redone just
// like the original.
void CopyTree(const std::string& from, const std::string& to) {
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

// Kills plumoctl undo of the newest step of `base` and redo of it at random instants, 24 times:
// each kill leaves the files before or after, check passes, and the step can be taken again.
void KillUndoAndRedo(const TempDir& base, const char* label) {
  // `base` has the step done and `undoneBase` has it undone. They are the starting points for the
  // killed undos and redos, and their snapshots are the two states allowed after a kill.
  const Files done = Snapshot(base.path());
  TempDir undoneBase;
  CopyTree(base.path(), undoneBase.path());
  double whole = 0;
  // The measured time includes starting the program, as the delay before each kill does.
  whole = Seconds([&] { ASSERT_EQ(Ctl(undoneBase.path(), {"undo"}).status, 0); });
  const Files undone = Snapshot(undoneBase.path());
  ASSERT_TRUE(done != undone);
  std::mt19937 rng(77);
  // Instants reach 10 % beyond the measured time, so some kills can come late in the run or after
  // it. With the fixed seed the fractions repeat from run to run, while the measured time does
  // not.
  std::uniform_real_distribution<double> at(0, whole * 1.1);
  int sawBefore = 0, sawAfter = 0;
  for (int k = 0; k < 24; ++k) {
    // Even rounds kill an undo and odd rounds a redo, which makes twelve of each.
    const bool undo = k % 2 == 0;
    TempDir dir;
    CopyTree((undo ? base : undoneBase).path(), dir.path());
    const double when = at(rng);
    pid_t pid = test_support::Spawn({PLUMO_PLUMOCTL_EXE, "--dir", dir.path(), undo ? "undo" : "redo"});
    // If the program has already ended, it still waits to be reaped, so its process id cannot have
    // passed to another process and the kill is harmless.
    std::this_thread::sleep_for(std::chrono::duration<double>(when));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ASSERT_EQ(Ctl(dir.path(), {"list"}).status, 0);  // recovers
    const Files now = Snapshot(dir.path());
    // The two states swap roles with the direction: for an undo "before" means the step done, for
    // a redo it means the step undone.
    const bool before = now == (undo ? done : undone), after = now == (undo ? undone : done);
    EXPECT_TRUE(before || after) << (undo ? "undo" : "redo") << " killed at " << when << " s left a mix";
    sawBefore += before;
    sawAfter += after;
    EXPECT_EQ(Ctl(dir.path(), {"check"}).status, 0) << Ctl(dir.path(), {"check"}).out;
    EXPECT_EQ(db::CheckUndoFolder(dir.path()), std::vector<std::string>{});
    // Whatever the kill left, the step can be taken the rest of the way.
    auto again = Ctl(dir.path(), {undo ? "undo" : "redo"});
    // If the killed run had already finished, the same command would go for a different step or
    // find none, so its result is checked only when the files were still those from before.
    if (before) {
      EXPECT_EQ(again.status, 0) << again.err;
      EXPECT_TRUE(Snapshot(dir.path()) == (undo ? undone : done));
    }
  }
  // The two counts are printed and not asserted, since where the kills land depends on the speed
  // of the machine.
  std::printf("undo and redo of %s: 24 kills, %d left the files before, %d after (undo %.3f s)\n", label, sawBefore,
              sawAfter, whole);
}

TEST(UndoKillTest, AKilledUndoOrRedoLeavesTheFilesBeforeOrAfterIt) {
  TempDir base, outside;
  const std::string gen = std::string(PLUMO_TOOLS_DIR) + "/gendb_tool";
  // The database and the import are large so that undo and redo take long enough for random kills
  // to land in the middle of them.
  ASSERT_EQ(test_support::RunProgram({gen, base.path(), "--recipes", "4000", "--menus", "4", "--entries", "800"}).status, 0);
  // Puts an older step below the import, so the killed undo works in a folder that holds more than
  // one step.
  ASSERT_EQ(Ctl(base.path(), {"delete-recipes", "Menu2.MNU"}).status, 0);
  ASSERT_EQ(Ctl(base.path(), {"import", RecipeFile(outside, 3000, 9)}).status, 0);
  KillUndoAndRedo(base, "an import");
}

// A step that wrote the same records in place three times over: its undo puts saved ranges back.
TEST(UndoKillTest, AKilledUndoOrRedoOfOverlappingInPlaceWritesLeavesTheFilesBeforeOrAfterIt) {
  TempDir base;
  const std::string gen = std::string(PLUMO_TOOLS_DIR) + "/gendb_tool";
  ASSERT_EQ(test_support::RunProgram({gen, base.path(), "--recipes", "4000", "--menus", "4", "--entries", "800"}).status, 0);
  {
    auto lock = Locked(base.path());
    // The step around the three renames makes them one step; without it each would be a step of
    // its own, as in the chain tests. The block ends the step and releases the lock before the
    // step file is read and plumoctl needs the directory.
    db::UndoStep step(lock, "renamed three times");
    Ok(db::RenameCategory(lock, "soups", "Broth"));
    Ok(db::RenameCategory(lock, "broth", "Stock"));
    Ok(db::RenameCategory(lock, "stock", "Soup of the day"));
  }
  const std::string folder = base.path() + db::kUndoFolder + "/";
  const std::string stepFile = test_support::ReadFile(folder + "00000001 STEP");
  // Makes sure that the index and a menu really were kept as ranges. If they had been saved as
  // whole files, the kills would test another way of undoing.
  ASSERT_NE(stepFile.find("\nP PLUMO.IDX\n"), std::string::npos) << stepFile;
  ASSERT_NE(stepFile.find("\nP Menu1.MNU\n"), std::string::npos) << stepFile;
  KillUndoAndRedo(base, "overlapping in-place writes");
}

}  // namespace
}  // namespace plumo::cli
