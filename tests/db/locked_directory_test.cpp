#include "db/locked_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "db/recovery.h"
#include "db_test_util.h"
#include "platform/file_ops.h"
#include "support/wait_for.h"

// flock locks belong to open file descriptions, so two guards conflict inside one process as two
// programs would: the tests play both sides in one process.
namespace plumo::db {
namespace {

using testing::Exists;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

LockOptions Options(LockWait wait, bool desktop = false) {
  LockOptions options;
  options.wait = wait;
  options.desktop = desktop;
  return options;
}

TEST(LockedDirectory, HeldLockRecoversAndGivesThePathWithASlash) {
  TempDir dir;
  WriteFile(dir / "T PLUMO.IDX", "left over");
  std::string path = dir.path();
  path.pop_back();
  LockedDirectory locked(path);
  ASSERT_TRUE(locked.ok()) << locked.error();
  EXPECT_EQ(locked.status(), LockStatus::kHeld);
  EXPECT_EQ(locked.path(), dir.path());
  EXPECT_TRUE(Exists(dir / "PLUMO.LCK"));
  EXPECT_FALSE(Exists(dir / "T PLUMO.IDX")) << "recovery did not run";

  TempDir other;
  WriteFile(other / "T PLUMO.IDX", "left over");
  LockOptions noRecovery;
  noRecovery.recover = false;
  LockedDirectory kept(other.path(), noRecovery);
  EXPECT_TRUE(kept.ok());
  EXPECT_TRUE(Exists(other / "T PLUMO.IDX"));
}

// Who holds the lock decides: against a running plumo kUnlessPlumo ends at once, against another
// command it waits; kNever never waits; the error says which.
TEST(LockedDirectory, BusyByPlumoOrByAnotherProgram) {
  struct Case {
    bool holderIsPlumo;
    LockWait wait;
    bool busy;
    const char* message;
  };
  const Case cases[] = {
      {true, LockWait::kNever, true, " is in use by a running plumo"},
      {true, LockWait::kUnlessPlumo, true, " is in use by a running plumo"},
      {false, LockWait::kNever, true, " is in use by another program"},
      {false, LockWait::kUnlessPlumo, false, ""},
      {true, LockWait::kAlways, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.holderIsPlumo ? "plumo holds, " : "a command holds, ") +
                 (c.wait == LockWait::kNever ? "never wait" : c.wait == LockWait::kAlways ? "wait" : "unless plumo"));
    TempDir dir;
    auto holder = std::make_unique<LockedDirectory>(dir.path(), Options(LockWait::kNever, c.holderIsPlumo));
    ASSERT_TRUE(holder->ok());
    if (c.busy) {
      LockedDirectory second(dir.path(), Options(c.wait));
      EXPECT_EQ(second.status(), LockStatus::kBusy);
      EXPECT_EQ(second.busyByPlumo(), c.holderIsPlumo);
      EXPECT_EQ(second.error(), "the database in " + dir.path() + c.message);
      continue;
    }
    std::atomic<int> waitedFor{0};  // 1 a command, 2 plumo
    std::atomic<bool> got{false};
    std::atomic<pid_t> tid{0};
    LockOptions options = Options(c.wait);
    options.onWait = [&](bool plumoHolds) { waitedFor = plumoHolds ? 2 : 1; };
    std::thread second([&] {
      tid = ::gettid();
      LockedDirectory locked(dir.path(), options);
      got = locked.ok();
    });
    test_support::WaitFor([&] { return waitedFor != 0; });
    EXPECT_TRUE(test_support::WaitUntilAsleep(tid)) << "no wait on the lock";
    EXPECT_EQ(waitedFor, c.holderIsPlumo ? 2 : 1);
    EXPECT_FALSE(got) << "it went on while the lock was held";
    holder.reset();
    second.join();
    EXPECT_TRUE(got);
  }
}

// A stop asked for while waiting gives the wait up with nothing taken and nothing recovered; one
// that comes as the holder lets go takes the lock and recovers, as a wait that ended would.
TEST(LockedDirectory, AStopWhileWaitingGivesTheWaitUp) {
  for (const bool holderLetsGo : {false, true}) {
    SCOPED_TRACE(holderLetsGo ? "the holder lets go as the stop comes" : "the holder keeps it");
    TempDir dir;
    auto holder = std::make_unique<LockedDirectory>(dir.path(), Options(LockWait::kNever));
    ASSERT_TRUE(holder->ok());
    WriteFile(dir / "T PLUMO.IDX", "left over");
    int asked = 0;
    LockOptions options = Options(LockWait::kAlways);
    options.stopRequested = [&] {
      if (++asked < 3) return false;
      if (holderLetsGo) holder.reset();
      return true;
    };
    LockedDirectory waiter(dir.path(), options);
    EXPECT_EQ(asked, 3);
    if (holderLetsGo) {
      EXPECT_EQ(waiter.status(), LockStatus::kHeld) << waiter.error();
      EXPECT_FALSE(Exists(dir / "T PLUMO.IDX")) << "recovery did not run";
      continue;
    }
    EXPECT_EQ(waiter.status(), LockStatus::kStopped);
    EXPECT_EQ(waiter.error(), "stopped while waiting for the lock of " + dir.path());
    EXPECT_TRUE(Exists(dir / "T PLUMO.IDX")) << "recovered without the lock";
    LockedDirectory third(dir.path(), Options(LockWait::kNever));
    EXPECT_EQ(third.status(), LockStatus::kBusy) << "the holder lost its lock";
  }
}

// A reader waiting for a writing command gives the wait up at a stop, holding nothing.
TEST(ReadingDirectory, AStopWhileWaitingForAWriterGivesTheWaitUp) {
  TempDir dir;
  LockedDirectory writer(dir.path(), Options(LockWait::kNever));
  ASSERT_TRUE(writer.ok());
  int asked = 0;
  ReadLockOptions options;
  options.stopRequested = [&] { return ++asked == 2; };
  ReadingDirectory reader(dir.path(), options);
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(reader.stopped());
  EXPECT_TRUE(reader.ok());
  EXPECT_FALSE(reader.held());
}

// The mark of plumo lives only while plumo holds the lock; a killed plumo's stale mark is cleared
// by the next holder, so that it is never taken for a running plumo.
TEST(LockedDirectory, PlumosMarkLivesWhileItHoldsTheLock) {
  TempDir dir;
  {
    LockedDirectory plumo(dir.path(), Options(LockWait::kNever, true));
    ASSERT_TRUE(plumo.ok());
    EXPECT_EQ(ReadFile(dir / "PLUMO.LCK").rfind("plumo ", 0), 0u);
  }
  EXPECT_EQ(ReadFile(dir / "PLUMO.LCK"), "");
  WriteFile(dir / "PLUMO.LCK", "plumo 12345\n");  // left by a plumo that was killed
  auto command = std::make_unique<LockedDirectory>(dir.path());
  ASSERT_TRUE(command->ok());
  EXPECT_EQ(ReadFile(dir / "PLUMO.LCK"), "plumoctl " + std::to_string(::getpid()) + "\n");
  LockedDirectory second(dir.path(), Options(LockWait::kNever));
  EXPECT_FALSE(second.busyByPlumo());
}

TEST(LockedDirectory, FailuresAreReportedNotThrown) {
  LockedDirectory missing("/nonexistent-plumo-dir/");
  EXPECT_EQ(missing.status(), LockStatus::kLockFailed);
  EXPECT_EQ(missing.error().rfind("/nonexistent-plumo-dir/PLUMO.LCK: ", 0), 0u) << missing.error();

  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "PLUMO.JNL").c_str(), 0755), 0);
  WriteFile(dir / "TEMP M1.MNU", "needed by the journal");
  LockedDirectory locked(dir.path());
  EXPECT_EQ(locked.status(), LockStatus::kRecoveryFailed);
  EXPECT_FALSE(locked.ok());
  EXPECT_EQ(locked.error().rfind(dir / "PLUMO.JNL: cannot be read: ", 0), 0u) << locked.error();
  EXPECT_TRUE(Exists(dir / "TEMP M1.MNU"));
}

TEST(ReadingDirectory, SharedWhereItCanAndWithoutALockWhereItCannot) {
  TempDir dir;
  {
    // No lock file: read without one, and create none.
    ReadingDirectory reading(dir.path());
    EXPECT_TRUE(reading.ok());
    EXPECT_FALSE(reading.held());
    EXPECT_FALSE(Exists(dir / "PLUMO.LCK"));
  }
  { LockedDirectory writer(dir.path()); }  // a writer made the lock file
  WriteFile(dir / "T PLUMO.IDX", "left over");
  {
    // Nobody holds it: recovery, then a shared lock that other readers share, and that keeps a
    // writer out.
    ReadingDirectory reading(dir.path());
    EXPECT_TRUE(reading.held());
    EXPECT_FALSE(Exists(dir / "T PLUMO.IDX"));
    ReadingDirectory another(dir.path());
    EXPECT_TRUE(another.held());
    LockedDirectory writer(dir.path(), Options(LockWait::kNever));
    EXPECT_EQ(writer.status(), LockStatus::kBusy);
  }
  {
    // A running plumo: read anyway, without a lock and without recovery.
    LockedDirectory plumo(dir.path(), Options(LockWait::kNever, true));
    WriteFile(dir / "T PLUMO.IDX", "plumo's own temporary");
    ReadingDirectory reading(dir.path());
    EXPECT_TRUE(reading.ok());
    EXPECT_FALSE(reading.held());
    EXPECT_TRUE(Exists(dir / "T PLUMO.IDX"));
  }
  {
    // check's way: no recovery even when it could.
    ReadLockOptions options;
    options.recover = false;
    ReadingDirectory reading(dir.path(), options);
    EXPECT_TRUE(reading.held());
    EXPECT_TRUE(Exists(dir / "T PLUMO.IDX"));
  }
  // Another command writing: wait for it, saying so.
  auto writer = std::make_unique<LockedDirectory>(dir.path());
  std::atomic<bool> waited{false}, held{false};
  std::atomic<pid_t> tid{0};
  ReadLockOptions options;
  options.onWait = [&] { waited = true; };
  std::thread reader([&] {
    tid = ::gettid();
    ReadingDirectory reading(dir.path(), options);
    held = reading.held();
  });
  EXPECT_TRUE(test_support::WaitFor([&] { return waited.load(); }));
  EXPECT_TRUE(test_support::WaitUntilAsleep(tid)) << "no wait on the lock";
  EXPECT_FALSE(held);
  writer.reset();
  reader.join();
  EXPECT_TRUE(held);
}

}  // namespace
}  // namespace plumo::db
