// The atomic writer: a whole-file replace and a streaming writer, what a failure leaves (the old
// file, no temporary), and the fresh creation of a temporary whose name something else holds.
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "platform/file_ops.h"
#include "platform/output_guard.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace plumo::platform {
namespace {

using test_support::Exists;
using test_support::ReadFile;
using test_support::WriteFile;

bool Present(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

TEST(AtomicFile, AWholeFileReplaceSwapsInTheNewBytes) {
  test_support::TempDir dir("atomic");
  WriteFile(dir / "F", "old");
  ASSERT_TRUE(ReplaceWholeFile(dir / "T", dir / "F", "new"));
  EXPECT_EQ(ReadFile(dir / "F"), "new");
  EXPECT_FALSE(Present(dir / "T"));
  // A target that is created by the replace.
  ASSERT_TRUE(ReplaceWholeFile(dir / "T", dir / "G", ""));
  EXPECT_TRUE(Exists(dir / "G"));
  EXPECT_EQ(ReadFile(dir / "G"), "");
}

TEST(AtomicFile, StreamingPiecesArriveInOrderAndAPatchLandsInPlace) {
  test_support::TempDir dir("atomic");
  AtomicFile out(8);  // a small buffer, so pieces both gather and go straight through
  ASSERT_TRUE(out.Create(dir / "T"));
  std::string expected;
  for (int i = 0; i < 50; ++i) {
    const std::string piece(static_cast<size_t>(i % 13), static_cast<char>('a' + i % 26));
    ASSERT_TRUE(out.Write(piece));
    expected += piece;
  }
  EXPECT_EQ(out.size(), static_cast<int64_t>(expected.size()));
  ASSERT_TRUE(out.WriteAt(1, "XY", 2));
  expected.replace(1, 2, "XY");
  ASSERT_TRUE(out.CommitTo(dir / "F"));
  EXPECT_EQ(ReadFile(dir / "F"), expected);
  EXPECT_FALSE(Present(dir / "T"));
}

TEST(AtomicFile, FinishLeavesTheTemporaryForAJournalAndAbandonRemovesIt) {
  test_support::TempDir dir("atomic");
  ASSERT_TRUE(WriteFreshFile(dir / "T1", "for the journal"));
  EXPECT_EQ(ReadFile(dir / "T1"), "for the journal");
  {
    AtomicFile out;
    ASSERT_TRUE(out.Create(dir / "T2"));
    ASSERT_TRUE(out.Write("half"));
  }  // neither committed nor finished
  EXPECT_FALSE(Present(dir / "T2"));
  WriteFile(dir / "F", "old");
  AtomicFile out;
  ASSERT_TRUE(out.Create(dir / "T3"));
  ASSERT_TRUE(out.Write("new"));
  out.Abandon();
  EXPECT_FALSE(Present(dir / "T3"));
  EXPECT_EQ(ReadFile(dir / "F"), "old");
}

// A write that fails (a file size limit stands in for a full disk) and a rename that fails both
// leave the old file and no temporary, and say why.
TEST(AtomicFile, AFailureLeavesTheOldFileAndNoTemporary) {
  test_support::TempDir dir("atomic");
  WriteFile(dir / "F", "old");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const bool ok = ReplaceWholeFile(dir / "T", dir / "F", std::string(1 << 16, 'x'));
    ::_exit(!ok && errno == EFBIG ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write did not fail with EFBIG";
  EXPECT_EQ(ReadFile(dir / "F"), "old");
  EXPECT_FALSE(Present(dir / "T"));

  // The rename fails: the target is a directory that holds something.
  ASSERT_EQ(::mkdir((dir / "D").c_str(), 0755), 0);
  WriteFile(dir / "D/inside", "kept");
  AtomicFile out;
  ASSERT_TRUE(out.Create(dir / "T"));
  ASSERT_TRUE(out.Write("new"));
  EXPECT_FALSE(out.CommitTo(dir / "D"));
  EXPECT_NE(out.error(), 0);
  EXPECT_EQ(out.failedPath(), dir / "D");
  EXPECT_FALSE(Present(dir / "T"));
  EXPECT_EQ(ReadFile(dir / "D/inside"), "kept");
}

// Whatever holds a temporary's name is removed, never opened or written through; the file
// outside that a link names keeps its inode and its bytes. A directory is refused.
TEST(AtomicFile, ATemporaryIsCreatedFreshWhateverHeldItsName) {
  test_support::TempDir dir("atomic"), outside("atomic-outside");
  const std::string victim = outside / "victim";
  WriteFile(victim, "outside bytes");
  struct stat before{};
  ASSERT_EQ(::stat(victim.c_str(), &before), 0);
  struct Case {
    const char* what;
    std::function<int(const std::string& temp)> plant;
  };
  const Case cases[] = {
      {"a left-over copy", [](const std::string& t) { WriteFile(t, "stale"); return 0; }},
      {"a FIFO", [](const std::string& t) { return ::mkfifo(t.c_str(), 0644); }},
      {"a link to a file elsewhere", [&](const std::string& t) { return ::symlink(victim.c_str(), t.c_str()); }},
      {"a dangling link", [&](const std::string& t) { return ::symlink((outside / "new").c_str(), t.c_str()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string temp = dir / "TEMP 1.MNU";
    ASSERT_EQ(c.plant(temp), 0);
    ASSERT_TRUE(ReplaceWholeFile(temp, dir / "F", c.what));
    EXPECT_EQ(ReadFile(dir / "F"), c.what);
    struct stat target{};
    ASSERT_EQ(::lstat((dir / "F").c_str(), &target), 0);
    EXPECT_TRUE(S_ISREG(target.st_mode));
    EXPECT_FALSE(Present(temp));
    EXPECT_FALSE(Present(outside / "new"));
  }
  struct stat after{};
  ASSERT_EQ(::stat(victim.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(ReadFile(victim), "outside bytes");

  ASSERT_EQ(::mkdir((dir / "T").c_str(), 0755), 0);
  AtomicFile out;
  EXPECT_FALSE(out.Create(dir / "T"));
  EXPECT_EQ(out.error(), EISDIR);
  struct stat st{};
  EXPECT_TRUE(::lstat((dir / "T").c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

// The open of database files and outputs: never waits on a FIFO (with or without a reader in
// sight), never follows a link where no-follow is asked, takes devices only as outputs.
TEST(OpenRegularFile, AFifoOrALinkIsRefusedAtOnceAndADeviceOnlyAsAnOutput) {
  test_support::TempDir dir("atomic");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  WriteFile(dir / "file", "x");
  ASSERT_EQ(::symlink((dir / "file").c_str(), (dir / "link").c_str()), 0);
  struct Case {
    std::string path;
    int flags;
    bool output;
    int error;  // 0: opened
  };
  const Case cases[] = {
      {dir / "fifo", O_WRONLY | O_CREAT | O_APPEND, false, kNotRegularFile},
      {dir / "fifo", O_WRONLY | O_CREAT | O_TRUNC, true, kNotRegularFile},
      {dir / "fifo", O_RDWR, false, kNotRegularFile},
      {dir / "link", O_WRONLY | O_NOFOLLOW, false, kNotRegularFile},
      {dir / "link", O_WRONLY, false, 0},
      {dir / "file", O_WRONLY | O_NOFOLLOW, false, 0},
      {"/dev/null", O_WRONLY, false, kNotRegularFile},
      {"/dev/null", O_WRONLY | O_APPEND, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + (c.output ? " as an output" : ""));
    errno = 0;
    const int fd = c.output ? OpenOutputFile(c.path, c.flags) : OpenRegularFile(c.path, c.flags);
    if (c.error == 0) {
      EXPECT_GE(fd, 0) << ErrorText(errno);
    } else {
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(errno, c.error) << ErrorText(errno);
    }
    if (fd >= 0) ::close(fd);
  }
  EXPECT_EQ(ReadFile(dir / "file"), "x");
}

}  // namespace
}  // namespace plumo::platform
