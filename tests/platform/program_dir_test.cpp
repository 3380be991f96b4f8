/*
 * Covers how the program directory is settled: SetProgramDir overrides what ProgramDir returns,
 * while ChooseProgramDir decides from the inputs it is handed. Environment values and writability
 * travel in ProgramDirInputs, so the cases need no change to the real environment. DataHomeDir
 * only computes a path; ChooseProgramDir also creates the data directory it picks. Results end in
 * a slash, ready for a file name to be appended.
 */
#include "platform/program_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace plumo::platform {

// The slash is added only when it is missing, and a second override replaces the first.
TEST(ProgramDir, OverrideAlwaysEndsInSlash) {
  SetProgramDir("/tmp");
  EXPECT_EQ(ProgramDir(), "/tmp/");
  SetProgramDir("/tmp/");
  EXPECT_EQ(ProgramDir(), "/tmp/");
}

// A relative PLUMO_HOME or --dir is taken against the directory current at the choice, so a later
// change of directory (the file window makes one) cannot move the database elsewhere.
TEST(ProgramDir, ARelativeDirectoryIsMadeAbsoluteWhenChosen) {
  test_support::TempDir t("progdir-rel");
  std::filesystem::create_directory(t.path() + "data");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(t.path());
  // Read back from the system instead of taken from the TempDir, whose path may run through a
  // symlink.
  const std::string base = std::filesystem::current_path().string() + "/";
  SetProgramDir("data");
  const std::string overridden = ProgramDir();
  ProgramDirInputs in;
  in.plumoHome = "data";
  // A different fallback, so a result under base can only have come from plumoHome.
  in.executableDir = "/nonexistent/";
  const std::string chosen = ChooseProgramDir(in);
  // Both results were taken while the scratch directory was current. Moving away before comparing
  // leaves the relative name "data" no way to match by accident.
  std::filesystem::current_path(before);
  EXPECT_EQ(overridden, base + "data/");
  EXPECT_EQ(chosen, base + "data/");
}

TEST(ProgramDir, ExecutableDirIsAbsolute) {
  std::string dir = ExecutableDir();
  // Stops here on an empty string, because front() and back() below need at least one character.
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.front(), '/');
  EXPECT_EQ(dir.back(), '/');
}

// The choice of the program directory, case by case, in a scratch tree:
//   t/exe/ the executable's directory, t/home/ the home directory, t/xdg/ an $XDG_DATA_HOME,
//   t/plumohome the directory PLUMO_HOME names, t/file a regular file.
TEST(ProgramDir, ChoiceFollowsHomeThenWritableExecutableDirThenDataHome) {
  test_support::TempDir t("progdir");
  for (const char* d : {"exe", "home", "plumohome"}) std::filesystem::create_directory(t / d);
  std::ofstream(t / "file") << "x";
  // The table keeps c_str() pointers into these strings, so they must stay alive and unchanged
  // until the loop ends. Only exe carries its final slash; the expected values add it for the
  // others.
  const std::string exe = t / "exe/", home = t / "home", xdg = t / "xdg/data", ph = t / "plumohome";
  // A path beneath a regular file cannot be created with any permissions, so the failure case also
  // holds when the tests run as root.
  const std::string plumoHomeMissing = t / "missing", fileDir = t / "file/sub";

  struct Case {
    const char* what;
    const char* plumoHome;
    bool writable;
    const char* xdg;
    const char* home;
    std::string want;
  } cases[] = {
      {"PLUMO_HOME first", ph.c_str(), false, xdg.c_str(), home.c_str(), ph + "/"},
      {"PLUMO_HOME even beside a writable build folder", ph.c_str(), true, nullptr, home.c_str(), ph + "/"},
      {"PLUMO_HOME that names no directory is passed over", plumoHomeMissing.c_str(), true, nullptr,
       home.c_str(), exe},
      {"empty PLUMO_HOME is passed over", "", true, nullptr, home.c_str(), exe},
      {"a writable executable directory: today's build folder", nullptr, true, xdg.c_str(), home.c_str(), exe},
      {"installed: $XDG_DATA_HOME/plumo", nullptr, false, xdg.c_str(), home.c_str(), xdg + "/plumo/"},
      {"installed, no XDG_DATA_HOME: ~/.local/share/plumo", nullptr, false, nullptr, home.c_str(),
       home + "/.local/share/plumo/"},
      {"a relative XDG_DATA_HOME is ignored", nullptr, false, "rel/data", home.c_str(),
       home + "/.local/share/plumo/"},
      {"an empty XDG_DATA_HOME is ignored", nullptr, false, "", home.c_str(), home + "/.local/share/plumo/"},
      {"a data directory that cannot be made: the executable's", nullptr, false, fileDir.c_str(),
       home.c_str(), exe},
      {"no home at all: the executable's", nullptr, false, nullptr, nullptr, exe},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramDirInputs in;
    in.plumoHome = c.plumoHome;
    in.executableDir = exe;
    // Writability is an input and is not probed here: the scratch directory is writable in fact,
    // yet the installed cases can still be played with false.
    in.executableDirWritable = c.writable;
    in.xdgDataHome = c.xdg;
    in.home = c.home;
    EXPECT_EQ(ChooseProgramDir(in), c.want);
    // The chosen directory must exist on return, including the data directories that no earlier
    // step made.
    EXPECT_TRUE(std::filesystem::is_directory(c.want));
  }
}

TEST(ProgramDir, DataDirectoryIsMadePrivateOnFirstUseAndKeptAfterwards) {
  test_support::TempDir t("progdir");
  ProgramDirInputs in;
  in.executableDir = t / "";
  const std::string xdg = t / "a/b";
  in.xdgDataHome = xdg.c_str();
  const std::string dir = ChooseProgramDir(in);
  ASSERT_EQ(dir, xdg + "/plumo/");
  struct stat st{};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  // The mask drops the file type bits from st_mode and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Missing parents are created on the way, and they must be private as well.
  ASSERT_EQ(stat((t / "a").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A second start finds its files where the first left them.
  std::ofstream(dir + "PLUMO.IDX") << "";
  EXPECT_EQ(ChooseProgramDir(in), dir);
  EXPECT_TRUE(std::filesystem::exists(dir + "PLUMO.IDX"));
}

// An absolute data home wins, a relative one falls back to the home directory, and without an
// absolute home the result is empty. A trailing slash in the input is not doubled.
TEST(ProgramDir, DataHomeDirFollowsTheBaseDirectoryRules) {
  EXPECT_EQ(DataHomeDir("/x/y", "/home/ann"), "/x/y/plumo/");
  EXPECT_EQ(DataHomeDir("/x/y/", "/home/ann"), "/x/y/plumo/");
  EXPECT_EQ(DataHomeDir(nullptr, "/home/ann"), "/home/ann/.local/share/plumo/");
  EXPECT_EQ(DataHomeDir("x", "/home/ann/"), "/home/ann/.local/share/plumo/");
  EXPECT_EQ(DataHomeDir(nullptr, "relative"), "");
  EXPECT_EQ(DataHomeDir(nullptr, nullptr), "");
}

}  // namespace plumo::platform
