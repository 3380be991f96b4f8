// The maintenance operations on small hand-made databases: the edge cases that matter,
// the progress they report, and what they tell the window.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db/journal.h"
#include "db/maintenance.h"
#include "maintenance_fixture.h"
#include "support/locked.h"

namespace plumo::db {
namespace {

using namespace testing_support;

// Three recipes; "Pie" (key 10) is in both menus, "Stew" (key 0) in MAINS only; LUNCH also lists a
// recipe that is no longer in the index (key 77).
class SmallDatabase : public testing::Test {
 protected:
  // Some tests call this again inside a loop to get the starting contents back. It rewrites these
  // five files and leaves others in the directory alone.
  void SetUp() override {
    d = dir.path();
    // A key is the byte offset of the text, and the lengths include CR LF: Stew takes 0 to 10, Pie
    // starts at 11 with 10 bytes, "dead" fills the 6 bytes from 21, and Bun starts at 27. No
    // record points at the "dead" line.
    WriteFile(d + "PLUMO.DRC", std::string("stew text\r\npie text\r\ndead\r\nbun text\r\n"));
    bun = {"Bun", "", 27, 10};
    pie = {"Pie", "Beef, Main dish", 11, 10};
    stew = {"Stew", "main dish", 0, 11};
    // The index order (Bun, Pie, Stew) differs from the order of the texts, so a rebuild has to
    // move texts and not just close gaps.
    WriteFile(d + "PLUMO.IDX", Join({bun, pie, stew}));
    WriteFile(d + "MAINS.MNU", MenuHeader("mains") + Join({pie, stew}));
    // The stray entry comes first, which puts Pie at position 1 of LUNCH.MNU but at position 0 of
    // MAINS.MNU.
    WriteFile(d + "LUNCH.MNU", MenuHeader("lunch") + Join({RecipeRecord{"Old", "", 77, 3}, pie}));
    WriteFile(d + "PLUMO.CAT", "main dish\r\nbeef\r\n");
  }
  // The index has no header record, so its records are read from 0; Menu() below starts at 1 to
  // pass over the header.
  std::vector<RecipeRecord> Index() { return Records(ReadFile(d + "PLUMO.IDX")); }
  // LUNCH without the entry of the recipe that left the index: a rebuild refuses that entry.
  void WithoutStrayEntry() { WriteFile(d + "LUNCH.MNU", MenuHeader("lunch") + Join({pie})); }
  std::vector<RecipeRecord> Menu(const char* name) { return Records(ReadFile(d + name), 1); }

  TempDir dir;
  std::string d;
  RecipeRecord bun, pie, stew;
};

TEST_F(SmallDatabase, AddingThroughEitherMenuChangesTheRecipeInAllThreePlaces) {
  for (const char* menu : {"MAINS.MNU", "LUNCH.MNU"}) {
    // Resets the files, as the first round has already added "Pies" to Pie and a second add would
    // find the name present.
    SetUp();
    MaintenanceResult r = AddCategoryToMenu(test_support::Recovered(d), "pies", d + menu);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(Index()[1].categories, "Beef, Main dish, Pies") << menu;
    // Pie is matched by its key and not by the menu it was reached through, so the menu that was
    // not named changes too. The new name gets a capital first letter.
    EXPECT_EQ(Menu("MAINS.MNU")[0].categories, "Beef, Main dish, Pies") << menu;
    EXPECT_EQ(Menu("LUNCH.MNU")[1].categories, "Beef, Main dish, Pies") << menu;
    EXPECT_EQ(Index()[0].categories, "") << "a recipe of no menu is untouched";
    // Adding reports no change of the category lists, even though PLUMO.CAT has no line "pies".
    EXPECT_FALSE(r.categoryListsChanged);
  }
}

TEST_F(SmallDatabase, AddingANameTheRecipeHasInAnotherCaseChangesNothing) {
  // Pie holds "Main dish" and Stew "main dish"; both must count as having the name, or one of them
  // would get it a second time.
  auto before = Snapshot(d);
  MaintenanceResult r = AddCategoryToMenu(test_support::Recovered(d), "main dish", d + "MAINS.MNU");  // "Main dish" and "main dish"
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.recordsChanged, 0);
  EXPECT_TRUE(Snapshot(d) == before);
}

TEST_F(SmallDatabase, RemovingTakesTheNameOutEverywhereAndAnEmptyMenuChangesNothing) {
  ASSERT_TRUE(RemoveCategoryFromMenu(test_support::Recovered(d), "main dish", d + "MAINS.MNU").ok());
  // The separator goes with the name: "Beef, Main dish" becomes "Beef" without a trailing comma,
  // and Stew's only name leaves an empty field.
  EXPECT_EQ(Index()[1].categories, "Beef");
  EXPECT_EQ(Index()[2].categories, "");
  EXPECT_EQ(Menu("LUNCH.MNU")[1].categories, "Beef");

  WriteFile(d + "EMPTY.MNU", MenuHeader("empty"));
  auto before = Snapshot(d);
  MaintenanceResult r = AddCategoryToMenu(test_support::Recovered(d), "soup", d + "EMPTY.MNU");
  ASSERT_TRUE(r.ok());
  // The header record is not counted as an entry, so a menu made of a header alone reports 0.
  EXPECT_EQ(r.menuEntries, 0);
  EXPECT_TRUE(Snapshot(d) == before);
}

TEST_F(SmallDatabase, RenameMovesTheNameToTheEndWithACapitalAndRebuildsTheCategoryFile) {
  MaintenanceResult r = RenameCategory(test_support::Recovered(d), "beef", "ox tail");
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r.categoryListsChanged);
  // The old name is cut out first and the new one appended, which is why "Main dish" now comes
  // first.
  EXPECT_EQ(Index()[1].categories, "Main dish, Ox tail");
  EXPECT_EQ(Menu("MAINS.MNU")[0].categories, "Main dish, Ox tail");
  // The file is made anew from the names in the index: folded to lower case, each listed once
  // though two recipes have "main dish", and in descending order.
  EXPECT_EQ(ReadFile(d + "PLUMO.CAT"), "ox tail\r\nmain dish\r\n");
}

TEST_F(SmallDatabase, DeleteCategoryDropsOnlyTheExactLineOfTheCategoryFile) {
  // Four lines that differ by case, line ending or a trailing space. Only the third is exactly
  // "beef"; its bare LF still ends a line. The names inside the records are matched without regard
  // to case, so Pie's "Beef" goes as well.
  WriteFile(d + "PLUMO.CAT", "main dish\r\nBeef\r\nbeef\nbeef \r\n");
  MaintenanceResult r = DeleteCategory(test_support::Recovered(d), "beef");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(Index()[1].categories, "Main dish");
  EXPECT_EQ(Menu("LUNCH.MNU")[1].categories, "Main dish");
  EXPECT_EQ(ReadFile(d + "PLUMO.CAT"), "main dish\r\nBeef\r\nbeef \r\n");
}

TEST_F(SmallDatabase, DeleteRecipesShortensTheIndexByTheMenusDistinctRecipes) {
  const auto drcSize = ReadFile(d + "PLUMO.DRC").size();
  // The repeated entry separates the two counts: three menu entries are read, but only two index
  // records go.
  WriteFile(d + "MAINS.MNU", MenuHeader("mains") + Join({pie, stew, pie}));  // pie listed twice
  MaintenanceResult r = DeleteMenuRecipes(test_support::Recovered(d), d + "MAINS.MNU", true);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(Index(), (std::vector<RecipeRecord>{bun}));
  EXPECT_EQ(r.indexRecordsRemoved, 2);
  EXPECT_EQ(r.menuEntries, 3);
  EXPECT_EQ(r.recipeCount, 1);
  // Key 77 is not among the keys of MAINS.MNU, so the stray entry stays while Pie leaves.
  EXPECT_EQ(Menu("LUNCH.MNU"), (std::vector<RecipeRecord>{{"Old", "", 77, 3}}));
  EXPECT_FALSE(platform::FileExists(d + "MAINS.MNU"));
  // Deleting recipes leaves the text file as it is; the texts of Pie and Stew stay in it as dead
  // bytes until a rebuild.
  EXPECT_EQ(ReadFile(d + "PLUMO.DRC").size(), drcSize);
  // Bun is the only recipe left and has no categories, so the rebuilt category file is empty.
  EXPECT_EQ(ReadFile(d + "PLUMO.CAT"), "");
  EXPECT_TRUE(r.categoryListsChanged);
}

TEST_F(SmallDatabase, DeleteRecipesKeepsTheMenuWhenAsked) {
  // With false the named menu stays and keeps both entries, including Pie, whose index record is
  // gone; the other menu still loses Pie.
  ASSERT_TRUE(DeleteMenuRecipes(test_support::Recovered(d), d + "LUNCH.MNU", false).ok());
  EXPECT_EQ(Index(), (std::vector<RecipeRecord>{bun, stew}));
  EXPECT_EQ(Menu("MAINS.MNU"), (std::vector<RecipeRecord>{stew}));
  EXPECT_EQ(Menu("LUNCH.MNU").size(), 2u);
}

TEST_F(SmallDatabase, RebuildCompactsTheTextsInIndexOrderAndRemapsEveryMenu) {
  // No recipe has this name, so finding it unchanged at the end shows that a rebuild does not
  // remake PLUMO.CAT.
  WriteFile(d + "PLUMO.CAT", "anything\r\n");
  // The entry whose recipe the index lacks means an index that lost it: refused, nothing changed.
  const auto before = Snapshot(d);
  MaintenanceResult r = RebuildDatabase(test_support::Recovered(d));
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(r.refused);
  // Entries are numbered from 1 after the header, so the stray one is entry 1.
  EXPECT_EQ(r.failure.why, "LUNCH.MNU: entry 1: key 77 is not the key of any PLUMO.IDX record");
  EXPECT_TRUE(Snapshot(d) == before);
  WithoutStrayEntry();
  r = RebuildDatabase(test_support::Recovered(d));
  ASSERT_TRUE(r.ok()) << r.failure.Text();
  // Texts are laid down in index order and the "dead" line is left out: 37 bytes shrink to 31. The
  // new keys are the running sums of the lengths: Bun 0, Pie 10, Stew 20.
  EXPECT_EQ(ReadFile(d + "PLUMO.DRC"), "bun text\r\npie text\r\nstew text\r\n");
  auto index = Index();
  ASSERT_EQ(index.size(), 3u);
  EXPECT_EQ(index[0], (RecipeRecord{"Bun", "", 0, 10}));
  EXPECT_EQ(index[1], (RecipeRecord{"Pie", "Beef, Main dish", 10, 10}));
  EXPECT_EQ(index[2], (RecipeRecord{"Stew", "main dish", 20, 11}));
  // A menu keeps the order of its own entries; each becomes a copy of the new index record, with
  // the new key.
  EXPECT_EQ(Menu("MAINS.MNU"), (std::vector<RecipeRecord>{index[1], index[2]}));
  EXPECT_EQ(Menu("LUNCH.MNU"), (std::vector<RecipeRecord>{index[1]}));
  // The header must come back byte for byte, with its normal tag and not the one used while a
  // rebuild is under way.
  EXPECT_EQ(ReadFile(d + "LUNCH.MNU").substr(0, 130), MenuHeader("lunch"));
  EXPECT_EQ(r.menuEntriesRemoved, 0);
  EXPECT_EQ(ReadFile(d + "PLUMO.CAT"), "anything\r\n");
  EXPECT_FALSE(platform::FileExists(d + kJournalFile));
  // The five are the text file, the index, the category file and the two menus.
  EXPECT_EQ(Snapshot(d).size(), 5u) << "no temporary left";
}

// After a real deletion (the recipes leave the index and every menu) the rebuild compacts the
// dead texts away; an index emptied that way needs the word that every recipe went on purpose.
TEST_F(SmallDatabase, RebuildAfterDeletionsCompactsTheDeadTexts) {
  // The stray entry has to go first, since the rebuild would be refused because of it.
  WithoutStrayEntry();
  ASSERT_TRUE(DeleteMenuRecipes(test_support::Recovered(d), d + "MAINS.MNU", true).ok());
  MaintenanceResult r = RebuildDatabase(test_support::Recovered(d));
  ASSERT_TRUE(r.ok()) << r.failure.Text();
  EXPECT_EQ(ReadFile(d + "PLUMO.DRC"), "bun text\r\n");
  EXPECT_EQ(Index(), (std::vector<RecipeRecord>{{"Bun", "", 0, 10}}));

  // ALL.MNU is written from the rebuilt index, because Bun's key is now 0 and no longer 27.
  WriteFile(d + "ALL.MNU", MenuHeader("all") + Join(Index()));
  ASSERT_TRUE(DeleteMenuRecipes(test_support::Recovered(d), d + "ALL.MNU", true).ok());
  r = RebuildDatabase(test_support::Recovered(d));
  // An empty index beside a text file with contents may just as well be a lost index, and a
  // rebuild would throw all the texts away. It is therefore refused until the setting below
  // confirms the deletion.
  EXPECT_TRUE(r.refused);
  EXPECT_EQ(r.failure.why, "PLUMO.IDX is empty while PLUMO.DRC holds 10 bytes of texts");
  MaintenanceSettings allDeleted;
  allDeleted.emptyIndexMeansAllDeleted = true;
  ASSERT_TRUE(RebuildDatabase(test_support::Recovered(d), allDeleted).ok());
  EXPECT_EQ(ReadFile(d + "PLUMO.DRC"), "");
}

// An empty text takes no bytes of its own: without the dead CR LF after it, the next text of the
// rebuilt file (or the next one appended) would get the same key, and the two recipes would be
// one to every later operation.
TEST_F(SmallDatabase, RebuildGivesEmptyTextsKeysOfTheirOwn) {
  WriteFile(d + "PLUMO.DRC", std::string("\r\nbun text\r\n\r\n"));
  // Apple has key 0 and length 0, with a dead CR LF behind it; Bun starts at 2, and Cake is empty
  // again at 12. Without those two bytes Apple and Bun would both get key 0.
  const RecipeRecord apple{"Apple", "", 0, 0}, bun{"Bun", "", 2, 10}, cake{"Cake", "", 12, 0};
  WriteFile(d + "PLUMO.IDX", Join({apple, bun, cake}));
  WriteFile(d + "MAINS.MNU", MenuHeader("mains") + Join({cake, apple, bun}));
  WithoutStrayEntry();
  WriteFile(d + "LUNCH.MNU", MenuHeader("lunch"));
  ASSERT_TRUE(RebuildDatabase(test_support::Recovered(d)).ok());
  // The rebuild writes a CR LF after each empty text, so this file comes out exactly as it went
  // in.
  EXPECT_EQ(ReadFile(d + "PLUMO.DRC"), "\r\nbun text\r\n\r\n");
  const auto index = Index();
  EXPECT_EQ(index, (std::vector<RecipeRecord>{{"Apple", "", 0, 0}, {"Bun", "", 2, 10}, {"Cake", "", 12, 0}}));
  EXPECT_EQ(Menu("MAINS.MNU"), (std::vector<RecipeRecord>{index[2], index[0], index[1]}));
  WriteFile(d + "ONE.MNU", MenuHeader("one") + Join({index[0]}));
  // Deletion works by key, so this fails if another recipe shares Apple's key 0.
  ASSERT_TRUE(DeleteMenuRecipes(test_support::Recovered(d), d + "ONE.MNU", true).ok());
  EXPECT_EQ(Index(), (std::vector<RecipeRecord>{index[1], index[2]})) << "only Apple leaves";
}

// The text file may begin with bytes that look like a menu header; it is still no menu.
// "Pie" with a categories length byte of 200 in the index and in both menus: a reader takes the
// field's 60 characters, and an operation that touches the record writes it back in its normal
// form, its text where it was and nothing outside its 130 bytes changed.
TEST_F(SmallDatabase, ARecordWithACategoriesLengthAbove60IsReadAsItsSixtyCharacters) {
  // The field is exactly full. The rename frees 6 characters ("Soup, ") and needs 6 (", Tart"), so
  // it just fits. Adding "pies" finds no room, and the result is cut back to the same 60
  // characters.
  const std::string field = "Beef, Main dish, Soup, Stock, Broth, Spice, Herb, Salt, Pepp";  // 60
  const struct {
    const char* name;
    std::function<MaintenanceResult(const std::string&)> run;
    std::string categories;  // Pie's afterwards
  } cases[] = {
      {"delete beef", [](const std::string& d) { return DeleteCategory(test_support::Recovered(d), "beef"); },
       "Main dish, Soup, Stock, Broth, Spice, Herb, Salt, Pepp"},
      {"rename soup", [](const std::string& d) { return RenameCategory(test_support::Recovered(d), "soup", "Tart"); },
       "Beef, Main dish, Stock, Broth, Spice, Herb, Salt, Pepp, Tart"},
      {"add pies (no room)", [](const std::string& d) { return AddCategoryToMenu(test_support::Recovered(d), "pies", d + "MAINS.MNU"); },
       field},
      {"remove herb", [](const std::string& d) { return RemoveCategoryFromMenu(test_support::Recovered(d), "herb", d + "LUNCH.MNU"); },
       "Beef, Main dish, Soup, Stock, Broth, Spice, Salt, Pepp"},
      {"rebuild", [](const std::string& d) { return RebuildDatabase(test_support::Recovered(d)); }, field},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from fresh files, since the previous one has changed all three copies of
    // Pie.
    SetUp();
    WithoutStrayEntry();
    // Puts the length byte 200 and the full field into record `at`, counted from the start of the
    // file. In a menu the header is record 0, so with the stray entry gone Pie is record 1 in all
    // three files.
    auto damage = [&](const char* file, size_t at) {
      std::string bytes = ReadFile(d + file);
      bytes[at * kRecordSize + kCategoriesOffset] = static_cast<char>(200);
      bytes.replace(at * kRecordSize + kCategoriesOffset + 1, field.size(), field);
      WriteFile(d + file, bytes);
    };
    damage("PLUMO.IDX", 1);
    damage("MAINS.MNU", 1);
    damage("LUNCH.MNU", 1);
    // Checks the reading side before an operation runs: Parse() must take 60 characters and not
    // 200, which would run past the record's 130 bytes.
    EXPECT_EQ(RecipeRecord::Parse(reinterpret_cast<const uint8_t*>(ReadFile(d + "PLUMO.IDX").data()) + kRecordSize).categories, field);
    const MaintenanceResult r = c.run(d);
    ASSERT_TRUE(r.ok()) << r.failure.Text();
    const std::string index = ReadFile(d + "PLUMO.IDX");
    ASSERT_EQ(index.size(), 3u * kRecordSize);
    const RecipeRecord after = Records(index)[1];
    EXPECT_EQ(after.title, "Pie");
    EXPECT_EQ(after.categories, c.categories);
    // Comparing the raw bytes with a freshly serialized record shows that the length byte 200 has
    // been replaced; comparing parsed records alone would miss it.
    EXPECT_EQ(index.substr(kRecordSize, kRecordSize), RecordString(after)) << "the normal form";
    EXPECT_EQ(after.textLength, 10);
    EXPECT_EQ(index.substr(0, kRecordSize), RecordString(Records(index)[0]));
    EXPECT_EQ(Records(index)[0].title, "Bun");
    // Pie is the first entry of both menus, and each copy must equal the index record in full,
    // including the new key after the rebuild.
    for (const char* menu : {"MAINS.MNU", "LUNCH.MNU"}) EXPECT_EQ(Menu(menu).front(), after) << menu;
  }
}

TEST_F(SmallDatabase, TheTextFileIsNeverTakenForAMenu) {
  // The text file now starts with a complete menu header, so a check of the tag alone would take
  // it for a menu.
  const std::string texts = MenuHeader("texts") + ReadFile(d + "PLUMO.DRC");
  // The header pushes each text 130 bytes further, so the keys move along: Bun goes from 27 to
  // 157.
  auto shifted = [](RecipeRecord r) {
    r.textOffset += 130;
    return r;
  };
  struct Case {
    const char* name;
    std::function<MaintenanceResult()> run;
    std::string drcAfter;
  };
  // Three of the operations must leave the text file as it is. The rebuild drops the 130 header
  // bytes, because no index record covers them.
  const std::vector<Case> cases = {
      {"delete recipes", [&] { return DeleteMenuRecipes(test_support::Recovered(d), d + "LUNCH.MNU", true); }, texts},
      {"add category", [&] { return AddCategoryToMenu(test_support::Recovered(d), "x", d + "MAINS.MNU"); }, texts},
      {"delete category", [&] { return DeleteCategory(test_support::Recovered(d), "beef"); }, texts},
      {"rebuild", [&] { return RebuildDatabase(test_support::Recovered(d)); }, "bun text\r\npie text\r\nstew text\r\n"},
  };
  for (const auto& c : cases) {
    // All four files are written again for each case, since the first case deletes LUNCH.MNU and
    // the others change keys or categories.
    WriteFile(d + "PLUMO.DRC", texts);
    WriteFile(d + "PLUMO.IDX", Join({shifted(bun), shifted(pie), shifted(stew)}));
    WriteFile(d + "MAINS.MNU", MenuHeader("mains") + Join({shifted(pie), shifted(stew)}));
    WriteFile(d + "LUNCH.MNU", MenuHeader("lunch") + Join({shifted(pie)}));
    ASSERT_TRUE(c.run().ok()) << c.name;
    EXPECT_EQ(ReadFile(d + "PLUMO.DRC"), c.drcAfter) << c.name;
  }
}

TEST_F(SmallDatabase, AFailedOperationLeavesTheFilesAsTheyWereAndNoTemporary) {
  // The place of a later temporary is taken by a directory, so the write fails after others.
  struct Case {
    const char* blocked;
    std::function<MaintenanceResult()> run;
  };
  // The two rebuild cases are stopped at different temporaries, one for the index and one for a
  // menu. CAT T.MNU stops the deletion and the rename where they write the new category file.
  const std::vector<Case> cases = {
      {"TEMP I.MNU", [&] { return RebuildDatabase(test_support::Recovered(d)); }},
      {"TEMP M2.MNU", [&] { return RebuildDatabase(test_support::Recovered(d)); }},
      {"CAT T.MNU", [&] { return DeleteMenuRecipes(test_support::Recovered(d), d + "LUNCH.MNU", true); }},
      {"CAT T.MNU", [&] { return RenameCategory(test_support::Recovered(d), "beef", "ox"); }},
  };
  // Without this the rebuild would be refused for the stray entry and would never reach the
  // blocked temporary.
  WithoutStrayEntry();
  for (const auto& c : cases) {
    auto before = Snapshot(d);
    // Opening a directory for writing fails whatever the user's rights are, so this also works for
    // a test run as root.
    ASSERT_EQ(::mkdir((d + c.blocked).c_str(), 0755), 0);
    MaintenanceResult r = c.run();
    EXPECT_FALSE(r.ok()) << c.blocked;
    // The failure must name the blocked temporary, which shows that the operation stopped there
    // and not for another reason.
    EXPECT_EQ(r.failure.path, d + c.blocked);
    ::rmdir((d + c.blocked).c_str());
    // The blocking directory is removed before this snapshot, so a difference can only come from
    // the operation.
    EXPECT_TRUE(Snapshot(d) == before) << c.blocked;
  }
}

TEST(MaintenanceEmptyDirectory, OperationsLeaveAValidEmptyDatabase) {
  TempDir dir;
  ASSERT_TRUE(DeleteCategory(test_support::Recovered(dir.path()), "beef").ok());
  ASSERT_TRUE(RenameCategory(test_support::Recovered(dir.path()), "beef", "ox").ok());
  // A missing index counts as an empty one. There are no text bytes it could have lost, so this
  // rebuild is not refused, unlike the one above with 10 bytes of texts.
  ASSERT_TRUE(RebuildDatabase(test_support::Recovered(dir.path())).ok());
  EXPECT_EQ(ReadFile(dir.path() + "PLUMO.DRC"), "");
  EXPECT_EQ(ReadFile(dir.path() + "PLUMO.CAT"), "");
}

TEST(MaintenanceErrors, AMissingMenuIsReportedWithItsPath) {
  TempDir dir;
  const std::string missing = dir.path() + "NONE.MNU";
  // One locked directory serves all three calls, so a failed operation must leave it usable for
  // the next.
  const auto locked = test_support::Recovered(dir.path());
  for (auto r : {AddCategoryToMenu(locked, "x", missing), RemoveCategoryFromMenu(locked, "x", missing),
                 DeleteMenuRecipes(locked, missing, true)}) {
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.failure.path, missing);
    EXPECT_EQ(r.failure.error, ENOENT);
  }
}

// The designed progress values: add/remove count the menu's entries from 1; delete and rename of a
// category and the rebuild start at 1 and raise before each report; delete-recipes counts every
// record read.
TEST(MaintenanceProgress, ReportsTheDesignedValues) {
  struct Case {
    const char* name;
    std::function<MaintenanceResult(const std::string&, const MaintenanceSettings&)> run;
    // Negative values and the 0 stand for numbers that depend on the generated files; the loop
    // below works them out for each case.
    int64_t first, last, total;
  };
  GenOptions opt;
  opt.recipes = 50;
  opt.menus = 2;
  opt.entriesPerMenu = 10;
  opt.strays = false;
  const std::vector<Case> cases = {
      {"add", [](const std::string& d, const MaintenanceSettings& s) { return AddCategoryToMenu(test_support::Recovered(d), "a", d + "MENU0.MNU", s); },
       1, -1, -1},
      {"delete category", [](const std::string& d, const MaintenanceSettings& s) { return DeleteCategory(test_support::Recovered(d), "beef", s); },
       2, -2, -2},
      {"rebuild", [](const std::string& d, const MaintenanceSettings& s) { return RebuildDatabase(test_support::Recovered(d), s); }, 2, -3, -3},
      {"delete recipes",
       [](const std::string& d, const MaintenanceSettings& s) { return DeleteMenuRecipes(test_support::Recovered(d), d + "MENU0.MNU", false, s); },
       1, 0, 0},
  };
  for (const auto& c : cases) {
    TempDir dir;
    GenerateDatabase(dir.path(), 7, opt);
    // Menu sizes are counted without the header record, while the index has none to subtract.
    const int64_t menu0 = static_cast<int64_t>(ReadFile(dir.path() + "MENU0.MNU").size() / 130 - 1);
    const int64_t menu1 = static_cast<int64_t>(ReadFile(dir.path() + "MENU1.MNU").size() / 130 - 1);
    const int64_t records = static_cast<int64_t>(ReadFile(dir.path() + "PLUMO.IDX").size() / 130);
    // FEW.MNU is a menu beside the two asked for in the options, and the scans over all menus
    // count it too.
    const int64_t few = static_cast<int64_t>(ReadFile(dir.path() + "FEW.MNU").size() / 130 - 1);
    std::vector<std::pair<int64_t, int64_t>> seen;
    MaintenanceSettings s;
    s.progress = [&](int64_t done, int64_t total) { seen.emplace_back(done, total); };
    ASSERT_TRUE(c.run(dir.path(), s).ok()) << c.name;
    int64_t last = c.last, total = c.total;
    if (c.last == -1) last = total = menu0;                            // the menu's entries
    // The comma runs the two assignments from left to right, so last uses the total just set. As
    // these operations start at 1 and raise before reporting, the last value is one above the
    // total.
    if (c.last == -2) total = records + menu0 + menu1 + few, last = total + 1;  // every entry and record
    if (c.last == -3) total = records, last = records + 1;                     // the index records
    // The named menu is part of the total but not of the records counted here, while the other two
    // count with their headers. With 50 records and menus of 10, 10 and 3 entries the total is 73
    // and the last value 50 + 11 + 4 = 65.
    if (c.last == 0)  // the index and the other menus, with their headers
      total = records + menu0 + menu1 + few, last = records + menu1 + 1 + few + 1;
    ASSERT_FALSE(seen.empty()) << c.name;
    EXPECT_EQ(seen.front().first, c.first) << c.name;
    EXPECT_EQ(seen.back().first, last) << c.name;
    // From 1 to 65 there must be 65 reports. With the loop below this means that no value is
    // skipped or repeated and that the total stays the same throughout.
    EXPECT_EQ(static_cast<int64_t>(seen.size()), last - c.first + 1) << c.name;
    for (size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].first, c.first + static_cast<int64_t>(i)) << c.name;
      EXPECT_EQ(seen[i].second, total) << c.name;
    }
  }
}

}  // namespace
}  // namespace plumo::db
