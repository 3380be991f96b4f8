// The system window: its record and controls, the information text, scrolling, and "quit".
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#if __has_include("platform/heap_counter.h")
#include "platform/heap_counter.h"
#define PLUMO_HAS_HEAP_COUNTER 1
#endif
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/list_box.h"
#include "ui/scroll_bar.h"
#include "ui/system_window.h"
#include "window_test_support.h"

namespace plumo::ui::testing {
namespace {

// Each test starts with one system window, closed to its icon, on an otherwise empty desktop. Its
// open place is passed to Create, so OpenIt needs no position.
struct SystemFixture : DesktopFixture {
  SystemFixture() {
    desktop.options.autoTile = 0;  // open at the remembered place
    window = desktop.Create<SystemWindow>(0, 0, 184, 158);
    desktop.windows.system = window;
    desktop.RedrawAll();
  }
  void OpenIt() { window->ToggleZoom(true); }
  // One pass of the main loop for each scripted step, as long as the script lasts.
  EventCode Run() {
    // The last code other than kNothing wins. A quit does not end the loop: the rest of the script
    // is still played, so a following Run starts with no leftover steps.
    EventCode last = code::kNothing;
    while (!backend.ScriptExhausted()) {
      desktop.PollAndDispatch();
      if (desktop.eventCode != code::kNothing) last = desktop.eventCode;
      // Cleared after each pass, so that a code is not counted again in a later pass that raised
      // none.
      desktop.eventCode = code::kNothing;
    }
    return last;
  }
  SystemWindow* window = nullptr;
};

TEST(SystemWindowRecord, IconAndControlsAtTheOpenPlace) {
  SystemFixture f;
  SystemWindow& w = *f.window;
  EXPECT_EQ(w.kind, kind::kSystem);
  EXPECT_EQ(w.frameFlags, frame::kZoomBox);
  EXPECT_FALSE(w.IsOpen());
  // While the window is closed, rect() gives the icon, 80 by 19, and the open size is kept apart
  // in openWidth and openHeight.
  EXPECT_EQ(w.rect().x1, 0);
  EXPECT_EQ(w.rect().x2, 80);
  EXPECT_EQ(w.rect().y2, 19);
  EXPECT_EQ(w.openWidth, 327);
  EXPECT_EQ(w.openHeight, 170);
  ListBox& l = *w.textList();
  ScrollBar& b = *w.scrollBar();
  EXPECT_EQ(w.controls, &b);  // the bar first, then the list
  EXPECT_EQ(b.next, &l);
  EXPECT_EQ(l.next, nullptr);
  // Controls hold absolute screen positions. They are already laid out from the open corner (184,
  // 158) although the window is still an icon.
  EXPECT_EQ(l.x1, 184 + 17);
  EXPECT_EQ(l.x2, 184 + 294);
  EXPECT_EQ(l.y1, 158 + 27);
  EXPECT_EQ(l.y2, 158 + 130);
  EXPECT_EQ(b.x1, 184 + 300);
  EXPECT_EQ(b.x2, 184 + 309);
  EXPECT_EQ(b.y1, l.y1);
  EXPECT_EQ(b.y2, l.y2);
  EXPECT_EQ(l.horizontalBar, nullptr);
  EXPECT_EQ(b.trackPattern, kDarkRed);
  EXPECT_EQ(b.trackBase, kFace);
  // Every line of the text fits the list's width and the text is longer than the list.
  EXPECT_EQ(l.count, static_cast<int>(SystemInfoText().size()));
  EXPECT_GT(l.count, l.rows);
  for (std::string_view line : SystemInfoText()) EXPECT_LE(static_cast<int>(line.size()), l.columns) << line;
  // 6 rows on a track of 84, so 12 lines would give 42. The least thumb of 10 is not part of this
  // sum: it matches up to 53 lines (504 / 53 rounds to 10), while 54 lines give 9.
  EXPECT_EQ(b.thumbLength, static_cast<int>(RoundDivHalfEven(6 * 84, l.count)));
}

TEST(SystemWindowQuit, QuitAndQEndTheProgramOnlyWhenOpenAndOnTop) {
  struct Case {
    const char* name;
    bool open;
    int action;  // 0 click quit, 1 key q, 2 key Q, 3 click the list
    EventCode want;
  } cases[] = {
      {"quit clicked on the open window", true, 0, code::kQuit},
      {"q typed on the open window", true, 1, code::kQuit},
      {"Q typed on the open window", true, 2, code::kQuit},
      {"a click on the text", true, 3, code::kNothing},
      {"q typed on the icon", false, 1, code::kNothing},
      {"a click where quit would be on the icon", false, 0, code::kNothing},
  };
  for (const Case& c : cases) {
    SystemFixture f;
    // Opening comes before the click points are worked out, because they are offsets from the
    // corners the window has at that moment.
    if (c.open) f.OpenIt();
    const SystemWindow& w = *f.window;
    switch (c.action) {
      case 0:
        f.backend.Wait(2).MoveMouse(w.x1 + 250, w.y2 - 25).Press().Wait(2).Release().Wait(2);
        break;
      case 1: f.backend.Key('q').Wait(2); break;
      case 2: f.backend.Key('Q').Wait(2); break;
      case 3:
        f.backend.Wait(2).MoveMouse(w.x1 + 60, w.y1 + 50).Press().Wait(2).Release().Wait(2);
        break;
    }
    EXPECT_EQ(f.Run(), c.want) << c.name;
  }
}

TEST(SystemWindowQuit, QDoesNothingWhileAnotherWindowIsOnTop) {
  SystemFixture f;
  f.OpenIt();
  // This window spans x 600 to 700 and the system window ends at x 511, so nothing is covered. The
  // order in the window list alone keeps the key away.
  f.Open(600, 400, 100, 100);
  f.desktop.RedrawAll();
  f.backend.Key('q').Wait(2);
  EXPECT_EQ(f.Run(), code::kNothing);
}

TEST(SystemWindowText, KeysAndTheBarScrollTheText) {
  SystemFixture f;
  f.OpenIt();
  ListBox& l = *f.window->textList();
  ScrollBar& b = *f.window->scrollBar();
  // The steps build on each other: each Run plays one action and the next starts from the row it
  // left. Keys without a character are scripted as 0 plus a scan code.
  f.backend.Key(0, keys::kScanDown).Wait(2);
  f.Run();
  EXPECT_EQ(l.topRow, 1);
  f.backend.Key(0, keys::kScanEnd).Wait(2);
  f.Run();
  EXPECT_EQ(l.topRow, l.count - l.rows);
  EXPECT_EQ(b.thumb, b.travel);
  // Four pixels below the bar's top is on the upper arrow, so the view goes back one row from the
  // end.
  f.backend.Wait(2).MoveMouse(b.x1 + 4, b.y1 + 4).Press().Wait(2).Release().Wait(2);
  f.Run();
  EXPECT_EQ(l.topRow, l.count - l.rows - 1);
  f.backend.Key(0, keys::kScanHome).Wait(2);
  f.Run();
  EXPECT_EQ(l.topRow, 0);
  EXPECT_EQ(l.keyCursor, 0);
  EXPECT_TRUE(f.PagesEqual());
}

TEST(SystemWindowPicture, OpenWindowSnapshot) {
  SystemFixture f;
  SetDefaultPalette(f.kit);
  f.OpenIt();
  const SystemWindow& w = *f.window;
  EXPECT_EQ(w.x1, 184);
  EXPECT_EQ(w.y1, 158);
  EXPECT_EQ(w.x2, 184 + 327);
  EXPECT_EQ(w.y2, 158 + 170);
  // The quit button's bevel, the list's ring and the bar's top arrow.
  EXPECT_EQ(f.Shown(w.x1 + 221, w.y2 - 35), kHighlight);
  EXPECT_EQ(f.Shown(w.x1 + 309, w.y2 - 16), kShadow);
  EXPECT_EQ(f.Shown(w.x1 + 17, w.y1 + 27), kHighlight);
  EXPECT_EQ(f.Shown(w.x1 + 25, w.y1 + 40), kFieldBack);
  EXPECT_EQ(f.Shown(w.x1 + 300, w.y1 + 27), kHighlight);
  std::filesystem::create_directories(PLUMO_SNAPSHOT_DIR);
  EXPECT_TRUE(f.backend.Snapshot(std::string(PLUMO_SNAPSHOT_DIR) + "/system_window.png"));
}

// A window that comes on top shows the one that was on top as inactive: its frame as a full
// redraw with the new window on top paints it (outside the new window), no longer active.
TEST(SystemWindowPicture, AWindowThatComesOnTopLeavesTheOldTopInactive) {
  const struct {
    const char* name;
    std::function<void(Desktop&)> open;
  } cases[] = {
      {"confirm box", [](Desktop& d) { OpenConfirmBox(d, "go on?"); }},
      {"window drawn and shown by its maker",
       [](Desktop& d) {
         Window* w = d.Create<PlainWindow>(Rect{600, 780, 400, 560}, frame::kZoomBox, 5);
         PointerHidden hidden(d);
         w->Draw();
         d.PresentRect(w->x1, w->x2, w->y1, w->y2);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SystemFixture f;
    SetDefaultPalette(f.kit);
    f.OpenIt();
    const SystemWindow& w = *f.window;
    // The old top's title band and frame, above any box in the middle of the screen.
    auto frame = [&f, &w] {
      std::vector<uint8_t> px;
      for (int y = w.y1; y <= w.y1 + 19; ++y)
        for (int x = w.x1; x <= w.x2; ++x) px.push_back(f.Shown(x, y));
      return px;
    };
    const std::vector<uint8_t> active = frame();
    c.open(f.desktop);
    const std::vector<uint8_t> shown = frame();
    std::filesystem::create_directories(PLUMO_SNAPSHOT_DIR);
    f.backend.Snapshot(std::string(PLUMO_SNAPSHOT_DIR) + "/old_top_inactive.png");
    f.desktop.RedrawAll();
    const std::vector<uint8_t> inactive = frame();
    EXPECT_NE(active, inactive);
    EXPECT_EQ(shown, inactive);
  }
}

#ifdef PLUMO_HAS_HEAP_COUNTER
TEST(SystemWindowRecord, DoneGivesBackEveryByte) {
  DesktopFixture f;
  for (int round = 0; round < 2; ++round) {  // the first round lets the window list grow
    const int64_t before = platform::HeapBytesHeld();
    SystemWindow* w = f.desktop.Create<SystemWindow>(0, 0, 184, 158);
    f.desktop.RedrawAll();
    f.backend.Wait(2).MoveMouse(w->x2 - 5, w->y1 + 5).Press().Wait(4).Release().Wait(4);
    f.backend.Key(0, keys::kScanEnd).Wait(2).Key(0, keys::kScanUp).Wait(2);
    while (!f.backend.ScriptExhausted()) f.desktop.PollAndDispatch();
    ASSERT_TRUE(w->IsOpen());
    const ScrollBar& bar = *w->scrollBar();
    f.backend.Wait(2).MoveMouse(bar.x1 + 4, bar.y2 - 4).Press().Wait(2).Release().Wait(4);
    while (!f.backend.ScriptExhausted()) f.desktop.PollAndDispatch();
    // Opened by its zoom box, scrolled by End, Up and the lower arrow.
    EXPECT_EQ(w->textList()->topRow, w->textList()->count - w->textList()->rows);
    w->Done(true);
    if (round == 1) {
      EXPECT_EQ(platform::HeapBytesHeld(), before);
    }
  }
}
#endif

}  // namespace
}  // namespace plumo::ui::testing
