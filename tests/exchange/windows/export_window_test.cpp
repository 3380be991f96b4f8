// The export window and its file-exists box: the picture, the name field's test, the box's answers
// and width, and exports started from the window on the real program, which write byte for byte
// what the engine writes with the same answer (new file, overwrite, append, cancel, stop).
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "db/menu_file.h"
#include "e2e/app_harness.h"
#include "exchange/export_engine.h"
#include "exchange/import_engine.h"
#include "exchange/generator/recipe_generator.h"
#include "exchange/windows/exchange_window_fixture.h"
#include "exchange/windows/export_window.h"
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
#include "ui/list_box.h"

namespace plumo::exchange {
namespace {

using test_support::TempDir;

// The window on a bare desktop, opened at (300, 300).
struct Fixture : ExchangeWindowFixture<ExportWindow> {
  Fixture() : ExchangeWindowFixture("exportwin", CreateExportWindow, 84, 44, 300, 300) {}
};

constexpr int X1 = 300, Y1 = 300;

TEST(ExportWindowDraw, ListNameTextAndLamps) {
  Fixture f;
  EXPECT_EQ(f.catalogue.Followers(), 1);  // its menu list
  ui::ListBox* list = f.window->menuList();
  EXPECT_EQ(list->rows, 6);
  EXPECT_EQ(list->columns, 35);
  for (const char* name : {"import", "search", "a menu with a name longer than thirty-seven characters"})
    list->AddItem(0, name, f.prog / "X.MNU", 0);
  list->selectedItem = list->Item(2);
  f.window->barEnd = 100;  // the bar of an earlier export
  f.desktop.RedrawAll();
  EXPECT_EQ(f.Shown(X1 + 201 + 11, Y1 + 238 + 9), ui::kRed);    // stop lamp
  EXPECT_EQ(f.Shown(X1 + 17 + 11, Y1 + 238 + 9), ui::kFace);    // start lamp out
  EXPECT_EQ(f.Shown(X1 + 27, Y1 + 227), ui::kDarkBlue);        // the bar from x1 + 27 ...
  EXPECT_EQ(f.Shown(X1 + 100, Y1 + 229), ui::kDarkBlue);       // ... to its end
  EXPECT_NE(f.Shown(X1 + 101, Y1 + 227), ui::kDarkBlue);
  // The name text: its first 37 characters from x1 + 29, the last one ending at x2 - 27.
  int inked = 0;
  for (int x = X1 + 29 + 8 * 36; x < X1 + 29 + 8 * 37; ++x)
    for (int y = Y1 + 195; y <= Y1 + 202; ++y) inked += f.Shown(x, y) == ui::kBlack;
  EXPECT_GT(inked, 0);
  EXPECT_TRUE(f.backend.Snapshot(std::string(PLUMO_SNAPSHOT_DIR) + "/export_window.png"));
  f.window->Done(true);
  EXPECT_EQ(f.catalogue.Followers(), 0);
}

TEST(ExportWindowName, TypedNameIsTestedBeforeItIsStored) {
  Fixture f;
  ASSERT_EQ(::mkfifo((f.files / "fifo").c_str(), 0600), 0);
  // A refused name stays as it was and is named in a message box with the reason.
  struct Case {
    std::string typed, want, reason;
  } cases[] = {
      {f.files / "out.txt", f.files / "out.txt", ""},
      {f.files / "fifo", f.files / "out.txt", "not a regular file"},
      {f.files.path(), f.files / "out.txt", "not a regular file"},
      {f.prog / "IMPORT.MNU", f.files / "out.txt", "is the menu file IMPORT.MNU"},
      {f.files / "missing/out.txt", f.files / "out.txt", "No such file or directory"},
      {" ", "", ""},  // cleared
  };
  for (const Case& c : cases) {
    test_support::SeenMessage seen;
    f.backend.Wait(3);
    for (char ch : c.typed) f.backend.Key(static_cast<uint8_t>(ch)).Wait(2);  // as fast as the edit reads
    f.backend.Key(13);
    if (!c.reason.empty()) test_support::LookAtMessage(f.backend, f.desktop, seen);
    f.KeyEvent('e');
    EXPECT_EQ(f.window->exportFile, c.want) << c.typed;
    if (!c.reason.empty()) {
      EXPECT_EQ(seen, (test_support::SeenMessage{"cannot write the export file", c.typed, c.reason}));
    }
  }
  EXPECT_FALSE(test_support::Exists(f.files / "out.txt"));  // the test creation is removed
  // E, then Down: the file window opens; cancelling it changes nothing.
  f.window->exportFile = f.files / "out.txt";
  f.backend.Wait(3).Key(0, ui::keys::kScanDown).Wait(4).Key(ui::keys::kEsc);
  f.KeyEvent('E');
  EXPECT_EQ(f.window->exportFile, f.files / "out.txt");
  // Start does nothing without a selected menu.
  f.KeyEvent('s');
  EXPECT_FALSE(test_support::Exists(f.files / "out.txt"));
}

TEST(FileExistsBox, AnswersAndPlace) {
  struct Case {
    const char* name;
    std::function<void(kit::HeadlessBackend&, const FileExistsDialog&)> script;
    ExistingFile want;
  } cases[] = {
      {"o", [](kit::HeadlessBackend& b, const FileExistsDialog&) { b.Key('o'); }, ExistingFile::Overwrite},
      {"A", [](kit::HeadlessBackend& b, const FileExistsDialog&) { b.Key('A'); }, ExistingFile::Append},
      {"c", [](kit::HeadlessBackend& b, const FileExistsDialog&) { b.Key('c'); }, ExistingFile::Cancel},
      {"esc", [](kit::HeadlessBackend& b, const FileExistsDialog&) { b.Key(ui::keys::kEsc); }, ExistingFile::Cancel},
      {"click overwrite",
       [](kit::HeadlessBackend& b, const FileExistsDialog& d) { b.Click(d.x1 + 30, d.y1 + 40); },
       ExistingFile::Overwrite},
      {"click append",
       [](kit::HeadlessBackend& b, const FileExistsDialog& d) { b.Click(d.x2 - 30, d.y1 + 40); },
       ExistingFile::Append},
      {"click cancel",
       [](kit::HeadlessBackend& b, const FileExistsDialog& d) { b.Click(d.x1 + 60, d.y1 + 80); },
       ExistingFile::Cancel},
  };
  for (const Case& c : cases) {
    Fixture f;
    const FileExistsDialog probe(f.desktop, "/home/ann/out.txt");
    f.backend.Wait(3);
    c.script(f.backend, probe);
    EXPECT_EQ(AskFileExists(f.desktop, "/home/ann/out.txt"), c.want) << c.name;
  }
  Fixture f;
  // Width 8 x (title length) + 112, centred, at y 200..305.
  const FileExistsDialog shortName(f.desktop, "/home/ann/out.txt");
  EXPECT_EQ(shortName.title, "file /home/ann/out.txt exists");
  EXPECT_EQ(shortName.x2 - shortName.x1, 8 * 29 + 112);
  EXPECT_EQ(shortName.x1, (800 - (8 * 29 + 112)) / 2);
  EXPECT_EQ(shortName.y1, 200);
  EXPECT_EQ(shortName.y2, 305);
  EXPECT_EQ(shortName.kind, ui::kind::kFileExists);
  // A long name is shortened in the title so that the box stays on the screen.
  std::string longName = "/home/ann";
  while (longName.size() < 200) longName += "/recipes-of-the-family";
  longName += "/out.txt";
  const FileExistsDialog wide(f.desktop, longName);
  EXPECT_GE(wide.x1, 0);
  EXPECT_LE(wide.x2, 799);
  EXPECT_NE(wide.title.find("/out.txt exists"), std::string::npos);
  EXPECT_EQ(wide.title.rfind("file /...", 0), 0u);
  // A last name too long to shorten by directories is cut at its front: the box still ends on
  // the screen with its right edge shown.
  const FileExistsDialog cut(f.desktop, "/tmp/" + std::string(90, 'e') + ".txt");
  EXPECT_GE(cut.x1, 0);
  EXPECT_LE(cut.x2, 799);
  EXPECT_NE(cut.title.find("eee.txt exists"), std::string::npos);
  // The picture, with the box on top.
  auto* box = f.desktop.Create<FileExistsDialog>(longName);
  f.desktop.RedrawAll();
  EXPECT_EQ(f.Shown(box->x1 + 20, box->y1 + 30), ui::kFace);  // "overwrite"
  EXPECT_EQ(f.Shown(box->x2 - 20, box->y1 + 30), ui::kFace);  // "append"
  EXPECT_NE(f.Shown(box->Middle(), box->y1 + 30), ui::kFace); // the gap between them
  EXPECT_EQ(f.Shown(box->x1 + 20, box->y1 + 75), ui::kFace);  // "cancel"
  EXPECT_TRUE(f.backend.Snapshot(std::string(PLUMO_SNAPSHOT_DIR) + "/file_exists_box.png"));
  box->Done(true);
}

// --- Exports on the real program ---

// An export into a full disk says which file and why, instead of a full bar over a file that
// holds nothing.
TEST(ExportWindowRun, AFullDiskIsNamed) {
  TempDir small{"exportwin-small"};
  GeneratorOptions g;
  g.recipes = 400;
  const std::optional<std::string> said = test_support::InOwnMounts([&]() -> std::string {
    if (!test_support::MountSmallDisk(small.path(), 16 << 10)) return test_support::kNoSmallDisk;
    Fixture f;
    test_support::WriteFile(f.files / "in.txt", GenerateRecipeText(g));
    ImportSettings s = DefaultImportSettings(f.prog.path());
    s.importFile = f.files / "in.txt";
    RunImport(test_support::Locked(f.prog.path()), s);
    f.window->menuList()->selectedItem = f.window->menuList()->AddItem(0, "import", f.prog / "IMPORT.MNU", 0);
    f.window->exportFile = small / "out.txt";
    test_support::SeenMessage seen;
    test_support::LookAtMessage(f.backend, f.desktop, seen, std::string(PLUMO_SNAPSHOT_DIR) + "/export_window_full_disk.png");
    f.KeyEvent('s');
    return seen.title + " | " + seen.line1 + " | " + seen.line2 + (f.window->barEnd == 0 ? "" : " (and a bar)");
  });
  if (!said) GTEST_SKIP() << "no mount namespace for a small disk here";
  EXPECT_EQ(*said, "export failed | " + (small / "out.txt") + " | No space left on device");
}

struct ExportCase {
  const char* name;
  const char* existing;  // the export file's bytes before, nullptr: none
  char answer;           // the key for the file-exists box ('o', 'a', 'c'), 0 when none is asked
  bool stop;
};

TEST(ExportWindowRun, SameFileAsTheEngineWritesForEachAnswer) {
  GeneratorOptions g;
  g.recipes = 200;
  g.seed = 3;
  TempDir source{"exportwin-src"};
  test_support::WriteFile(source / "in.txt", GenerateRecipeText(g));
  const ExportCase cases[] = {
      {"new file", nullptr, 0, false},
      {"overwrite", "old\r\n", 'o', false},
      {"append", "old\r\n", 'a', false},
      {"cancel", "old\r\n", 'c', false},
      {"stop", nullptr, 0, true},
  };
  for (const ExportCase& c : cases) {
    TempDir files{"exportwin-files"};
    const std::string out = files / "out.txt", reference = files / "reference.txt";
    if (c.existing != nullptr) {
      test_support::WriteFile(out, c.existing);
      test_support::WriteFile(reference, c.existing);
    }
    int64_t stopAsked = 0;
    std::string dir;
    {
      e2e::AppRun run;
      dir = run.dir;
      ImportSettings s = DefaultImportSettings(run.dir);
      s.importFile = source / "in.txt";
      RunImport(test_support::Locked(run.dir), s);
      // Made before the heap mark: it lives on past the heap check.
      const std::string menuPath = run.dir + "IMPORT.MNU";
      ASSERT_TRUE(run.app->StartUp());
      auto* window = static_cast<ExportWindow*>(run.desktop().windows.exportWindow);
      ASSERT_NE(window, nullptr);
      window->BringToFront();
      window->ToggleZoom(true);
      ui::ListBox* list = window->menuList();
      ui::ListItem* item = nullptr;
      for (int i = 0; i < list->count; ++i)
        if (list->Item(i)->secondText == menuPath) item = list->Item(i);
      if (item == nullptr) item = list->AddItem(0, "import", menuPath, 0);  // no menus window filled it
      list->selectedItem = item;
      window->exportFile = out;
      // The start's flush of the keys takes one look, the box's own start two more.
      if (c.answer != 0) run.script().Wait(4).Key(static_cast<uint8_t>(c.answer));
      if (c.stop) run.script().Wait(1).Key('p');
      if (c.answer == 0 && !c.stop) {
        run.script().Key('s');  // through the main loop
        run.app->MainLoop();
      } else {
        window->Start();
      }
      EXPECT_EQ(window->lastResult.stopped, c.stop) << c.name;
      EXPECT_EQ(window->lastResult.cancelled, c.answer == 'c') << c.name;
      if (c.stop) EXPECT_EQ(window->lastResult.exported, 1) << c.name;
      else if (c.answer != 'c') EXPECT_GT(window->lastResult.exported, 100) << c.name;
      stopAsked = 1;
      // The bar shows how far it came.
      if (c.answer != 'c') EXPECT_GT(window->barEnd, 27) << c.name;
      run.app->MainLoop();
      run.app->Shutdown();
      EXPECT_EQ(run.app->heapDifference, 0) << c.name;
      const ExistingFile answer = c.answer == 'o' ? ExistingFile::Overwrite
                                  : c.answer == 'a' ? ExistingFile::Append
                                                    : ExistingFile::Cancel;
      int64_t calls = 0;
      WriteExportFile(test_support::Locked(dir), menuPath, reference, [&] { return answer; }, {},
                      [&] { return c.stop && ++calls >= stopAsked; });
    }
    const std::string written = test_support::ReadFileOr(out, "<missing>");
    EXPECT_TRUE(written == test_support::ReadFileOr(reference, "<missing>")) << c.name;
    if (c.answer == 'c') EXPECT_EQ(written, c.existing) << c.name;
    if (c.answer == 'a') EXPECT_EQ(written.rfind("old\r\n", 0), 0u) << c.name;
  }
}

}  // namespace
}  // namespace plumo::exchange

namespace plumo::exchange {
namespace {

// Both windows and the file window worked by keys on the real program, the way a person would:
// every path field, the file window from each, an import and two exports into one file (the
// second answered "append"); the heap is back at its start-up size at the end. An edit empties
// the keys typed ahead when it starts, so the keys for it come after a few empty looks.
TEST(ExchangeWindowsSession, KeysThroughBothWindowsGiveBackEveryByte) {
  TempDir files{"exchange-session"};
  test_support::WriteFile(files / "in.txt", GenerateRecipeText({.recipes = 50}));
  e2e::AppRun run;
  // Made before the heap mark.
  const std::string in = files / "in.txt", out = files / "out.txt", dups = files / "dups.txt";
  ASSERT_TRUE(run.app->StartUp());
  ui::Desktop& d = run.desktop();
  auto* import = static_cast<ImportWindow*>(d.windows.import);
  auto* exportWindow = static_cast<ExportWindow*>(d.windows.exportWindow);
  import->BringToFront();
  import->ToggleZoom(true);
  kit::HeadlessBackend& s = run.script();
  // Every pump takes one step while a loop reads one key in two pumps, so the script runs ahead
  // of the program as far as the keys typed; an edit empties the keys typed ahead when it starts.
  // Each phase is therefore played from a quiet program (the main loop ended by the automatic
  // Alt-X), with waits after typed text.
  auto type = [&](const std::string& text) { s.Type(text).Key(13).Wait(static_cast<int>(text.size()) + 10); };
  auto phase = [&](const std::function<void()>& script) {
    script();
    run.app->MainLoop();
  };
  phase([&] { s.Key('i').Wait(10); type(in); });  // the import file, typed
  phase([&] {                                     // duplicate log: log to file, then the file window
    s.Key('d').Wait(10).Key('d').Wait(10).Key(0, ui::keys::kScanDown).Wait(10);
    s.Key(' ').Key(' ').Key(0, ui::keys::kScanDown).Key(13).Wait(10);  // the left list: "~" (or the root) listed
    s.Key('n').Wait(10);
    type(dups);
    s.Key('o');
  });
  phase([&] { s.Key('v').Wait(10).Key(ui::keys::kEsc); });  // invalid log edit, cancelled
  phase([&] { s.Key('s'); });                               // the import
  EXPECT_EQ(import->importFile, in);
  EXPECT_EQ(import->duplicateHandling, 3);
  EXPECT_EQ(import->duplicateLog, dups);
  EXPECT_GT(import->lastStored, 0);
  exportWindow->BringToFront();
  exportWindow->ToggleZoom(true);
  // The "import" menu, as the menus window put it there, chosen by keys: the first key lights
  // the row, Enter chooses it; the name typed; two exports, the second appended.
  phase([&] { s.Key(0, ui::keys::kScanDown).Key(13).Key('e').Wait(10); type(out); });
  phase([&] { s.Key('s'); });
  phase([&] { s.Key('s').Wait(10).Key('a'); });
  phase([&] { s.Key('E').Wait(10).Key(0, ui::keys::kScanUp).Wait(10).Key('c'); });  // the file window, cancelled
  EXPECT_EQ(exportWindow->exportFile, out);
  run.app->Shutdown();
  EXPECT_EQ(run.app->heapDifference, 0);
  const std::string written = test_support::ReadFile(out);
  EXPECT_FALSE(written.empty());
  EXPECT_TRUE(written.substr(0, written.size() / 2) == written.substr(written.size() / 2));  // appended
}

}  // namespace
}  // namespace plumo::exchange
