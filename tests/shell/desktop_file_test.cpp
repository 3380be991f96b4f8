// PLUMO.DSK: its bytes, reading it back, short, damaged and hostile files, the loading steps on
// the fixed windows, and the file written at shutdown of the real program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "e2e/app_harness.h"
#include "kit/headless_backend.h"
#include "kit/kit.h"
#include "platform/program_dir.h"
#include "shell/desktop_file.h"
#include "shell/fixed_windows.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "ui/desktop.h"
#include "ui/palette.h"
#include "ui/system_window.h"
#include "ui/list_box.h"

namespace plumo::shell {
namespace {

using test_support::ReadFile;
using test_support::WriteFile;

// Every field away from its start value.
DesktopSettings ChangedSettings() {
  // Bytes of zero, one and above are mixed here so that a field read from the wrong offset shows
  // up as a difference. Options are given in file order: mouse shape 3, printer port 2, then five
  // switches off.
  DesktopSettings s;
  s.options = {3, 2, 0, 0, 0, 0, 0};
  s.search.title = "apple pie";
  s.search.category = "dessert";
  // Eighty characters is the longest search text that survives: the field is 82 bytes wide and its
  // last two stay zero.
  s.search.anywhere = std::string(80, 'z');
  s.search.wholeWords = 1;
  s.search.anyMatch = 0;
  s.import.duplicateLog = "/home/ann/logs/dup.txt";
  // An empty path is a real value, not a missing one. Reading it back must replace the start path,
  // so a test can tell "field read" from "field left alone".
  s.import.invalidLog = "";
  s.import.duplicateHandling = 3;
  s.import.invalidHandling = 2;
  return s;
}

// The layout written out by hand, offset by offset.
std::string ChangedBytes() {
  // The size is 7 option bytes, three texts of 82, two switches, two paths of 256 and two handling
  // bytes: 7 + 246 + 2 + 512 + 2 = 769. Bytes not set below stay zero and serve as terminators and
  // padding.
  std::string b(769, '\0');
  b[0] = 3; b[1] = 2; b[2] = 0; b[3] = 0; b[4] = 0; b[5] = 0; b[6] = 0;
  b.replace(7, 9, "apple pie");
  b.replace(89, 7, "dessert");
  // The text fills 171 to 250, leaving 251 and 252 zero before the first switch at 253.
  b.replace(171, 80, std::string(80, 'z'));
  b[253] = 1;
  b[254] = 0;
  b.replace(255, 22, "/home/ann/logs/dup.txt");
  b[767] = 3;
  b[768] = 2;
  return b;
}

// Compares field by field with EXPECT, so one run reports each field that differs instead of
// stopping at the first. A field added to the settings must be added here too, or the round-trip
// tests will not notice its loss.
void ExpectSame(const DesktopSettings& a, const DesktopSettings& b) {
  const ui::Options &x = a.options, &y = b.options;
  EXPECT_EQ(x.mouseShape, y.mouseShape);
  EXPECT_EQ(x.printerPort, y.printerPort);
  EXPECT_EQ(x.autoTile, y.autoTile);
  EXPECT_EQ(x.stickyZoomOff, y.stickyZoomOff);
  EXPECT_EQ(x.showTime, y.showTime);
  EXPECT_EQ(x.showMemory, y.showMemory);
  EXPECT_EQ(x.showHelp, y.showHelp);
  EXPECT_EQ(a.search.title, b.search.title);
  EXPECT_EQ(a.search.category, b.search.category);
  EXPECT_EQ(a.search.anywhere, b.search.anywhere);
  EXPECT_EQ(a.search.wholeWords, b.search.wholeWords);
  EXPECT_EQ(a.search.anyMatch, b.search.anyMatch);
  EXPECT_EQ(a.import.duplicateLog, b.import.duplicateLog);
  EXPECT_EQ(a.import.invalidLog, b.import.invalidLog);
  EXPECT_EQ(a.import.duplicateHandling, b.import.duplicateHandling);
  EXPECT_EQ(a.import.invalidHandling, b.import.invalidHandling);
}

TEST(DesktopFileBytes, EveryFieldLandsAtItsOffsetAndReadsBack) {
  const std::string bytes = EncodeDesktop(ChangedSettings());
  ASSERT_EQ(bytes.size(), 769u);
  EXPECT_EQ(bytes, ChangedBytes());
  // Decoding overwrites settings that already hold start values, because a field that cannot be
  // read keeps what it had. Callers must fill the target first.
  DesktopSettings back = StartSettings("/p/");
  DecodeDesktop(bytes, back);
  ExpectSame(back, ChangedSettings());
  // The start values come back as themselves too.
  const DesktopSettings start = StartSettings("/p/");
  // This target is not filled with the start paths, so they have to come out of the bytes.
  DesktopSettings again;
  DecodeDesktop(EncodeDesktop(start), again);
  ExpectSame(again, start);
  // The file name is joined straight onto the directory, so the directory passed in must end with
  // a slash.
  EXPECT_EQ(start.import.duplicateLog, "/p/DUPLICAT.TXT");
  EXPECT_EQ(start.import.invalidLog, "/p/INVALID.TXT");
}

// The two kinds of text overflow differently. A search text is shortened to 80 characters, while a
// path that does not fit is dropped and its whole field written as zeros.
TEST(DesktopFileBytes, TextsAreCutToTheirFieldsWhenWritten) {
  DesktopSettings s = StartSettings("/p/");
  s.search.title = std::string(100, 'a');
  s.import.invalidLog = "/" + std::string(300, 'x');  // would name another file once cut
  // One slash and 254 letters make 255 bytes. With the closing zero they fill the 256-byte field,
  // so this is the longest path that is kept.
  s.import.duplicateLog = "/" + std::string(254, 'd');  // 255: fits exactly
  const std::string b = EncodeDesktop(s);
  EXPECT_EQ(b.substr(7, 82), std::string(80, 'a') + std::string(2, '\0'));
  EXPECT_EQ(b.substr(511, 256), std::string(256, '\0'));
  EXPECT_EQ(b.substr(255, 256), s.import.duplicateLog + '\0');
}

// Cuts the full layout at sizes around the field borders. A field counts only if its last byte is
// present, even when its text ended earlier: at 510 bytes the first path and its zero are there,
// but the field runs through offset 510 and needs 511 bytes, so the start path stays.
TEST(DesktopFileBytes, AShortFileGivesOnlyTheFieldsItHoldsWhole) {
  struct Case {
    size_t size;
    bool options, title, anywhere, switches, duplicateLog, invalidLog, handlings;
    uint8_t invalidHandling;
  };
  // A byte at offset n needs a size of at least n + 1. Size 254 therefore includes offset 253 but
  // not 254, and size 768 includes the duplicate handling at 767 but not the invalid handling at
  // 768.
  const Case cases[] = {
      {0, false, false, false, false, false, false, false, 1},
      {7, true, false, false, false, false, false, false, 1},
      {88, true, false, false, false, false, false, false, 1},   // title field one byte short
      {89, true, true, false, false, false, false, false, 1},
      {254, true, true, true, false, false, false, false, 1},   // whole words, not any match
      {510, true, true, true, true, false, false, false, 1},
      {766, true, true, true, true, true, false, false, 1},
      {768, true, true, true, true, true, true, true, 1},       // invalid handling missing
      {769, true, true, true, true, true, true, true, 2},
  };
  const DesktopSettings changed = ChangedSettings();
  const DesktopSettings start = StartSettings("/p/");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    DesktopSettings s = start;
    DecodeDesktop(ChangedBytes().substr(0, c.size), s);
    EXPECT_EQ(s.options.mouseShape, c.options ? 3 : 1);
    EXPECT_EQ(s.options.showHelp, c.options ? 0 : 1);
    EXPECT_EQ(s.search.title, c.title ? changed.search.title : "");
    EXPECT_EQ(s.search.anywhere, c.anywhere ? changed.search.anywhere : "");
    // The two switches start at opposite values, 0 for whole words and 1 for any match, and the
    // changed bytes flip both, so each shows by itself whether it was read.
    EXPECT_EQ(s.search.wholeWords, c.size >= 254 ? 1 : 0);
    EXPECT_EQ(s.search.anyMatch, c.switches ? 0 : 1);
    EXPECT_EQ(s.import.duplicateLog, c.duplicateLog ? changed.import.duplicateLog
                                                     : start.import.duplicateLog);
    // The changed path is empty, so an empty result proves the field was read and the start path
    // proves it was skipped.
    EXPECT_EQ(s.import.invalidLog, c.invalidLog ? "" : start.import.invalidLog);
    EXPECT_EQ(s.import.duplicateHandling, c.handlings ? 3 : 1);
    EXPECT_EQ(s.import.invalidHandling, c.invalidHandling);
  }
}

// Each byte is judged alone: a bad one loses only its own setting. The cases bound the mouse shape
// to 1 to 3, the port to at most 5, the duplicate handling to 1 to 3 and the invalid handling to 1
// or 2.
TEST(DesktopFileBytes, OutOfRangeBytesKeepTheStartValue) {
  struct Case {
    size_t offset;
    uint8_t value;
  };
  // One past each range, and 255.
  const Case cases[] = {{0, 0}, {0, 4}, {1, 6},   {1, 255}, {2, 2},   {3, 2},   {4, 2},
                        {5, 2}, {6, 2}, {253, 2}, {254, 9}, {767, 0}, {767, 4}, {768, 0},
                        {768, 3}};
  const DesktopSettings start = StartSettings("/p/");
  for (const Case& c : cases) {
    // The cast makes the trace print a number; a uint8_t would be streamed as a character.
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << " value " << int(c.value));
    std::string b = EncodeDesktop(start);
    b[c.offset] = static_cast<char>(c.value);
    DesktopSettings s = start;
    DecodeDesktop(b, s);
    ExpectSame(s, start);
  }
}

TEST(DesktopFileBytes, SearchTextsEndAtTheirZeroAByteTheyCannotHoldOrTheirLimit) {
  std::string b = EncodeDesktop(StartSettings("/p/"));
  // The field is full to its last byte, so the reader has to stop by itself at 80 and must not run
  // on into the category at 89.
  b.replace(7, 82, std::string(82, 'A'));                 // no zero at all
  b.replace(89, 10, std::string("cake\x01pie", 8));       // a control character ends it
  // The explicit length keeps the bytes behind the embedded zero; without it the literal would end
  // after "tea".
  b.replace(171, 6, std::string("tea\0xy", 6));           // bytes after the zero ignored
  b.replace(255, 256, std::string(256, 'q'));             // a path without its zero
  // The literal is split because a hex escape takes in as many hex digits as follow, and 'b' is
  // one of them.
  b.replace(511, 5, std::string("/a\xC8" "b\0", 5));      // a path keeps a byte above 126
  DesktopSettings s = StartSettings("/p/");
  DecodeDesktop(b, s);
  EXPECT_EQ(s.search.title, std::string(80, 'A'));
  EXPECT_EQ(s.search.category, "cake");
  EXPECT_EQ(s.search.anywhere, "tea");
  // With no zero in the field, the path stops at 255 bytes, one less than the field, so it can be
  // written back with its terminator.
  EXPECT_EQ(s.import.duplicateLog, std::string(255, 'q'));
  EXPECT_EQ(s.import.invalidLog, "/a\xC8" "b");
}

// Linux paths are bytes: a log path read back is every byte up to its zero, the bytes of UTF-8
// names and control bytes included, and is written back the same.
TEST(DesktopFileBytes, LogPathsKeepEveryByteUpToTheirZero) {
  // The last case is 255 bytes long, the most a path field holds, and consists almost wholly of
  // bytes above 126.
  const std::string cases[] = {"/tmp/odd/doubl\xC3\xA9s.txt", "/tmp/\xC3\xA9t\xC3\xA9/inv.txt",
                               std::string("/t/\x01\x1F\x7F\xFF") + "x", "/" + std::string(254, '\xE9')};
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    DesktopSettings saved = StartSettings("/p/");
    saved.import.duplicateLog = path;
    saved.import.invalidLog = path;
    const std::string b = EncodeDesktop(saved);
    // A different start directory from the one used for saving: if decoding left a path untouched,
    // "/q/" would show up and the final comparison of bytes would fail.
    DesktopSettings s = StartSettings("/q/");
    DecodeDesktop(b, s);
    EXPECT_EQ(s.import.duplicateLog, path);
    EXPECT_EQ(s.import.invalidLog, path);
    EXPECT_EQ(EncodeDesktop(s), b);
  }
}

// --- The file on disk ---

struct DirFixture {
  // Points the program directory at a fresh temporary one for the life of the fixture. The
  // destructor body runs before the members are destroyed, so the old directory is back in place
  // before the temporary one goes. Fixtures may be nested, as each restores what it found.
  DirFixture() : saved(platform::ProgramDir()) { platform::SetProgramDir(dir.path()); }
  ~DirFixture() { platform::SetProgramDir(saved); }
  test_support::TempDir dir{"dsk"};
  std::string saved;
};

TEST(DesktopFileDisk, ReadingRefusesWhatIsNotARegularFileAndTakesAtMost769Bytes) {
  DirFixture f;
  std::string bytes;
  EXPECT_FALSE(ReadDesktopBytes(f.dir / "PLUMO.DSK", bytes));  // missing
  // Opening a FIFO for reading normally waits for a writer. None exists here, so a reader that
  // opened it in the plain way would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo((f.dir / "fifo").c_str(), 0600), 0);
  EXPECT_FALSE(ReadDesktopBytes(f.dir / "fifo", bytes));  // and does not block
  std::filesystem::create_directory(f.dir / "dir");
  EXPECT_FALSE(ReadDesktopBytes(f.dir / "dir", bytes));
  // One MiB, far beyond the layout: an overlong file is accepted, but only its first 769 bytes are
  // taken.
  WriteFile(f.dir / "big", std::string(1 << 20, 'x'));
  EXPECT_TRUE(ReadDesktopBytes(f.dir / "big", bytes));
  EXPECT_EQ(bytes.size(), 769u);
}

// A desktop with its fixed windows on a headless screen. The base is built first, so the program
// directory is already the temporary one when the import member below asks for it. The kit is
// declared before the desktop that is built on it, and so outlives it.
struct DesktopFixture : DirFixture {
  DesktopFixture() : kit(std::make_unique<kit::HeadlessBackend>()), desktop(kit) {
    kit.SetMode(kit::kMode800x600x16);
    ui::SetDefaultPalette(kit);
    desktop.InitMouse();
    CreateFixedWindows(desktop);
  }
  // The search and import sections as plain values, in place of the windows'.
  bool Save() {
    const WindowSections sections{search, import};
    return SaveDesktop(desktop, sections);
  }
  // Loading changes the sections it is given, so the results are copied back into the fixture
  // afterwards.
  void Load() {
    WindowSections sections{search, import};
    LoadDesktop(desktop, sections);
    search = *sections.search;
    import = *sections.import;
  }
  kit::Kit kit;
  ui::Desktop desktop;
  search::SearchFields search;
  exchange::ImportSettingsSaved import = StartSettings(platform::ProgramDir()).import;
};

TEST(DesktopFileDisk, SavedThroughATemporaryFileAndLoadedIntoTheWindows) {
  DesktopFixture f;
  const DesktopSettings changed = ChangedSettings();
  f.desktop.options = changed.options;
  f.search = changed.search;
  f.import = changed.import;
  ASSERT_TRUE(f.Save());
  EXPECT_EQ(ReadFile(f.dir / "PLUMO.DSK"), ChangedBytes());
  // Saving goes through this temporary name in the same directory; after a successful save it must
  // be gone.
  EXPECT_FALSE(test_support::Exists(f.dir / "T PLUMO.DSK"));

  // Read before the next fixture is made, since that one moves the program directory to a new,
  // empty place.
  const std::string written = ReadFile(f.dir / "PLUMO.DSK");
  DesktopFixture g;  // the next run
  WriteFile(g.dir / "PLUMO.DSK", written);
  g.Load();
  DesktopSettings got{g.desktop.options, g.search, g.import};
  ExpectSame(got, changed);
}

TEST(DesktopFileDisk, WithoutTheSearchAndImportWindowsTheirSectionsKeepTheOldFile) {
  DesktopFixture f;
  // Both windows are closed so that the calls without sections find nothing to take search and
  // import values from.
  f.desktop.windows.search->Done(true);  // as when neither window exists
  f.desktop.windows.import->Done(true);
  WriteFile(f.dir / "PLUMO.DSK", ChangedBytes());
  // No windows: loading takes the options only, saving keeps the old sections.
  LoadDesktop(f.desktop);
  EXPECT_EQ(f.desktop.options.mouseShape, 3);
  f.desktop.options.mouseShape = 2;
  ASSERT_TRUE(SaveDesktop(f.desktop));
  std::string want = ChangedBytes();
  // Only the first byte may differ: the other options were loaded from the same file, and bytes 7
  // to 768 must be carried over from it.
  want[0] = 2;
  EXPECT_EQ(ReadFile(f.dir / "PLUMO.DSK"), want);
  // No old file either: the start values.
  std::filesystem::remove(f.dir / "PLUMO.DSK");
  ASSERT_TRUE(SaveDesktop(f.desktop));
  DesktopSettings start = StartSettings(f.dir.path());
  // The options still come from the desktop; only the two sections without a source fall back to
  // start values.
  start.options = f.desktop.options;
  EXPECT_EQ(ReadFile(f.dir / "PLUMO.DSK"), EncodeDesktop(start));
}

TEST(DesktopFileDisk, AFailedWriteLeavesTheOldFileAndAPlantedLinkIsNotFollowed) {
  DesktopFixture f;
  WriteFile(f.dir / "PLUMO.DSK", "old");
  // The temporary name is a directory: nothing can be written, the old file stays.
  std::filesystem::create_directory(f.dir / "T PLUMO.DSK");
  // Failure is reported through the return value, and it must come before the real file is
  // touched.
  EXPECT_FALSE(SaveDesktop(f.desktop));
  EXPECT_EQ(ReadFile(f.dir / "PLUMO.DSK"), "old");
  std::filesystem::remove(f.dir / "T PLUMO.DSK");
  // The temporary name and the file itself are links to another file: that file is untouched,
  // the links are replaced by the new file.
  WriteFile(f.dir / "victim", "keep me");
  std::filesystem::create_symlink(f.dir / "victim", f.dir / "T PLUMO.DSK");
  std::filesystem::remove(f.dir / "PLUMO.DSK");
  std::filesystem::create_symlink(f.dir / "victim", f.dir / "PLUMO.DSK");
  EXPECT_TRUE(SaveDesktop(f.desktop));
  EXPECT_EQ(ReadFile(f.dir / "victim"), "keep me");
  // ReadFile would follow a link, so the content alone could not show that the link itself was
  // replaced.
  EXPECT_FALSE(std::filesystem::is_symlink(f.dir / "PLUMO.DSK"));
  EXPECT_EQ(ReadFile(f.dir / "PLUMO.DSK").size(), 769u);
}

TEST(DesktopFileLoading, ShowBytesOfZeroRemoveTheirWindowsAndOthersKeepThem) {
  struct Case {
    uint8_t time, memory, help;
    int windows;
  };
  // Seven windows remain whatever these bytes say, and each nonzero byte keeps one more: 0, 1, 1
  // gives 9. The values 2, 7 and 255 are out of range, so the start value 1 stays and all ten
  // windows are kept.
  const Case cases[] = {{0, 0, 0, 7}, {0, 1, 1, 9}, {1, 0, 1, 9}, {1, 1, 0, 9}, {2, 7, 255, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.time) << int(c.memory) << int(c.help));
    // Built anew for each case, because loading removes windows from the desktop.
    DesktopFixture f;
    std::string b = EncodeDesktop(StartSettings(f.dir.path()));
    b[4] = static_cast<char>(c.time);
    b[5] = static_cast<char>(c.memory);
    b[6] = static_cast<char>(c.help);
    WriteFile(f.dir / "PLUMO.DSK", b);
    LoadDesktop(f.desktop);
    EXPECT_EQ(f.desktop.WindowCount(), c.windows);
    EXPECT_EQ(f.desktop.windows.time == nullptr, c.time == 0);
    EXPECT_EQ(f.desktop.windows.memory == nullptr, c.memory == 0);
    EXPECT_EQ(f.desktop.windows.help == nullptr, c.help == 0);
    EXPECT_EQ(f.desktop.options.showTime, c.time == 0 ? 0 : 1);
    EXPECT_EQ(f.desktop.options.showHelp, c.help == 0 ? 0 : 1);
  }
}

TEST(DesktopFileLoading, ThePointerTakesTheSavedShape) {
  DesktopFixture f;
  std::string b = EncodeDesktop(StartSettings(f.dir.path()));
  b[0] = 3;
  WriteFile(f.dir / "PLUMO.DSK", b);
  LoadDesktop(f.desktop);
  EXPECT_EQ(f.desktop.options.mouseShape, 3);
  // A second kit given shape 3 directly supplies the expected masks, so no copy of the bitmap is
  // needed here.
  kit::Kit other(std::make_unique<kit::HeadlessBackend>());
  ui::SetPointerShape(other, 3);
  EXPECT_EQ(f.kit.pointer().masks, other.pointer().masks);
  EXPECT_EQ(f.kit.pointer().hotX, 4);
}

TEST(DesktopFileLoading, StickyZoomSavedOnReanchorsTheIconsControls) {
  DesktopFixture f;
  auto* system = dynamic_cast<ui::SystemWindow*>(f.desktop.windows.system);
  ASSERT_NE(system, nullptr);
  // Taken before loading, as the test measures how far the list is moved.
  const int listX = system->textList()->x1, listY = system->textList()->y1;
  std::string b = EncodeDesktop(StartSettings(f.dir.path()));
  b[2] = 0;  // auto tile off, so the frame opens where sticky zoom puts it
  b[3] = 0;  // sticky zoom on
  WriteFile(f.dir / "PLUMO.DSK", b);
  LoadDesktop(f.desktop);
  EXPECT_EQ(f.desktop.options.stickyZoomOff, 0);
  // Moved from the remembered open place (184, 158) to the one anchored at the icon's corner.
  const int dx = 0 + 80 - 327 - 184, dy = 0 - 158;
  EXPECT_EQ(system->textList()->x1, listX + dx);
  EXPECT_EQ(system->textList()->y1, listY + dy);
  // Opened, the frame holds its list at its own place.
  system->ToggleZoom(false);
  // Measured from the frame's own corner, so the check holds wherever the frame opens.
  EXPECT_EQ(system->textList()->x1, system->x1 + 17);
  EXPECT_EQ(system->textList()->y1, system->y1 + 27);
}

// --- The real program ---

TEST(DesktopFileProgram, ShutdownWritesTheFileAndTheNextRunStartsFromIt) {
  std::string written;
  {
    e2e::AppRun run;
    run.script().Wait(2);
    run.StartAndLoop();
    ui::Desktop& d = run.desktop();
    // Set after the loop and before Shutdown, which writes the options as they stand then. Time is
    // off while memory and help are on, so the next run can compare a missing icon with a present
    // one.
    d.options = {2, 4, 0, 1, 0, 1, 1};
    run.app->Shutdown();
    EXPECT_EQ(run.app->heapDifference, 0);
    written = ReadFile(run.dir + "PLUMO.DSK");
    ASSERT_EQ(written.size(), 769u);
    // The length 7 is needed because the text contains zero bytes.
    EXPECT_EQ(written.substr(0, 7), std::string("\x02\x04\x00\x01\x00\x01\x01", 7));
  }
  e2e::AppRun next;
  // Each run has its own directory, so the file is carried over by hand, and before the start,
  // when it is read.
  WriteFile(next.dir + "PLUMO.DSK", written);
  next.script().Wait(2);
  next.StartAndLoop();
  ui::Desktop& d = next.desktop();
  EXPECT_EQ(d.options.mouseShape, 2);
  EXPECT_EQ(d.options.printerPort, 4);
  EXPECT_EQ(d.options.autoTile, 0);
  EXPECT_EQ(d.windows.time, nullptr);  // absent from the first screen
  int timeArea = 0, memoryArea = 0;  // lit pixels where the icons stand
  // Each area is 60 by 20 pixels, 1200 in all, with the memory icon 22 rows below the time icon.
  // The lit memory area also proves that the screen was drawn, so an empty time area is not just a
  // blank screen.
  for (int y = 0; y <= 19; ++y)
    for (int x = 244; x <= 303; ++x) {
      timeArea += next.Shown(x, y) != 0;
      memoryArea += next.Shown(x, y + 22) != 0;
    }
  EXPECT_EQ(timeArea, 0);
  EXPECT_GT(memoryArea, 500);
  EXPECT_NE(d.windows.memory, nullptr);
  next.app->Shutdown();
  EXPECT_EQ(next.app->heapDifference, 0);
}

TEST(DesktopFileProgram, SearchAndImportSettingsSurviveARestartThroughTheirWindows) {
  const DesktopSettings changed = ChangedSettings();
  std::string written;
  {
    e2e::AppRun run;
    run.script().Wait(2);
    // StartUp and MainLoop are called separately here, so that the windows can be filled in
    // between.
    ASSERT_TRUE(run.app->StartUp());
    search::SearchWindow* searchWindow = search::SearchWindowOf(run.desktop());
    exchange::ImportWindow* importWindow = exchange::ImportWindowOf(run.desktop());
    // The program is already started, so it has to be shut down before the skip leaves the test.
    if (searchWindow == nullptr || importWindow == nullptr) {
      run.app->Shutdown();
      GTEST_SKIP() << "the search or import window does not exist in this build";
    }
    searchWindow->SetFields(changed.search);
    {
      exchange::ImportSettingsSaved import = changed.import;  // freed before the heap check
      import.duplicateLog = run.dir + "dup.txt";              // paths of this run's own directory
      import.invalidLog = run.dir + "bad.txt";
      importWindow->Restore(import);
    }
    run.app->MainLoop();
    run.app->Shutdown();
    EXPECT_EQ(run.app->heapDifference, 0);
    written = ReadFile(run.dir + "PLUMO.DSK");
    ASSERT_EQ(written.size(), 769u);
    // The search section is three texts of 82 bytes and two switches, 248 bytes from offset 7 to
    // 254.
    EXPECT_EQ(written.substr(7, 248), ChangedBytes().substr(7, 248));  // search section
    // The 8 covers the seven letters of the file name and the closing zero.
    EXPECT_EQ(written.substr(255, run.dir.size() + 8), run.dir + "dup.txt" + '\0');
    EXPECT_EQ(written.substr(511, run.dir.size() + 8), run.dir + "bad.txt" + '\0');
    EXPECT_EQ(written.substr(767), ChangedBytes().substr(767));
  }
  e2e::AppRun next;
  WriteFile(next.dir + "PLUMO.DSK", written);
  next.script().Wait(2);
  ASSERT_TRUE(next.app->StartUp());
  {
    // The copies live in an inner block so that their strings are freed before the heap difference
    // is checked.
    const search::SearchFields search = search::SearchWindowOf(next.desktop())->Fields();
    const exchange::ImportSettingsSaved import = exchange::ImportWindowOf(next.desktop())->Saved();
    EXPECT_EQ(search.title, changed.search.title);
    EXPECT_EQ(search.category, changed.search.category);
    EXPECT_EQ(search.anywhere, changed.search.anywhere);
    EXPECT_EQ(search.wholeWords, 1);
    EXPECT_EQ(search.anyMatch, 0);
    // The path is cut out of the file up to its zero. It names the first run's directory, so it
    // cannot be mistaken for a start value of this run.
    EXPECT_EQ(import.duplicateLog, written.substr(255, written.find('\0', 255) - 255));
    EXPECT_EQ(import.invalidLog, written.substr(511, written.find('\0', 511) - 511));
    EXPECT_EQ(import.duplicateHandling, 3);
    EXPECT_EQ(import.invalidHandling, 2);
  }
  next.app->MainLoop();
  next.app->Shutdown();
  EXPECT_EQ(next.app->heapDifference, 0);
}

TEST(DesktopFileProgram, StartingWithASavedPortOpensNoPrinterTarget) {
  // This run is never started; it only lends a directory for the printer targets to point into.
  e2e::AppRun run;
  const char* names[] = {"PLUMO_LPT1", "PLUMO_LPT2", "PLUMO_LPT3", "PLUMO_COM1", "PLUMO_COM2"};
  for (const char* n : names) ::setenv(n, (run.dir + n).c_str(), 1);
  for (uint8_t port : {1, 2, 4}) {
    std::string b = EncodeDesktop(StartSettings(run.dir));
    b[1] = static_cast<char>(port);
    WriteFile(run.dir + "PLUMO.DSK", b);
    e2e::AppRun again;  // its own directory; the targets point into the first one
    WriteFile(again.dir + "PLUMO.DSK", b);
    again.script().Wait(2);
    again.StartAndLoop();
    // Shows that the port was really loaded, without which the missing target files would prove
    // nothing.
    EXPECT_EQ(again.desktop().options.printerPort, port);
    again.app->Shutdown();
  }
  for (const char* n : names) {
    // A file at one of these paths would mean that a target had been opened. The variables are
    // then removed so that later tests do not inherit them.
    EXPECT_FALSE(test_support::Exists(run.dir + n)) << n;
    ::unsetenv(n);
  }
}

TEST(DesktopFileProgram, AHostileFileNeitherCrashesNorRedirectsTheWrite) {
  // Every byte 0xFF, then random-looking bytes: the program starts and ends normally and writes
  // a sound file in its place.
  for (const std::string& content :
       {std::string(769, '\xFF'), std::string(5000, '\x01'), std::string("\x03\x00", 2)}) {
    e2e::AppRun run;
    WriteFile(run.dir + "PLUMO.DSK", content);
    run.script().Wait(2);
    run.StartAndLoop();
    run.app->Shutdown();
    EXPECT_EQ(run.app->heapDifference, 0);
    const std::string after = ReadFile(run.dir + "PLUMO.DSK");
    // The full length is expected whether the file held 2, 769 or 5000 bytes, since the shutdown
    // replaces it whole.
    ASSERT_EQ(after.size(), 769u);
    DesktopSettings s = StartSettings(run.dir);
    DecodeDesktop(after, s);
    EXPECT_GE(s.options.mouseShape, 1);
    EXPECT_LE(s.options.mouseShape, 3);
    EXPECT_LE(s.options.printerPort, 5);
  }
}

}  // namespace
}  // namespace plumo::shell
