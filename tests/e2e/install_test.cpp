// Installing like a Linux program: `cmake --install` into a temporary prefix puts the two
// programs, the .desktop entry with its icons, the man pages, the bash completion, the AppStream
// description and the sample recipes in their places, and the installed programs keep their data in $XDG_DATA_HOME/plumo.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace plumo::e2e {
namespace {

using test_support::Exists;
using test_support::ReadFile;
using test_support::RunProgram;

constexpr const char* kNobody = "65534";

// The installation is made once for all the tests of this file.
class Installed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tree_ = new test_support::TempDir("install");
    ::chmod(tree_->path().c_str(), 0755);  // the unprivileged runs below must reach the programs
    prefix_ = tree_->path() + "prefix";
    install_ = RunProgram({PLUMO_CMAKE_COMMAND, "--install", PLUMO_BINARY_DIR, "--prefix", prefix_});
  }
  static void TearDownTestSuite() {
    ::chmod(Path("bin").c_str(), 0755);  // made read-only by RunAsUser when not root
    delete tree_;
    tree_ = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(install_.status, 0) << install_.out << install_.err;
  }
  static std::string Path(const std::string& tail) { return prefix_ + "/" + tail; }

  // A directory only this test's programs use, writable by the user that runs them.
  static std::string MakeUserDir(const std::string& name) {
    const std::string dir = tree_->path() + name;
    std::filesystem::create_directories(dir);
    if (::geteuid() == 0) ::chown(dir.c_str(), 65534, 65534);
    return dir;
  }

  // Runs an installed program as an ordinary user who cannot write the prefix: as nobody when
  // the tests run as root (root may write anywhere), else with the bin directory made
  // read-only. env gives the program exactly the variables named.
  static test_support::ProgramRun RunAsUser(const std::vector<std::string>& env,
                                            const std::vector<std::string>& program) {
    std::vector<std::string> args = {"/usr/bin/env", "-i", "PATH=/usr/bin:/bin"};
    args.insert(args.end(), env.begin(), env.end());
    if (::geteuid() == 0) {
      for (const char* a : {"setpriv", "--reuid", kNobody, "--regid", kNobody, "--clear-groups"})
        args.push_back(a);
    } else {
      ::chmod(Path("bin").c_str(), 0555);
    }
    args.insert(args.end(), program.begin(), program.end());
    return RunProgram(args);
  }
  static bool CanRunAsUser() { return ::geteuid() != 0 || Exists("/usr/bin/setpriv"); }

  static test_support::TempDir* tree_;
  static std::string prefix_;
  static test_support::ProgramRun install_;
};
test_support::TempDir* Installed::tree_ = nullptr;
std::string Installed::prefix_;
test_support::ProgramRun Installed::install_;

struct Png {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes a pixel
  const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

bool ReadRgbPng(const std::string& path, Png& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
}

TEST_F(Installed, EveryFileIsInItsPlace) {
  for (const char* exe : {"bin/plumo", "bin/plumoctl"}) {
    SCOPED_TRACE(exe);
    EXPECT_EQ(::access(Path(exe).c_str(), X_OK), 0);
  }
  const std::string desktop = ReadFile(Path("share/applications/plumo.desktop"));
  EXPECT_EQ(desktop.rfind("[Desktop Entry]\n", 0), 0u);
  for (const char* line : {"\nType=Application\n", "\nName=Plumo\n", "\nExec=plumo\n", "\nIcon=plumo\n",
                           "\nTerminal=false\n"})
    EXPECT_NE(desktop.find(line), std::string::npos) << line;
  EXPECT_EQ(ReadFile(Path("share/man/man1/plumoctl.1")), ReadFile(PLUMO_SOURCE_DIR "/share/plumoctl.1"));
  EXPECT_EQ(ReadFile(Path("share/bash-completion/completions/plumoctl")),
            ReadFile(PLUMO_SOURCE_DIR "/share/plumoctl.bash-completion"));
  EXPECT_EQ(ReadFile(Path("share/man/man1/plumo.1")), ReadFile(PLUMO_SOURCE_DIR "/share/plumo.1"));
  const std::string metainfo = ReadFile(Path("share/metainfo/org.plumo.Plumo.metainfo.xml"));
  EXPECT_NE(metainfo.find("<id>org.plumo.Plumo</id>"), std::string::npos);
  EXPECT_NE(metainfo.find("<launchable type=\"desktop-id\">plumo.desktop</launchable>"), std::string::npos);
  int samples = 0;
  for (const auto& e : std::filesystem::directory_iterator(PLUMO_SOURCE_DIR "/share/samples")) {
    const std::string name = e.path().filename().string();
    ++samples;
    EXPECT_EQ(ReadFile(Path("share/plumo/samples/" + name)), ReadFile(e.path().string())) << name;
  }
  EXPECT_GE(samples, 4);
}

// The icon is the 32 x 32 art in the default palette, each size an exact enlargement of it.
TEST_F(Installed, IconsAreTheKitsDrawingInEverySize) {
  Png base;
  ASSERT_TRUE(ReadRgbPng(Path("share/icons/hicolor/32x32/apps/plumo.png"), base));
  ASSERT_EQ(base.width, 32);
  ASSERT_EQ(base.height, 32);
  auto is = [](const uint8_t* p, int r, int g, int b) { return p[0] == r && p[1] == g && p[2] == b; };
  EXPECT_TRUE(is(base.At(0, 0), 138, 138, 138));    // the raised frame's highlight (34, 34, 34)
  EXPECT_TRUE(is(base.At(31, 31), 89, 89, 89));     // its shadow (22, 22, 22)
  EXPECT_TRUE(is(base.At(16, 4), 12, 44, 195));     // the blue title bar (3, 11, 48)
  EXPECT_TRUE(is(base.At(6, 13), 0, 0, 0));         // a text line on the page
  EXPECT_TRUE(is(base.At(21, 23), 121, 4, 138));    // the plum (30, 1, 34)
  for (int size : {64, 128, 256}) {
    SCOPED_TRACE(size);
    const std::string s = std::to_string(size);
    Png big;
    ASSERT_TRUE(ReadRgbPng(Path("share/icons/hicolor/" + s + "x" + s + "/apps/plumo.png"), big));
    ASSERT_EQ(big.width, size);
    ASSERT_EQ(big.height, size);
    const int scale = size / 32;
    int wrong = 0;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        if (std::memcmp(big.At(x, y), base.At(x / scale, y / scale), 3) != 0) ++wrong;
    EXPECT_EQ(wrong, 0);
  }
}

// Installed, the programs cannot write their own directory: the data lives in
// $XDG_DATA_HOME/plumo, or ~/.local/share/plumo, made on first start, the same for both.
TEST_F(Installed, DataLivesInTheUsersDataDirectory) {
  if (!CanRunAsUser()) GTEST_SKIP() << "running as root without setpriv: no ordinary user to run as";
  const std::string xdg = MakeUserDir("xdg");
  const std::string ctl = Path("bin/plumoctl");
  auto made = RunAsUser({"XDG_DATA_HOME=" + xdg, "HOME=/nonexistent"}, {ctl, "new-menu", "Sunday lunch"});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.out, "Sundaylu.MNU\n");
  EXPECT_TRUE(Exists(xdg + "/plumo/Sundaylu.MNU"));
  EXPECT_FALSE(Exists(Path("bin/Sundaylu.MNU")));
  auto listed = RunAsUser({"XDG_DATA_HOME=" + xdg}, {ctl, "menus"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, "Sunday lunch\tSundaylu.MNU\t0\n");
  EXPECT_EQ(RunAsUser({"XDG_DATA_HOME=" + xdg}, {ctl, "check"}).status, 0);

  // Without XDG_DATA_HOME: under the home directory.
  const std::string home = MakeUserDir("home");
  auto homeRun = RunAsUser({"HOME=" + home}, {ctl, "new-menu", "quick"});
  ASSERT_EQ(homeRun.status, 0) << homeRun.err;
  EXPECT_TRUE(Exists(home + "/.local/share/plumo/quick.MNU"));

  // PLUMO_HOME still comes first.
  const std::string own = MakeUserDir("own");
  EXPECT_EQ(RunAsUser({"HOME=" + home, "PLUMO_HOME=" + own}, {ctl, "new-menu", "mine"}).status, 0);
  EXPECT_TRUE(Exists(own + "/mine.MNU"));

  // plumo finds its directory before it looks for a display: without one it says so, ends
  // with 0, and its data directory exists for the next start.
  const std::string xdg2 = MakeUserDir("xdg2");
  auto gui = RunAsUser({"XDG_DATA_HOME=" + xdg2, "SDL_VIDEODRIVER=x11"}, {Path("bin/plumo")});
  EXPECT_EQ(gui.status, 0) << gui.err;
  EXPECT_NE(gui.err.find("no SVGA"), std::string::npos) << gui.err;
  EXPECT_TRUE(std::filesystem::is_directory(xdg2 + "/plumo"));
}

// The commands and the options of `plumoctl --help` and `plumoctl COMMAND --help`.
struct HelpText {
  std::vector<std::string> commands;
  std::set<std::string> options;
};

HelpText ReadHelp(const std::string& ctl) {
  HelpText h;
  const std::string help = RunProgram({ctl, "--help"}).out;
  const std::regex option("--[a-z][a-z-]*");
  std::istringstream lines(help);
  std::string line;
  bool inCommands = false;
  while (std::getline(lines, line)) {
    if (line == "commands:") {
      inCommands = true;
    } else if (inCommands && line.size() > 2 && line[2] != ' ') {
      h.commands.push_back(line.substr(2, line.find(' ', 2) - 2));
    } else if (!inCommands) {
      for (std::sregex_iterator m(line.begin(), line.end(), option), end; m != end; ++m)
        h.options.insert(m->str());
    }
  }
  for (const auto& c : h.commands) {
    const std::string usage = RunProgram({ctl, c, "--help"}).out;
    const std::string first = usage.substr(0, usage.find('\n'));
    for (std::sregex_iterator m(first.begin(), first.end(), option), end; m != end; ++m)
      h.options.insert(m->str());
  }
  return h;
}

TEST_F(Installed, ManPageDescribesEveryCommandAndOption) {
  const HelpText help = ReadHelp(Path("bin/plumoctl"));
  ASSERT_GE(help.commands.size(), 10u);
  std::string man = ReadFile(Path("share/man/man1/plumoctl.1"));
  std::string plain;  // without roff's escapes of the hyphen
  for (size_t i = 0; i < man.size(); ++i)
    if (!(man[i] == '\\' && i + 1 < man.size() && man[i + 1] == '-')) plain += man[i];
  for (const auto& c : help.commands) {
    SCOPED_TRACE(c);
    // Each command is the tag of a paragraph: ".TP" then a bold line that starts with its name.
    const std::regex tag("\\.TP\\n\\.B[IR]? \"?" + c + "[ \"\\n]");
    EXPECT_TRUE(std::regex_search(plain, tag));
  }
  for (const auto& o : help.options) {
    SCOPED_TRACE(o);
    EXPECT_NE(plain.find(o), std::string::npos);
  }
  for (const char* section : {".SH EXIT STATUS", ".SH ENVIRONMENT", ".SH FILES", "PLUMO_HOME", "XDG_DATA_HOME"})
    EXPECT_NE(man.find(section), std::string::npos) << section;
}

// What bash offers after `plumoctl ... <Tab>`, from the installed completion.
std::vector<std::string> Complete(const std::string& completion, const std::string& bin,
                                  const std::vector<std::string>& words) {
  std::string script = "source '" + completion + "'\nCOMP_WORDS=(";
  for (const auto& w : words) script += "'" + w + "' ";
  script += ")\nCOMP_CWORD=" + std::to_string(words.size() - 1) +
            "\n_plumoctl\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
  auto r = RunProgram({"/usr/bin/env", "PATH=" + bin + ":/usr/bin:/bin", "bash", "--norc", "-c", script});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> out;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) out.push_back(line);
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(Installed, BashCompletionOffersCommandsOptionsValuesAndMenuNames) {
  const std::string completion = Path("share/bash-completion/completions/plumoctl");
  const std::string bin = Path("bin"), ctl = Path("bin/plumoctl");
  const std::string db = MakeUserDir("completion");
  ASSERT_EQ(RunProgram({ctl, "--dir", db, "new-menu", "Sunday lunch"}).status, 0);
  ASSERT_EQ(RunProgram({ctl, "--dir", db, "new-menu", "soups"}).status, 0);
  using V = std::vector<std::string>;

  std::vector<std::string> every;
  for (const auto& c : ReadHelp(ctl).commands) every.push_back(c);
  std::sort(every.begin(), every.end());
  EXPECT_EQ(Complete(completion, bin, {"plumoctl", ""}), every);
  EXPECT_EQ(Complete(completion, bin, {"plumoctl", "--dir", db, "ren"}), (V{"rename-category", "rename-menu"}));
  EXPECT_EQ(Complete(completion, bin, {"plumoctl", "--dir", db, "export", ""}), (V{"Sunday\\ lunch", "soups"}));
  EXPECT_EQ(Complete(completion, bin, {"plumoctl", "--dir", db, "delete-menu", "S"}), (V{"Sunday\\ lunch"}));
  EXPECT_EQ(Complete(completion, bin, {"plumoctl", "--dir", db, "export", "soups", "x", "--if-exists", ""}),
            (V{"append", "cancel", "overwrite"}));
  EXPECT_EQ(Complete(completion, bin, {"plumoctl", "import", "x", "--dup"}),
            (V{"--duplicate-log", "--duplicates"}));
  EXPECT_EQ(Complete(completion, bin, {"plumoctl", "--dir", db, "import", "x", "--duplicates", ""}),
            (V{"import", "log", "skip"}));
  // The second word of rename-menu is a new name: nothing to offer.
  EXPECT_EQ(Complete(completion, bin, {"plumoctl", "--dir", db, "rename-menu", "soups", ""}), V{});
  EXPECT_EQ(Complete(completion, bin, {"plumoctl", "--d"}), (V{"--dir"}));
}

}  // namespace
}  // namespace plumo::e2e
