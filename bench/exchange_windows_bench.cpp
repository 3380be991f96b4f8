// The import and export windows against plumoctl on the same files, in the same run, and the
// file window on a directory of 100,000 files. Prints its figures:
//   import:  window / plumoctl import of 100,000 generated recipes (goal <= 1.2)
//   stop:    from "p" typed during a window import to the end of the run (goal <= 0.3 s)
//   export:  window / plumoctl export of the resulting "import" menu (goal <= 1.2)
//   file window: listing 100,000 files (goal < 0.5 s); the slowest key and scroll step (< 16 ms)
// Usage: exchange_windows_bench [N] (default 100000). Uses plumoctl next to this program's folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/locked_directory.h"
#include "exchange/generator/recipe_generator.h"
#include "exchange/windows/export_window.h"
#include "exchange/windows/import_window.h"
#include "kit/headless_backend.h"
#include "kit/kit.h"
#include "platform/program_dir.h"
#include "shell/app.h"
#include "bench_support.h"
#include "ui/desktop.h"
#include "ui/list_box.h"
#include "ui/scroll_bar.h"
#include "utility/file_window.h"

namespace {

using namespace plumo;
using bench::Clock;
using bench::MakeDir;
using bench::Remove;
using bench::Seconds;

// Runs plumoctl with arguments; seconds taken, -1 on failure.
double RunPlumoctl(const std::vector<std::string>& args) {
  static const std::string exe = platform::ExecutableDir() + "../plumoctl";
  return bench::Run(exe, args);
}

// A headless backend that types "p" once a given time has come.
class TimedStopBackend : public kit::HeadlessBackend {
 public:
  void Pump() override {
    HeadlessBackend::Pump();
    if (armed && !typed && Clock::now() >= when) {
      kit_->PushKey({'p', 0x19});
      typed = true;
      typedAt = Clock::now();
    }
  }
  bool armed = false, typed = false;
  Clock::time_point when{}, typedAt{};
};

// The real program started headless on a program directory.
struct Program {
  explicit Program(const std::string& dir) {
    platform::SetProgramDir(dir);
    auto b = std::make_unique<TimedStopBackend>();
    backend = b.get();
    app = std::make_unique<shell::App>(std::move(b));
    if (!app->StartUp()) {
      std::fprintf(stderr, "start-up failed in %s\n", dir.c_str());
      std::exit(1);
    }
  }
  ~Program() { app->Shutdown(); }
  exchange::ImportWindow& Import() {
    auto* w = static_cast<exchange::ImportWindow*>(app->desktop().windows.import);
    if (!w->IsOpen()) {
      w->BringToFront();
      w->ToggleZoom(true);
    }
    return *w;
  }
  exchange::ExportWindow& Export() {
    auto* w = static_cast<exchange::ExportWindow*>(app->desktop().windows.exportWindow);
    if (!w->IsOpen()) {
      w->BringToFront();
      w->ToggleZoom(true);
    }
    return *w;
  }
  TimedStopBackend* backend = nullptr;
  std::unique_ptr<shell::App> app;
};

double WindowImport(const std::string& dir, const std::string& file, int32_t& stored) {
  Program p(dir);
  exchange::ImportWindow& w = p.Import();
  w.importFile = file;
  const auto start = Clock::now();
  w.Start();
  const double t = Seconds(start, Clock::now());
  stored = w.lastStored;
  return t;
}

double WindowExport(const std::string& dir, const std::string& out, int32_t& exported) {
  Program p(dir);
  exchange::ExportWindow& w = p.Export();
  ui::ListBox* list = w.menuList();
  const std::string menu = dir + "IMPORT.MNU";
  ui::ListItem* item = nullptr;
  for (int i = 0; i < list->count; ++i)
    if (list->Item(i)->secondText == menu) item = list->Item(i);
  if (item == nullptr) item = list->AddItem(0, "import", menu, 0);
  list->selectedItem = item;
  w.exportFile = out;
  const auto start = Clock::now();
  w.Start();
  const double t = Seconds(start, Clock::now());
  exported = w.lastResult.exported;
  return t;
}

void Report(const char* what, double window, double ctl, double goal) {
  const double r = window / ctl;
  std::printf("%-40s window %7.3f s  plumoctl %7.3f s  ratio %5.2f  (goal <= %.1f) %s\n", what, window, ctl, r, goal,
              r <= goal ? "ok" : "MISSED");
}

void FileWindowFigures(int files) {
  const std::string dir = MakeDir("files");
  char name[64];
  for (int i = 0; i < files; ++i) {
    std::snprintf(name, sizeof name, "recipe-file-%06d.mmf", (i * 7919) % files);
    const int fd = ::open((dir + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
  }
  platform::SetProgramDir(dir);
  kit::Kit kit(std::make_unique<kit::HeadlessBackend>());
  kit.SetMode(kit::kMode800x600x16);
  kit.SetActivePage(1);
  kit.SetVisualPage(0);
  ui::Desktop desktop(kit);
  desktop.InitMouse();
  double best = 1e9;
  for (int rep = 0; rep < 3; ++rep) {
    const auto start = Clock::now();
    auto* w = desktop.Create<utility::FileWindow>(100, 100, dir);
    best = std::min(best, Seconds(start, Clock::now()));
    if (rep < 2) w->Done(true);
  }
  auto* w = static_cast<utility::FileWindow*>(desktop.topWindow);
  desktop.RedrawAll();
  // Keys on the right list, each handled and presented as the modal loop would.
  const uint8_t scans[] = {ui::keys::kScanDown, ui::keys::kScanPgDn, ui::keys::kScanEnd, ui::keys::kScanUp,
                           ui::keys::kScanPgUp, ui::keys::kScanHome, ui::keys::kScanDown};
  double slowestKey = 0;
  for (int round = 0; round < 20; ++round) {
    for (uint8_t scan : scans) {
      desktop.keyChar = 0;
      desktop.keyScan = scan;
      ui::EventCode code = ui::code::kKey;
      const auto start = Clock::now();
      w->HandleEvent(code);
      slowestKey = std::max(slowestKey, Seconds(start, Clock::now()));
    }
  }
  // Scroll steps of the right bar, one row and one jump to the far end.
  double slowestScroll = 0;
  ui::ScrollBar* bar = w->rightBar();
  for (int step : {1, 2, files / 2, files, 0}) {
    const auto start = Clock::now();
    bar->ScrollTo(step);
    desktop.PresentRect(w->x1, w->x2, w->y1, w->y2);
    slowestScroll = std::max(slowestScroll, Seconds(start, Clock::now()));
  }
  std::printf("%-40s %7.3f s  (goal < 0.5 s) %s; %d files listed\n", "file window: listing", best,
              best < 0.5 ? "ok" : "MISSED", w->rightList()->count);
  std::printf("%-40s key %6.2f ms, scroll %6.2f ms  (goal < 16 ms) %s\n", "file window: slowest step",
              slowestKey * 1000, slowestScroll * 1000,
              slowestKey < 0.016 && slowestScroll < 0.016 ? "ok" : "MISSED");
  w->Done(true);
  Remove(dir);
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t n = argc > 1 ? std::atoll(argv[1]) : 100000;
  const int reps = 5;
  const std::string work = MakeDir("exwin");
  const std::string file = work + "recipes.txt";
  {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    exchange::GeneratorOptions o;
    o.recipes = n;
    o.seed = 1;
    exchange::GenerateRecipes(o, [&](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), f); });
    std::fclose(f);
  }
  std::printf("generated %lld recipes, %lld bytes\n", static_cast<long long>(n),
              static_cast<long long>(std::filesystem::file_size(file)));

  // 1. Import into an empty directory: best of the runs of each.
  double bestCtl = 1e9, bestWindow = 1e9;
  int32_t stored = 0;
  for (int i = 0; i < reps; ++i) {
    const std::string a = MakeDir("ctl"), b = MakeDir("win");
    const double c = RunPlumoctl({"--dir", a, "import", file});
    if (c < 0) {
      std::fprintf(stderr, "plumoctl import failed\n");
      return 1;
    }
    bestCtl = std::min(bestCtl, c);
    bestWindow = std::min(bestWindow, WindowImport(b, file, stored));
    Remove(a);
    if (i + 1 < reps) Remove(b);
    else std::rename(b.substr(0, b.size() - 1).c_str(), (work + "db").c_str());
  }
  std::printf("window import stored %d recipes\n", stored);
  Report("import into an empty directory", bestWindow, bestCtl, 1.2);

  // 2. "p" at a fifth, half and four fifths of a window import: time to the end of the run.
  {
    const std::string d = MakeDir("stop");
    double worst = 0;
    for (double share : {0.2, 0.5, 0.8}) {
      const double after = share * bestWindow;
      Remove(d);
      std::filesystem::create_directory(d);
      Program p(d);
      exchange::ImportWindow& w = p.Import();
      w.importFile = file;
      p.backend->armed = true;
      p.backend->when = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(after));
      w.Start();
      const auto end = Clock::now();
      if (!w.lastStopped) {
        std::printf("stop: the run ended before \"p\" at %.3f s\n", after);
        continue;
      }
      const double t = Seconds(p.backend->typedAt, end);
      worst = std::max(worst, t);
      std::printf("stop: \"p\" at %.3f s, run over %.3f s later, %d recipes stored\n", after, t, w.lastStored);
    }
    std::printf("%-40s %7.3f s  (goal <= 0.3 s) %s\n", "stop by \"p\": slowest", worst, worst <= 0.3 ? "ok" : "MISSED");
    Remove(d);
  }

  // 3. Export of the "import" menu of the last window run.
  {
    const std::string db = work + "db/";
    double ctl = 1e9, win = 1e9;
    int32_t exported = 0;
    for (int i = 0; i < reps; ++i) {
      const double c = RunPlumoctl({"--dir", db, "export", "import", work + "ctl.txt", "--if-exists", "overwrite"});
      if (c < 0) {
        std::fprintf(stderr, "plumoctl export failed\n");
        return 1;
      }
      ctl = std::min(ctl, c);
      std::filesystem::remove(work + "win.txt");
      win = std::min(win, WindowExport(db, work + "win.txt", exported));
    }
    std::printf("window export wrote %d recipes; files %s\n", exported,
                std::filesystem::file_size(work + "ctl.txt") == std::filesystem::file_size(work + "win.txt")
                    ? "of equal size"
                    : "DIFFER");
    Report("export of the \"import\" menu", win, ctl, 1.2);
  }
  Remove(work);

  // 4. The file window.
  FileWindowFigures(100000);
  return 0;
}
