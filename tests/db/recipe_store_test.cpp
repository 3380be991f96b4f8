// Storing the recipe window's editor lines: the text file, the index and every menu byte for byte,
// the designed placing of equal titles, the designed algorithms checked literally on generated
// data, refusals that change nothing, and kills at random instants that leave before or after.
#include "db/recipe_store.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "db/database.h"
#include "db/database_check.h"
#include "db/journal.h"
#include "db/menu_file.h"
#include "db/recovery.h"
#include "db_test_util.h"
#include "support/locked.h"

namespace plumo::db {
namespace {

using namespace testing;  // the helpers of db_test_util.h
using Records = std::vector<RecipeRecord>;

// The bytes a menu file should have: the header record, then the entries in order. Whole files are
// compared with this, so a stray byte anywhere fails the test.
std::string MenuBytes(const std::string& name, const Records& entries) {
  const RecordBytes h = MenuHeaderBytes(name);
  return std::string(reinterpret_cast<const char*>(h.data()), h.size()) + RecordsBytes(entries);
}

// Each line ends in CR LF, an empty one included, so an empty line still adds two bytes to a
// recipe's text length.
std::string TextBytes(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

// No temporary and no journal is left behind.
void ExpectClean(const std::string& dir) {
  // The name is joined straight to the directory, which must therefore end in a slash.
  for (const char* name : {kRecipeIndexTemp, "TEMP M1.MNU", kJournalFile})
    EXPECT_FALSE(testing::Exists(dir + name)) << name;
}

// Four recipes, two of them titled "Bread"; three menus.
struct Shelf {
  // The members declared below are initialised before this body runs, so the directory and the
  // four records are ready to be written here.
  Shelf() {
    WriteFile(dir / kTextFile, std::string(40, 'x'));
    WriteRecords(dir / kIndexFile, {apple, bread10, bread20, cake});
    WriteFile(dir / "A.MNU", MenuBytes("a", {apple, bread20}));
    WriteFile(dir / "B.MNU", MenuBytes("b", {bread20, cake, bread20}));
    WriteFile(dir / "C.MNU", MenuBytes("c", {cake}));
    WriteFile(dir / kCategoryFile, "main\r\n");
  }
  // The records split the 40 bytes of text into four runs of ten, at 0, 10, 20 and 30. The offset
  // is also the key that ties a menu entry to its recipe, and it tells the two Breads apart. The
  // next text stored lands at 40.
  TempDir dir;
  RecipeRecord apple = Rec("Apple", 0, 10, "Fruit");
  RecipeRecord bread10 = Rec("Bread", 10, 10, "Main");
  RecipeRecord bread20 = Rec("Bread", 20, 10, "Main");
  RecipeRecord cake = Rec("Cake", 30, 10, "Sweet");
};

// The first two lines become title and categories; the rest is the text. Here that is 15 + 6 + 2 =
// 23 bytes at offset 40, line ends counted.
TEST(RecipeStore, NewRecipeGoesBeforeEqualTitlesAndToTheEndOfItsMenu) {
  Shelf s;
  const std::vector<std::string> lines{"     title: Bread", "categories: New, Fresh", "     yield: 2", "Mix.", ""};
  RecipeStoreResult r = StoreNewRecipe(test_support::Locked(s.dir.path()), s.dir / "A.MNU", lines);
  ASSERT_TRUE(r.ok()) << r.failure.Text();
  const std::string text = TextBytes({"     yield: 2", "Mix.", ""});
  const RecipeRecord want = Rec("Bread", 40, static_cast<int32_t>(text.size()), "New, Fresh");
  EXPECT_EQ(r.record, want);
  EXPECT_EQ(r.menuEntries, 3);
  EXPECT_EQ(r.recipeCount, 5);
  EXPECT_EQ(ReadFile(s.dir / kTextFile), std::string(40, 'x') + text);
  // The new Bread stands before both older ones, while in the menu below it is simply the last
  // entry.
  EXPECT_EQ(ReadFile(s.dir / kIndexFile), RecordsBytes({s.apple, want, s.bread10, s.bread20, s.cake}));
  EXPECT_EQ(ReadFile(s.dir / "A.MNU"), MenuBytes("a", {s.apple, s.bread20, want}));
  EXPECT_EQ(ReadFile(s.dir / "B.MNU"), MenuBytes("b", {s.bread20, s.cake, s.bread20}));
  EXPECT_EQ(ReadFile(s.dir / "C.MNU"), MenuBytes("c", {s.cake}));
  // New and Fresh are not in the category file, and storing the recipe does not add them.
  EXPECT_EQ(ReadFile(s.dir / kCategoryFile), "main\r\n");
  ExpectClean(s.dir.path());
}

TEST(RecipeStore, EditedRecipeGoesAfterEqualTitlesAndIntoEveryCopy) {
  Shelf s;
  const std::vector<std::string> lines{"     title: Bread", "categories: Changed", "new text"};
  // Entries count from 1, the header left out, so entry 2 of A is the Bread with key 20. Its
  // copies are found by that key: one in A and two in B make three copies in two menus.
  RecipeStoreResult r = StoreEditedRecipe(test_support::Locked(s.dir.path()), s.dir / "A.MNU", 2, lines);
  ASSERT_TRUE(r.ok()) << r.failure.Text();
  const RecipeRecord want = Rec("Bread", 40, 10, "Changed");
  EXPECT_EQ(r.record, want);
  EXPECT_EQ(r.copiesChanged, 3);
  EXPECT_EQ(r.menusChanged, 2);
  EXPECT_EQ(r.recipeCount, 4);
  EXPECT_EQ(ReadFile(s.dir / kTextFile), std::string(40, 'x') + "new text\r\n");
  // The old record is gone and the new one follows the Bread that was not edited. The menus keep
  // their order, each copy being replaced where it stood.
  EXPECT_EQ(ReadFile(s.dir / kIndexFile), RecordsBytes({s.apple, s.bread10, want, s.cake}));
  EXPECT_EQ(ReadFile(s.dir / "A.MNU"), MenuBytes("a", {s.apple, want}));
  EXPECT_EQ(ReadFile(s.dir / "B.MNU"), MenuBytes("b", {want, s.cake, want}));
  EXPECT_EQ(ReadFile(s.dir / "C.MNU"), MenuBytes("c", {s.cake}));
  EXPECT_EQ(ReadFile(s.dir / kCategoryFile), "main\r\n");
  ExpectClean(s.dir.path());

  // A new title moves the record to its place; the old text stays as dead bytes.
  r = StoreEditedRecipe(test_support::Locked(s.dir.path()), s.dir / "B.MNU", 1,
                        {"     title: Aardvark", "categories: ", "z"});
  ASSERT_TRUE(r.ok());
  // The first edit left 50 bytes of text, so this one starts at 50, and z with its line end is 3
  // bytes long. Entry 1 of B now carries key 40, which is how the copy in A is reached as well.
  const RecipeRecord moved = Rec("Aardvark", 50, 3, "");
  EXPECT_EQ(ReadFile(s.dir / kIndexFile), RecordsBytes({moved, s.apple, s.bread10, s.cake}));
  EXPECT_EQ(ReadFile(s.dir / "A.MNU"), MenuBytes("a", {s.apple, moved}));
  EXPECT_EQ(ReadFile(s.dir / "B.MNU"), MenuBytes("b", {moved, s.cake, moved}));
}

// Both labels are 12 characters wide, so the value starts at the 13th. A line shorter than that
// gives an empty value, as does a missing second line, and the text starts at the third line.
TEST(RecipeStore, TitleAndCategoriesComeFromColumn13CutTo60) {
  struct Case {
    std::vector<std::string> lines;
    std::string title, categories;
    std::vector<std::string> text;
  } cases[] = {
      {{"     title: " + std::string(70, 'T'), "categories: " + std::string(65, 'c'), "body"},
       std::string(60, 'T'), std::string(60, 'c'), {"body"}},
      {{"     title:", "categories:"}, "", "", {}},
      {{"     title: X"}, "X", "", {}},
      {{"short", "categories: Soup, Main", "", "a"}, "", "Soup, Main", {"", "a"}},
  };
  for (const Case& c : cases) {
    const RecipeRecord r = RecordFromLines(c.lines);
    EXPECT_EQ(r.title, c.title);
    EXPECT_EQ(r.categories, c.categories);
    EXPECT_EQ(TextOfLines(c.lines), c.text);
  }
}

TEST(RecipeStore, RefusesWhatIsNoMenuOfTheDirectoryAndChangesNothing) {
  Shelf s;
  TempDir other;
  WriteFile(other / "X.MNU", MenuBytes("x", {s.apple}));
  // 260 bytes are the size of two records, so this file is long enough for a menu and is refused
  // for its content.
  WriteFile(s.dir / "NOTMENU.TXT", std::string(260, 'q'));
  const std::string before = ReadFile(s.dir / kIndexFile), text = ReadFile(s.dir / kTextFile);
  const std::vector<std::string> lines{"     title: New", "categories: ", "t"};
  // Each call gets a lock of its own, made just for that store.
  auto locked = [&] { return test_support::Locked(s.dir.path()); };
  EXPECT_FALSE(StoreNewRecipe(locked(), s.dir / "GONE.MNU", lines).ok());      // deleted menu
  EXPECT_FALSE(StoreNewRecipe(locked(), other / "X.MNU", lines).ok());         // another directory
  EXPECT_FALSE(StoreNewRecipe(locked(), s.dir / "NOTMENU.TXT", lines).ok());   // not a menu
  EXPECT_FALSE(StoreEditedRecipe(locked(), s.dir / "A.MNU", 3, lines).ok());   // no entry 3
  EXPECT_FALSE(StoreEditedRecipe(locked(), s.dir / "A.MNU", 0, lines).ok());
  EXPECT_FALSE(StoreEditedRecipe(locked(), s.dir / "GONE.MNU", 1, lines).ok());
  EXPECT_EQ(ReadFile(s.dir / kIndexFile), before);
  // The text file is unchanged too, so a refusal comes before the text is appended. In a failed
  // write, tested below, the appended text may stay.
  EXPECT_EQ(ReadFile(s.dir / kTextFile), text);
  EXPECT_EQ(ReadFile(s.dir / "A.MNU"), MenuBytes("a", {s.apple, s.bread20}));
  ExpectClean(s.dir.path());
}

// A temporary that cannot be written fails the store before anything refers to the new text:
// the index and the menus stand as they were (the appended text is dead bytes).
TEST(RecipeStore, AFailedWriteLeavesIndexAndMenusAsTheyWere) {
  for (const char* blocked : {kRecipeIndexTemp, "TEMP M1.MNU"}) {
    SCOPED_TRACE(blocked);
    Shelf s;
    // A directory under the temporary's name keeps the store from creating its file there.
    std::filesystem::create_directory(s.dir / blocked);
    const std::string index = ReadFile(s.dir / kIndexFile), a = ReadFile(s.dir / "A.MNU"), b = ReadFile(s.dir / "B.MNU");
    const std::vector<std::string> lines{"     title: New", "categories: ", "t"};
    const RecipeStoreResult n = StoreNewRecipe(test_support::Locked(s.dir.path()), s.dir / "A.MNU", lines);
    EXPECT_FALSE(n.ok());
    EXPECT_EQ(n.failure.path, s.dir / blocked);
    // The edit is tried only in the round that blocks the index temporary.
    if (std::string(blocked) == kRecipeIndexTemp) {
      EXPECT_FALSE(StoreEditedRecipe(test_support::Locked(s.dir.path()), s.dir / "A.MNU", 2, lines).ok());
    }
    EXPECT_EQ(ReadFile(s.dir / kIndexFile), index);
    EXPECT_EQ(ReadFile(s.dir / "A.MNU"), a);
    EXPECT_EQ(ReadFile(s.dir / "B.MNU"), b);
    // Only the journal is looked for here, because ExpectClean would also look for the blocked
    // name, which this test put there itself.
    EXPECT_FALSE(testing::Exists(s.dir / kJournalFile));
  }
}

// Entry 2 of B is Cake. Once it is gone two entries are left, so 3 is out of range, as 0 is from
// the start. The recipe itself stays in the index.
TEST(RecipeStore, RemoveMenuRecordDropsOneEntry) {
  Shelf s;
  EXPECT_EQ(RemoveMenuEntry(test_support::Locked(s.dir.path()), s.dir / "B.MNU", 2).Text(), "");
  EXPECT_EQ(ReadFile(s.dir / "B.MNU"), MenuBytes("b", {s.bread20, s.bread20}));
  EXPECT_NE(RemoveMenuEntry(test_support::Locked(s.dir.path()), s.dir / "B.MNU", 3).Text(), "");
  EXPECT_NE(RemoveMenuEntry(test_support::Locked(s.dir.path()), s.dir / "B.MNU", 0).Text(), "");
  EXPECT_EQ(ReadFile(s.dir / "B.MNU"), MenuBytes("b", {s.bread20, s.bread20}));
  EXPECT_EQ(ReadFile(s.dir / kIndexFile), RecordsBytes({s.apple, s.bread10, s.bread20, s.cake}));
  ExpectClean(s.dir.path());
}

// --- The designed algorithms, literally: record-by-record copies and in-place updates ---

Records LiteralInsertNew(const Records& index, const RecipeRecord& r) {
  Records out;
  bool written = false;
  for (const auto& rec : index) {
    // At or after the new title is the place, so the new record goes before its equals: a Bread
    // put into Apple, Bread, Bread, Cake becomes the second. The flag keeps it from being inserted
    // again before each later record.
    if (!written && rec.title >= r.title) {
      out.push_back(r);
      written = true;
    }
    out.push_back(rec);
  }
  // Reached when the titles in the index all sort before the new one, or when the index is empty.
  if (!written) out.push_back(r);
  return out;
}

Records LiteralRewriteEdited(const Records& index, int32_t oldKey, const RecipeRecord& r) {
  Records out;
  bool written = false;
  for (const auto& rec : index) {
    // The old record is left out by its key and not by its title, since other recipes may have the
    // same title.
    if (rec.textOffset == oldKey) continue;
    // Strictly greater, unlike the insertion above, so an edited record goes after its equals.
    // With Apple, Bread 10, Bread 20 and Cake, editing key 20 under the same title writes it on
    // reaching Cake.
    if (!written && rec.title > r.title) {
      out.push_back(r);
      written = true;
    }
    out.push_back(rec);
  }
  if (!written) out.push_back(r);
  return out;
}

// The whole record is replaced, key included, so the copies all carry the new offset and a later
// edit finds them by it.
void LiteralUpdateEntriesByKey(Records& menu, int32_t key, const RecipeRecord& r) {
  for (auto& rec : menu)
    if (rec.textOffset == key) rec = r;
}

TEST(RecipeStore, MatchesTheLiteralAlgorithmsOnGeneratedData) {
  TempDir dir;
  std::mt19937 rng(7);
  // Seven titles for 300 recipes make many equal ones. Case and a trailing space count in the
  // comparison: Cake comes before Cake with a space, and bread after Zest.
  const char* titles[] = {"Apple", "Bread", "bread", "Cake", "Cake ", "Dal", "Zest"};
  auto title = [&] { return std::string(titles[rng() % 7]); };
  Records index;
  std::string drc;
  for (int i = 0; i < 300; ++i) {
    const std::string t = "text " + std::to_string(i) + "\r\n";
    index.push_back(Rec(title(), static_cast<int32_t>(drc.size()), static_cast<int32_t>(t.size()), "C"));
    drc += t;
  }
  // The index must be in title order before the first store. A stable sort leaves equal titles in
  // the order of their offsets.
  std::stable_sort(index.begin(), index.end(), [](const auto& a, const auto& b) { return a.title < b.title; });
  WriteFile(dir / kTextFile, drc);
  WriteRecords(dir / kIndexFile, index);
  std::vector<Records> menus(4);
  for (auto& m : menus)
    for (int i = 0; i < 40; ++i) m.push_back(index[rng() % index.size()]);
  auto menuPath = [&](size_t n) { return dir / ("M" + std::to_string(n) + ".MNU"); };
  for (size_t n = 0; n < menus.size(); ++n) WriteFile(menuPath(n), MenuBytes("m", menus[n]));

  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    const size_t n = rng() % menus.size();
    const std::vector<std::string> lines{"     title: " + title(), "categories: X", "round " + std::to_string(round)};
    // Text is appended, so the size of the file before the store is the offset the new record must
    // get.
    const int32_t textOffset = static_cast<int32_t>(ReadFile(dir / kTextFile).size());
    RecipeRecord want = RecordFromLines(lines);
    want.textOffset = textOffset;
    want.textLength = static_cast<int32_t>(TextBytes(TextOfLines(lines)).size());
    if (round % 2 == 0) {
      ASSERT_TRUE(StoreNewRecipe(test_support::Locked(dir.path()), menuPath(n), lines).ok());
      index = LiteralInsertNew(index, want);
      menus[n].push_back(want);
    } else {
      const int32_t entry = static_cast<int32_t>(rng() % menus[n].size()) + 1;
      // The old key is taken from the model before the model is updated, because the update
      // replaces it in each menu.
      const int32_t oldKey = menus[n][static_cast<size_t>(entry - 1)].textOffset;
      ASSERT_TRUE(StoreEditedRecipe(test_support::Locked(dir.path()), menuPath(n), entry, lines).ok());
      index = LiteralRewriteEdited(index, oldKey, want);
      for (auto& m : menus) LiteralUpdateEntriesByKey(m, oldKey, want);
    }
    ASSERT_EQ(ReadFile(dir / kIndexFile), RecordsBytes(index));
    // All four menus are compared, also those the store was not called on, as an edit reaches
    // copies in each of them.
    for (size_t k = 0; k < menus.size(); ++k) ASSERT_EQ(ReadFile(menuPath(k)), MenuBytes("m", menus[k])) << k;
  }
  EXPECT_TRUE(CheckDatabase(dir.path()).violations.empty());
}

// --- Kills ---

struct Snapshot {
  // The text file is left out on purpose: a store that was cut short may leave appended text that
  // no record refers to, and the test checks that file separately.
  std::string index, a, b, c;
  explicit Snapshot(const std::string& dir)
      : index(ReadFile(dir + kIndexFile)), a(ReadFile(dir + "A.MNU")), b(ReadFile(dir + "B.MNU")),
        c(ReadFile(dir + "C.MNU")) {}
  bool operator==(const Snapshot&) const = default;
};

// A database of 20,000 recipes and three menus of 5,000 entries, each holding the edited recipe.
void BuildKillDatabase(const std::string& dir) {
  Records index;
  std::string drc;
  for (int i = 0; i < 20000; ++i) {
    const std::string t = "line of recipe " + std::to_string(i) + "\r\n";
    // Counting from 100000 gives the titles equal width, so their byte order is the order of the
    // numbers and the index is sorted as built.
    index.push_back(Rec("T" + std::to_string(100000 + i), static_cast<int32_t>(drc.size()),
                        static_cast<int32_t>(t.size()), "Cat"));
    drc += t;
  }
  WriteFile(dir + kTextFile, drc);
  WriteRecords(dir + kIndexFile, index);
  for (const char* name : {"A.MNU", "B.MNU", "C.MNU"}) {
    Records m;
    // A takes recipes 0, 3, 6 and on, B starts at 1 and C at 2; the highest is 4999 * 3 + 2 =
    // 14999. Recipe 7 is appended to each as entry 5001, and B, which already has it as entry 3,
    // holds it twice.
    for (int i = 0; i < 5000; ++i) m.push_back(index[static_cast<size_t>(i * 3 + (name[0] - 'A'))]);
    m.push_back(index[7]);
    WriteFile(dir + name, MenuBytes(name, m));
  }
  WriteFile(dir + kCategoryFile, "cat\r\n");
}

void CopyDir(const std::string& from, const std::string& to) {
  for (const auto& e : std::filesystem::directory_iterator(from))
    std::filesystem::copy_file(e.path(), to + e.path().filename().string(),
                               std::filesystem::copy_options::overwrite_existing);
}

TEST(RecipeStoreKill, AKillAtAnyInstantLeavesBeforeOrAfter) {
  TempDir base;
  BuildKillDatabase(base.path());
  // This title sorts after T100007, which is its beginning, and before T100008, so the record
  // lands near the front of the index and nearly all of it has to follow.
  const std::vector<std::string> lines{"     title: T1000075", "categories: New", "changed"};
  auto store = [&](const std::string& dir, bool edit) {
    // The lock is made inside the call, so in a kill round it is the child that takes it, not the
    // parent that later runs the recovery.
    const auto locked = test_support::Locked(dir);
    return edit ? StoreEditedRecipe(locked, dir + "A.MNU", 5001, lines).ok()
                : StoreNewRecipe(locked, dir + "B.MNU", lines).ok();
  };
  std::mt19937 rng(3);
  int before = 0, after = 0;
  for (bool edit : {true, false}) {
    // The whole store, once, for its result and its length.
    TempDir done;
    CopyDir(base.path(), done.path());
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(store(done.path(), edit));
    // The length of one full store sets the range of the kill delays below: at 10000 microseconds
    // they run from 0 to 12000, so some kills may come after the store has ended. The 1 added
    // there keeps the divisor above zero.
    const double micros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    const Snapshot wantBefore(base.path()), wantAfter(done.path());
    for (int round = 0; round < 20; ++round) {
      TempDir dir;
      CopyDir(base.path(), dir.path());
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        // The child leaves through _exit, so it runs neither the rest of the test nor the
        // destructors of the objects it got from the parent.
        store(dir.path(), edit);
        ::_exit(0);
      }
      ::usleep(static_cast<useconds_t>(rng() % static_cast<uint32_t>(micros * 1.2 + 1)));
      ::kill(child, SIGKILL);
      int status = 0;
      // Waiting makes sure the child is dead and writes nothing more before the recovery starts.
      // It also collects a child that had finished before the signal.
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      RecoverDirectory(dir.path());
      const CheckReport report = CheckDatabase(dir.path());
      // The message is built only when the check fails, so front is not called on an empty list.
      EXPECT_TRUE(report.violations.empty()) << report.violations.front();
      const Snapshot now(dir.path());
      EXPECT_TRUE(now == wantBefore || now == wantAfter) << "edit " << edit << " round " << round;
      // The comparison adds 0 or 1. A store changes the index, so the two wanted states differ and
      // a round counts for one of them at most.
      before += now == wantBefore;
      after += now == wantAfter;
      const std::string drc = ReadFile(dir / kTextFile), old = ReadFile(base / kTextFile);
      // Only the old length is compared: the earlier text must be untouched, whatever was appended
      // behind it.
      EXPECT_EQ(drc.substr(0, old.size()), old);
      ExpectClean(dir.path());
    }
  }
  // The split depends on timing and differs from run to run, so it is printed and not tested.
  std::printf("recipe store kills: %d left the database before, %d after\n", before, after);
}

}  // namespace
}  // namespace plumo::db
