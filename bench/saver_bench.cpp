// The screen saver on the real SDL display (run it under a virtual X server: xvfb-run -a
// build/.../bench/saver_bench). It runs for PLUMO_SAVER_SECONDS (default 5) and is then ended
// by a key, as a user would. Figures:
// - cpu_share: process CPU time / wall time while the saver runs (goal at most 0.25 of a core);
// - fps: frames shown a second (at most one a display refresh);
// - back_ms: from the key arriving to the desktop redrawn and shown (goal within one frame).
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "kit/sdl_backend.h"
#include "platform/program_dir.h"
#include "saver/screen_saver.h"
#include "shell/app.h"

namespace {

using namespace plumo;
using Clock = std::chrono::steady_clock;

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The SDL backend, plus a key pushed once the deadline has passed (from the program's own
// thread, inside a pump, as a real key would arrive).
class TimedKeyBackend : public kit::Backend {
 public:
  void Attach(kit::Kit& kit) override {
    Backend::Attach(kit);
    inner_.Attach(kit);
  }
  bool OpenDisplay() override { return inner_.OpenDisplay(); }
  bool SetMode(int mode) override { return inner_.SetMode(mode); }
  void Pump() override {
    inner_.Pump();
    if (armed_ && Clock::now() >= deadline_) {
      armed_ = false;
      keyAt = Clock::now();
      kit_->PushKey(kit::Key{' ', 0x39});
    }
  }
  void Idle() override { inner_.Idle(); }
  void WaitFrame() override { inner_.WaitFrame(); }
  int RefreshHz() override { return inner_.RefreshHz(); }
  uint32_t Ticks() override { return inner_.Ticks(); }
  int ShiftFlags() override { return inner_.ShiftFlags(); }
  bool HasMouse() override { return inner_.HasMouse(); }
  void WarpPointer(int x, int y) override { inner_.WarpPointer(x, y); }
  void ButtonsObserved() override { inner_.ButtonsObserved(); }

  void Arm(double seconds) {
    deadline_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(seconds));
    armed_ = true;
  }
  Clock::time_point keyAt;

 private:
  kit::SdlBackend inner_;
  Clock::time_point deadline_;
  bool armed_ = false;
};

void BM_ScreenSaverOnTheDisplay(benchmark::State& state) {
  platform::SetProgramDir("/tmp/");
  const char* s = std::getenv("PLUMO_SAVER_SECONDS");
  const double seconds = s != nullptr ? std::atof(s) : 5.0;
  auto owned = std::make_unique<TimedKeyBackend>();
  TimedKeyBackend* backend = owned.get();
  shell::App app(std::move(owned));
  if (!app.StartUp()) {
    state.SkipWithError("no display (run under xvfb-run)");
    return;
  }
  ui::Desktop& d = app.desktop();
  for (int i = 0; i < 10; ++i) app.kit().WaitFrame();  // the desktop settled
  double cpuShare = 0, fps = 0, backMs = 0;
  int frames = 0;
  for (auto _ : state) {
    backend->Arm(seconds + 1.0);  // the dissolve takes about one second
    const double cpu0 = CpuSeconds();
    const auto t0 = Clock::now();
    Clock::time_point lastFrame = t0, firstFrame = t0;
    frames = saver::RunScreenSaver(d, [&](int n) {
      if (n == 1) firstFrame = Clock::now();
      lastFrame = Clock::now();
    });
    app.kit().WaitFrame();  // the redrawn desktop on the screen
    const auto back = Clock::now();
    const double wall = std::chrono::duration<double>(back - t0).count();
    cpuShare = (CpuSeconds() - cpu0) / wall;
    const double animated = std::chrono::duration<double>(lastFrame - firstFrame).count();
    fps = animated > 0 ? (frames - 1) / animated : 0;
    backMs = std::chrono::duration<double, std::milli>(back - backend->keyAt).count();
    state.SetIterationTime(wall);
  }
  const int refreshHz = backend->RefreshHz();
  // Shut down before the counters are set: the heap check at shutdown counts every block made
  // since start-up, and the counters are blocks of the benchmark, not of the program.
  app.Shutdown();
  state.counters["cpu_share"] = cpuShare;
  state.counters["fps"] = fps;
  state.counters["frames"] = frames;
  state.counters["back_ms"] = backMs;
  state.counters["refresh_hz"] = refreshHz;
  if (app.heapError) state.SkipWithError("Heap Error at shutdown");
}
BENCHMARK(BM_ScreenSaverOnTheDisplay)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
