// The time and memory windows: the 12-hour clock, the memory units, their pictures, and the
// refresh that redraws a window in place only when its shown value changes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kit/headless_backend.h"
#include "kit/kit.h"
#include "ui/desktop.h"
#include "ui/draw.h"
#include "utility/memory_window.h"
#include "utility/time_window.h"

namespace plumo::utility {
namespace {

struct Fixture {
  Fixture() : Fixture(std::make_unique<kit::HeadlessBackend>()) {}
  explicit Fixture(std::unique_ptr<kit::HeadlessBackend> b)
      : backend(*b), kit(std::move(b)), desktop(kit) {
    kit.SetMode(kit::kMode800x600x16);
    kit.SetActivePage(1);
    kit.SetVisualPage(0);
    desktop.InitMouse();
  }
  // Lets the clock run until the memory refresh reads the free memory again.
  void NextSample() { backend.SetTicks(kit.Ticks() + kMemorySampleTicks); }
  kit::HeadlessBackend& backend;
  kit::Kit kit;
  ui::Desktop desktop;
};

TEST(Clock, TwelveHourTextWithoutAmOrPm) {
  struct Case {
    int hour, minute;
    const char* want;
  } cases[] = {{0, 15, "0:15"}, {0, 0, "0:00"},   {0, 59, "0:59"},  {9, 5, "9:05"},
               {12, 0, "12:00"}, {12, 30, "12:30"}, {13, 0, "1:00"}, {23, 59, "11:59"},
               {11, 9, "11:09"}};
  for (const Case& c : cases) EXPECT_EQ(FormatClock({c.hour, c.minute}), c.want) << c.want;
}

TEST(MemoryUnits, KilobytesWhileTheyFitInFiveDigits) {
  const uint64_t k = 1024, m = k * k, g = m * k;
  struct Case {
    uint64_t bytes;
    const char* want;
  } cases[] = {
      {0, "0 k"},
      {1023, "0 k"},
      {128 * k, "128 k"},
      {640 * k, "640 k"},
      {99999 * k, "99999 k"},
      {99999 * k + 1023, "99999 k"},
      {100000 * k, "97 m"},
      {2 * g, "2048 m"},
      {8 * g, "8192 m"},
      {99999 * m, "99999 m"},
      {100000 * m, "97 g"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatMemory(c.bytes), c.want) << c.bytes;
}

TEST(MemoryUnits, TheSystemReportsSomeFreeMemory) { EXPECT_GT(FreeMemoryBytes(), 0u); }

TEST(TimeWindow, RecordPictureAndActiveMarker) {
  Fixture f;
  TimeWindow* t = CreateTimeWindow(f.desktop, 244, 0);
  t->clock = [] { return ClockTime{13, 7}; };
  EXPECT_EQ(f.desktop.windows.time, t);
  EXPECT_EQ(t->kind, ui::kind::kTime);
  EXPECT_EQ(t->frameFlags, 0);
  EXPECT_EQ(t->x2 - t->x1, 59);
  EXPECT_EQ(t->y2 - t->y1, 19);
  EXPECT_EQ(t->minuteShown, 999);
  f.desktop.RedrawAll();
  EXPECT_EQ(t->minuteShown, 7);
  auto shown = [&](int x, int y) { return f.kit.GetPixel(x, y, f.kit.visualPage()); };
  EXPECT_EQ(shown(244, 0), ui::kHighlight);
  EXPECT_EQ(shown(244 + 59, 19), ui::kShadow);
  EXPECT_EQ(shown(244 + 5, 9), ui::kBlack);  // top window: the active marker
  // "1:07" centred between x1 and x2 at y1 + 13: starts at 244 + (59 - 32) / 2 = 257.
  bool ink = false;
  for (int y = 6; y <= 13; ++y)
    for (int x = 257; x < 257 + 32; ++x) ink |= shown(x, y) == ui::kBlack;
  EXPECT_TRUE(ink);
  for (int y = 6; y <= 13; ++y) EXPECT_EQ(shown(256, y), ui::kFace);
  // Not on top: no marker.
  MemoryWindow* m = CreateMemoryWindow(f.desktop, 244, 22);
  m->freeBytes = [] { return uint64_t{640} * 1024; };
  f.desktop.RedrawAll();
  EXPECT_EQ(shown(244 + 5, 9), ui::kFace);
  EXPECT_EQ(shown(244 + 5, 22 + 9), ui::kBlack);
  EXPECT_EQ(m->kilobytesShown, 640u);
  EXPECT_EQ(m->textShown, "640 k");
}

// Windows that count their own pictures and a bystander that counts full redraws.
template <class W>
struct Counting : W {
  using W::W;
  void Draw() override {
    ++draws;
    W::Draw();
  }
  int draws = 0;
};
using CountingTime = Counting<TimeWindow>;
using CountingMemory = Counting<MemoryWindow>;

// A memory window at its place that reads the free memory from `bytes`.
CountingMemory* MemoryReading(Fixture& f, const uint64_t& bytes) {
  auto* m = f.desktop.Create<CountingMemory>(244, 22);
  f.desktop.windows.memory = m;
  m->freeBytes = [&bytes] { return bytes; };
  return m;
}

struct Bystander : ui::Window {
  Bystander(ui::Desktop& d, int x1In, int x2In, int y1In, int y2In) : Window(d) {
    x1 = x1In;
    x2 = x2In;
    y1 = y1In;
    y2 = y2In;
    state = ui::kOpen;
  }
  void Draw() override {
    ++draws;
    kit::Kit& kit = desktop().kit;
    kit.SetColor(ui::kBlue);
    kit.FillRect(x1, x2, y1, y2);
  }
  void HandleEvent(ui::EventCode& code) override { HandleCommon(code); }
  int draws = 0;
};

TEST(Refresh, RedrawsOnlyWhenTheMinuteOrTheShownMemoryChanges) {
  Fixture f;
  ClockTime now{12, 30};
  uint64_t bytes = 500 * 1024;
  auto* t = f.desktop.Create<CountingTime>(244, 0);
  f.desktop.windows.time = t;
  t->clock = [&] { return now; };
  CountingMemory* m = MemoryReading(f, bytes);
  // Elsewhere on the screen: a refresh must leave it alone.
  auto* other = f.desktop.Create<Bystander>(400, 500, 300, 400);
  // The start values make the first refresh of each window draw it.
  RefreshTime(f.desktop);
  RefreshMemory(f.desktop);
  EXPECT_EQ(t->draws, 1);
  EXPECT_EQ(m->draws, 1);
  struct Step {
    const char* name;
    ClockTime time;
    uint64_t bytes;
    int wantTimeDraws, wantMemoryDraws;
  } steps[] = {
      {"nothing changed", {12, 30}, 500 * 1024, 1, 1},
      {"less than 1024 bytes more", {12, 30}, 500 * 1024 + 1000, 1, 1},
      {"the same minute an hour later", {13, 30}, 500 * 1024 + 1000, 1, 1},
      {"the next minute", {12, 31}, 500 * 1024, 2, 1},
      {"one kilobyte less", {12, 31}, 499 * 1024, 2, 2},
      {"both unchanged again", {12, 31}, 499 * 1024 + 5, 2, 2},
  };
  for (const Step& s : steps) {
    now = s.time;
    bytes = s.bytes;
    f.NextSample();
    RefreshTime(f.desktop);
    RefreshMemory(f.desktop);
    EXPECT_EQ(t->draws, s.wantTimeDraws) << s.name;
    EXPECT_EQ(m->draws, s.wantMemoryDraws) << s.name;
  }
  // Above five digits of kilobytes only a change of the shown mebibytes redraws.
  bytes = uint64_t{8} << 30;
  f.NextSample();
  RefreshMemory(f.desktop);
  EXPECT_EQ(m->draws, 3);
  bytes += 700 * 1024;
  f.NextSample();
  RefreshMemory(f.desktop);
  EXPECT_EQ(m->draws, 3);
  EXPECT_EQ(m->textShown, "8192 m");
  // None of this redrew the desktop.
  EXPECT_EQ(other->draws, 0);
  // Without the windows the refreshes do nothing.
  t->Done(true);
  m->Done(true);
  const int before = other->draws;
  RefreshTime(f.desktop);
  RefreshMemory(f.desktop);
  EXPECT_EQ(f.desktop.windows.time, nullptr);
  EXPECT_EQ(f.desktop.windows.memory, nullptr);
  EXPECT_EQ(other->draws, before);
}

// A changed value is drawn into the window's own rectangle on both pages; the rest of the
// screen is neither erased nor copied. A window above that covers part of the display makes
// the refresh redraw the whole desktop, so the cover stays on top.
TEST(Refresh, DrawsInPlaceUnlessAWindowAboveCoversIt) {
  Fixture f;
  uint64_t bytes = 640 * 1024;
  CountingMemory* m = MemoryReading(f, bytes);
  f.desktop.RedrawAll();
  // A mark on both pages outside the window: a full redraw would erase it.
  for (int page : {0, 1}) f.kit.PageData(page)[600 * 800 - 1] = ui::kRed;
  bytes = 123 * 1024;
  f.NextSample();
  RefreshMemory(f.desktop);
  EXPECT_EQ(m->textShown, "123 k");
  for (int page : {0, 1}) {
    EXPECT_EQ(f.kit.GetPixel(799, 599, page), ui::kRed) << page;
    // Both pages show the new picture of the window: the same pixels over its rectangle.
    for (int y = m->y1; y <= m->y2; ++y)
      for (int x = m->x1; x <= m->x2; ++x)
        ASSERT_EQ(f.kit.GetPixel(x, y, page), f.kit.GetPixel(x, y, f.kit.visualPage()))
            << x << "," << y;
  }
  // The marker: the memory window is the top window.
  EXPECT_EQ(f.kit.GetPixel(244 + 5, 22 + 9, f.kit.visualPage()), ui::kBlack);

  // A window above that touches the display: the full redraw keeps it on top.
  auto* cover = f.desktop.Create<Bystander>(290, 400, 30, 100);
  f.desktop.RedrawAll();
  const int coverDraws = cover->draws;
  bytes = 77 * 1024;
  f.NextSample();
  RefreshMemory(f.desktop);
  EXPECT_EQ(m->textShown, "77 k");
  EXPECT_EQ(cover->draws, coverDraws + 1);
  EXPECT_EQ(f.kit.GetPixel(m->x2, m->y2, f.kit.visualPage()), ui::kBlue);
  EXPECT_EQ(f.kit.GetPixel(799, 599, f.kit.visualPage()), ui::kBlack);  // erased by it
}

// The refresh reads the free memory at most once every kMemorySampleTicks, counted from its last
// reading; at midnight the tick count starts again and the next refresh reads.
TEST(Refresh, FreeMemoryIsReadAtMostOnceASampleInterval) {
  Fixture f;
  uint64_t bytes = 500 * 1024;
  CountingMemory* m = MemoryReading(f, bytes);
  f.backend.SetTicks(1000);
  RefreshMemory(f.desktop);  // the first refresh always draws
  EXPECT_EQ(m->draws, 1);
  EXPECT_EQ(m->sampledAt, 1000u);
  struct Step {
    const char* name;
    uint32_t ticks;
    uint64_t kilobytes;
    const char* wantShown;
  } steps[] = {
      {"changed at once: not read yet", 1000, 400, "500 k"},
      {"one tick short of the interval", 1000 + kMemorySampleTicks - 1, 400, "500 k"},
      {"the interval has passed", 1000 + kMemorySampleTicks, 400, "400 k"},
      {"counted from that reading", 1000 + 2 * kMemorySampleTicks - 1, 300, "400 k"},
      {"after midnight", 3, 300, "300 k"},
      {"and again from there", 3 + kMemorySampleTicks, 200, "200 k"},
  };
  for (const Step& s : steps) {
    f.backend.SetTicks(s.ticks);
    bytes = s.kilobytes * 1024;
    RefreshMemory(f.desktop);
    EXPECT_EQ(m->textShown, s.wantShown) << s.name;
  }
  EXPECT_EQ(m->draws, 4);
}

}  // namespace
}  // namespace plumo::utility
