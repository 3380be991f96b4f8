// The file window: what ListDirectory lists and in which order, the fall-back to the root, the
// display form of names that are not code page 437, the path services its callers use, and the
// window run modally by keys and the mouse.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kit/headless_backend.h"
#include "kit/kit.h"
#include "platform/chosen_path.h"
#include "platform/drive_list.h"
#include "platform/program_dir.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "ui/desktop.h"
#include "ui/draw.h"
#include "ui/list_box.h"
#include "ui/path_display.h"
#include "utility/file_window.h"

namespace plumo::utility {
namespace {

using test_support::TempDir;
using platform::CanOpenForReading;
using platform::CanOpenOrCreate;
using platform::ExpandFullPath;
using ui::DisplayName;
using ui::FitNames;
using ui::FitPath;
using ui::kCutMark;

// An open window that only calls the file window.
class Caller : public ui::Window {
 public:
  Caller(ui::Desktop& d, int x, int y) : Window(d) {
    x1 = x;
    y1 = y;
    x2 = x + 200;
    y2 = y + 100;
    state = ui::kOpen;
    otherX = x;
    otherY = y;
  }
  void Draw() override {
    desktop().kit.SetColor(ui::kHighlight);
    desktop().kit.FillRectClipped(x1, x2, y1, y2);
  }
  void HandleEvent(ui::EventCode&) override {}
};

struct Fixture {
  Fixture() : Fixture(std::make_unique<kit::HeadlessBackend>()) {}
  explicit Fixture(std::unique_ptr<kit::HeadlessBackend> b)
      : backend(*b), kit(std::move(b)), desktop(kit) {
    kit.SetMode(kit::kMode800x600x16);
    ui::SetDefaultPalette(kit);
    kit.SetActivePage(1);
    kit.SetVisualPage(0);
    desktop.InitMouse();
    saved = std::filesystem::current_path();
  }
  ~Fixture() {
    std::error_code ec;
    std::filesystem::current_path(saved, ec);
  }
  // The texts (or second texts) of a list, in order.
  static std::vector<std::string> Texts(const ui::ListBox& list, bool second = false) {
    std::vector<std::string> out;
    for (int i = 0; i < list.count; ++i) out.push_back(second ? list.Item(i)->secondText : list.Item(i)->text);
    return out;
  }
  // The drive items every listing starts with.
  static std::vector<std::string> DriveLabels() {
    std::vector<std::string> out;
    for (const auto& d : platform::DriveList()) out.push_back(d.label);
    return out;
  }
  // Runs the file window next to a caller at (x, y) with the script given so far.
  std::string Run(int x = 100, int y = 100) {
    Caller* caller = desktop.Create<Caller>(x, y);
    desktop.RedrawAll();
    std::string result = OpenFileWindow(*caller);
    desktop.Destroy(caller);
    return result;
  }
  kit::HeadlessBackend& backend;
  kit::Kit kit;
  ui::Desktop desktop;
  std::filesystem::path saved;
};

void Touch(const std::string& path) { test_support::WriteFile(path, "x"); }

// A directory of mixed entries: files, directories, hidden ones, a link to a directory, a UTF-8
// name and a name that is no UTF-8 at all.
struct MixedDir {
  MixedDir() {
    for (const char* f : {"b.txt", "A.TXT", "a", ".hidden", "caf\xC3\xA9.mmf", "bad\xFF.txt", "ma\xE2\x82\xAC"})
      Touch(dir / f);
    for (const char* d : {"zdir", "Adir", ".hdir"}) std::filesystem::create_directory(dir / d);
    std::filesystem::create_directory_symlink(dir / "zdir", dir / "link");
    ::mkfifo((dir / "pipe").c_str(), 0600);
  }
  TempDir dir{"filewin"};
};

TEST(FileWindowList, DirectoriesAndFilesInByteOrderWithTheParentFirst) {
  Fixture f;
  MixedDir m;
  FileWindow w(f.desktop, 0, 0, m.dir.path());
  // The first drive is the root: it is not listed a second time.
  ASSERT_EQ(Fixture::DriveLabels().front(), "/");
  std::vector<std::string> left = Fixture::DriveLabels();
  for (const char* s : {"../", ".hdir/", "Adir/", "link/", "zdir/"}) left.push_back(s);
  EXPECT_EQ(std::count(left.begin(), left.end(), "/"), 1);
  EXPECT_EQ(Fixture::Texts(*w.leftList()), left);
  EXPECT_EQ(w.driveCount, static_cast<int>(platform::DriveList().size()));
  // Byte order: '.' < 'A' < 'a' < 'b' < 'c' < 'm' < 'p'; é is 0x82 in code page 437, the euro
  // sign has no form there and 0xFF is no UTF-8: both show as '?'.
  const std::vector<std::string> shown = Fixture::Texts(*w.rightList());
  EXPECT_EQ(shown, (std::vector<std::string>{".hidden", "A.TXT", "a", "b.txt", "bad?.txt", "caf\x82.mmf", "ma?", "pipe"}));
  // The real bytes stay the path.
  const std::vector<std::string> paths = Fixture::Texts(*w.rightList(), true);
  EXPECT_EQ(paths[3], m.dir / "b.txt");
  EXPECT_EQ(paths[4], m.dir / "bad\xFF.txt");
  EXPECT_EQ(paths[5], m.dir / "caf\xC3\xA9.mmf");
  const std::vector<std::string> leftPaths = Fixture::Texts(*w.leftList(), true);
  const size_t d = platform::DriveList().size();
  EXPECT_EQ(leftPaths[0], "/");
  EXPECT_EQ(leftPaths[d], std::filesystem::path(m.dir.path()).parent_path().parent_path().string() + "/");
  EXPECT_EQ(leftPaths[d + 2], m.dir / "Adir/");
  EXPECT_EQ(w.path, m.dir.path());
  // The listed directory became the current one.
  EXPECT_EQ(std::filesystem::current_path().string() + "/", m.dir.path());
  w.Done(false);
}

TEST(FileWindowList, RootShowsNeitherRootNorParent) {
  Fixture f;
  FileWindow w(f.desktop, 0, 0, "/");
  std::vector<std::string> left = Fixture::Texts(*w.leftList());
  const size_t d = platform::DriveList().size();
  ASSERT_GT(left.size(), d);
  EXPECT_NE(left[d], "/");
  EXPECT_NE(left[d], "../");
  EXPECT_EQ(w.path, "/");
  w.Done(false);
}

TEST(FileWindowList, UnreadableDirectoryFallsBackToTheRootKeepingTheName) {
  Fixture f;
  TempDir t{"filewin"};
  FileWindow w(f.desktop, 0, 0, t / "missing/deeper/recipes.txt");
  EXPECT_EQ(w.path, "/recipes.txt");
  EXPECT_GT(w.rightList()->count + w.leftList()->count, w.driveCount);
  w.Done(false);
}

TEST(FileWindowList, LongPathsAreListedWholeAndShownShortened) {
  Fixture f;
  TempDir t{"filewin"};
  std::string deep = t.path();
  while (deep.size() < 300) deep += "a-rather-long-directory-name/";
  std::filesystem::create_directories(deep);
  Touch(deep + "recipe.mmf");
  FileWindow w(f.desktop, 0, 0, deep);
  EXPECT_EQ(w.path, deep);  // not cut into another directory
  ASSERT_EQ(w.rightList()->count, 1);
  EXPECT_EQ(w.rightList()->Item(0)->secondText, deep + "recipe.mmf");
  const std::string shown = FitPath(deep + "recipe.mmf", 29);
  EXPECT_EQ(shown, "/.../recipe.mmf");
  w.Done(false);
}

TEST(FileWindowPaths, ExpandFitAndDisplay) {
  struct Case {
    std::string in, want;
  } expand[] = {{"/a/b/../c.txt", "/a/c.txt"}, {"/a/./b/", "/a/b/"}, {"", ""}, {"/", "/"}};
  for (const Case& c : expand) EXPECT_EQ(ExpandFullPath(c.in), c.want) << c.in;
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home == '/') {
    EXPECT_EQ(ExpandFullPath("~/x.txt"), (std::filesystem::path(home) / "x.txt").lexically_normal().string());
  }
  EXPECT_EQ(ExpandFullPath("rel.txt"), (std::filesystem::current_path() / "rel.txt").string());

  struct Fit {
    std::string in;
    int limit;
    std::string want;
  } fits[] = {
      {"/home/ann/recipes/lunch/a.mmf", 40, "/home/ann/recipes/lunch/a.mmf"},
      {"/home/ann/recipes/lunch/a.mmf", 25, "/.../recipes/lunch/a.mmf"},
      {"/home/ann/recipes/lunch/a.mmf", 10, "/.../a.mmf"},
      {"/home/ann/a-very-long-file-name.mmf", 12, "...-name.mmf"},
  };
  for (const Fit& c : fits) EXPECT_EQ(FitPath(c.in, c.limit), c.want) << c.in << " " << c.limit;

  EXPECT_EQ(DisplayName("plain.txt"), "plain.txt");
  EXPECT_EQ(DisplayName("\xC3\xBC" "ber"), "\x81" "ber");     // ü
  EXPECT_EQ(DisplayName("tab\there"), "tab?here");
  EXPECT_EQ(DisplayName("\xE2\x82"), "??");                   // a cut sequence
}

// Names too long for their column keep their start and their end around the mark, and names
// that differ stay different.
TEST(FileWindowPaths, LongNamesAreShortenedApartWithTheirEnd) {
  const std::string m(1, kCutMark);
  struct Case {
    const char* what;
    std::vector<std::string> names;
    int width;
    std::vector<std::string> want;
  } cases[] = {
      {"names that fit stay", {"a", "exactly12.mm", "b.txt"}, 12, {"a", "exactly12.mm", "b.txt"}},
      {"about half of each end, the extension included",
       {"thirteen-char", "RecipeDatabase001.txt"}, 12, {"thirt" + m + "n-char", "Recip" + m + "01.txt"}},
      {"a long extension stays whole", {"grandmas-soups.recipes"}, 12, {"gra" + m + ".recipes"}},
      // The first cut makes the first two alike: they take more of the end.
      {"a numbered series", {"recipes__1000.mmf", "recipes__10000.mmf", "recipes__10000KZ.mmf"}, 12,
       {"rec" + m + "1000.mmf", "rec" + m + "0000.mmf", "recip" + m + "KZ.mmf"}},
      {"a folder column of 8", {"recipes_from_grandma", "recipes_from_grandpa"}, 8,
       {"rec" + m + "ndma", "rec" + m + "ndpa"}},
      // Only the middle differs: no single cut tells them apart.
      {"alike at both ends", {"aaaaaaaaaaaaXaaaaaaaaaaaa", "aaaaaaaaaaaaYaaaaaaaaaaaa"}, 12,
       {"aa" + m + "aaXaa" + m + "aaa", "aa" + m + "aaYaa" + m + "aaa"}},
  };
  for (const Case& c : cases) EXPECT_EQ(FitNames(c.names, c.width), c.want) << c.what;

  // Series as real folders hold them: every form fits, ends as its name does and is unique.
  std::vector<std::string> series;
  for (const char* base : {"recipes__%d.mmf", "RecipeDatabase%03d.txt", "Recipes from the collection of Ann %d.mmf"})
    for (int i = 0; i < 81; ++i) {
      char buf[80];
      std::snprintf(buf, sizeof buf, base, i * 137);
      series.push_back(buf);
    }
  series.push_back(std::string(244, 'r') + ".mmf");
  for (int width : {12, 8}) {
    SCOPED_TRACE(width);
    const std::vector<std::string> shown = FitNames(series, width);
    ASSERT_EQ(shown.size(), series.size());
    for (size_t i = 0; i < shown.size(); ++i) {
      EXPECT_LE(static_cast<int>(shown[i].size()), width) << series[i];
      EXPECT_EQ(shown[i].back(), series[i].back()) << series[i];
      EXPECT_NE(shown[i].find(kCutMark), std::string::npos) << series[i];
    }
    EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()).size(), shown.size());
  }
}

TEST(FileWindowList, LongNamesInBothListsAreShortenedAndFoldersKeepTheirSlash) {
  Fixture f;
  TempDir t{"filewin"};
  for (const char* name : {"recipes__1000.mmf", "recipes__10000.mmf", "recipes__10000KZ.mmf", "pipe.mmf"})
    Touch(t / name);
  for (const char* name : {"recipes_from_grandma", "recipes_from_grandpa"}) std::filesystem::create_directory(t / name);
  FileWindow w(f.desktop, 0, 0, t.path());
  const std::string m(1, kCutMark);
  EXPECT_EQ(Fixture::Texts(*w.rightList()),
            (std::vector<std::string>{"pipe.mmf", "rec" + m + "1000.mmf", "rec" + m + "0000.mmf", "recip" + m + "KZ.mmf"}));
  const std::vector<std::string> left = Fixture::Texts(*w.leftList());
  EXPECT_EQ(std::vector<std::string>(left.end() - 2, left.end()),
            (std::vector<std::string>{"rec" + m + "ndma/", "rec" + m + "ndpa/"}));
  // The items' paths stay the whole names.
  EXPECT_EQ(w.rightList()->Item(2)->secondText, t / "recipes__10000.mmf");
  EXPECT_EQ(w.leftList()->Item(w.leftList()->count - 1)->secondText, t / "recipes_from_grandpa/");
  w.Done(false);
}

TEST(FileWindowPaths, OpenTestsRefuseWhatCannotBeUsed) {
  TempDir prog{"filewin-prog"};
  TempDir t{"filewin"};
  platform::SetProgramDir(prog.path());
  Touch(t / "in.txt");
  Touch(prog / "PLUMO.IDX");
  std::filesystem::create_directory(t / "sub");
  ASSERT_EQ(::mkfifo((t / "fifo").c_str(), 0600), 0);

  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(CanOpenForReading(t / "fifo"));  // refused without waiting for a writer
  EXPECT_FALSE(CanOpenOrCreate(t / "fifo"));    // ... or for a reader
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));

  EXPECT_TRUE(CanOpenForReading(t / "in.txt"));
  EXPECT_FALSE(CanOpenForReading(t / "missing.txt"));
  EXPECT_FALSE(CanOpenForReading(t / "sub"));
  EXPECT_FALSE(CanOpenForReading(""));
  EXPECT_FALSE(CanOpenForReading(prog / "PLUMO.IDX"));

  EXPECT_TRUE(CanOpenOrCreate(t / "in.txt"));
  EXPECT_TRUE(CanOpenOrCreate(t / "new.txt"));
  EXPECT_FALSE(std::filesystem::exists(t / "new.txt"));  // the test creation is removed again
  EXPECT_FALSE(CanOpenOrCreate(t / "nowhere/new.txt"));
  EXPECT_FALSE(CanOpenOrCreate(t / "sub"));
  EXPECT_FALSE(CanOpenOrCreate(prog / "PLUMO.DRC"));
  EXPECT_FALSE(CanOpenOrCreate(prog / "IMPORT.MNU"));
  EXPECT_FALSE(CanOpenOrCreate(t / "in.txt", t / "in.txt"));  // never the file being imported
  EXPECT_TRUE(CanOpenOrCreate(prog / "DUPLICAT.TXT"));
}

// --- The window run modally ---

TEST(FileWindowRun, PlacedNextToTheCallerAndKeptOnTheScreen) {
  struct Case {
    int callerX, callerY, wantX, wantY;
  } cases[] = {{100, 100, 100 + 200 - 39, 132}, {700, 500, 507, 273}, {-250, -40, 0, 0}};
  for (const Case& c : cases) {
    Fixture f;
    Caller caller(f.desktop, c.callerX, c.callerY);
    int x = -1, y = -1;
    FileWindowOrigin(caller, x, y);
    EXPECT_EQ(x, c.wantX) << c.callerX;
    EXPECT_EQ(y, c.wantY) << c.callerY;
  }
}

TEST(FileWindowRun, SnapshotOfTheWindowOnADirectory) {
  MixedDir m;
  Fixture f;
  auto* w = f.desktop.Create<FileWindow>(161, 132, m.dir / "Adir/../");
  f.desktop.RedrawAll();
  EXPECT_EQ(w->path, m.dir.path());
  auto shown = [&](int x, int y) { return f.kit.GetPixel(x, y, f.kit.visualPage()); };
  // The left list's field background, its first row (the first drive "/") in black on it, the
  // path field, the "o k" button face.
  EXPECT_EQ(shown(161 + 17 + 60, 132 + 27 + 12), ui::kFieldBack);
  EXPECT_EQ(shown(161 + 250, 132 + 326 - 63 + 9), ui::kFieldBack);  // the path field
  int black = 0;  // the first left row, "/", in black
  for (int x = 161 + 29; x < 161 + 37; ++x)
    for (int y = 132 + 27 + 13; y <= 132 + 27 + 20; ++y) black += shown(x, y) == ui::kBlack;
  EXPECT_GT(black, 3);
  EXPECT_EQ(shown(161 + 200, 132 + 326 - 35 + 3), ui::kFace);
  EXPECT_TRUE(f.backend.Snapshot(std::string(PLUMO_SNAPSHOT_DIR) + "/file_window.png"));
  w->Done(true);
}

// A folder of long names: each row shows its name's end apart from the others, and a short path
// chosen after a long one leaves nothing of it in the path field.
TEST(FileWindowRun, SnapshotOfLongNamesAndAShortPathAfterALongOne) {
  TempDir t{"filewin"};
  for (int i = 0; i < 12; ++i) Touch(t / ("RecipeDatabase" + std::to_string(1000 + i * 7) + ".txt"));
  Touch(t / "pipe.mmf");
  Touch(t / (std::string(240, 'r') + ".mmf"));
  for (const char* name : {"recipes_from_grandma", "recipes_from_grandpa"}) std::filesystem::create_directory(t / name);
  Fixture f;
  const int x1 = 161, y1 = 132, x2 = x1 + 292, y2 = y1 + 326;
  auto* w = f.desktop.Create<FileWindow>(x1, y1, t.path());
  f.desktop.RedrawAll();
  // Rows of the right list from y1 + 37, 14 apart: the 12 databases, "pipe.mmf", the long name.
  f.backend.Wait(3).Click(x1 + 190, y1 + 37 + 14 * 13 + 3).AdvanceTicks(10).Wait(3);
  f.backend.Click(x1 + 190, y1 + 37 + 14 * 12 + 3).AdvanceTicks(10).Wait(3).Key(ui::keys::kEsc);
  f.desktop.RunModal();
  EXPECT_EQ(w->path, t / "pipe.mmf");
  const std::vector<std::string> rows = Fixture::Texts(*w->rightList());
  EXPECT_EQ(std::set<std::string>(rows.begin(), rows.end()).size(), rows.size());
  auto shown = [&](int x, int y) { return f.kit.GetPixel(x, y, f.kit.visualPage()); };
  const int length = static_cast<int>(FitPath(DisplayName(w->path), 29).size());
  int stale = 0;
  for (int x = x1 + 29 + 8 * length; x <= x2 - 25; ++x)
    for (int y = y2 - 63 + 10; y <= y2 - 63 + 17; ++y) stale += shown(x, y) == ui::kBlack;
  EXPECT_EQ(stale, 0);
  EXPECT_TRUE(f.backend.Snapshot(std::string(PLUMO_SNAPSHOT_DIR) + "/file_window_long_names.png"));
  w->Done(true);
}

TEST(FileWindowRun, KeysChooseAFileOrADirectoryAndCancelGivesNothing) {
  MixedDir m;
  struct Case {
    const char* name;
    std::function<void(kit::HeadlessBackend&)> script;
    std::string want;
  } cases[] = {
      // The right list has the focus: the first key lights row 1, Down moves to row 2, Enter
      // chooses it, o ends.
      {"enter on a file, then o",
       [](kit::HeadlessBackend& b) { b.Key(0, ui::keys::kScanDown).Key(0, ui::keys::kScanDown).Key(13).Key('o'); },
       m.dir / "A.TXT"},
      {"the close box hands the path back",
       [](kit::HeadlessBackend& b) { b.Key(0, ui::keys::kScanDown).Key(13).Click(261 + 8, 132 + 8); },
       m.dir / ".hidden"},
      {"c cancels", [](kit::HeadlessBackend& b) { b.Key(0, ui::keys::kScanDown).Key(13).Key('c'); }, ""},
      {"esc cancels", [](kit::HeadlessBackend& b) { b.Key(ui::keys::kEsc); }, ""},
      // The first Space only lights row 1; the second moves the focus to the left list with the
      // saved key cursor 1 (the first drive); Down past "../" and ".hdir/" to the row of "Adir/"
      // and Enter lists it: the path names the directory.
      {"a directory by keys",
       [](kit::HeadlessBackend& b) {
         b.Key(' ').Key(' ');
         for (size_t i = 0; i < platform::DriveList().size() + 2; ++i) b.Key(0, ui::keys::kScanDown);
         b.Key(13).Key('O');
       },
       m.dir / "Adir/"},
      {"typed name", [](kit::HeadlessBackend& b) { b.Key('n').Wait(3).Type("zdir/new.txt").Key(13).Key('o'); },
       m.dir / "zdir/new.txt"},
  };
  for (const Case& c : cases) {
    Fixture f;
    SetRememberedPath(m.dir.path());
    f.backend.Wait(3);
    c.script(f.backend);
    EXPECT_EQ(f.Run(), c.want) << c.name;
  }
  SetRememberedPath("/");
}

TEST(FileWindowRun, AltXCancelsAndIsKeptForTheMainLoop) {
  Fixture f;
  SetRememberedPath("/");
  f.backend.Wait(3).Key(0, ui::keys::kScanAltX);
  EXPECT_EQ(f.Run(), "");
  ASSERT_EQ(f.kit.keysQueued(), 1u);
  const kit::Key key = f.kit.ReadKey();
  EXPECT_EQ(key.code, 0);
  EXPECT_EQ(key.scan, ui::keys::kScanAltX);
}

TEST(FileWindowRun, ATypedPathLongerThanTheFieldIsKeptWhole) {
  TempDir t{"filewin"};
  std::string deep = t.path();
  while (deep.size() < 300) deep += "a-rather-long-directory-name/";
  std::filesystem::create_directories(deep);
  Fixture f;
  SetRememberedPath(deep);
  // "new" preloads the remembered path; Enter keeps it as it is.
  f.backend.Wait(3).Key('n').Wait(3).Key(13).Key('o');
  EXPECT_EQ(f.Run(), deep);
  EXPECT_EQ(RememberedPath(), deep);
  SetRememberedPath("/");
}

TEST(FileWindowRun, MouseChoosesInBothListsAndRemembersTheDirectory) {
  MixedDir m;
  Fixture f;
  SetRememberedPath(m.dir.path());
  // Window at (261, 132): left list rows start at y1 + 27 + 10; row n at y1 + 37 + 14 n.
  const int x1 = 261, y1 = 132;
  const int adirRow = static_cast<int>(platform::DriveList().size()) + 2;
  f.backend.Wait(3)
      .Click(x1 + 40, y1 + 37 + 14 * adirRow + 3)  // "Adir/"
      .Click(x1 + 190, y1 + 37 + 3)                // nothing there: Adir is empty
      .Click(x1 + 200, y1 + 326 - 35 + 8);  // "o k"
  EXPECT_EQ(f.Run(), m.dir / "Adir/");
  EXPECT_EQ(RememberedPath(), m.dir / "Adir/");
  SetRememberedPath("/");
}

}  // namespace
}  // namespace plumo::utility
