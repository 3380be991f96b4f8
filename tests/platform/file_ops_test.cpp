#include "platform/file_ops.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace plumo::platform {
namespace {

class TempDir : public test_support::TempDir {
 public:
  TempDir() : test_support::TempDir("fileops") {}
};

void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(FileOps, SizesReadsAndWrites) {
  TempDir dir;
  EXPECT_EQ(FileSize(dir / "none"), -1);
  std::string bytes = "stale";
  EXPECT_FALSE(ReadWholeFile(dir / "none", bytes));
  EXPECT_TRUE(bytes.empty());
  int fd = ::open((dir / "f").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(WriteAt(fd, "hello world", 11, 0));
  ASSERT_TRUE(WriteAt(fd, "W", 1, 6));
  char buf[32];
  EXPECT_EQ(ReadAt(fd, buf, sizeof buf, 0), 11);
  EXPECT_EQ(std::string(buf, 11), "hello World");
  EXPECT_EQ(ReadAt(fd, buf, 4, 20), 0);
  ::close(fd);
  EXPECT_EQ(FileSize(dir / "f"), 11);
}

// Whole files whatever size they give: a file read past the size it had, and one that says 0.
TEST(FileOps, ReadWholeFileReadsToTheEnd) {
  TempDir dir;
  const std::string big(3 * 65536 + 7, 'b');
  Write(dir / "big", big);
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(dir / "big", bytes));
  EXPECT_EQ(bytes, big);
  ASSERT_TRUE(ReadWholeFile("/proc/self/status", bytes));
  EXPECT_NE(bytes.find("Name:"), std::string::npos);
  EXPECT_NE(bytes.find("VmRSS"), std::string::npos);
}

TEST(FileOps, ListRegularFilesSortedSkippingDotNames) {
  TempDir dir;
  for (const char* n : {"b", "B", "a b", ".x", "\xC9"}) Write(dir / n, "");
  std::filesystem::create_directory(dir / "sub");
  std::filesystem::create_symlink(dir / "missing", dir / "dangling");
  EXPECT_EQ(ListRegularFiles(dir.path()), (std::vector<std::string>{"B", "a b", "b", "\xC9"}));
  EXPECT_TRUE(ListRegularFiles(dir / "nothere").empty());
}

TEST(DirLock, ASecondHolderWaitsUntilReleased) {
  // flock locks belong to open file descriptions, so a second DirLock conflicts with the first
  // even inside one process, as another process's would.
  TempDir dir;
  auto lock = std::make_unique<DirLock>(dir.path());
  ASSERT_TRUE(lock->held());
  EXPECT_TRUE(FileExists(dir / "PLUMO.LCK"));
  std::atomic<bool> waited{false}, got{false};
  std::atomic<pid_t> tid{0};
  std::thread second([&] {
    tid = ::gettid();
    DirLock other(dir.path(), [&] { waited = true; });
    got = other.held();
  });
  // Said it waits, then sleeps in the kernel on the lock.
  EXPECT_TRUE(test_support::WaitFor([&] { return waited.load(); }));
  EXPECT_TRUE(test_support::WaitUntilAsleep(tid));
  EXPECT_FALSE(got) << "the second holder got the lock while it was held";
  lock.reset();
  second.join();
  EXPECT_TRUE(got);
}

// Asked not to wait, a lock in the way gives EWOULDBLOCK at once; shared locks share, an
// exclusive one keeps them out; a lock file that is not there is created only when asked.
TEST(DirLock, TryLockDoesNotWaitAndSharedLocksShare) {
  TempDir dir;
  {
    DirLock missing(dir.path(), /*create=*/false);
    EXPECT_FALSE(missing.opened());
    EXPECT_FALSE(FileExists(dir / "PLUMO.LCK"));
  }
  DirLock first(dir.path(), /*create=*/true);
  ASSERT_TRUE(first.opened());
  EXPECT_TRUE(first.writable());
  ASSERT_TRUE(first.TryLock(DirLock::Mode::kShared));
  auto second = std::make_unique<DirLock>(dir.path(), /*create=*/false);
  ASSERT_TRUE(second->opened());
  EXPECT_TRUE(second->TryLock(DirLock::Mode::kShared));
  DirLock writer(dir.path(), /*create=*/false);
  EXPECT_FALSE(writer.TryLock(DirLock::Mode::kExclusive));
  EXPECT_EQ(errno, EWOULDBLOCK);
  EXPECT_FALSE(writer.held());
  second.reset();  // the second reader gone
  ASSERT_TRUE(first.TryLock(DirLock::Mode::kExclusive)) << "the only holder may change its mode";
  EXPECT_FALSE(writer.TryLock(DirLock::Mode::kShared));
}

TEST(DirLock, UnwritableDirectoryIsNotHeld) {
  DirLock lock("/nonexistent-plumo-dir/");
  EXPECT_FALSE(lock.held());
}

}  // namespace
}  // namespace plumo::platform
