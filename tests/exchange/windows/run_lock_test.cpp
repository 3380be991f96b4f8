// The lock a window's import or export runs under: the desktop's, its own, or none.
#include "exchange/windows/run_lock.h"

#include <gtest/gtest.h>

#include "support/locked.h"
#include "support/temp_dir.h"

namespace plumo::exchange {
namespace {

TEST(RunLock, TheDesktopsLockIsUsedAsItIs) {
  test_support::TempDir dir("runlock");
  test_support::TestLock desktops(dir.path(), false);
  std::optional<db::LockedDirectory> own;
  EXPECT_EQ(RunLock(&desktops, dir.path(), own), &desktops);
  EXPECT_FALSE(own.has_value());
}

TEST(RunLock, WithoutTheDesktopsLockOneOfItsOwnIsTakenAndLetGo) {
  test_support::TempDir dir("runlock");
  {
    std::optional<db::LockedDirectory> own;
    const db::LockedDirectory* lock = RunLock(nullptr, dir.path(), own);
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lock, &*own);
    EXPECT_TRUE(lock->ok());
  }
  // Gone with `own`: the directory can be locked again at once.
  std::optional<db::LockedDirectory> again;
  EXPECT_NE(RunLock(nullptr, dir.path(), again), nullptr);
}

TEST(RunLock, NoneWhileAnotherHoldsTheDirectory) {
  test_support::TempDir dir("runlock");
  test_support::TestLock other(dir.path(), false);
  std::optional<db::LockedDirectory> own;
  EXPECT_EQ(RunLock(nullptr, dir.path(), own), nullptr);
  EXPECT_FALSE(own.has_value());  // the failed lock is not kept
}

}  // namespace
}  // namespace plumo::exchange
