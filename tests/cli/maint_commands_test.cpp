// plumoctl's maintenance commands as a user runs them: how names are taken, how a menu is found,
// the one-line summaries, and the failures they report.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/maintenance_fixture.h"

namespace plumo::cli {
namespace {

using namespace db::testing_support;
using db::RecipeRecord;

// Runs plumoctl's maintenance commands as child processes on a database of two recipes whose files
// are written byte for byte before each test. A run comes back as its exit status and the text of
// both output streams, and the tests then read the index, menu and category files again to see
// what changed. Where nothing may change, a snapshot of the directory from before the run is
// compared with one taken after it.
struct Output {
  int status = -1;
  std::string out, err;
};

// Forks, sends the child's output to two files and reads them once the child has ended. Files need
// no reader while the child runs, so long output cannot block it as a full pipe would.
Output Plumoctl(const std::string& dir, const std::vector<std::string>& args) {
  // The directory path ends in a slash, so these are .out and .err inside it. They are removed
  // before returning, or the snapshots would differ by them.
  const std::string outPath = dir + ".out", errPath = dir + ".err";
  pid_t pid = ::fork();
  // The child must never return from this branch: if execv fails it leaves with 127, since
  // otherwise a second copy of the test program would go on running.
  if (pid == 0) {
    ::dup2(::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    ::dup2(::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    std::vector<std::string> all = {PLUMO_PLUMOCTL_EXE, "--dir", dir};
    all.insert(all.end(), args.begin(), args.end());
    // The pointers lead into the strings of all, which must therefore stay unchanged until execv;
    // the list has to end in a null pointer.
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // -1 stands for a child ended by a signal, which no exit status can equal. The files are
  // complete here because waitpid has returned.
  Output o{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(outPath), ReadFile(errPath)};
  ::unlink(outPath.c_str());
  ::unlink(errPath.c_str());
  return o;
}

class MaintCommandsTest : public testing::Test {
 protected:
  // Tests also call this themselves to put the files back between the passes of a loop.
  void SetUp() override {
    d = dir.path();
    WriteFile(d + "PLUMO.DRC", "pie text\r\nstew text\r\n");
    // The last two numbers are offset and length in PLUMO.DRC: "pie text" with its line end fills
    // bytes 0 to 9, and "stew text" the 11 bytes from 10.
    pie = {"Pie", "Beef", 0, 10};
    stew = {"Stew", "", 10, 11};
    WriteFile(d + "PLUMO.IDX", Join({pie, stew}));
    WriteFile(d + "MAINS.MNU", MenuHeader("Sunday mains") + Join({pie, stew}));
    WriteFile(d + "PLUMO.CAT", "beef\r\n");
  }
  std::vector<RecipeRecord> Index() { return Records(ReadFile(d + "PLUMO.IDX")); }

  TempDir dir;
  std::string d;
  RecipeRecord pie, stew;
};

TEST_F(MaintCommandsTest, AMenuIsFoundByItsNameOrItsFileAndTheCategoryIsFolded) {
  for (const char* menu : {"Sunday mains", "MAINS.MNU"}) {
    // Without the reset the second pass would start from entries that already have the category.
    SetUp();
    Output o = Plumoctl(d, {"add-category", "Quick MEALS", menu});
    ASSERT_EQ(o.status, 0) << o.err;
    // The stored name gets a capital first letter and the message shows it in lower case. The
    // separator is written only after an existing category, so Stew gets the bare name.
    EXPECT_EQ(Index()[0].categories, "Beef, Quick meals") << menu;
    EXPECT_EQ(Index()[1].categories, "Quick meals") << menu;
    EXPECT_NE(o.out.find("added category 'quick meals' to the 2 entries"), std::string::npos) << o.out;
  }
  Output o = Plumoctl(d, {"remove-category", "QUICK meals", "MAINS.MNU"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(Index()[0].categories, "Beef");
  EXPECT_EQ(Index()[1].categories, "");
}

// add-category leaves PLUMO.CAT alone, as the window's "add categ" does (which only offers names
// of PLUMO.CAT); a name it does not list is not in the windows' category lists, and is named.
TEST_F(MaintCommandsTest, AddingANameThatPlumoCatDoesNotListLeavesItAloneAndSaysSo) {
  struct Case {
    const char* catFile;
    bool note;
  };
  for (const Case& c : {Case{"beef\r\n", true}, Case{"vegan\r\nbeef\r\n", false}}) {
    SetUp();
    WriteFile(d + "PLUMO.CAT", c.catFile);
    Output o = Plumoctl(d, {"add-category", "Vegan", "MAINS.MNU"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(Index()[0].categories, "Beef, Vegan");
    EXPECT_EQ(ReadFile(d + "PLUMO.CAT"), c.catFile);
    // Compared with the flag so that both a missing note and a needless one fail. The note does
    // not change the exit status.
    EXPECT_EQ(o.err.find("PLUMO.CAT does not list 'vegan'") != std::string::npos, c.note) << o.err;
  }
}

TEST_F(MaintCommandsTest, RenameTakesNewAsTypedAndAnEmptyOrEqualNewChangesNothing) {
  auto before = Snapshot(d);
  // "BEEF" is folded before the comparison, so "beef" counts as equal to it.
  for (const char* same : {"", "beef"}) {
    Output o = Plumoctl(d, {"rename-category", "BEEF", same});
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(Snapshot(d) == before) << "new '" << same << "'";
  }
  Output o = Plumoctl(d, {"rename-category", "BEEF", "Ox TAIL"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(Index()[0].categories, "Ox TAIL");
  // The recipe keeps the new name as typed, while the category file holds it in lower case.
  EXPECT_EQ(ReadFile(d + "PLUMO.CAT"), "ox tail\r\n");
}

TEST_F(MaintCommandsTest, DeleteRecipesEmptiesTheIndexOfTheMenuAndErasesIt) {
  Output o = Plumoctl(d, {"delete-recipes", "Sunday mains"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(Index().empty());
  EXPECT_FALSE(platform::FileExists(d + "MAINS.MNU"));
  EXPECT_NE(o.out.find("2 left the index"), std::string::npos) << o.out;
}

TEST_F(MaintCommandsTest, DeleteCategoryAndRebuild) {
  ASSERT_EQ(Plumoctl(d, {"delete-category", "Beef"}).status, 0);
  EXPECT_EQ(Index()[0].categories, "");
  EXPECT_EQ(ReadFile(d + "PLUMO.CAT"), "");
  // Pie's recipe goes from the index and the menu, as a deletion takes it: its text is dead.
  WriteFile(d + "PLUMO.IDX", Join({stew}));
  WriteFile(d + "MAINS.MNU", MenuHeader("Sunday mains") + Join({stew}));
  Output o = Plumoctl(d, {"rebuild"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(ReadFile(d + "PLUMO.DRC"), "stew text\r\n");
  // Dropping the 10 bytes of Pie's text moves Stew from offset 10 to 0, and the texts shrink from
  // 21 to 11 bytes.
  EXPECT_EQ(Index(), (std::vector<RecipeRecord>{{"Stew", "", 0, 11}}));
  EXPECT_NE(o.out.find("1 recipes, texts 21 -> 11 bytes"), std::string::npos) << o.out;
}

TEST_F(MaintCommandsTest, RecoversTheDirectoryBeforeWorking) {
  WriteFile(d + "TEMP M.MNU", MenuHeader("left over"));  // a killed run's temporary
  WriteFile(d + "TEMP M3.MNU", MenuHeader("left over", "3menu3"));
  // No recipe has this category, so the command has nothing of its own to do and the files can
  // only go through the recovery.
  ASSERT_EQ(Plumoctl(d, {"delete-category", "none"}).status, 0);
  EXPECT_FALSE(platform::FileExists(d + "TEMP M.MNU"));
  EXPECT_FALSE(platform::FileExists(d + "TEMP M3.MNU"));
}

TEST_F(MaintCommandsTest, FailuresAreReported) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  // Status 1 means well-formed arguments naming a menu that does not exist; 2 means wrong
  // arguments. A comma separates categories in a record, so a name containing one would read back
  // as two.
  const std::vector<Case> cases = {
      {{"add-category", "beef", "no such menu"}, 1, "no such menu: no menu of that name or file name"},
      {{"delete-recipes", "NOPE.MNU"}, 1, "NOPE.MNU: no menu of that name or file name"},
      {{"add-category", "beef"}, 2, "usage: plumoctl add-category CATEGORY MENU"},
      {{"add-category", "", "MAINS.MNU"}, 2, "CATEGORY must be one category name"},
      {{"add-category", "beef, pie", "MAINS.MNU"}, 2, "CATEGORY must be one category name"},
      {{"add-category", " beef", "MAINS.MNU"}, 2, "CATEGORY must be one category name"},
      {{"remove-category"}, 2, "usage: plumoctl remove-category"},
      {{"rename-category", "a"}, 2, "usage: plumoctl rename-category OLD NEW"},
      {{"delete-category", "a", "b"}, 2, "usage: plumoctl delete-category"},
      {{"rebuild", "now"}, 2, "usage: plumoctl rebuild"},
  };
  // One snapshot serves the whole table, as no case may leave a trace.
  auto before = Snapshot(d);
  for (const auto& c : cases) {
    Output o = Plumoctl(d, c.args);
    EXPECT_EQ(o.status, c.status) << c.args[0];
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
  }
  EXPECT_TRUE(Snapshot(d) == before);
}

TEST_F(MaintCommandsTest, AFileThatCannotBeWrittenIsReportedWithItsPathAndNothingChanges) {
  // A directory of that name makes opening it for writing fail even for root, whom permission bits
  // would not stop.
  ASSERT_EQ(::mkdir((d + "TEMP D.MNU").c_str(), 0755), 0);  // where the rebuild writes the new texts
  // Taken after the mkdir, so that the blocking directory is part of both snapshots.
  auto before = Snapshot(d);
  Output o = Plumoctl(d, {"rebuild"});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find(d + "TEMP D.MNU: Is a directory"), std::string::npos) << o.err;
  EXPECT_TRUE(Snapshot(d) == before);
  ::rmdir((d + "TEMP D.MNU").c_str());
}

}  // namespace
}  // namespace plumo::cli
