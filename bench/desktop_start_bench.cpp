// Start-up of the real program on the headless kit with a desktop file that changes every
// setting (the time, memory and help windows off, sticky zoom on, search fields and logs set) and
// a database of 100,000 recipes written by gendb_tool: the time to the first shown picture, as
// App::firstFrameMs measures it (construction to the first picture), and StartUp alone.
// Goal: under 100 ms. PLUMO_BENCH_RECIPES changes the number of recipes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "kit/headless_backend.h"
#include "platform/program_dir.h"
#include "shell/app.h"
#include "shell/desktop_file.h"

namespace {

using namespace plumo;

std::string ToolsDir() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

struct Database {
  Database() {
    char tmpl[] = "/tmp/plumo-dskbench-XXXXXX";
    dir = std::string(mkdtemp(tmpl)) + "/";
    const char* n = std::getenv("PLUMO_BENCH_RECIPES");
    recipes = n != nullptr ? std::atoi(n) : 100000;
    const std::string cmd = ToolsDir() + "/gendb_tool " + dir + " --recipes " +
                            std::to_string(recipes) + " --menus 20 --entries 200 > /dev/null";
    ok = std::system(cmd.c_str()) == 0;
    shell::DesktopSettings s = shell::StartSettings(dir);
    s.options = {2, 3, 0, 0, 0, 0, 0};
    s.search.title = "chicken soup, rice";
    s.search.anywhere = "garlic";
    s.search.wholeWords = 1;
    s.import.duplicateHandling = 3;
    s.import.invalidHandling = 2;
    const std::string bytes = shell::EncodeDesktop(s);
    std::FILE* f = std::fopen((dir + shell::kDesktopFileName).c_str(), "wb");
    ok = ok && f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f != nullptr) std::fclose(f);
  }
  ~Database() { std::filesystem::remove_all(dir); }
  std::string dir;
  int recipes = 0;
  bool ok = false;
};

void BM_StartWithDesktopFile(benchmark::State& state) {
  static Database db;
  if (!db.ok) {
    state.SkipWithError("could not write the database (gendb_tool next to this program?)");
    return;
  }
  platform::SetProgramDir(db.dir);
  double firstFrame = 0, startUp = 0;
  for (auto _ : state) {
    auto backend = std::make_unique<kit::HeadlessBackend>();
    backend->SetAltXWhenExhausted();
    shell::App app(std::move(backend));
    const auto t0 = std::chrono::steady_clock::now();
    if (!app.StartUp()) {
      state.SkipWithError("start-up failed");
      return;
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(app.firstFrameMs / 1000.0);
    firstFrame += app.firstFrameMs;
    startUp += ms;
    state.PauseTiming();
    app.Shutdown();
    state.ResumeTiming();
  }
  state.counters["recipes"] = db.recipes;
  state.counters["first_picture_ms"] = firstFrame / static_cast<double>(state.iterations());
  state.counters["startup_ms"] = startUp / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StartWithDesktopFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
