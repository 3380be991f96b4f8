// Ctrl-C, SIGTERM and SIGHUP that come before a command's work: while it waits for the lock the
// wait ends; once the lock is free a recovery is finished first. Either way the command
// says it stopped, leaves the database as it was and ends with 128 + the signal.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/locked_directory.h"
#include "exchange/generator/recipe_generator.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace plumo::cli {
namespace {

namespace fs = std::filesystem;
using test_support::Exists;
using test_support::ReadFile;

constexpr const char* kStopped = "plumoctl: stopped; the database is as it was before";
constexpr const char* kLeftOver = "TEMP I.MNU";  // a killed rebuild's temporary

// The regular files of a directory but the lock and the left-over temporary, name -> bytes.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name == "PLUMO.LCK" || name == kLeftOver || !e.is_regular_file()) continue;
    files[name] = ReadFile(e.path().string());
  }
  return files;
}

// Exit status, or 128 + the signal that ended the program.
int WaitStatus(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct Case {
  std::vector<std::string> args;
  int signal;
  bool lockComesFree;  // the holder lets go while the signal is on its way: recovery, then the stop
};

TEST(EarlyStop, ASignalBeforeTheWorkStopsTheCommandAfterAnyRecovery) {
  test_support::TempDir base("early-stop");
  ASSERT_EQ(test_support::Wait(test_support::Spawn({std::string(PLUMO_TOOLS_DIR) + "/gendb_tool", base.path(),
                                                    "--recipes", "300", "--menus", "1", "--entries", "20", "--seed",
                                                    "7"})),
            0);
  test_support::TempDir files("early-stop-files");
  exchange::GeneratorOptions o;
  o.recipes = 20;
  test_support::WriteFile(files / "new.txt", exchange::GenerateRecipeText(o));
  const std::string d = base.path();
  const auto before = Snapshot(d);
  const Case cases[] = {
      {{"rebuild"}, SIGINT, false},
      {{"rebuild"}, SIGTERM, true},
      {{"salvage"}, SIGHUP, true},
      {{"import", files / "new.txt"}, SIGTERM, false},
      {{"import", files / "new.txt"}, SIGINT, true},
      {{"undo"}, SIGINT, false},
      {{"redo"}, SIGTERM, true},
      {{"new-menu", "Soups"}, SIGHUP, false},
      {{"new-menu", "Soups"}, SIGTERM, true},
      // Readers wait for a writing command too; what they find free they read without recovery.
      {{"list"}, SIGINT, false},
      {{"export", "Menu1.MNU", files / "menu.txt"}, SIGTERM, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + std::to_string(c.signal) + (c.lockComesFree ? " as the lock comes free" : ""));
    test_support::WriteFile(d + kLeftOver, "left by a killed rebuild");
    // Another writing command holds the lock, its mark in the lock file.
    db::LockOptions asCommand;
    asCommand.recover = false;
    auto holder = std::make_unique<db::LockedDirectory>(d, asCommand);
    ASSERT_TRUE(holder->ok()) << holder->error();
    std::vector<std::string> args = {PLUMO_PLUMOCTL_EXE, "--dir", d};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const std::string err = files / "err";
    const pid_t pid = test_support::Spawn(args, files / "out", err);
    ASSERT_TRUE(test_support::WaitFor([&] {
      return ReadFile(err).find("waiting") != std::string::npos && test_support::SignalCaught(pid, c.signal);
    })) << "no handler while waiting for the lock: " << ReadFile(err);
    if (c.lockComesFree) {
      // Held still while the signal comes and the lock is let go: on its way again it finds both.
      ::kill(pid, SIGSTOP);
      ASSERT_TRUE(test_support::WaitFor([&] { return test_support::TaskState(pid) == 'T'; }));
      ::kill(pid, c.signal);
      holder.reset();
      ::kill(pid, SIGCONT);
    } else {
      ::kill(pid, c.signal);
    }
    EXPECT_EQ(WaitStatus(pid), 128 + c.signal) << ReadFile(err);
    EXPECT_NE(ReadFile(err).find(kStopped), std::string::npos) << ReadFile(err);
    EXPECT_EQ(Exists(d + kLeftOver), !c.lockComesFree) << (c.lockComesFree ? "recovery did not run" : "recovered without the lock");
    EXPECT_TRUE(Snapshot(d) == before) << "the database changed";
    EXPECT_EQ(ReadFile(files / "out"), "");
    EXPECT_FALSE(Exists(files / "menu.txt")) << "exported after the stop";
    if (holder) {
      // Still the holder's: the command gave its wait up and took nothing.
      db::LockOptions never;
      never.wait = db::LockWait::kNever;
      never.recover = false;
      EXPECT_EQ(db::LockedDirectory(d, never).status(), db::LockStatus::kBusy);
    }
  }
}

}  // namespace
}  // namespace plumo::cli
