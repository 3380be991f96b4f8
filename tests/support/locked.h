#pragma once
// The lock of a test's program directory for one call of a writing engine:
//   db::WriteIndex(test_support::Locked(dir), records);
// The temporary lives until the end of the full expression, so the lock is held for the call and
// released before the next statement (a plumoctl started afterwards is not kept waiting). These
// locks never wait: two alive at once in one process (flock conflicts there too) fail the test
// instead of hanging it.
#include <gtest/gtest.h>

#include <string>

#include "db/locked_directory.h"

namespace plumo::test_support {

class TestLock : public db::LockedDirectory {
 public:
  TestLock(const std::string& dir, bool recover) : db::LockedDirectory(dir, Options(recover)) {
    EXPECT_TRUE(ok()) << error();
  }

 private:
  static db::LockOptions Options(bool recover) {
    db::LockOptions options;
    options.wait = db::LockWait::kNever;
    options.recover = recover;
    return options;
  }
};

// The exclusive lock, without recovery: a test's own set-up writes leave planted files alone.
inline TestLock Locked(const std::string& dir) { return TestLock(dir, false); }

// The exclusive lock with recovery first, as a front end takes it before an operation.
inline TestLock Recovered(const std::string& dir) { return TestLock(dir, true); }

// The directory of a file path (up to its last '/'), locked as Locked does.
inline TestLock LockedFor(const std::string& path) {
  const size_t slash = path.rfind('/');
  return Locked(slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1));
}

}  // namespace plumo::test_support
