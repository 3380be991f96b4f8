#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kit/headless_backend.h"
#include "kit/kit.h"
#include "kit/picture.h"
#include "platform/heap_counter.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"

namespace plumo::kit {
namespace {

struct Fixture {
  Kit kit{std::make_unique<HeadlessBackend>()};
  HeadlessBackend& script = Headless(kit);
};

TEST(HeadlessInput, StepsArriveInOrderOnePerPump) {
  Fixture f;
  f.kit.MouseInit();
  f.script.MoveMouse(100, 200).Press(kLeftButton).Key('a').Release(kLeftButton).Key(0, 0x3B);
  int x, y, b;
  f.kit.MouseRead(x, y, b);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 200);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(f.kit.MouseButtons(), kLeftButton);
  EXPECT_EQ(f.kit.ReadKey(), (Key{'a', 0}));          // this pump released the button
  EXPECT_EQ(f.kit.MouseButtons(), 0);                  // and this one queued F1
  EXPECT_EQ(f.kit.ReadKey(), (Key{0, 0x3B}));
  EXPECT_EQ(f.kit.ReadKey(), (Key{0, 0}));
  EXPECT_TRUE(f.script.ScriptExhausted());
}

TEST(HeadlessInput, ButtonsCombineAndReleaseSeparately) {
  Fixture f;
  f.kit.MouseInit();
  f.script.Press(kLeftButton).Press(kMiddleButton).Release(kLeftButton).Press(kRightButton);
  std::vector<int> seen;
  for (int i = 0; i < 4; ++i) seen.push_back(f.kit.MouseButtons());
  EXPECT_EQ(seen, (std::vector<int>{1, 5, 4, 6}));
}

TEST(HeadlessInput, WaitAndTicksAdvanceOnlyByTheirSteps) {
  Fixture f;
  f.script.AdvanceTicks(5).Wait(3).Key('x');
  EXPECT_EQ(f.kit.Ticks(), 0u);
  f.kit.Pump();
  EXPECT_EQ(f.kit.Ticks(), 5u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f.kit.ReadKey(), (Key{})) << i;
  EXPECT_EQ(f.kit.ReadKey(), (Key{'x', 0}));
  f.kit.Idle();
  EXPECT_EQ(f.kit.Ticks(), 6u);
}

TEST(HeadlessInput, NoPressOrReleaseGoesUnseenByAPollingLoop) {
  // A loop that reads the mouse once and the keyboard twice a pass, as the dispatcher does.
  Fixture f;
  f.kit.MouseInit();
  f.script.Click(50, 60).Click(50, 60).Key('z');
  std::vector<int> seen;
  int x, y, b;
  for (int pass = 0; pass < 12; ++pass) {
    f.kit.MouseRead(x, y, b);
    if (seen.empty() || seen.back() != b) seen.push_back(b);
    if (f.kit.KeyWaiting()) {
      EXPECT_EQ(f.kit.ReadKey(), (Key{'z', 0}));
    }
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 0, 1, 0}));
  EXPECT_TRUE(f.script.ScriptExhausted());
}

TEST(HeadlessInput, ButtonStepWaitsOnlyBoundedlyForAReader) {
  // A keyboard-only loop never reads the buttons: the script still moves on.
  Fixture f;
  f.kit.MouseInit();
  f.script.Press().Release().Key('k');
  Key key;
  int pumps = 0;
  while (!(key = f.kit.ReadKey()).code && pumps < 100) ++pumps;
  EXPECT_EQ(key, (Key{'k', 0}));
  EXPECT_LE(pumps, HeadlessBackend::kButtonPatience + 3);
}

TEST(HeadlessInput, RunningHoldsNoMoreHeapThanAtStart) {
  // The heap check at exit compares with a mark taken after start-up: nothing the kit does
  // later may keep memory (lazy tables, growing queues).
  Fixture f;
  f.kit.MouseInit();
  f.kit.MouseVisible(true);
  f.script.Click(10, 10).Key('q').AdvanceTicks(3);  // the script is the test's, made first
  const int64_t mark = platform::HeapBytesHeld();
  f.kit.SetActivePage(1);
  f.kit.SetColor(5);
  f.kit.FillRect(0, 799, 0, 599);
  f.kit.Dissolve(100);
  const int poly[] = {0, 0, 100, 0, 50, 80};
  f.kit.FillPolygon(poly, 3);
  for (int i = 0; i < 1000; ++i) f.kit.PushKey({'a', 0});
  for (int i = 0; i < 1000; ++i) f.kit.ReadKey();
  int x, y, b;
  for (int i = 0; i < 10; ++i) f.kit.MouseRead(x, y, b);
  EXPECT_EQ(platform::HeapBytesHeld(), mark);
}

TEST(HeadlessInput, KeyStepCarriesShiftState) {
  Fixture f;
  f.script.Key(0, 0x0F, 1).Key('a').SetShift(2);
  f.kit.Pump();
  EXPECT_EQ(f.kit.ShiftFlags(), 1);
  f.kit.Pump();
  EXPECT_EQ(f.kit.ShiftFlags(), 0);
  f.kit.Pump();
  EXPECT_EQ(f.kit.ShiftFlags(), 2);
}

TEST(HeadlessInput, LimitsClampThePositionAndMotionCountsRawMovement) {
  Fixture f;
  f.kit.MouseInit();
  f.kit.MouseLimits(100, 200, 50, 150);
  f.script.MoveMouse(10, 10).MoveMouse(500, 120).MoveMouse(150, 100);
  int x, y, b;
  f.kit.MouseRead(x, y, b);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 50);
  f.kit.MouseRead(x, y, b);
  EXPECT_EQ(x, 200);
  EXPECT_EQ(y, 120);
  int dx, dy;
  f.kit.MouseMotion(dx, dy);  // applies the last move: 0,0 -> 10,10 -> 500,120 -> 150,100
  EXPECT_EQ(dx, 150);
  EXPECT_EQ(dy, 100);
  f.kit.MouseMotion(dx, dy);  // read since the last reading: nothing
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 0);
  // Narrowing the limits moves the reported position inside them at once.
  f.kit.MouseLimits(300, 400, 300, 400);
  EXPECT_EQ(f.kit.pointer().x, 300);
  EXPECT_EQ(f.kit.pointer().y, 300);
  // Swapped and out-of-page limits are put in order and cut to the page.
  f.kit.MouseLimits(900, -5, 700, 10);
  f.script.MoveMouse(2000, 2000);
  f.kit.MouseRead(x, y, b);
  EXPECT_EQ(x, 799);
  EXPECT_EQ(y, 599);
}

TEST(HeadlessInput, SetPositionMovesThePointerButNotTheCounters) {
  Fixture f;
  f.kit.MouseInit();
  f.script.MoveMouse(10, 10);
  int dx, dy;
  f.kit.MouseMotion(dx, dy);
  f.kit.MouseMove(300, 250);
  int x, y, b;
  f.kit.MouseRead(x, y, b);
  EXPECT_EQ(x, 300);
  EXPECT_EQ(y, 250);
  f.script.MoveMouse(305, 240);
  f.kit.MouseMotion(dx, dy);
  EXPECT_EQ(dx, 5);
  EXPECT_EQ(dy, -10);
}

TEST(HeadlessInput, NoMouseReportsNoButtonsAtTheOrigin) {
  auto backend = std::make_unique<HeadlessBackend>();
  backend->SetNoMouse();
  Kit kit(std::move(backend));
  EXPECT_LE(kit.MouseInit(), 0);
  Headless(kit).MoveMouse(100, 100).Press(kLeftButton | kMiddleButton).MoveMouse(200, 200);
  int x = -1, y = -1, b = -1, dx = -1, dy = -1;
  kit.MouseRead(x, y, b);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(kit.MouseButtons(), 0);
  kit.MouseMotion(dx, dy);
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 0);
  kit.MouseVisible(true);
  EXPECT_FALSE(kit.mouseShown());
}

TEST(HeadlessInput, FlushAndWaitDropsQueuedKeysAndEndsWithTheScript) {
  Fixture f;
  f.kit.PushKey({'q', 0});
  f.script.Wait(2).Key('k');
  EXPECT_EQ(f.kit.FlushAndWait(), (Key{'k', 0}));
  EXPECT_EQ(f.kit.Ticks(), 2u);  // two idle passes while waiting
  EXPECT_EQ(f.kit.FlushAndWait(), (Key{}));  // nothing more can come
}

TEST(HeadlessInput, ExhaustedScriptDeliversAltXWhenAsked) {
  Fixture f;
  f.script.SetAltXWhenExhausted();
  f.script.Key('a');
  EXPECT_EQ(f.kit.ReadKey(), (Key{'a', 0}));
  EXPECT_EQ(f.kit.ReadKey(), (Key{0, 0x2D}));
  EXPECT_EQ(f.kit.FlushAndWait(), (Key{0, 0x2D}));
  EXPECT_FALSE(f.script.InputEnded());
}

TEST(HeadlessInput, KeyQueueHoldsAtMostItsSize) {
  Fixture f;
  for (int i = 0; i < 100; ++i) f.kit.PushKey({static_cast<uint8_t>('a' + i % 26), 0});
  EXPECT_EQ(f.kit.keysQueued(), kKeyQueueSize);
  EXPECT_EQ(f.kit.ReadKey(), (Key{'a', 0}));
  f.kit.FlushKeys();
  EXPECT_EQ(f.kit.ReadKey(), (Key{}));
  // Around the ring many times: order kept, nothing lost below the limit.
  uint8_t next = 0, expect = 0;
  for (int round = 0; round < 20; ++round) {
    for (int i = 0; i < 20; ++i) f.kit.PushKey({next++, 0});
    for (int i = 0; i < 20; ++i) ASSERT_EQ(f.kit.ReadKey(), (Key{expect++, 0})) << round;
  }
  EXPECT_EQ(f.kit.keysQueued(), 0u);
}

TEST(HeadlessInput, PumpSeesEachChangeOfThePicture) {
  Fixture f;
  f.kit.Pump();
  uint64_t shows = f.script.shows();
  f.kit.Pump();
  EXPECT_EQ(f.script.shows(), shows);  // nothing changed
  f.kit.SetVisualPage(1);
  f.kit.Pump();
  EXPECT_EQ(f.script.shows(), shows + 1);
}

// ---- snapshots ----

struct Png {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  bool ok = false;
  std::array<int, 3> At(int x, int y) const {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
};

// Reads an 8-bit RGB PNG from an open stream; ok stays false on any error.
Png ReadPngStream(FILE* file) {
  Png out;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return Png{};
  }
  png_init_io(png, file);
  png_read_info(png, info);
  out.width = static_cast<int>(png_get_image_width(png, info));
  out.height = static_cast<int>(png_get_image_height(png, info));
  if (png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB && png_get_bit_depth(png, info) == 8) {
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
    for (int y = 0; y < out.height; ++y)
      png_read_row(png, &out.rgb[static_cast<size_t>(y) * out.width * 3], nullptr);
    png_read_end(png, nullptr);
    out.ok = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return out;
}

Png ReadPng(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return Png{};
  Png out = ReadPngStream(file);
  std::fclose(file);
  return out;
}

class TempDir : public test_support::TempDir {
 public:
  TempDir() : test_support::TempDir("kit") {}
  std::string File(const std::string& name) const { return path() + name; }
};

TEST(Snapshot, WritesTheVisualPageWithThePointerByTheMaskRule) {
  Fixture f;
  const uint8_t palette[] = {0, 0, 0,  63, 0, 0,  0, 42, 0};  // 0 black, 1 red, 2 green
  f.kit.SetPaletteBlock(0, 3, palette);
  const uint8_t white[] = {63, 63, 63, 21, 21, 21};             // 15 white, (16 ignored)
  f.kit.SetPaletteBlock(15, 1, white);
  const uint8_t yellow[] = {63, 63, 0};
  f.kit.SetPaletteBlock(14, 1, yellow);
  f.kit.SetActivePage(1);
  f.kit.SetColor(2);
  f.kit.FillRect(0, 799, 0, 599);  // page 1 green, never shown
  f.kit.SetActivePage(0);
  f.kit.SetColor(1);
  f.kit.FillRect(0, 799, 0, 599);  // visual page red
  // Pointer shape: row 0 keeps the screen where the screen mask is set, row 1 is all cursor
  // (XOR 15 over screen AND 0 -> 15), row 2 keeps the screen and XORs it (1 ^ 15 = 14).
  uint16_t masks[32] = {};
  masks[0] = 0xFFFF;
  masks[1] = 0x0000;
  masks[16 + 1] = 0xFFFF;
  masks[2] = 0xFFFF;
  masks[16 + 2] = 0x8000;
  for (int r = 3; r < 16; ++r) masks[r] = 0xFFFF;
  f.kit.MouseInit();
  f.kit.MousePointerShape(masks, 1, 0);
  f.kit.MouseMove(101, 200);  // sprite's left column at x 100
  f.kit.MouseVisible(true);

  TempDir dir;
  const std::string path = dir.File("shot.png");
  ASSERT_TRUE(f.script.Snapshot(path));
  Png png = ReadPng(path);
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.width, 800);
  EXPECT_EQ(png.height, 600);
  using C = std::array<int, 3>;
  EXPECT_EQ(png.At(0, 0), (C{255, 0, 0}));
  EXPECT_EQ(png.At(100, 200), (C{255, 0, 0}));    // row 0: screen shows through
  EXPECT_EQ(png.At(100, 201), (C{255, 255, 255}));  // row 1: cursor colour 15
  EXPECT_EQ(png.At(115, 201), (C{255, 255, 255}));
  EXPECT_EQ(png.At(116, 201), (C{255, 0, 0}));      // right of the 16 columns
  EXPECT_EQ(png.At(100, 202), (C{255, 255, 0}));    // 1 XOR 15 = 14
  EXPECT_EQ(png.At(101, 202), (C{255, 0, 0}));
  EXPECT_EQ(png.At(99, 201), (C{255, 0, 0}));       // left of the sprite
  // The pointer is never drawn into the page itself.
  EXPECT_EQ(f.kit.GetPixel(100, 201, 0), 1);

  // Hidden pointer: the page alone; showing page 1 shows green.
  f.kit.MouseVisible(false);
  f.kit.SetVisualPage(1);
  ASSERT_TRUE(f.script.Snapshot(path));
  png = ReadPng(path);
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.At(100, 201), (C{0, 170, 0}));
  EXPECT_FALSE(f.script.Snapshot(dir.File("missing/dir/shot.png")));

  std::filesystem::create_directories(PLUMO_SNAPSHOT_DIR);
  EXPECT_TRUE(f.script.Snapshot(std::string(PLUMO_SNAPSHOT_DIR) + "/kit_snapshot.png"));
}

TEST(Snapshot, PointerSpriteIsCutAtThePageEdges) {
  Kit::Pointer p;
  p.masks.fill(0);
  for (int r = 0; r < 16; ++r) p.masks[16 + r] = 0xFFFF;
  p.hotX = 8;
  p.hotY = 8;
  p.x = 2;
  p.y = 597;
  std::vector<uint8_t> picture(kWidth * kHeight, 3);
  DrawPointerSprite(p, picture.data());
  int white = 0;
  for (uint8_t v : picture) white += v == 15;
  EXPECT_EQ(white, 10 * 11);  // columns 0..9, rows 589..599
  EXPECT_EQ(picture[599 * kWidth + 9], 15);
  EXPECT_EQ(picture[588 * kWidth + 0], 3);
}

TEST(Snapshot, ScreenshotTakesTheNextFreeNumber) {
  Fixture f;
  TempDir dir;
  std::FILE* taken = std::fopen(dir.File("PLUMO000.PNG").c_str(), "w");
  ASSERT_NE(taken, nullptr);
  std::fclose(taken);
  EXPECT_EQ(WriteScreenshot(f.kit, dir.path()), dir.File("PLUMO001.PNG"));
  EXPECT_EQ(WriteScreenshot(f.kit, dir.path()), dir.File("PLUMO002.PNG"));
  EXPECT_TRUE(ReadPng(dir.File("PLUMO002.PNG")).ok);
  EXPECT_EQ(std::filesystem::file_size(dir.File("PLUMO000.PNG")), 0u);
}

// A screenshot that cannot be written says which file and why, and leaves no part of it behind.
TEST(Snapshot, AScreenshotThatCannotBeWrittenSaysWhichFileAndWhy) {
  struct Case {
    const char* name;
    size_t diskBytes;  // 0: no small disk, the folder is missing
    int error;
  } cases[] = {{"full disk", 16 * 1024, ENOSPC}, {"missing folder", 0, ENOENT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string folder = c.diskBytes != 0 ? dir.File("disk/") : dir.File("missing/");
    const std::optional<std::string> said = test_support::InOwnMounts([&] {
      if (c.diskBytes != 0) {
        std::filesystem::create_directory(folder);
        if (!test_support::MountSmallDisk(folder, c.diskBytes)) return std::string(test_support::kNoSmallDisk);
      }
      Fixture f;
      uint8_t rgb[48];
      for (int i = 0; i < 48; ++i) rgb[i] = static_cast<uint8_t>(i * 5 % 64);
      f.kit.SetPaletteBlock(0, 16, rgb);
      uint32_t noise = 1;  // a picture that does not compress to nothing
      for (int i = 0; i < kWidth * kHeight; ++i) f.kit.PageData(0)[i] = static_cast<uint8_t>((noise = noise * 1664525u + 1013904223u) >> 28);
      platform::Failure failure;
      const std::string written = WriteScreenshot(f.kit, folder, &failure);
      std::string left;
      if (c.diskBytes != 0)
        for (const auto& e : std::filesystem::directory_iterator(folder)) left += e.path().filename().string() + " ";
      return written + "|" + failure.path + "|" + std::to_string(failure.error) + "|" + left;
    });
    if (!said) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(*said, "|" + folder + "PLUMO000.PNG|" + std::to_string(c.error) + "|");
  }
}

}  // namespace
}  // namespace plumo::kit
