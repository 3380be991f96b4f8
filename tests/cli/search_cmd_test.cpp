// plumoctl search run as a program on a temporary database.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/locked_directory.h"
#include "db/recipe_record.h"
#include "platform/file_ops.h"
#include "support/files.h"
#include "support/run_program.h"
#include "search/search_engine.h"
#include "support/locked.h"
#include "support/wait_for.h"

namespace plumo::cli {
namespace {

using test_support::ReadFile;
using test_support::WriteFile;

// Gives each test its own temporary directory for the database, the menu and the two output files.
// A test builds the database with MakeDatabase, runs the real program on it and then reads its
// output from the files.
class SearchCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so the template must be a writable array.
    char tmpl[] = "/tmp/plumo-search-cli-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = std::string(tmpl) + "/";
    out_ = dir_ + "stdout.txt";  // lower-case names: never taken for database files
    err_ = dir_ + "stderr.txt";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Records in this order, each with a text of the given lines.
  void MakeDatabase(const std::vector<std::vector<std::string>>& recipes) {
    // A row is title, categories, then text lines, so it needs at least two strings. A text's
    // offset is the size of drc before the text is added: the "Bean soup" text of the first test
    // takes 14 + 13 = 27 bytes, so "Egg nog" starts at 27. Rows are not sorted here; callers list
    // them in title order.
    std::string idx, drc;
    for (const auto& r : recipes) {
      std::string text;
      for (size_t i = 2; i < r.size(); ++i) text += r[i] + "\r\n";
      const db::RecipeRecord rec{r[0], r[1], static_cast<int32_t>(drc.size()), static_cast<int32_t>(text.size())};
      const db::RecordBytes b = rec.Bytes();
      idx.append(reinterpret_cast<const char*>(b.data()), b.size());
      drc += text;
    }
    WriteFile(dir_ + "PLUMO.IDX", idx);
    WriteFile(dir_ + "PLUMO.DRC", drc);
  }

  // Returns while the program still runs, so that a test can signal it; the pid must then go to
  // Wait.
  pid_t Start(const std::vector<std::string>& args) {
    std::vector<std::string> all = {PLUMO_PLUMOCTL_EXE, "--dir", dir_, "search"};
    all.insert(all.end(), args.begin(), args.end());
    return test_support::SpawnToFiles(all, out_, err_);
  }

  static int Wait(pid_t pid) { return test_support::Wait(pid); }

  int Run(const std::vector<std::string>& args) { return Wait(Start(args)); }

  std::string dir_, out_, err_;
};

struct CommandCase {
  std::vector<std::string> args;
  std::string titles;  // stdout
};

TEST_F(SearchCommandTest, PrintsTheMatchingTitlesAndWritesTheMenuTheEngineWrites) {
  MakeDatabase({{"Bean soup", "Soups, Vegetarian", "2 cups beans", "1 tsp sugar"},
                {"Egg nog", "Drinks", "milk", "sugar"},
                {"Goulash", "Main dish, Beef", "paprika"},
                {"Soups of the world", "Books", "none"}});
  const std::vector<CommandCase> cases = {
      {{}, "Bean soup\nEgg nog\nGoulash\nSoups of the world\n"},
      {{"--title", "SOUP"}, "Bean soup\nSoups of the world\n"},
      {{"--title=soup", "--whole-words"}, "Bean soup\n"},
      {{"--category", "main"}, "Goulash\n"},
      {{"--anywhere", "egg, sugar", "--all"}, "Egg nog\n"},
      {{"--anywhere", "egg, sugar"}, "Bean soup\nEgg nog\n"},
      {{"--title", "soup", "--category", "beef"}, "Bean soup\nGoulash\nSoups of the world\n"},
      {{"--title", "soup", "--category", "beef", "--all"}, ""},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    ASSERT_EQ(Run(c.args), 0) << shown << ReadFile(err_);
    EXPECT_EQ(ReadFile(out_), c.titles) << shown;
    const std::string written = ReadFile(dir_ + "SEARCH.MNU");
    // The same run through the engine, into a copy of the directory's database.
    search::SearchSettings s;
    for (size_t i = 0; i < c.args.size(); ++i) {
      const std::string& a = c.args[i];
      if (a == "--title") s.title = c.args[++i];
      else if (a.rfind("--title=", 0) == 0) s.title = a.substr(8);
      else if (a == "--category") s.category = c.args[++i];
      else if (a == "--anywhere") s.anywhere = c.args[++i];
      else if (a == "--whole-words") s.wholeWords = true;
      else if (a == "--all") s.anyMatch = false;
    }
    const search::SearchResult r = search::RunSearch(test_support::Recovered(dir_), s);
    ASSERT_TRUE(r.ok()) << r.failure.Text();
    EXPECT_EQ(written, ReadFile(r.menuPath)) << shown;
  }
}

TEST_F(SearchCommandTest, RemovesLeftOversOfAKilledRunFirst) {
  MakeDatabase({{"Bean soup", "", "beans"}});
  WriteFile(dir_ + "TEMP M.MNU", std::string(130, '\0'));
  ASSERT_EQ(Run({"--title", "soup"}), 0) << ReadFile(err_);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "TEMP M.MNU"));
  EXPECT_EQ(ReadFile(out_), "Bean soup\n");
}

TEST_F(SearchCommandTest, UsageErrorsAndFailuresAreReported) {
  MakeDatabase({{"Bean soup", "", "beans"}});
  EXPECT_EQ(Run({"--title"}), 2);
  EXPECT_NE(ReadFile(err_).find("--title needs a value"), std::string::npos) << ReadFile(err_);
  EXPECT_EQ(Run({"soup"}), 2);
  EXPECT_EQ(Run({"--colour", "red"}), 2);
  ASSERT_EQ(mkdir((dir_ + "SEARCH.MNU").c_str(), 0755), 0);  // the result cannot be put in place
  EXPECT_EQ(Run({"--title", "soup"}), 1);
  EXPECT_NE(ReadFile(err_).find("SEARCH.MNU"), std::string::npos) << ReadFile(err_);
  EXPECT_EQ(ReadFile(out_), "") << "no titles for a result that was not written";
  // The texts cannot be read: the failure names PLUMO.DRC, and the last result stays as it was.
  ASSERT_EQ(rmdir((dir_ + "SEARCH.MNU").c_str()), 0);
  ASSERT_EQ(Run({"--title", "soup"}), 0) << ReadFile(err_);
  const std::string last = ReadFile(dir_ + "SEARCH.MNU");
  std::filesystem::remove(dir_ + "PLUMO.DRC");
  ASSERT_EQ(mkdir((dir_ + "PLUMO.DRC").c_str(), 0755), 0);
  EXPECT_EQ(Run({"--anywhere", "beans"}), 1);
  EXPECT_NE(ReadFile(err_).find("PLUMO.DRC: Is a directory"), std::string::npos) << ReadFile(err_);
  EXPECT_EQ(ReadFile(out_), "");
  EXPECT_EQ(ReadFile(dir_ + "SEARCH.MNU"), last);
}

// Ctrl-C while the command waits for the directory lock: the run stops before its first record,
// still writes SEARCH.MNU (empty so far) and says so.
TEST_F(SearchCommandTest, InterruptStopsBetweenRecordsAndKeepsThePartialResult) {
  MakeDatabase({{"Bean soup", "", "beans"}, {"Pea soup", "", "peas"}});
  // Another writing command holds the lock, its mark in the lock file.
  db::LockOptions asCommand;
  asCommand.recover = false;
  auto lock = std::make_unique<db::LockedDirectory>(dir_, asCommand);
  ASSERT_TRUE(lock->ok());
  const pid_t pid = Start({"--title", "soup"});
  ASSERT_TRUE(test_support::WaitFor([&] { return ReadFile(err_).find("waiting") != std::string::npos; }))
      << "the command did not wait for the lock";
  kill(pid, SIGINT);
  // The signal taken and the command back asleep on the lock, then the lock given up.
  EXPECT_TRUE(test_support::WaitFor([&] { return !test_support::SignalPending(pid, SIGINT) && test_support::Sleeping(pid); }));
  lock.reset();
  EXPECT_EQ(Wait(pid), 130);
  EXPECT_NE(ReadFile(err_).find("stopped after 0 of 2 recipes"), std::string::npos) << ReadFile(err_);
  EXPECT_EQ(ReadFile(dir_ + "SEARCH.MNU").size(), 130u);
}

}  // namespace
}  // namespace plumo::cli
