// Killing plumoctl's rebuild, delete-recipes, rename-category and add-category at random instants: once the next
// run has recovered the directory, the database is exactly the one before the operation or the one
// after it, and plumoctl check accepts it.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "db/journal.h"
#include "db/maintenance_fixture.h"
#include "db/recovery.h"
#include "platform/file_ops.h"
#include "support/run_program.h"

namespace plumo::cli {
namespace {

using db::testing_support::CopyDir;
using db::testing_support::Snapshot;
using db::testing_support::TempDir;
using Files = std::map<std::string, std::string>;

using test_support::Spawn;

// Exit status of a run with its output discarded.
int RunProgram(const std::vector<std::string>& args) { return test_support::Wait(Spawn(args)); }

// Looks for the name in the help text with two spaces before it and one after, so a longer command
// name that merely contains it does not count.
bool HasCommand(const std::string& name) {
  const std::string help = test_support::RunProgram({PLUMO_PLUMOCTL_EXE, "--help"}).out;
  return help.find("  " + name + " ") != std::string::npos;
}

double Seconds(const std::function<void()>& f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct KillCase {
  const char* name;
  std::vector<std::string> args;
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

// One generated database is shared by the cases. Tests work on copies and must leave base_ alone,
// since each later case takes its own before state from it.
class CrashMaintenanceTest : public testing::TestWithParam<KillCase> {
 protected:
  static void SetUpTestSuite() {
    base_ = new TempDir;
    const std::string gen = std::string(PLUMO_TOOLS_DIR) + "/gendb_tool";
    ASSERT_EQ(RunProgram({gen, base_->path(), "--recipes", "6000", "--menus", "6", "--entries", "1000", "--seed", "3"}), 0);
    // Dead text, so that a rebuild gives new keys: the recipes of one menu are deleted first.
    ASSERT_EQ(RunProgram({PLUMO_PLUMOCTL_EXE, "--dir", base_->path(), "delete-recipes", "Menu6.MNU"}), 0);
    haveList_ = HasCommand("list");
    haveCheck_ = HasCommand("check");
  }
  static void TearDownTestSuite() {
    delete base_;
    base_ = nullptr;
  }

  std::vector<std::string> Command(const std::string& dir) const {
    std::vector<std::string> args = {PLUMO_PLUMOCTL_EXE, "--dir", dir};
    for (const auto& a : GetParam().args) args.push_back(a);
    return args;
  }

  // What the next run of either program does first.
  void Recover(const std::string& dir) const {
    // The list command recovers in its own process; without that command the recovery runs here,
    // under a directory lock held until the end of the block. A failed assertion leaves only this
    // function, so the caller still goes on to its snapshot.
    if (haveList_) {
      ASSERT_EQ(RunProgram({PLUMO_PLUMOCTL_EXE, "--dir", dir, "list"}), 0);
    } else {
      platform::DirLock lock(dir);
      db::RecoverDirectory(dir);
    }
  }

  static TempDir* base_;
  static bool haveList_, haveCheck_;
};

TempDir* CrashMaintenanceTest::base_ = nullptr;
bool CrashMaintenanceTest::haveList_ = false;
bool CrashMaintenanceTest::haveCheck_ = false;

// A run left to finish supplies the after state and the time scale for the kills. Each kill then
// starts from a fresh copy, and the recovered files must equal one of the two snapshots exactly,
// so a command must write the same bytes on every run.
TEST_P(CrashMaintenanceTest, AKillLeavesTheDatabaseBeforeOrAfter) {
  const Files before = Snapshot(base_->path());
  Files after;
  double startup = 0, whole = 0;
  {
    TempDir dir;
    CopyDir(base_->path(), dir.path());
    startup = Seconds([&] { RunProgram({PLUMO_PLUMOCTL_EXE, "--dir", dir.path(), "--help"}); });
    whole = Seconds([&] { ASSERT_EQ(RunProgram(Command(dir.path())), 0); });
    after = Snapshot(dir.path());
  }
  // If the command changed nothing, both comparisons below could hold at once and would tell
  // nothing about the kill.
  ASSERT_NE(after, before);
  // The seed fixes the random sequence, but the instants are scaled by measured times. With a
  // start-up of 0.1 s and a run of 1 s, anywhere spans 0.05 to 1.05 s and late 0.6 to 1.02 s, so
  // some kills may come after the run has ended.
  std::mt19937 rng(12345);
  // Every other kill falls into the run's last part, where the journal is written and carried out.
  std::uniform_real_distribution<double> anywhere(startup * 0.5, whole * 1.05), late(whole * 0.6, whole * 1.02);
  int sawBefore = 0, sawAfter = 0, journals = 0;
  const int kills = 30;
  for (int k = 0; k < kills; ++k) {
    TempDir dir;
    CopyDir(base_->path(), dir.path());
    const double at = k % 2 ? late(rng) : anywhere(rng);
    pid_t pid = Spawn(Command(dir.path()));
    // The child is not reaped until waitpid, so even if it has ended by the time of the kill, its
    // pid cannot yet belong to another process.
    std::this_thread::sleep_for(std::chrono::duration<double>(at));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // Read before Recover, which may carry the journal out. Only a journal that decodes in full
    // counts as decided and demands the after state; with a missing or torn one either state is
    // accepted.
    std::string journalBytes;
    db::Journal journal;
    const bool decided = platform::ReadWholeFile(dir.path() + db::kJournalFile, journalBytes) &&
                         db::Journal::Decode(journalBytes, journal);
    journals += decided;
    Recover(dir.path());
    Files now = Snapshot(dir.path());
    const bool isBefore = now == before, isAfter = now == after;
    EXPECT_TRUE(isBefore || isAfter) << "kill at " << at << " s of " << whole << " s left a mix";
    if (decided) {
      EXPECT_TRUE(isAfter) << "a complete journal was not carried out";
    }
    sawBefore += isBefore;
    sawAfter += isAfter;
    if (haveCheck_) {
      EXPECT_EQ(RunProgram({PLUMO_PLUMOCTL_EXE, "--dir", dir.path(), "check"}), 0) << "kill at " << at;
    }
  }
  std::printf("%s: %d kills, %d left the database before, %d after, %d during the journal (run %.3f s, "
              "start-up %.3f s)%s\n",
              GetParam().name, kills, sawBefore, sawAfter, journals, whole, startup,
              haveCheck_ ? "" : "; plumoctl has no check command yet");
}

// A salvage killed at random instants: once the next run has recovered the directory, it holds the
// damaged files as they were or the salvaged ones; a salvage run again then gives the salvaged
// files, and check accepts them.
TEST(CrashSalvageTest, AKillLeavesTheFilesBeforeOrAfter) {
  TempDir base;
  const std::string gen = std::string(PLUMO_TOOLS_DIR) + "/gendb_tool";
  ASSERT_EQ(RunProgram({gen, base.path(), "--recipes", "20000", "--menus", "6", "--entries", "4000", "--seed", "5"}), 0);
  // The index lost its second half: the menus still hold copies of many of those recipes.
  const std::string idx = base.path() + "PLUMO.IDX";
  std::filesystem::resize_file(idx, std::filesystem::file_size(idx) / 130 / 2 * 130);
  const Files before = Snapshot(base.path());
  const auto salvage = [](const std::string& dir) {
    return std::vector<std::string>{PLUMO_PLUMOCTL_EXE, "--dir", dir, "salvage"};
  };
  Files after;
  double whole = 0;
  {
    TempDir dir;
    CopyDir(base.path(), dir.path());
    whole = Seconds([&] { ASSERT_EQ(RunProgram(salvage(dir.path())), 0); });
    after = Snapshot(dir.path());
    ASSERT_EQ(RunProgram({PLUMO_PLUMOCTL_EXE, "--dir", dir.path(), "check"}), 0);
  }
  ASSERT_NE(after, before);
  std::mt19937 rng(777);
  std::uniform_real_distribution<double> anywhere(0.0, whole * 1.05);
  int sawBefore = 0, sawAfter = 0;
  const int kills = 24;
  for (int k = 0; k < kills; ++k) {
    TempDir dir;
    CopyDir(base.path(), dir.path());
    const double at = anywhere(rng);
    pid_t pid = Spawn(salvage(dir.path()));
    std::this_thread::sleep_for(std::chrono::duration<double>(at));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ASSERT_EQ(RunProgram({PLUMO_PLUMOCTL_EXE, "--dir", dir.path(), "menus"}), 0);  // recovers first
    Files now = Snapshot(dir.path());
    const bool isBefore = now == before, isAfter = now == after;
    EXPECT_TRUE(isBefore || isAfter) << "kill at " << at << " s of " << whole << " s left a mix";
    sawBefore += isBefore;
    sawAfter += isAfter;
    EXPECT_EQ(RunProgram(salvage(dir.path())), 0);
    EXPECT_TRUE(Snapshot(dir.path()) == after) << "kill at " << at;
    EXPECT_EQ(RunProgram({PLUMO_PLUMOCTL_EXE, "--dir", dir.path(), "check"}), 0) << "kill at " << at;
  }
  std::printf("salvage: %d kills, %d left the files before, %d after (run %.3f s)\n", kills, sawBefore, sawAfter,
              whole);
}

// Case names use underscores because GoogleTest does not accept hyphens in parameterised test
// names, while the commands themselves are spelt with them.
INSTANTIATE_TEST_SUITE_P(Commands, CrashMaintenanceTest,
                         testing::Values(KillCase{"rebuild", {"rebuild"}},
                                         KillCase{"delete_recipes", {"delete-recipes", "Menu2.MNU"}},
                                         KillCase{"rename_category", {"rename-category", "soups", "Broth"}},
                                         KillCase{"add_category", {"add-category", "quick meals", "Menu1.MNU"}}),
                         [](const testing::TestParamInfo<KillCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace plumo::cli
