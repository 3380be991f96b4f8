// A help topic change: GoToTopic with its title field, view and scroll bar drawn and the window
// presented, on the headless kit with the real program's windows. Goal: well within one display
// frame (16.7 ms), so the new topic shows in the next picture.
#include <benchmark/benchmark.h>

#include <memory>

#include "kit/headless_backend.h"
#include "platform/program_dir.h"
#include "shell/app.h"
#include "utility/help_window.h"

namespace {

using namespace plumo;

void BM_HelpTopicChange(benchmark::State& state) {
  platform::SetProgramDir("/tmp/");
  auto backend = std::make_unique<kit::HeadlessBackend>();
  backend->SetAltXWhenExhausted();
  shell::App app(std::move(backend));
  if (!app.StartUp()) {
    state.SkipWithError("start-up failed");
    return;
  }
  auto* help = dynamic_cast<utility::HelpWindow*>(app.desktop().windows.help);
  if (help == nullptr) {
    state.SkipWithError("no help window");
    app.Shutdown();
    return;
  }
  help->ToggleZoom(true);
  int topic = 0;
  for (auto _ : state) {
    topic = topic == utility::kHelpTopics ? 0 : topic + 1;
    help->GoToTopic(topic, true);
    benchmark::DoNotOptimize(app.kit().PageData(app.kit().visualPage()));
  }
  const int lines = help->view()->count;
  app.Shutdown();
  state.counters["lines"] = lines;
}
BENCHMARK(BM_HelpTopicChange)->Unit(benchmark::kMicrosecond);

// Context help from the main loop's code: the window comes to the front, opens (a full redraw)
// and shows the topic of the window under the pointer.
void BM_HelpContextFromIcon(benchmark::State& state) {
  platform::SetProgramDir("/tmp/");
  auto backend = std::make_unique<kit::HeadlessBackend>();
  backend->SetAltXWhenExhausted();
  shell::App app(std::move(backend));
  if (!app.StartUp()) {
    state.SkipWithError("start-up failed");
    return;
  }
  ui::Desktop& d = app.desktop();
  auto* help = dynamic_cast<utility::HelpWindow*>(d.windows.help);
  if (help == nullptr) {
    state.SkipWithError("no help window");
    app.Shutdown();
    return;
  }
  d.mouseX = 30;
  d.mouseY = 10;  // over the system icon
  for (auto _ : state) {
    state.PauseTiming();
    if (help->IsOpen()) help->ToggleZoom(true);
    d.windows.system->BringToFront();
    state.ResumeTiming();
    ui::EventCode c = ui::code::kHelpRightButton;
    help->HandleEvent(c);
  }
  const int shown = help->currentTopic();
  app.Shutdown();
  state.counters["topic"] = shown;
}
BENCHMARK(BM_HelpContextFromIcon)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
