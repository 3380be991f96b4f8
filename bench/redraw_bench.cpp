// One full redraw of the desktop with every fixed window that has an open form opened (the
// time and memory windows have only their box), on the headless kit. Goal: under 2 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "kit/headless_backend.h"
#include "platform/program_dir.h"
#include "shell/app.h"

namespace {

using namespace plumo;

void BM_RedrawAllTenWindowsOpen(benchmark::State& state) {
  platform::SetProgramDir("/tmp/");
  auto backend = std::make_unique<kit::HeadlessBackend>();
  backend->SetAltXWhenExhausted();
  shell::App app(std::move(backend));
  if (!app.StartUp()) {
    state.SkipWithError("start-up failed");
    return;
  }
  ui::Desktop& d = app.desktop();
  d.options.autoTile = 0;  // every window at its own open place, overlapping as designed
  int open = 0;
  for (ui::Window* w = d.bottomWindow; w != nullptr; w = w->above) {
    if (w->HasZoomBox()) {
      w->ToggleZoom(false);
      ++open;
    }
  }
  d.RedrawAll();
  for (auto _ : state) {
    d.RedrawAll();
    benchmark::DoNotOptimize(app.kit().PageData(app.kit().visualPage()));
  }
  const int windows = d.WindowCount();
  app.Shutdown();
  state.counters["windows"] = windows;
  state.counters["open"] = open;
}
BENCHMARK(BM_RedrawAllTenWindowsOpen)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
