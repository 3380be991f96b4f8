// The import window: the lamps and check squares of each handling, the clicks and keys that
// change them, the path fields and their open-or-create test, and runs started from the window on
// the real program, which leave byte for byte the files of the engine's own run.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "e2e/app_harness.h"
#include "db/menu_file.h"
#include "exchange/import_engine.h"
#include "exchange/import_input.h"
#include "exchange/generator/recipe_generator.h"
#include "exchange/windows/exchange_window_fixture.h"
#include "exchange/windows/import_window.h"
#include "kit/headless_backend.h"
#include "kit/kit.h"
#include "platform/program_dir.h"
#include "support/files.h"
#include "support/locked.h"
#include "support/message_look.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"
#include "ui/desktop.h"
#include "ui/draw.h"
#include "ui/window_test_support.h"
#include "utility/file_window.h"

namespace plumo::exchange {
namespace {

using test_support::TempDir;

// The window on a bare desktop, opened at its designed place (100, 300).
struct Fixture : ExchangeWindowFixture<ImportWindow> {
  Fixture() : ExchangeWindowFixture("importwin", CreateImportWindow, 84, 22, 100, 300) {}
};

constexpr int X1 = 100, Y1 = 300, X2 = X1 + 431;

TEST(ImportWindowDraw, LampsAndCheckSquaresOfEachHandling) {
  struct Case {
    uint8_t duplicates, invalid;
    // The middles of: duplicate skip, duplicate import, duplicate check, invalid skip, invalid check.
    uint8_t dupSkip, dupImport, dupCheck, invSkip, invCheck;
  } cases[] = {
      {1, 1, ui::kYellow, ui::kFace, ui::kFace, ui::kYellow, ui::kFace},
      {2, 1, ui::kFace, ui::kYellow, ui::kFace, ui::kYellow, ui::kFace},
      {3, 2, ui::kFace, ui::kFace, ui::kYellow, ui::kFace, ui::kYellow},
  };
  for (const Case& c : cases) {
    Fixture f;
    EXPECT_EQ(f.window->x1, X1);
    EXPECT_EQ(f.window->y1, Y1);
    f.window->duplicateHandling = c.duplicates;
    f.window->invalidHandling = c.invalid;
    f.desktop.RedrawAll();
    const std::string tag = std::to_string(c.duplicates) + std::to_string(c.invalid);
    EXPECT_EQ(f.Shown(X1 + 101 + 11, Y1 + 60 + 9), c.dupSkip) << tag;
    EXPECT_EQ(f.Shown(X1 + 251 + 11, Y1 + 60 + 9), c.dupImport) << tag;
    EXPECT_EQ(f.Shown(X1 + 109 + 3, Y1 + 90 + 3), c.dupCheck) << tag;
    EXPECT_EQ(f.Shown(X1 + 101 + 11, Y1 + 112 + 9), c.invSkip) << tag;
    EXPECT_EQ(f.Shown(X1 + 109 + 3, Y1 + 142 + 3), c.invCheck) << tag;
    // The stop lamp is red, the start lamp out; the progress well is empty.
    EXPECT_EQ(f.Shown(X1 + 241 + 11, Y1 + 184 + 9), ui::kRed);
    EXPECT_EQ(f.Shown(X1 + 17 + 11, Y1 + 184 + 9), ui::kFace);
    EXPECT_EQ(f.Shown(X1 + 100, Y1 + 173), ui::kFace);
    // The underline of "duplicate"'s first letter and of "invalid"'s third.
    EXPECT_EQ(f.Shown(X1 + 28, Y1 + 89), ui::kBlack);
    EXPECT_EQ(f.Shown(X1 + 48, Y1 + 140), ui::kBlack);
    EXPECT_TRUE(f.backend.Snapshot(std::string(PLUMO_SNAPSHOT_DIR) + "/import_window_" + tag + ".png"));
  }
}

TEST(ImportWindowSettings, LabelBoxClicksCycleAndTheLogIsEdited) {
  Fixture f;
  const std::string defaultLog = f.prog / "DUPLICAT.TXT";
  EXPECT_EQ(f.window->duplicateLog, defaultLog);
  // Third click: log to file, with the edit of the log path, ended by Enter (the text kept).
  f.backend.Wait(3).Key(13);
  for (uint8_t want : {2, 3, 1}) {
    f.Press(X1 + 50, Y1 + 80);
    EXPECT_EQ(f.window->duplicateHandling, want);
  }
  EXPECT_EQ(f.window->duplicateLog, defaultLog);
  // The buttons themselves, and the invalid group.
  f.Press(X1 + 300, Y1 + 65);
  EXPECT_EQ(f.window->duplicateHandling, 2);
  f.Press(X1 + 150, Y1 + 65);
  EXPECT_EQ(f.window->duplicateHandling, 1);
  f.backend.Wait(3).Key(13);
  f.Press(X1 + 50, Y1 + 130);
  EXPECT_EQ(f.window->invalidHandling, 2);
  f.Press(X1 + 200, Y1 + 120);
  EXPECT_EQ(f.window->invalidHandling, 1);
  // Keys: D steps, V toggles (each log edit ended by Enter).
  f.KeyEvent('d');
  EXPECT_EQ(f.window->duplicateHandling, 2);
  f.backend.Wait(3).Key(13);
  f.KeyEvent('V');
  EXPECT_EQ(f.window->invalidHandling, 2);
  f.KeyEvent('v');
  EXPECT_EQ(f.window->invalidHandling, 1);
}

TEST(ImportWindowSettings, AClearedLogGoesBackToSkipAndAnUnusableOneIsNamed) {
  {
    Fixture f;
    f.backend.Wait(3).Type(" ").Key(13);  // the first key replaces the text; blanks are no path
    f.Press(X1 + 200, Y1 + 95);         // "  log to file": handling 3 and the edit
    EXPECT_EQ(f.window->duplicateHandling, 1);
    EXPECT_EQ(f.window->duplicateLog, "");
  }
  // A path that cannot be written is named with the reason in a message box; the log keeps what
  // it held.
  struct Case {
    const char* name;
    std::string typed;  // relative names are in the program directory
    std::string reason;
  } cases[] = {
      {"a directory that does not exist", "/no-such-dir-of-plumo/DUPLICAT.TXT", "No such file or directory"},
      {"a database file", "PLUMO.IDX", "is the database file PLUMO.IDX"},
      {"a directory", "/tmp", "not a regular file"},
      {"a FIFO", "fifo", "not a regular file"},
      {"the import file", "in.txt", "is the file being imported"},
  };
  for (const Case& c : cases) {
    Fixture f;
    ::chdir(f.prog.path().c_str());
    ASSERT_EQ(::mkfifo((f.prog / "fifo").c_str(), 0600), 0);
    test_support::WriteFile(f.prog / "in.txt", "x\r\n");
    f.window->importFile = f.prog / "in.txt";
    const std::string before = f.window->duplicateLog;
    test_support::SeenMessage seen;
    f.backend.Wait(3).Type(c.typed).Key(13);
    test_support::LookAtMessage(f.backend, f.desktop, seen);
    f.Press(X1 + 200, Y1 + 95);
    const std::string full = c.typed[0] == '/' ? c.typed : f.prog / c.typed;
    EXPECT_EQ(seen, (test_support::SeenMessage{"cannot write the duplicate log", full, c.reason})) << c.name;
    EXPECT_EQ(f.window->duplicateLog, before) << c.name;
    EXPECT_EQ(f.window->duplicateHandling, 3) << c.name;
  }
  // A path that can be created is taken as typed, made full.
  Fixture f;
  ::chdir(f.files.path().c_str());
  f.backend.Wait(3).Type("dups.txt").Key(13);
  f.Press(X1 + 200, Y1 + 95);
  EXPECT_EQ(f.window->duplicateHandling, 3);
  EXPECT_EQ(f.window->duplicateLog, f.files / "dups.txt");
  EXPECT_FALSE(test_support::Exists(f.files / "dups.txt"));  // the test creation is removed
}

TEST(ImportWindowSettings, ImportFileFieldAndFileWindow) {
  Fixture f;
  test_support::WriteFile(f.files / "in.txt", "x\r\n");
  test_support::WriteFile(f.prog / "PLUMO.IDX", "");
  ASSERT_EQ(::mkfifo((f.files / "fifo").c_str(), 0600), 0);
  // Typed: a readable file or a folder (of recipe files) is taken; a FIFO, a missing file or one
  // of the program's own files is named with the reason, and the field keeps what it held.
  struct Case {
    std::string typed, reason;
  } cases[] = {{f.files / "in.txt", ""},
               {f.files / "fifo", "not a regular file"},
               {f.files / "missing.txt", "No such file or directory"},
               {f.prog / "PLUMO.IDX", "is the database file PLUMO.IDX"},
               {f.files.path(), ""}};
  for (const Case& c : cases) {
    test_support::SeenMessage seen;
    f.backend.Wait(3).Type(c.typed).Key(13);
    if (!c.reason.empty()) test_support::LookAtMessage(f.backend, f.desktop, seen);
    f.KeyEvent('i');
    EXPECT_EQ(f.window->importFile, c.typed == f.files.path() ? f.files.path() : f.files / "in.txt") << c.typed;
    if (!c.reason.empty()) {
      EXPECT_EQ(seen, (test_support::SeenMessage{"cannot read the import file", c.typed, c.reason}));
    }
  }
  // Down in the field opens the file window instead; cancelling it clears a chosen file.
  f.window->importFile = f.files / "in.txt";
  f.backend.Wait(3).Key(0, ui::keys::kScanDown).Wait(4).Key(ui::keys::kEsc);
  f.KeyEvent('I');
  EXPECT_EQ(f.window->importFile, "");
  // The list button: the file window on the remembered directory, whose files are "fifo" and
  // "in.txt". The first Down lights row 1, Enter chooses it, o ends: the FIFO is refused, and
  // said to be.
  utility::SetRememberedPath(f.files.path());
  test_support::SeenMessage seen;
  f.backend.Wait(4).Key(0, ui::keys::kScanDown).Key(13).Key('o');
  test_support::LookAtMessage(f.backend, f.desktop, seen, std::string(PLUMO_SNAPSHOT_DIR) + "/import_window_refused.png");
  f.Press(X2 - 30, Y1 + 40);
  EXPECT_EQ(f.window->importFile, "");
  EXPECT_EQ(seen, (test_support::SeenMessage{"cannot read the import file", f.files / "fifo", "not a regular file"}));
  f.backend.Wait(4).Key(0, ui::keys::kScanDown).Key(0, ui::keys::kScanDown).Key(13).Key('o');
  f.Press(X2 - 30, Y1 + 40);
  EXPECT_EQ(f.window->importFile, f.files / "in.txt");
  utility::SetRememberedPath("/");
}

TEST(ImportWindowSettings, StartNamesAFileThatCannotBeUsedAndDoesNothing) {
  Fixture f;
  f.KeyEvent('s');
  f.Press(X1 + 100, Y1 + 190);
  EXPECT_FALSE(test_support::Exists(f.prog / "IMPORT.MNU"));
  EXPECT_FALSE(test_support::Exists(f.prog / "PLUMO.IDX"));
  const std::string in = f.files / "in.txt";
  test_support::WriteFile(in, "     Title: t\r\nCategories: c\r\ntext\r\n-----\r\n");
  f.window->importFile = in;
  // The import file as its own log: named, and nothing runs.
  f.window->duplicateHandling = 3;
  f.window->duplicateLog = in;
  test_support::SeenMessage seen;
  test_support::LookAtMessage(f.backend, f.desktop, seen);
  f.KeyEvent('s');
  EXPECT_EQ(seen, (test_support::SeenMessage{"cannot write the duplicate log", in, "is the file being imported"}));
  EXPECT_EQ(f.window->duplicateHandling, 3);
  EXPECT_FALSE(test_support::Exists(f.prog / "IMPORT.MNU"));
  f.window->duplicateHandling = 1;
  // The chosen file deleted, or a FIFO put in its place, after it was chosen: named (without
  // waiting on the FIFO), and nothing runs.
  std::filesystem::remove(in);
  LookAtMessage(f.backend, f.desktop, seen);
  f.KeyEvent('s');
  EXPECT_EQ(seen, (test_support::SeenMessage{"cannot read the import file", in, "No such file or directory"}));
  ASSERT_EQ(::mkfifo(in.c_str(), 0600), 0);
  LookAtMessage(f.backend, f.desktop, seen);
  f.KeyEvent('s');
  EXPECT_EQ(seen, (test_support::SeenMessage{"cannot read the import file", in, "not a regular file"}));
  EXPECT_EQ(f.window->importFile, in);
  EXPECT_FALSE(test_support::Exists(f.prog / "IMPORT.MNU"));
}

TEST(ImportWindowSettings, SavedAndRestoredForTheDesktopFile) {
  Fixture f;
  ASSERT_EQ(ImportWindowOf(f.desktop), f.window);
  ImportSettingsSaved s;
  s.duplicateLog = "/tmp/a.txt";
  s.invalidLog = "";
  s.duplicateHandling = 3;
  s.invalidHandling = 2;  // logs, but has no log: skip
  f.window->Restore(s);
  const ImportSettingsSaved back = f.window->Saved();
  EXPECT_EQ(back.duplicateLog, "/tmp/a.txt");
  EXPECT_EQ(back.duplicateHandling, 3);
  EXPECT_EQ(back.invalidHandling, 1);
  f.window->Done(true);
  EXPECT_EQ(ImportWindowOf(f.desktop), nullptr);
}

// A run that ends on a failure says which file and why; nothing is stored past it.
TEST(ImportWindowRun, AFullDatabaseAndAFullDiskAreNamed) {
  {
    // The recipe texts end at 2 GiB: PLUMO.DRC that long (a sparse file) leaves no room.
    Fixture f;
    test_support::WriteFile(f.files / "in.txt", "Title: t\r\nCategories: c\r\ntext\r\n-----\r\n");
    test_support::WriteFile(f.prog / "PLUMO.DRC", "");
    std::filesystem::resize_file(f.prog / "PLUMO.DRC", 0x7FFFFFFF - 4);
    f.window->importFile = f.files / "in.txt";
    test_support::SeenMessage seen;
    test_support::LookAtMessage(f.backend, f.desktop, seen, std::string(PLUMO_SNAPSHOT_DIR) + "/import_window_full.png");
    f.KeyEvent('s');
    EXPECT_EQ(seen, (test_support::SeenMessage{"import failed", f.prog / "PLUMO.DRC", "the database is full"}));
    EXPECT_EQ(f.window->lastStored, 0);
  }
  // A full disk under the program directory.
  TempDir small{"importwin-small"}, files{"importwin-files"};
  test_support::WriteFile(files / "in.txt", GenerateRecipeText({.recipes = 2000}));
  const std::optional<std::string> said = test_support::InOwnMounts([&]() -> std::string {
    if (!test_support::MountSmallDisk(small.path(), 64 << 10)) return test_support::kNoSmallDisk;
    Fixture f;
    platform::SetProgramDir(small.path());
    f.window->importFile = files / "in.txt";
    test_support::SeenMessage seen;
    test_support::LookAtMessage(f.backend, f.desktop, seen);
    f.KeyEvent('s');
    const bool inSmall = seen.line1.rfind(small.path(), 0) == 0;
    return seen.title + " | " + (inSmall ? "(a file of the program directory)" : seen.line1) + " | " + seen.line2;
  });
  if (!said) GTEST_SKIP() << "no mount namespace for a small disk here";
  EXPECT_EQ(*said, "import failed | (a file of the program directory) | No space left on device");
}

// --- Runs on the real program ---

// The files a run leaves in a program directory.
std::string Files(const std::string& dir) {
  std::string all;
  for (const char* name : {"PLUMO.IDX", "PLUMO.DRC", "PLUMO.CAT", "IMPORT.MNU", "DUPLICAT.TXT", "INVALID.TXT"})
    all += std::string(name) + ":" + test_support::ReadFileOr(dir + name, "<missing>") + "\n";
  return all;
}

struct WindowRun {
  uint8_t duplicates, invalid;
  bool stop;
};

// Imports `second` from the window (after `first` was imported by the engine), and the same into
// a second directory by the engine alone; gives both directories' files.
void RunBoth(const WindowRun& w, const std::string& first, const std::string& second, std::string& fromWindow,
             std::string& fromEngine, int32_t& stored) {
  TempDir files{"importwin-files"};
  TempDir reference{"importwin-ref"};
  test_support::WriteFile(files / "first.txt", first);
  test_support::WriteFile(files / "second.txt", second);
  int64_t stopAsked = 0;
  auto settingsFor = [&](const std::string& dir, const std::string& file) {
    ImportSettings s = DefaultImportSettings(dir);
    s.importFile = file;
    s.duplicates = static_cast<DuplicateHandling>(w.duplicates);
    s.invalid = static_cast<InvalidHandling>(w.invalid);
    return s;
  };
  {
    e2e::AppRun run;
    RunImport(test_support::Locked(run.dir), settingsFor(run.dir, files / "first.txt"));
    ASSERT_TRUE(run.app->StartUp());
    auto* window = static_cast<ImportWindow*>(run.desktop().windows.import);
    ASSERT_NE(window, nullptr);
    window->BringToFront();
    window->ToggleZoom(true);
    window->importFile = files / "second.txt";
    window->duplicateHandling = w.duplicates;
    window->invalidHandling = w.invalid;
    if (w.stop) {
      // The start's flush of the keys takes one look; the run's first poll reads the next key.
      run.script().Wait(1).Key('p');
      window->Start();
    } else {
      run.script().Key('s');  // through the main loop
    }
    run.app->MainLoop();
    EXPECT_FALSE(run.app->watchdogFired);
    EXPECT_EQ(window->lastStopped, w.stop);
    stored = window->lastStored;
    stopAsked = window->lastStopAsked;
    run.app->Shutdown();
    EXPECT_EQ(run.app->heapDifference, 0);
    fromWindow = Files(run.dir);
  }
  RunImport(test_support::Locked(reference.path()), settingsFor(reference.path(), files / "first.txt"));
  int64_t calls = 0;
  ImportCallbacks cb;
  cb.stopRequested = [&] { return w.stop && ++calls >= stopAsked; };
  RunImport(test_support::Locked(reference.path()), settingsFor(reference.path(), files / "second.txt"), cb);
  fromEngine = Files(reference.path());
}

TEST(ImportWindowRun, ACloseRequestDuringTheRunIsKeptAndEndsTheProgram) {
  TempDir files{"importwin-files"};
  test_support::WriteFile(files / "in.txt", GenerateRecipeText({.recipes = 100}));
  e2e::AppRun run;
  const std::string in = files / "in.txt";
  run.script().SetAltXWhenExhausted(false);
  ASSERT_TRUE(run.app->StartUp());
  auto* window = static_cast<ImportWindow*>(run.desktop().windows.import);
  window->BringToFront();
  window->ToggleZoom(true);
  window->importFile = in;
  run.script().Wait(1).Key(0, ui::keys::kScanAltX);  // read by the run's first look
  window->Start();
  EXPECT_FALSE(window->lastStopped);  // only "p" stops
  EXPECT_GT(window->lastStored, 0);
  run.app->MainLoop();  // ends by the kept request alone
  EXPECT_FALSE(run.app->watchdogFired);
  run.app->Shutdown();
  EXPECT_EQ(run.app->heapDifference, 0);
}

TEST(ImportWindowRun, SameFilesAsTheEngineForEveryHandlingAndAStop) {
  GeneratorOptions a;
  a.recipes = 300;
  a.seed = 7;
  GeneratorOptions b = a;
  b.seed = 8;
  b.duplicatePermille = 300;
  const std::string first = GenerateRecipeText(a);
  // The second file repeats some titles of the first.
  const std::string second = GenerateRecipeText(b) + first.substr(0, first.size() / 3);
  for (const WindowRun& w : {WindowRun{1, 1, false}, WindowRun{2, 2, false}, WindowRun{3, 2, false},
                             WindowRun{3, 2, true}}) {
    std::string fromWindow, fromEngine;
    int32_t stored = 0;
    RunBoth(w, first, second, fromWindow, fromEngine, stored);
    const std::string tag = std::to_string(w.duplicates) + std::to_string(w.invalid) + (w.stop ? " stop" : "");
    if (w.stop) EXPECT_LE(stored, 1) << tag;  // stopped after the first block
    else EXPECT_GT(stored, 0) << tag;
    EXPECT_TRUE(fromWindow == fromEngine) << tag;  // the files are large: no dump
    EXPECT_NE(fromWindow.find("IMPORT.MNU:"), std::string::npos);
  }
}

// A folder as the import file: its recipe files, of any kind and encoding, in one run, with the
// files of the engine's run over the same folder.
TEST(ImportWindowRun, AFolderImportsItsFilesAsOneRun) {
  Fixture f;
  const std::string fixtures = std::string(PLUMO_SOURCE_DIR) + "/tests/exchange/fixtures/";
  ::mkdir((f.files / "sub").c_str(), 0700);
  test_support::WriteFile(f.files / "a.mmf", test_support::ReadFileOr(fixtures + "corpus_two.utf8.mmf", ""));
  test_support::WriteFile(f.files / "sub/pie.html", test_support::ReadFileOr(fixtures + "web_graph.html", ""));
  test_support::WriteFile(f.files / "sub/soup.mx2", test_support::ReadFileOr(fixtures + "mastercook.mx2", ""));
  test_support::WriteFile(f.files / "notes.txt", "no recipe here");
  f.window->importFile = f.files.path();
  f.KeyEvent('s');
  EXPECT_EQ(db::ReadMenuEntries(f.prog / "IMPORT.MNU").size(), 4u);

  TempDir engine{"importwin-engine"};
  std::vector<PreparedInput> inputs;
  for (const std::string& file : ListImportFiles({f.files.path()}).files) inputs.push_back(PrepareImportInput(file));
  RunSources sources = SourcesOf(inputs);
  ImportSettings settings = DefaultImportSettings(engine.path());
  settings.sources = sources.sources;
  RunImport(test_support::Locked(engine.path()), settings);
  for (const char* file : {"PLUMO.IDX", "PLUMO.DRC", "PLUMO.CAT", "IMPORT.MNU"})
    EXPECT_EQ(test_support::ReadFileOr(f.prog / file, "<none>"), test_support::ReadFileOr(engine / file, "<none>")) << file;
}

// A folder's walk answers the stop key: "p" while it walks imports nothing and the desktop goes on.
TEST(ImportWindowRun, AFolderWalkIsStoppedByTheStopKey) {
  Fixture f;
  const std::string recipe = "Title: T\r\nCategories: c\r\nt\r\n-----\r\n";
  for (int d = 0; d < 30; ++d) {
    const std::string sub = f.files / ("d" + std::to_string(10 + d));
    ::mkdir(sub.c_str(), 0700);
    for (int i = 0; i < 30; ++i) test_support::WriteFile(sub + "/r" + std::to_string(10 + i) + ".mmf", recipe);
  }
  f.window->importFile = f.files.path();
  f.backend.Wait(1).Key('p');  // the start's flush of the keys takes one look
  f.window->Start();
  EXPECT_TRUE(f.window->lastStopped);
  EXPECT_EQ(f.window->lastStored, 0);
  EXPECT_FALSE(std::filesystem::exists(f.prog / "IMPORT.MNU"));
}

// A file of a folder that could not be read is named once the run is over; the rest is imported.
TEST(ImportWindowRun, AFolderFileThatCannotBeReadIsNamed) {
  Fixture f;
  test_support::WriteFile(f.files / "a.mmf", "Title: T\r\nCategories: c\r\nt\r\n-----\r\n");
  test_support::WriteFile(f.files / "cut.mx2", "<?xml version=\"1.0\"?><mx2><Summ><Nam>Pie");
  f.window->importFile = f.files.path();
  test_support::SeenMessage seen;
  test_support::LookAtMessage(f.backend, f.desktop, seen);
  f.KeyEvent('s');
  EXPECT_EQ(seen.title, "a file was not imported");
  EXPECT_EQ(seen.line1, f.files / "cut.mx2");
  EXPECT_NE(seen.line2, "");
  EXPECT_EQ(db::ReadMenuEntries(f.prog / "IMPORT.MNU").size(), 1u);
}

}  // namespace
}  // namespace plumo::exchange
