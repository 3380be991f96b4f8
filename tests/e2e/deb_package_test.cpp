// The Debian package of this build (what `make deb` makes): cpack builds it, dpkg-deb unpacks it
// into a temporary root, and the unpacked plumoctl runs and imports the sample recipes that came
// with it. Skipped where the Debian tools are missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace plumo::e2e {
namespace {

using test_support::Exists;
using test_support::RunProgram;

// The full path of a program found on $PATH, "" when there is none.
std::string OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
  return "";
}

TEST(DebPackage, UnpackedProgramsRunAndImportTheSamples) {
  const std::string dpkgDeb = OnPath("dpkg-deb");
  if (dpkgDeb.empty()) GTEST_SKIP() << "no dpkg-deb: not a Debian system";
  if (OnPath("dpkg-shlibdeps").empty()) GTEST_SKIP() << "no dpkg-shlibdeps (dpkg-dev): cpack cannot name the dependencies";
  if (::access(PLUMO_CPACK_COMMAND, X_OK) != 0) GTEST_SKIP() << "no cpack beside cmake";
  test_support::TempDir tmp("deb");

  auto built = RunProgram({PLUMO_CPACK_COMMAND, "-G", "DEB", "--config", PLUMO_BINARY_DIR "/CPackConfig.cmake", "-B",
                           tmp / "out"});
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  std::string deb;
  for (const auto& e : std::filesystem::directory_iterator(tmp / "out"))
    if (e.path().extension() == ".deb") deb = e.path().string();
  ASSERT_FALSE(deb.empty()) << built.out;
  EXPECT_EQ(std::filesystem::path(deb).filename().string().rfind("plumo_0.0_", 0), 0u) << deb;

  auto fields = RunProgram({dpkgDeb, "-f", deb, "Package", "Version", "Depends"});
  ASSERT_EQ(fields.status, 0) << fields.err;
  EXPECT_NE(fields.out.find("Package: plumo\n"), std::string::npos) << fields.out;
  EXPECT_NE(fields.out.find("Version: 0.0\n"), std::string::npos) << fields.out;
  EXPECT_NE(fields.out.find("libsdl2"), std::string::npos) << "the dependencies are named: " << fields.out;

  const std::string root = tmp / "root";
  auto unpacked = RunProgram({dpkgDeb, "-x", deb, root});
  ASSERT_EQ(unpacked.status, 0) << unpacked.err;
  for (const char* file : {"usr/bin/plumo", "usr/bin/plumoctl", "usr/share/applications/plumo.desktop",
                           "usr/share/icons/hicolor/32x32/apps/plumo.png",
                           "usr/share/icons/hicolor/256x256/apps/plumo.png", "usr/share/man/man1/plumo.1.gz",
                           "usr/share/man/man1/plumoctl.1.gz", "usr/share/bash-completion/completions/plumoctl",
                           "usr/share/metainfo/org.plumo.Plumo.metainfo.xml", "usr/share/doc/plumo/copyright",
                           "usr/share/doc/plumo/changelog.gz"}) {
    EXPECT_TRUE(Exists(root + "/" + file)) << file;
  }

  const std::string ctl = root + "/usr/bin/plumoctl";
  auto version = RunProgram({ctl, "--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, "plumoctl 0.0\n");

  // Every sample file of the package imports without a duplicate or an invalid block, and the
  // samples are the ones of the source tree.
  const std::string samples = root + "/usr/share/plumo/samples/";
  const std::string db = tmp / "db";
  std::filesystem::create_directories(db);
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(PLUMO_SOURCE_DIR "/share/samples")) {
    const std::string name = e.path().filename().string();
    SCOPED_TRACE(name);
    ++files;
    ASSERT_TRUE(Exists(samples + name));
    EXPECT_EQ(test_support::ReadFile(samples + name), test_support::ReadFile(e.path().string()));
    auto imported = RunProgram({ctl, "--dir", db, "import", samples + name, "--invalid", "log"});
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_NE(imported.out.find("duplicates: 0 skipped, 0 logged; invalid blocks: 0 skipped, 0 logged"),
              std::string::npos)
        << imported.out;
  }
  EXPECT_GE(files, 4);
  auto check = RunProgram({ctl, "--dir", db, "check"});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("check: 21 recipes"), std::string::npos) << check.out;
}

}  // namespace
}  // namespace plumo::e2e
