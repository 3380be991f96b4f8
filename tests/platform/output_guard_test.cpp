/*
 * Checks which paths an output may be written to and which files may be opened at all.
 * RefuseOutputPath gets the program directory, the wanted path and sometimes an import file, and
 * answers with a failure whose text is empty when the path is allowed. The fixture gives it one
 * directory of program files and one for outputs, and the tests reach the first through odd
 * spellings and links. The last test uses no fixture and covers OpenRegularFile, which reports
 * through errno.
 */
#include "platform/output_guard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace plumo::platform {
namespace {

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// next call looks at it.
void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A program directory with its files, and a separate folder for outputs.
class OutputGuard : public ::testing::Test {
 protected:
  // Each test gets its own fixture, so links made in one are gone in the next. PLUMO.JNL is left
  // out, which lets tests name a protected file that does not exist.
  void SetUp() override {
    for (const char* name : {"PLUMO.IDX", "PLUMO.DRC", "PLUMO.CAT", "PLUMO.LCK", "PLUMO.DSK", "SEARCH.MNU", "MINE.MNU"})
      Write(prog / name, "x");
    Write(other / "input.mmf", "MMMMM");
  }
  test_support::TempDir prog{"guard-prog"};
  test_support::TempDir other{"guard-out"};
};

TEST_F(OutputGuard, RefusesTheProgramDirectorysOwnFiles) {
  struct Case {
    std::string name;
    std::string expected;  // "" when allowed
  };
  // Names match whole and in either case: plumo.idx is refused, PLUMO.IDX.bak is not. CAT T.MNU
  // also ends like a menu file but must be worded as a temporary one.
  const Case cases[] = {
      {"PLUMO.IDX", "is the database file PLUMO.IDX"},
      {"PLUMO.DRC", "is the database file PLUMO.DRC"},
      {"PLUMO.CAT", "is the database file PLUMO.CAT"},
      {"PLUMO.LCK", "is the lock file PLUMO.LCK"},
      {"PLUMO.JNL", "is the journal PLUMO.JNL"},  // refused before it exists
      {"PLUMO.DSK", "is the settings file PLUMO.DSK"},
      {"SEARCH.MNU", "is the menu file SEARCH.MNU"},
      {"MINE.MNU", "is the menu file MINE.MNU"},
      {"NEW.MNU", "is the menu file NEW.MNU"},  // a menu name not yet taken
      {"T PLUMO.IDX", "is the temporary file T PLUMO.IDX"},
      {"CAT T.MNU", "is the temporary file CAT T.MNU"},
      {"T PLUMO.DSK", "is the temporary file T PLUMO.DSK"},  // the desktop file's, at quit
      {"TEMP M12.MNU", "is the temporary file TEMP M12.MNU"},
      {"plumo.idx", "is the database file plumo.idx"},
      {"export.txt", ""},
      {"PLUMO.IDX.bak", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = prog / c.name;
    const std::string got = RefuseOutputPath(prog.path(), path).Text();
    EXPECT_EQ(got, c.expected.empty() ? "" : path + ": " + c.expected);
  }
}

TEST_F(OutputGuard, OtherSpellingsAndLinksCount) {
  ASSERT_EQ(::symlink((prog / "PLUMO.IDX").c_str(), (other / "link").c_str()), 0);
  // A hard link has no target to follow, so only the identity of the file itself can give it away.
  ASSERT_EQ(::link((prog / "PLUMO.DRC").c_str(), (other / "hard").c_str()), 0);
  // Nothing exists at the end of this link, yet writing through it would create the journal, so
  // the name it points to has to count.
  ASSERT_EQ(::symlink((prog / "PLUMO.JNL").c_str(), (other / "dangling").c_str()), 0);
  ASSERT_EQ(::symlink(prog.path().c_str(), (other / "progdir").c_str()), 0);
  // Leaves the directory and comes back by name. The search starts at size - 2 to skip the
  // trailing slash: "/tmp/ab/" yields "ab/", and dotted becomes "/tmp/ab/./../ab/".
  const std::string dotted = prog.path() + "./../" + prog.path().substr(prog.path().rfind('/', prog.path().size() - 2) + 1);
  struct Case {
    std::string path;
    std::string what;
  };
  const Case cases[] = {
      {other / "link", "the database file PLUMO.IDX"},
      {other / "hard", "the database file PLUMO.DRC"},
      {other / "dangling", "the journal PLUMO.JNL"},
      {other / "progdir/SEARCH.MNU", "the menu file SEARCH.MNU"},
      {other / "progdir/PLUMO.CAT", "the database file PLUMO.CAT"},
      {dotted + "PLUMO.IDX", "the database file PLUMO.IDX"},
      {prog.path() + "/PLUMO.IDX", "the database file PLUMO.IDX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(RefuseOutputPath(prog.path(), c.path).Text(), c.path + ": is " + c.what);
  }
  // The program directory named without its trailing slash, or relative to the working directory.
  const std::string noSlash = prog.path().substr(0, prog.path().size() - 1);
  EXPECT_NE(RefuseOutputPath(noSlash, other / "link").Text(), "");
  EXPECT_EQ(RefuseOutputPath(prog.path(), other / "export.txt").Text(), "");
}

TEST_F(OutputGuard, RefusesTheImportFileItself) {
  const std::string input = other / "input.mmf";
  ASSERT_EQ(::symlink(input.c_str(), (other / "again").c_str()), 0);
  for (const std::string& path : {input, other / "again", other.path() + "./input.mmf"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(RefuseOutputPath(prog.path(), path, input).Text(), path + ": is the file being imported");
  }
  EXPECT_EQ(RefuseOutputPath(prog.path(), other / "dups.log", input).Text(), "");
  // An empty import path means that nothing is being imported, so the same file is allowed.
  EXPECT_EQ(RefuseOutputPath(prog.path(), input, "").Text(), "");
}

TEST_F(OutputGuard, KeepsErrno) {
  // The path below has no existing parent, so looking it up would normally set ENOENT; a caller's
  // earlier error must survive that.
  errno = EDQUOT;
  RefuseOutputPath(prog.path(), "/no/such/dir/file");
  EXPECT_EQ(errno, EDQUOT);
}

TEST(OpenRegularFile, RefusesWhatIsNotARegularFileWithoutBlocking) {
  test_support::TempDir dir("openreg");
  Write(dir / "file", "abc");
  // No writer ever opens this FIFO, so a plain blocking open for reading would hang the test.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  ::mkdir((dir / "sub").c_str(), 0755);
  struct Case {
    std::string path;
    int flags;
    int error;  // 0: opens
  };
  const Case cases[] = {
      {dir / "file", O_RDONLY, 0},           {dir / "file", O_RDWR, 0},
      {dir / "fifo", O_RDONLY, kNotRegularFile}, {dir / "fifo", O_RDWR, kNotRegularFile},
      {dir / "sub", O_RDONLY, EISDIR},  {"/dev/null", O_RDONLY, kNotRegularFile},
      {dir / "missing", O_RDONLY, ENOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Cleared so that a code left by the previous case cannot satisfy the check.
    errno = 0;
    const int fd = OpenRegularFile(c.path, c.flags);
    if (c.error == 0) {
      ASSERT_GE(fd, 0);
      EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);  // blocking again once known regular
      char buf[4];
      // The buffer has room for 4, so a result of 3 means the whole of "abc" was read from its
      // start.
      EXPECT_EQ(::read(fd, buf, sizeof buf), 3);
      ::close(fd);
    } else {
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(errno, c.error);
    }
  }
  // kNotRegularFile travels in errno beside the system's codes, so ErrorText must word both kinds.
  EXPECT_EQ(ErrorText(kNotRegularFile), "not a regular file");
  EXPECT_EQ(ErrorText(ENOENT), "No such file or directory");
}

}  // namespace
}  // namespace plumo::platform
