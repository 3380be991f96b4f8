// One redraw of a 100,000-item list scrolled to its end, reached by the End key and by dragging
// the thumb to the end of its track; and the hit-test of a press on its last row.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "kit/headless_backend.h"
#include "kit/kit.h"
#include "ui/desktop.h"
#include "ui/draw.h"
#include "ui/event_codes.h"
#include "ui/list_box.h"
#include "ui/scroll_bar.h"

namespace {

using namespace plumo;

constexpr int kItems = 100000;

class ListWindow : public ui::Window {
 public:
  explicit ListWindow(ui::Desktop& d) : Window(d) {
    x1 = 100;
    x2 = 500;
    y1 = 100;
    y2 = 500;
    state = ui::kOpen;
    list = new ui::ListBox(120, 460, 130, 470, nullptr);
    bar = ui::ScrollBar::Vertical(466, 130, 470, list);
    SetControls(bar);
    list->verticalBar = bar;
    bar->list = list;
    bar->trackPattern = ui::kDarkRed;
    bar->trackBase = ui::kFace;
    ui::ListItem* last = nullptr;
    for (int i = 1; i <= kItems; ++i) {
      last = list->AppendItem("recipe title number " + std::to_string(i), "", last, i);
    }
    bar->Recalculate();
  }
  void Draw() override { DrawControls(); }
  void HandleEvent(ui::EventCode& code) override { HandleCommon(code); }
  ui::ListBox* list;
  ui::ScrollBar* bar;
};

struct Setup {
  Setup() : kit(std::make_unique<kit::HeadlessBackend>()), desktop(kit) {
    kit.SetMode(kit::kMode800x600x16);
    desktop.InitMouse();
    window = desktop.Create<ListWindow>();
    desktop.RedrawAll();
  }
  void Key(uint8_t scan) {
    desktop.keyChar = 0;
    desktop.keyScan = scan;
    ui::EventCode code = ui::code::kKey;
    window->list->HandleKey(code);
  }
  kit::Kit kit;
  ui::Desktop desktop;
  ListWindow* window;
};

// End from the top: the key moves the cursor and the top row to the end and redraws the list.
void BM_EndKeyRedraw(benchmark::State& state) {
  Setup s;
  ui::ListBox& l = *s.window->list;
  for (auto _ : state) {
    state.PauseTiming();
    l.keyCursor = 1;
    l.topRow = 0;
    state.ResumeTiming();
    s.Key(ui::keys::kScanEnd);
    benchmark::DoNotOptimize(l.topRow);
  }
  if (l.topRow != kItems - l.rows) state.SkipWithError("the End key did not reach the end");
}
BENCHMARK(BM_EndKeyRedraw)->Unit(benchmark::kMicrosecond);

// A full redraw (frame, background, rows, present) of the list already scrolled to its end.
void BM_RedrawAtTheEnd(benchmark::State& state) {
  Setup s;
  ui::ListBox& l = *s.window->list;
  s.Key(ui::keys::kScanDown);  // the first key only lights a row
  s.Key(ui::keys::kScanEnd);
  for (auto _ : state) {
    l.Draw();
    s.desktop.PresentRect(s.window->x1, s.window->x2, s.window->y1, s.window->y2);
  }
}
BENCHMARK(BM_RedrawAtTheEnd)->Unit(benchmark::kMicrosecond);

// The thumb dragged to the end of its track (and one pixel back, so that every step moves).
void BM_ThumbToTheEnd(benchmark::State& state) {
  Setup s;
  ui::ScrollBar& b = *s.window->bar;
  bool atEnd = false;
  for (auto _ : state) {
    b.ScrollTo(b.PositionFor(atEnd ? b.travel - 1 : b.travel));
    atEnd = !atEnd;
  }
  b.ScrollTo(b.PositionFor(b.travel));
  if (s.window->list->topRow != kItems - s.window->list->rows) {
    state.SkipWithError("the thumb did not reach the end");
  }
}
BENCHMARK(BM_ThumbToTheEnd)->Unit(benchmark::kMicrosecond);

// Finding the item under a press on the last shown row.
void BM_ItemAtTheEnd(benchmark::State& state) {
  Setup s;
  ui::ListBox& l = *s.window->list;
  s.window->bar->ScrollTo(kItems);
  s.desktop.mouseX = l.x1 + 20;
  s.desktop.mouseY = l.y1 + 20 + 14 * (l.rows - 1);
  for (auto _ : state) benchmark::DoNotOptimize(l.ItemAt());
}
BENCHMARK(BM_ItemAtTheEnd);

}  // namespace

BENCHMARK_MAIN();
