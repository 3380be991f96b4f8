// Start-up failures: the memory and display checks write their red texts and end with 0.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "app_harness.h"
#include "db/locked_directory.h"
#include "platform/file_ops.h"
#include "support/files.h"
#include "platform/red_message.h"
#include "db/windows/locked_database.h"

namespace plumo::e2e {
namespace {

TEST(StartupFailure, TooLittleMemory) {
  AppRun run;
  run.app->freeMemory = [] { return uint64_t{131071}; };
  EXPECT_EQ(run.app->Run(), 0);
  EXPECT_EQ(run.Messages(), platform::RedText("Plumo requires at least 384 kb free memory.\n"
                                              "\npress any key") +
                                "\n");
  EXPECT_EQ(run.desktop().topWindow, nullptr);
  EXPECT_EQ(run.app->passes, 0u);
}

TEST(StartupFailure, JustEnoughMemoryStarts) {
  AppRun run;
  run.app->freeMemory = [] { return uint64_t{131072}; };
  EXPECT_EQ(run.app->Run(), 0);
  EXPECT_EQ(run.Messages(), "");
  EXPECT_GT(run.app->passes, 0u);
}

TEST(StartupFailure, NoDisplayIsNoSvga) {
  AppRun run(/*noMouse=*/false, /*noDisplay=*/true);
  EXPECT_EQ(run.app->Run(), 0);
  EXPECT_EQ(run.Messages(),
            platform::RedText("Plumo requires a SVGA video system with at least 512 kb memory.\n"
                              "\n  found no SVGA  press any key") +
                "\n");
  EXPECT_EQ(run.app->kit().GetMode(), kit::kTextMode);  // the saved mode is back
  EXPECT_EQ(run.app->passes, 0u);
}

// The program directory is locked for the whole run: a second plumo (or another program holding
// the lock) makes this one say so in red and end, with exit code 0 and nothing changed.
TEST(StartupFailure, DirectoryInUse) {
  for (const bool byPlumo : {true, false}) {
    SCOPED_TRACE(byPlumo ? "a running plumo" : "another program");
    AppRun run;
    db::LockOptions options;
    options.wait = db::LockWait::kNever;
    options.desktop = byPlumo;
    db::LockedDirectory other(run.dir, options);
    ASSERT_TRUE(other.ok()) << other.error();
    EXPECT_EQ(run.app->Run(), 0);
    EXPECT_EQ(run.Messages(), platform::RedText("the database in " + run.dir + " is in use by " +
                                                (byPlumo ? "a running plumo" : "another program") +
                                                "\n\npress any key") +
                                  "\n");
    EXPECT_EQ(run.desktop().topWindow, nullptr);
    EXPECT_EQ(db::LockedDatabase(run.desktop()), nullptr);
    EXPECT_EQ(run.app->passes, 0u);
  }
}

// While plumo runs it holds the lock, marked as plumo's; after shutdown it is free again.
TEST(StartupFailure, ARunningPlumoHoldsTheLock) {
  AppRun run;
  ASSERT_TRUE(run.app->StartUp());
  ASSERT_NE(db::LockedDatabase(run.desktop()), nullptr);
  EXPECT_EQ(db::LockedDatabase(run.desktop())->path(), run.dir);
  db::LockOptions options;
  options.wait = db::LockWait::kUnlessPlumo;
  {
    db::LockedDirectory second(run.dir, options);
    EXPECT_EQ(second.status(), db::LockStatus::kBusy);
    EXPECT_TRUE(second.busyByPlumo());
  }
  run.app->Shutdown();
  EXPECT_EQ(run.app->heapDifference, 0);
  EXPECT_EQ(db::LockedDatabase(run.desktop()), nullptr);
  db::LockedDirectory after(run.dir, options);
  EXPECT_TRUE(after.ok()) << after.error();
}

// A journal that exists but cannot be read (here a directory of that name) stops the start: the
// red message names it and the reason, and recovery deletes nothing, temporaries included.
TEST(StartupFailure, UnreadableJournal) {
  AppRun run;
  ASSERT_EQ(::mkdir((run.dir + "PLUMO.JNL").c_str(), 0755), 0);
  test_support::WriteFile(run.dir + "TEMP M1.MNU", "new menu");
  test_support::WriteFile(run.dir + "T PLUMO.IDX", "new index");
  EXPECT_EQ(run.app->Run(), 0);
  const std::string messages = run.Messages();
  EXPECT_NE(messages.find(run.dir + "PLUMO.JNL: cannot be read: "), std::string::npos) << messages;
  EXPECT_EQ(run.desktop().topWindow, nullptr);
  EXPECT_EQ(run.app->passes, 0u);
  EXPECT_TRUE(platform::FileExists(run.dir + "TEMP M1.MNU"));
  EXPECT_TRUE(platform::FileExists(run.dir + "T PLUMO.IDX"));
}

}  // namespace
}  // namespace plumo::e2e
