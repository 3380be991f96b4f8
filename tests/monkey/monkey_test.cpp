// A short monkey run (about a minute under the sanitizers): seeded random input to the real
// program on a database of a few thousand recipes, restarts after every quit, and after each
// one the heap, `plumoctl check` and the stored recipes checked. PLUMO_MONKEY_SEED and
// PLUMO_MONKEY_EVENTS choose another run (a failure prints the line that replays it).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>

#include "db/database.h"
#include "db/menu_file.h"
#include "monkey/lib/monkey.h"
#include "monkey/lib/programs.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace plumo::monkey {
namespace {

uint64_t FromEnvironment(const char* name, uint64_t otherwise) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoull(v, nullptr, 10) : otherwise;
}

TEST(Monkey, ShortRunKeepsTheDatabaseSound) {
  test_support::TempDir dir("monkey");
  Options o;
  o.seed = FromEnvironment("PLUMO_MONKEY_SEED", 20261220);
  o.events = FromEnvironment("PLUMO_MONKEY_EVENTS", 100000);
  o.recipes = 3000;
  o.dir = dir.path();
  o.plumoctl = PLUMO_PLUMOCTL_EXE;
  const char* corpus = std::getenv("PLUMO_CORPUS_DIR");
  o.corpus = corpus && *corpus ? corpus : PLUMO_CORPUS_DIR;
  o.verbose = std::getenv("PLUMO_MONKEY_VERBOSE") != nullptr;
  // PLUMO_MONKEY_SNAPSHOTS=N: a picture every N events into the snapshot folder, to look at.
  o.snapshotEvery = FromEnvironment("PLUMO_MONKEY_SNAPSHOTS", 0);
  o.snapshotDir = PLUMO_SNAPSHOT_DIR;
  std::string skip;
  const Result r = RunConfined(o, {PLUMO_SNAPSHOT_DIR}, skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  EXPECT_TRUE(r.ok) << r.failure;
  std::printf("monkey: seed %llu: %llu events, %llu starts of the program, %llu recipes at the end, "
              "%.1f s, %.0f events per second\n",
              static_cast<unsigned long long>(o.seed), static_cast<unsigned long long>(r.events),
              static_cast<unsigned long long>(r.starts), static_cast<unsigned long long>(r.storedAtEnd),
              r.seconds, r.seconds > 0 ? r.events / r.seconds : 0.0);
}

// Five events on 300 recipes, every one a quit: what afterQuit does is all that happens between
// two starts.
Options EveryEventAQuit(const test_support::TempDir& dir) {
  Options o;
  o.seed = 7;
  o.events = 5;
  o.recipes = 300;
  o.quitPermille = 1000;
  o.dir = dir.path();
  o.plumoctl = PLUMO_PLUMOCTL_EXE;
  return o;
}

// A confined run with its log kept in a temporary file; skip is set when nothing could run.
struct LoggedRun {
  Result result;
  std::string log;
  std::string skip;
};

LoggedRun RunLogged(Options o) {
  LoggedRun run;
  o.log = std::tmpfile();
  run.result = RunConfined(o, {}, run.skip);
  std::fflush(o.log);
  std::rewind(o.log);
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, o.log)) > 0;) run.log.append(buf, n);
  std::fclose(o.log);
  return run;
}

// Takes the last twenty records out of PLUMO.IDX and their entries out of every menu, so the
// files stay consistent and only the comparison of stored recipes can see the loss.
void DropTwentyRecipes(const std::string& db) {
  const std::vector<db::RecipeRecord> records = db::ReadIndex(db);
  std::set<int32_t> dropped;
  for (size_t i = records.size() >= 20 ? records.size() - 20 : 0; i < records.size(); ++i)
    dropped.insert(records[i].textOffset);
  auto filter = [&dropped](const std::string& path, size_t first) {
    const std::string bytes = test_support::ReadFile(path);
    std::string kept = bytes.substr(0, first * 130);
    for (size_t at = first * 130; at + 130 <= bytes.size(); at += 130) {
      const auto* r = reinterpret_cast<const uint8_t*>(bytes.data() + at);
      const int32_t key = static_cast<int32_t>(r[122] | r[123] << 8 | r[124] << 16 | uint32_t{r[125]} << 24);
      if (!dropped.count(key)) kept.append(bytes, at, 130);
    }
    test_support::WriteFile(path, kept);
  };
  filter(db + "PLUMO.IDX", 0);
  db::ForEachMenuFile(db, [&](const std::string& path, const db::MenuHeader&) { filter(path, 1); });
}

// The checks after a quit catch what they are there for: damage done behind the program's
// back after its first quit is reported, with the replay line.
TEST(Monkey, ChecksAfterAQuitFindDamage) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> damage;
    const char* reported;
  } cases[] = {
      {"twenty recipes taken out of the index and the menus", DropTwentyRecipes, "lost"},
      {"a temporary file left behind",
       [](const std::string& db) { std::fclose(std::fopen((db + "TEMP D.MNU").c_str(), "w")); },
       "plumoctl check"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::TempDir dir("monkey");
    Options o = EveryEventAQuit(dir);
    o.afterQuit = [&c](const std::string& db, uint64_t start) {
      if (start == 1) c.damage(db);
    };
    const LoggedRun run = RunLogged(o);
    if (!run.skip.empty()) GTEST_SKIP() << run.skip;
    const Result& r = run.result;
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.failure.find(c.reported), std::string::npos) << r.failure;
    EXPECT_NE(r.failure.find("PLUMO_MONKEY_SEED=7"), std::string::npos) << r.failure;
  }
}

// A step undone is no loss, but it covers only what the step stored: an import into a menu that
// stays, made after the first quit and undone after the second, passes; twenty more recipes
// taken with the undo fail.
TEST(Monkey, AnUndoneStepAccountsForItsRecipesOnly) {
  struct Case {
    const char* what;
    bool alsoDropTwenty;
    bool ok;
  } cases[] = {
      {"an import undone", false, true},
      {"an import undone and twenty other recipes taken", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::TempDir dir("monkey");
    Options o = EveryEventAQuit(dir);
    // (The quits are in the monkey's own process: what goes wrong there shows in the result.)
    o.afterQuit = [&](const std::string& db, uint64_t start) {
      // The monkey's forty recipes of MORE.TXT make the menu "import"; its first file again, every
      // recipe a duplicate, goes into it.
      const std::string ctl = db + "../plumoctl";  // the run's own copy, in sight in its own /tmp
      if (start == 1) {
        RunProgram({ctl, "--dir", db, "import", db + "MORE.TXT"});
        RunProgram({ctl, "--dir", db, "import", db + "../files/first.txt", "--duplicates", "import"});
      }
      if (start != 2) return;
      RunProgram({ctl, "--dir", db, "undo"});
      if (c.alsoDropTwenty) DropTwentyRecipes(db);
    };
    const LoggedRun run = RunLogged(o);
    if (!run.skip.empty()) GTEST_SKIP() << run.skip;
    const Result& r = run.result;
    EXPECT_EQ(r.ok, c.ok) << r.failure;
    if (!c.ok) EXPECT_NE(r.failure.find("20 stored recipe(s) lost in start 2"), std::string::npos) << r.failure;
  }
}

// "delete rec" of a menu erases the menu and the recipes it held, though twins of them stay in
// another menu; an import made just after it makes the menu "import" again, empty.
TEST(Monkey, RecipesOfAMenuErasedAndMadeAgainAreNoLoss) {
  test_support::TempDir dir("monkey");
  Options o = EveryEventAQuit(dir);
  // Without the imports nothing is lost either, so the test asks for the recipes that went.
  o.verbose = true;
  o.afterQuit = [&](const std::string& db, uint64_t start) {
    const std::string first = db + "../files/first.txt";  // the recipes of the menu "first batch"
    // The run's own copy of plumoctl: a build under /tmp is out of sight in the run's own /tmp.
    const std::string ctl = db + "../plumoctl";
    if (start == 1) RunProgram({ctl, "--dir", db, "import", first, "--duplicates", "import"});
    if (start != 2) return;
    RunProgram({ctl, "--dir", db, "delete-recipes", "import"});
    RunProgram({ctl, "--dir", db, "import", first});
  };
  const LoggedRun run = RunLogged(o);
  if (!run.skip.empty()) GTEST_SKIP() << run.skip;
  const Result& r = run.result;
  const std::string& log = run.log;
  EXPECT_TRUE(r.ok) << r.failure;
  EXPECT_NE(log.find("(199 gone with their menu"), std::string::npos) << log;
}

// A program that reads no input for the stall time is reported hung with where it was: here the
// monkey's own wait after the first quit stands for a loop that never polls.
TEST(Monkey, AHangIsReportedWithTheStack) {
  test_support::TempDir dir("monkey");
  Options o = EveryEventAQuit(dir);
  o.stallSeconds = 1;
  o.afterQuit = [](const std::string&, uint64_t start) {
    if (start == 1) ::sleep(4);
  };
  const LoggedRun run = RunLogged(o);
  if (!run.skip.empty()) GTEST_SKIP() << run.skip;
  const Result& r = run.result;
  const std::string& log = run.log;
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.failure.find("exit status 5"), std::string::npos) << r.failure;
  EXPECT_NE(log.find("no input read for 1 s"), std::string::npos) << log;
  const size_t at = log.find("monkey: where the program is:\n");
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_GT(log.size(), at + 40) << log;  // frames follow
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_NE(log.find("Monkey::Run", at), std::string::npos) << log;
#endif
}

}  // namespace
}  // namespace plumo::monkey
