#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/bios_ticks.h"
#include "platform/drive_list.h"
#include "platform/mem_available.h"
#include "platform/red_message.h"
#include "platform/shift_flags.h"
#include "platform/start_dir.h"

namespace plumo::platform {
namespace {

// Times are given in microseconds since midnight.
constexpr int64_t kSecond = 1000000;

// The count is seconds * 1193182 / 65536, rounded down. A negative time gives 0 instead of
// wrapping round to a huge unsigned number.
TEST(BiosTicks, FormulaAtKnownTimes) {
  struct Case {
    int64_t micros;
    uint32_t ticks;
  } cases[] = {
      {0, 0},
      {kSecond - 1, 18},            // 18.2 a second, floored
      {kSecond, 18},
      {55 * 1000, 1},               // 0.055 s: 1.0014 ticks
      {54 * 1000, 0},               // 0.054 s: 0.983 ticks
      {3600 * kSecond, 65543},      // 3600 * 1193182 / 65536 = 65543.0
      {12 * 3600 * kSecond, 786521},    // noon: 786521.2
      {86400 * kSecond - 1, 1573042},  // last count before midnight: 1573042.6
      {-5, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TicksAtMicroseconds(c.micros), c.ticks) << c.micros;
}

// A time of day the test moves by hand, for the tick count's source.
int64_t fakeMicros = 0;
int64_t FakeTimeOfDay() { return fakeMicros; }

TEST(BiosTicks, ClockRunsAtAboutEighteenTicksASecond) {
  uint32_t now = BiosTicks();
  EXPECT_LE(now, 1573042u);
  // 120 ms on an injected clock: two ticks have passed, give or take one.
  fakeMicros = 10 * 3600 * kSecond + 123456;
  now = BiosTicks(FakeTimeOfDay);
  fakeMicros += 120 * 1000;
  uint32_t later = BiosTicks(FakeTimeOfDay);
  EXPECT_NEAR(static_cast<double>(later - now), 2.2, 1.3);
  // On the local clock the ticks follow the time that really passed, however long the wait
  // took on a busy machine; across midnight the count starts again.
  const int64_t before = LocalMicrosSinceMidnight();
  now = BiosTicks();
  usleep(120 * 1000);
  later = BiosTicks();
  const int64_t after = LocalMicrosSinceMidnight();
  if (later >= now && after >= before) {
    EXPECT_GE(later, TicksAtMicroseconds(before));
    EXPECT_LE(later, TicksAtMicroseconds(after));
    EXPECT_GE(later - now, 1u) << "120 ms hold at least one tick";
  }
}

TEST(ShiftFlags, EitherShiftKeySetsItsBit) {
  EXPECT_EQ(ShiftFlagsOf(false, false), 0);
  EXPECT_EQ(ShiftFlagsOf(false, true), 1);
  EXPECT_EQ(ShiftFlagsOf(true, false), 2);
  EXPECT_EQ(ShiftFlagsOf(true, true), 3);
  EXPECT_FALSE(ShiftHeld(0x04));  // Ctrl alone is no Shift
  // 0x05 is 0x04 plus bit 0; only the two low bits decide, whatever else is set.
  EXPECT_TRUE(ShiftHeld(0x05));
}

// A figure counts only with the unit kB and is multiplied by 1024. A missing line, a non-number,
// another unit or a number too large for 64 bits gives nullopt, which differs from a genuine 0.
TEST(MemAvailable, ParsesTheMeminfoLineInBytes) {
  struct Case {
    const char* text;
    std::optional<uint64_t> bytes;
  } cases[] = {
      {"MemTotal:       16318412 kB\nMemFree:          412580 kB\nMemAvailable:    9384472 kB\n",
       9384472ull * 1024},
      {"MemAvailable: 1 kB", 1024},
      {"MemAvailable:\t0 kB\n", 0},
      {"MemFree: 5 kB\n", std::nullopt},
      {"MemAvailable: lots\n", std::nullopt},
      {"MemAvailable: 5 MB\n", std::nullopt},
      {"MemAvailable: 99999999999999999999999 kB\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseMemAvailable(c.text), c.bytes) << c.text;
  EXPECT_GT(MemAvailable(), 128u * 1024);
}

TEST(StartDir, ChdirBackAfterMovingAway) {
  char tmpl[] = "/tmp/plumo-start-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  char before[PATH_MAX];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  ASSERT_EQ(chdir(tmpl), 0);
  RecordStartDir();
  // The expected path is canonical because the working directory is reported with symlinks
  // resolved, and /tmp may be one.
  EXPECT_EQ(std::filesystem::path(StartDir()), std::filesystem::canonical(tmpl));
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_TRUE(RestoreStartDir());
  char now[PATH_MAX];
  ASSERT_NE(getcwd(now, sizeof now), nullptr);
  EXPECT_EQ(std::filesystem::path(now), std::filesystem::canonical(tmpl));
  // A start directory that vanished: the restore fails and the current directory stays.
  ASSERT_EQ(chdir("/"), 0);
  std::filesystem::remove(tmpl);
  EXPECT_FALSE(RestoreStartDir());
  // The working directory belongs to the whole process, so later tests need it back where it was.
  ASSERT_EQ(chdir(before), 0);
}

TEST(DriveList, RootAndHomeWhenItExists) {
  const char* saved = getenv("HOME");
  // Copied at once, since setenv below may invalidate the pointer that getenv returned.
  std::string savedHome = saved ? saved : "";
  char tmpl[] = "/tmp/plumo-home-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  setenv("HOME", tmpl, 1);
  auto drives = DriveList();
  ASSERT_EQ(drives.size(), 2u);
  EXPECT_EQ(drives[0].label, "/");
  EXPECT_EQ(drives[0].path, "/");
  EXPECT_EQ(drives[1].label, "~");
  EXPECT_EQ(drives[1].path, std::string(tmpl) + "/");
  std::filesystem::remove(tmpl);
  EXPECT_EQ(DriveList().size(), 1u);  // $HOME names nothing
  unsetenv("HOME");
  EXPECT_EQ(DriveList().size(), 1u);
  // If HOME was not set at the start, the unsetenv above has already restored that state.
  if (saved) setenv("HOME", savedHome.c_str(), 1);
}

// The sample recipes of an installed program (bin/ beside share/plumo/samples/) and of a build
// tree (samples/ beside the programs); the installed place wins when both are there.
TEST(DriveList, SamplesFolderOfAnInstallOrABuildTree) {
  char tmpl[] = "/tmp/plumo-samples-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string root = std::string(tmpl) + "/";
  const std::string bin = root + "bin/";
  std::filesystem::create_directories(bin);
  EXPECT_EQ(SamplesDir(bin), "");
  EXPECT_EQ(SamplesDir(""), "");
  std::filesystem::create_directories(bin + "samples");
  EXPECT_EQ(SamplesDir(bin), bin + "samples/");
  EXPECT_EQ(SamplesDir(root + "bin"), bin + "samples/") << "an executable directory without its slash";
  std::filesystem::create_directories(root + "share/plumo/samples");
  EXPECT_EQ(SamplesDir(bin), root + "share/plumo/samples/");
  std::filesystem::remove_all(tmpl);
}

TEST(RedMessages, TextsAsTheUserSeesThem) {
  EXPECT_EQ(MemoryFailureText(), "Plumo requires at least 384 kb free memory.\n\npress any key");
  // Without a chipset there is no memory size to report, and the key prompt follows on the same
  // line instead of a new one.
  EXPECT_EQ(VideoFailureText(0, 0),
            "Plumo requires a SVGA video system with at least 512 kb memory.\n\n  found no SVGA  press any key");
  EXPECT_EQ(VideoFailureText(1, 256),
            "Plumo requires a SVGA video system with at least 512 kb memory.\n\n"
            "  found VESA BIOS with 256 kb memory\n  press any key");
  struct Case {
    int chipset;
    const char* name;
  } names[] = {{0, "no SVGA"},       {1, "VESA BIOS"},     {3, "AHEAD SVGA"},
               {4, "ATI SVGA"},      {9, "Chips & Technologies SVGA"},
               {10, "Genoa SVGA"},   {11, "Oak SVGA"},     {14, "Paradise SVGA"},
               {15, "Trident SVGA"}, {18, "Tseng SVGA"},   {19, "Video 7 SVGA"}, {20, ""}};
  for (const auto& n : names) EXPECT_EQ(ChipsetName(n.chipset), n.name) << n.chipset;
}

TEST(RedMessages, WrittenInRedAndNoWaitWithoutATerminal) {
  // The escape codes select a red foreground (31) on black (40); the closing 0 resets the
  // terminal's attributes.
  EXPECT_EQ(RedText("x"), "\x1b[31;40mx\x1b[0m");
  if (isatty(STDIN_FILENO)) GTEST_SKIP() << "standard input is a terminal: the message would wait for a key";
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  ShowRedMessage(MemoryFailureText(), out);  // returns at once: no terminal to wait on
  // Switching a stdio stream from writing to reading needs a reposition in between, and the text
  // has to be read from its start.
  std::rewind(out);
  char buf[256] = {};
  size_t n = std::fread(buf, 1, sizeof buf - 1, out);
  std::fclose(out);
  EXPECT_EQ(std::string(buf, n), RedText(MemoryFailureText()) + "\n");
}

}  // namespace
}  // namespace plumo::platform
