// A menu of 100,000 entries (13 MB) in its menu window: opening it to the first picture, a click
// that moves nothing, copy, remove and reorder (each one pass over the target file through
// "TEMP 1.MNU"), and the frames of a drag that auto-scrolls the list. Set PLUMO_BENCH_DIR to run
// on a directory of your choice (default: a fresh directory under /tmp).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "db/locked_directory.h"
#include "db/menu_file.h"
#include "kit/headless_backend.h"
#include "kit/kit.h"
#include "menus/menu_window.h"
#include "platform/mem_available.h"
#include "platform/program_dir.h"
#include "ui/desktop.h"
#include "ui/palette.h"

namespace {

using namespace plumo;

constexpr int kEntries = 100000;

std::string BenchDir() {
  const char* chosen = std::getenv("PLUMO_BENCH_DIR");
  std::string base = chosen != nullptr && chosen[0] != '\0' ? chosen : "/tmp";
  if (base.back() != '/') base += '/';
  std::string tmpl = base + "plumo-menubench-XXXXXX";
  if (::mkdtemp(tmpl.data()) == nullptr) return "/tmp/";
  return tmpl + "/";
}

db::RecipeRecord Entry(int k) {
  db::RecipeRecord r;
  r.title = "a recipe title of ordinary length, number " + std::to_string(k);
  r.categories = "soup, dinner, winter";
  r.textOffset = 10 * k;
  r.textLength = 400;
  return r;
}

void WriteMenu(const std::string& path, const std::string& name, int entries, int firstKey) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(entries + 1) * db::kRecordSize);
  const db::RecordBytes h = db::MenuHeaderBytes(name);
  bytes.append(reinterpret_cast<const char*>(h.data()), h.size());
  for (int k = 0; k < entries; ++k) {
    const db::RecordBytes b = Entry(firstKey + k).Bytes();
    bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A headless desktop on a directory holding a big menu and a small one, whose lock it holds.
struct Setup {
  Setup() : dir(BenchDir()), kit(std::make_unique<kit::HeadlessBackend>()), desktop(kit) {
    platform::SetProgramDir(dir);
    db::LockOptions options;
    options.recover = false;
    lock = std::make_unique<db::LockedDirectory>(dir, options);
    desktop.services.Provide<const db::LockedDirectory>(lock.get());
    kit.SetMode(kit::kMode800x600x16);
    kit.SetActivePage(1);
    kit.SetVisualPage(0);
    ui::SetDefaultPalette(kit);
    desktop.InitMouse();
    desktop.options.autoTile = 0;
    big = dir + "BIG.MNU";
    small = dir + "SMALL.MNU";
    WriteMenu(big, "big", kEntries, 1);
    WriteMenu(small, "small", 3, 10000000);
  }
  ~Setup() {
    desktop.services.Provide<const db::LockedDirectory>(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  menus::MenuWindow* Open(const std::string& path, int x, int y) {
    auto* w = desktop.Create<menus::MenuWindow>("menu: " + path, path);
    w->ToggleZoom(true);
    if (w->x1 != x || w->y1 != y) w->MoveTo(x, y);
    return w;
  }
  kit::HeadlessBackend& script() { return kit::Headless(kit); }

  std::string dir;
  kit::Kit kit;
  ui::Desktop desktop;
  std::unique_ptr<db::LockedDirectory> lock;
  std::string big, small;
};

double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Building the window (the load with its one memory reading) and its first picture.
void BM_OpenMenu100k(benchmark::State& state) {
  Setup s;
  for (auto _ : state) {
    auto* w = s.desktop.Create<menus::MenuWindow>("menu: big", s.big);
    w->ToggleZoom(true);  // the full redraw that shows it
    benchmark::DoNotOptimize(w->recipeList()->count);
    state.PauseTiming();
    s.desktop.Destroy(w);
    state.ResumeTiming();
  }
  state.counters["entries"] = kEntries;
}
BENCHMARK(BM_OpenMenu100k)->Unit(benchmark::kMillisecond)->Iterations(10);

// What the designed check would cost: one /proc/meminfo reading a record.
void BM_MemAvailableReading(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(platform::MemAvailable());
}
BENCHMARK(BM_MemAvailableReading)->Unit(benchmark::kMicrosecond);

// A press and release on a row without moving: selects, moves the item onto its own row and
// writes nothing.
void BM_ClickRowNoMove(benchmark::State& state) {
  Setup s;
  menus::MenuWindow* w = s.Open(s.big, 100, 100);
  const ui::ListBox& l = *w->recipeList();
  for (auto _ : state) {
    s.script().MoveMouse(l.x1 + 40, l.y1 + 15).Press().Wait(2).Release().Wait(2);
    while (!s.script().ScriptExhausted()) s.desktop.PollAndDispatch();
  }
  state.counters["selected"] = w->SelectedNumber();
}
BENCHMARK(BM_ClickRowNoMove)->Unit(benchmark::kMillisecond)->Iterations(20);

// Copy of one recipe from the small menu into the 100,000-entry menu, at its start; then the
// copy is removed again (timed separately below), so every round starts from the same file.
void BM_CopyInto100k(benchmark::State& state) {
  Setup s;
  menus::MenuWindow* target = s.Open(s.big, 100, 100);
  menus::MenuWindow* source = s.Open(s.small, 400, 340);
  source->recipeList()->selectedItem = source->recipeList()->Item(0);
  for (auto _ : state) {
    menus::CopyRecipeToMenu(*target, 1, *source);
    state.PauseTiming();
    target->recipeList()->selectedItem = target->recipeList()->Item(0);
    target->RemoveAction();
    state.ResumeTiming();
  }
  state.counters["entries"] = target->recipeList()->count;
}
BENCHMARK(BM_CopyInto100k)->Unit(benchmark::kMillisecond)->Iterations(10);

// "remove" of the first entry of the 100,000-entry menu (the list and the file); the entry is
// put back untimed.
void BM_RemoveFrom100k(benchmark::State& state) {
  Setup s;
  menus::MenuWindow* target = s.Open(s.big, 100, 100);
  menus::MenuWindow* source = s.Open(s.small, 400, 340);
  source->recipeList()->selectedItem = source->recipeList()->Item(0);
  menus::CopyRecipeToMenu(*target, 1, *source);
  for (auto _ : state) {
    target->recipeList()->selectedItem = target->recipeList()->Item(0);
    target->RemoveAction();
    state.PauseTiming();
    menus::CopyRecipeToMenu(*target, 1, *source);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RemoveFrom100k)->Unit(benchmark::kMillisecond)->Iterations(10);

// A move of the first entry to the end (list and file), then back.
void BM_Reorder100k(benchmark::State& state) {
  Setup s;
  menus::MenuWindow* w = s.Open(s.big, 100, 100);
  menus::RecipeList& l = *w->recipeList();
  bool toEnd = true;
  for (auto _ : state) {
    ui::ListItem* item = toEnd ? l.Item(0) : l.Item(l.count - 1);
    l.MoveItem(item, toEnd ? l.count + 1 : 1);
    menus::ReorderMenuFile(*w, item);
    toEnd = !toEnd;
  }
}
BENCHMARK(BM_Reorder100k)->Unit(benchmark::kMillisecond)->Iterations(10);

// A drag over the 100,000-entry list: moves within the list, held at its lower edge (one row of
// auto-scroll a frame), over the other menu window (brought to the front) and back, then a
// release outside any menu window. The figure is the time per frame of the drag loop.
void BM_DragFrames(benchmark::State& state) {
  Setup s;
  menus::MenuWindow* other = s.Open(s.small, 400, 340);
  menus::MenuWindow* w = s.Open(s.big, 100, 100);
  const ui::ListBox& l = *w->recipeList();
  (void)other;
  int64_t frames = 0;
  double worst = 0, total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    kit::HeadlessBackend& b = s.script();
    b.MoveMouse(l.x1 + 40, l.y1 + 15).Press().Wait(2);
    int steps = 0;
    for (int i = 0; i < 40; ++i, ++steps) b.MoveMouse(l.x1 + 40 + i, l.y1 + 15 + 2 * i);
    b.MoveMouse(l.x1 + 40, l.y2 - 5).Wait(100);  // auto-scroll, a row a frame
    steps += 101;
    for (int i = 0; i < 40; ++i, ++steps) b.MoveMouse(500 + 5 * i, 400);  // onto the other window
    for (int i = 0; i < 40; ++i, ++steps) b.MoveMouse(l.x1 + 40, l.y1 + 20 + i);  // back
    b.MoveMouse(790, 590).Wait(1).Release().Wait(2);
    steps += 2;
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    while (!b.ScriptExhausted()) s.desktop.PollAndDispatch();
    const double ms = Ms(std::chrono::steady_clock::now() - start);
    frames += steps;
    total += ms;
    worst = std::max(worst, ms / steps);
    if (w != s.desktop.topWindow) w->BringToFront();
  }
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["ms_per_frame"] = frames > 0 ? total / static_cast<double>(frames) : 0;
  state.counters["worst_round_ms_per_frame"] = worst;
}
BENCHMARK(BM_DragFrames)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
