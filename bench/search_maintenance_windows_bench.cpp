// The search and maintenance windows against plumoctl on the same files, in the same run, and the
// category lists of 3,000 names. Prints its figures:
//   search:       window / plumoctl search with the same fields (goal <= 1.2), three field sets
//   maintenance:  each operation from the window / its plumoctl command (goal <= 1.2)
//   categories:   loading 3,000 names into each window, opening the category pop-up (goal < 50 ms),
//                 and the slowest key step in the maintenance window's category list (< 16 ms)
// On a database of N recipes (default 100,000) with 20 menus of 10,000 entries written by
// gendb_tool. Every timing starts from a fresh copy of the database; best of 5.
// Usage: search_maintenance_windows_bench [N [search|maintenance|categories]] (default: all three).
// Uses plumoctl and gendb_tool of this build.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/database.h"
#include "db/windows/maintenance_window.h"
#include "kit/headless_backend.h"
#include "kit/kit.h"
#include "platform/program_dir.h"
#include "search/windows/history_window.h"
#include "search/windows/search_window.h"
#include "shell/app.h"
#include "bench_support.h"
#include "ui/desktop.h"
#include "ui/list_box.h"

namespace {

using namespace plumo;
using bench::Clock;
using bench::MakeDir;
using bench::Remove;
using bench::Run;
using bench::Seconds;

// A fresh copy of the base database, its files read once so that both runs find them cached.
std::string FreshCopy(const std::string& base, const char* tag) {
  const std::string dir = MakeDir(tag);
  for (const auto& e : std::filesystem::directory_iterator(base)) {
    // The lock file stays behind, so the copy does not start with one carried over from the base.
    if (e.path().filename() == "PLUMO.LCK") continue;
    // The name is simply appended, so MakeDir must return a path ending in a slash. copy_file
    // throws if the target exists, so the directory must start empty of these names.
    std::filesystem::copy_file(e.path(), dir + e.path().filename().string());
  }
  return dir;
}

// Returns the time Run measured. A negative time means failure and ends the whole bench, because
// it would otherwise win every std::min and pass as the best figure.
double Plumoctl(const std::vector<std::string>& args) {
  static const std::string exe = platform::ExecutableDir() + "../plumoctl";
  const double t = Run(exe, args);
  if (t < 0) {
    std::fprintf(stderr, "plumoctl failed:");
    for (const auto& a : args) std::fprintf(stderr, " '%s'", a.c_str());
    std::fprintf(stderr, "\n");
    std::exit(1);
  }
  return t;
}

// The real program started headless on a program directory.
struct Program {
  // The program directory is set before StartUp, and the raw backend pointer is taken before the
  // move empties b.
  explicit Program(const std::string& dir) {
    platform::SetProgramDir(dir);
    auto b = std::make_unique<kit::HeadlessBackend>();
    backend = b.get();
    app = std::make_unique<shell::App>(std::move(b));
    if (!app->StartUp()) {
      std::fprintf(stderr, "start-up failed in %s\n", dir.c_str());
      std::exit(1);
    }
    app->desktop().options.autoTile = 0;
  }
  // Callers keep a Program in an inner block, so Shutdown is over, and outside the timing, before
  // they compare or remove its files.
  ~Program() { app->Shutdown(); }
  template <class W>
  W& Open(ui::Window* window) {
    // The cast is unchecked: W must be the real type of the window passed in. ToggleZoom is called
    // only on a closed window, so asking for the same window twice leaves it open.
    auto* w = static_cast<W*>(window);
    if (!w->IsOpen()) {
      w->BringToFront();
      w->ToggleZoom(true);
    }
    return *w;
  }
  search::SearchWindow& Search() { return Open<search::SearchWindow>(app->desktop().windows.search); }
  db::MaintenanceWindow& Maintenance() {
    return Open<db::MaintenanceWindow>(app->desktop().windows.maintenance);
  }
  // Not owned: app holds the backend, so this pointer is good only while app lives. It is kept for
  // queueing scripted keys.
  kit::HeadlessBackend* backend = nullptr;
  std::unique_ptr<shell::App> app;
};

// Prints one line and judges window time divided by plumoctl time. With a goal of 1.2, 0.55 s
// against 0.50 s gives 1.10, ok; 0.65 s gives 1.30, MISSED. A miss does not change the exit
// status.
void Report(const std::string& what, double window, double ctl, double goal) {
  const double r = window / ctl;
  std::printf("%-44s window %7.3f s  plumoctl %7.3f s  ratio %5.2f  (goal <= %.1f) %s\n", what.c_str(), window,
              ctl, r, goal, r <= goal ? "ok" : "MISSED");
}

// One search asked of both sides. An empty field is left off the plumoctl command line and set as
// empty text in the window.
struct Fields {
  const char* name;
  std::string title, category, anywhere;
};

void SearchFigures(const std::string& base) {
  const Fields sets[] = {
      {"search: title \"soup\"", "soup", "", ""},
      {"search: category \"beef, main dish\"", "", "beef, main dish", ""},
      {"search: anywhere \"simmer until tender\"", "", "", "simmer until tender"},
  };
  for (const Fields& f : sets) {
    // Larger than any real run, so the first repetition replaces it.
    double bestCtl = 1e9, bestWindow = 1e9;
    int32_t matches = 0;
    for (int rep = 0; rep < 5; ++rep) {
      const std::string a = FreshCopy(base, "sctl"), b = FreshCopy(base, "swin");
      std::vector<std::string> args = {"--dir", a, "search"};
      if (!f.title.empty()) args.insert(args.end(), {"--title", f.title});
      if (!f.category.empty()) args.insert(args.end(), {"--category", f.category});
      if (!f.anywhere.empty()) args.insert(args.end(), {"--anywhere", f.anywhere});
      bestCtl = std::min(bestCtl, Plumoctl(args));
      {
        Program p(b);
        search::SearchWindow& w = p.Search();
        w.title = f.title;
        w.category = f.category;
        w.anywhere = f.anywhere;
        // Start-up and opening the window come before the clock and shutdown after it, so the
        // window figure covers Start() alone.
        const auto start = Clock::now();
        w.Start();
        bestWindow = std::min(bestWindow, Seconds(start, Clock::now()));
        // Copied out here because w dies with p at the end of this block.
        matches = w.lastMatches;
      }
      // Compared once the program has shut down. Only the sizes are checked, and file_size throws
      // if either side wrote no SEARCH.MNU, so both must write one even when nothing is found.
      const bool same = std::filesystem::file_size(a + "SEARCH.MNU") == std::filesystem::file_size(b + "SEARCH.MNU");
      if (!same) std::printf("  SEARCH.MNU differs in size\n");
      Remove(a);
      Remove(b);
    }
    Report(std::string(f.name) + " (" + std::to_string(matches) + " found)", bestWindow, bestCtl, 1.2);
  }
}

// One maintenance job in its two forms. Both must do the same work on the same menu and category,
// or the ratio means nothing.
struct Operation {
  const char* name;
  std::vector<std::string> ctlArgs;                      // after --dir DIR
  std::function<void(db::MaintenanceWindow&, const std::string& dir)> window;
};

// Selects the menu of a file and a category in the window's lists, as clicks would.
void Select(db::MaintenanceWindow& w, const std::string& menuPath, const std::string& category) {
  // Menus are matched by their path, held in secondText, and categories by their text. Neither
  // loop stops at a match, so the last of several equal rows is taken.
  ui::ListBox* menus = w.menuList();
  ui::ListItem* item = nullptr;
  for (ui::ListItem* i = menus->firstItem; i != nullptr; i = i->next)
    if (i->secondText == menuPath) item = i;
  // A menu the window does not list yet gets a row of its own, so that it can still be selected.
  // An empty path adds none.
  if (item == nullptr && !menuPath.empty()) item = menus->AddItem(0, "bench", menuPath, 0);
  menus->selectedItem = item;
  ui::ListBox* cats = w.categoryList();
  // Cleared first, so a category that is not in the list leaves nothing selected rather than an
  // earlier choice.
  cats->selectedItem = nullptr;
  for (ui::ListItem* i = cats->firstItem; i != nullptr; i = i->next)
    if (i->text == category) cats->selectedItem = i;
}

void MaintenanceFigures(const std::string& base, const std::string& menuFile, const std::string& category) {
  // The lambdas hold menuFile and category by reference, which is fine because the table is used
  // only within this call. dir is the window's own copy, so the menu path differs at each
  // repetition.
  const Operation ops[] = {
      {"maintenance: add categ (10,000-entry menu)", {"add-category", category, menuFile},
       [&](db::MaintenanceWindow& w, const std::string& dir) {
         Select(w, dir + menuFile, category);
         w.AddCategory();
       }},
      {"maintenance: remove categ", {"remove-category", category, menuFile},
       [&](db::MaintenanceWindow& w, const std::string& dir) {
         Select(w, dir + menuFile, category);
         w.RemoveCategory();
       }},
      {"maintenance: delete (category)", {"delete-category", category},
       [&](db::MaintenanceWindow& w, const std::string&) {
         Select(w, "", category);
         w.DeleteSelectedCategory();
       }},
      {"maintenance: delete rec", {"delete-recipes", menuFile},
       [&](db::MaintenanceWindow& w, const std::string& dir) {
         Select(w, dir + menuFile, "");
         w.DeleteRecipes();
       }},
      {"maintenance: rebuild database", {"rebuild"},
       [&](db::MaintenanceWindow& w, const std::string&) { w.Rebuild(); }},
  };
  for (const Operation& op : ops) {
    double bestCtl = 1e9, bestWindow = 1e9;
    for (int rep = 0; rep < 5; ++rep) {
      const std::string a = FreshCopy(base, "mctl"), b = FreshCopy(base, "mwin");
      std::vector<std::string> args = {"--dir", a};
      args.insert(args.end(), op.ctlArgs.begin(), op.ctlArgs.end());
      // The two take turns to go first, so that neither always meets the other's writes.
      if (rep % 2 == 0) bestCtl = std::min(bestCtl, Plumoctl(args));
      {
        Program p(b);
        db::MaintenanceWindow& w = p.Maintenance();
        const auto start = Clock::now();
        // The selection made inside the lambda is timed too and counts against the window.
        op.window(w, b);
        bestWindow = std::min(bestWindow, Seconds(start, Clock::now()));
        if (!w.lastResult.ok()) std::printf("  the window's operation failed\n");
      }
      // plumoctl goes first in repetitions 0, 2 and 4 and second in 1 and 3, by which time the
      // program on the other copy has shut down.
      if (rep % 2 == 1) bestCtl = std::min(bestCtl, Plumoctl(args));
      Remove(a);
      Remove(b);
    }
    Report(op.name, bestWindow, bestCtl, 1.2);
  }
  // The rename through its entry: the name typed into the field, then the operation.
  double bestCtl = 1e9, bestWindow = 1e9;
  for (int rep = 0; rep < 5; ++rep) {
    const std::string a = FreshCopy(base, "mctl"), b = FreshCopy(base, "mwin");
    bestCtl = std::min(bestCtl, Plumoctl({"--dir", a, "rename-category", category, "Renamed"}));
    {
      Program p(b);
      db::MaintenanceWindow& w = p.Maintenance();
      Select(w, "", category);
      // Queued before Rename is called, since its entry reads these keys before the call returns.
      // The clock therefore covers the typing as well as the operation.
      p.backend->Wait(5).Type("Renamed").Key(13);
      const auto start = Clock::now();
      w.Rename();
      bestWindow = std::min(bestWindow, Seconds(start, Clock::now()));
    }
    Remove(a);
    Remove(b);
  }
  Report("maintenance: rename (typed, then the operation)", bestWindow, bestCtl, 1.2);
}

// Needs no recipes: it makes a directory holding only a category file, and both windows run in one
// program on it.
void CategoryFigures() {
  const std::string dir = MakeDir("cats");
  {
    std::string names;
    // Steps of 7 run from 100000 to 120993, so the names are all distinct, 27 characters long and
    // already in ascending order.
    for (int i = 0; i < 3000; ++i) names += "category name number " + std::to_string(100000 + i * 7) + "\r\n";
    std::FILE* f = std::fopen((dir + "PLUMO.CAT").c_str(), "wb");
    std::fwrite(names.data(), 1, names.size(), f);
    std::fclose(f);
  }
  Program p(dir);
  search::SearchWindow& s = p.Search();
  db::MaintenanceWindow& m = p.Maintenance();
  double loadSearch = 1e9, loadMaintenance = 1e9, popup = 1e9;
  // t1 both ends the search window's load and starts the maintenance window's. Each window keeps
  // its own best of five.
  for (int rep = 0; rep < 5; ++rep) {
    auto t0 = Clock::now();
    s.ReloadCategories();
    auto t1 = Clock::now();
    m.ReloadCategories();
    auto t2 = Clock::now();
    loadSearch = std::min(loadSearch, Seconds(t0, t1));
    loadMaintenance = std::min(loadMaintenance, Seconds(t1, t2));
  }
  s.BringToFront();
  for (int rep = 0; rep < 5; ++rep) {
    // The pop-up built, drawn and shown, its modal loop answered by Esc, then freed.
    p.backend->Wait(3).Key(27);
    const auto t0 = Clock::now();
    s.OpenPopup(search::SearchWindow::kCategory, true);
    popup = std::min(popup, Seconds(t0, Clock::now()));
  }
  std::printf("%-44s search %6.2f ms  maintenance %6.2f ms  (goal < 50 ms) %s\n",
              "categories: load 3,000 names", loadSearch * 1000, loadMaintenance * 1000,
              loadSearch < 0.05 && loadMaintenance < 0.05 ? "ok" : "MISSED");
  // The number of names is printed so that a short load shows; 3000 are expected.
  std::printf("%-44s %6.2f ms  (goal < 50 ms) %s; %zu names\n", "categories: open the pop-up", popup * 1000,
              popup < 0.05 ? "ok" : "MISSED", s.categoryList.names.size());
  // Keys on the maintenance window's category list, each handled and shown.
  m.BringToFront();
  ui::Desktop& d = p.app->desktop();
  // Limited to three tries so that it cannot hang. If the focus never arrives, the last line
  // printed names the menu list instead.
  for (int i = 0; i < 3 && m.focusedList() != m.categoryList(); ++i) {
    d.keyChar = ' ';  // lights a row of the menu list first, then moves the focus
    ui::EventCode space = ui::code::kKey;
    m.HandleEvent(space);
  }
  // The order gives the keys room to move: the downward ones come first, and Up and PgUp follow
  // End. Home then goes back to the top.
  const uint8_t scans[] = {ui::keys::kScanDown, ui::keys::kScanPgDn, ui::keys::kScanEnd, ui::keys::kScanUp,
                           ui::keys::kScanPgUp, ui::keys::kScanHome, ui::keys::kScanRight};
  // The worst of 140 steps (20 rounds of 7 keys), not the best, since the goal limits the longest
  // wait after a key.
  double slowest = 0;
  for (int round = 0; round < 20; ++round) {
    for (uint8_t scan : scans) {
      // Clears the space left by the focus loop, so that the step is given by its scan code alone.
      d.keyChar = 0;
      d.keyScan = scan;
      ui::EventCode code = ui::code::kKey;
      const auto start = Clock::now();
      m.HandleEvent(code);
      slowest = std::max(slowest, Seconds(start, Clock::now()));
    }
  }
  std::printf("%-44s %6.2f ms  (goal < 16 ms) %s; focus on the %s list\n", "categories: slowest key step",
              slowest * 1000, slowest < 0.016 ? "ok" : "MISSED",
              m.focusedList() == m.categoryList() ? "category" : "menu");
  Remove(dir);
}

}  // namespace

// Generates the base database once, picks a menu and a category from it, then runs the chosen
// sections. The sections change only copies or their own directory, so the base stays the same for
// each of them.
int main(int argc, char** argv) {
  const int64_t n = argc > 1 ? std::atoll(argv[1]) : 100000;
  const std::string base = MakeDir("smbase");
  const std::string gen = platform::ExecutableDir() + "gendb_tool";
  // The fixed seed keeps the generated data comparable from run to run.
  if (Run(gen, {base, "--recipes", std::to_string(n), "--menus", "20", "--entries", "10000", "--seed", "1"}) < 0) {
    std::fprintf(stderr, "gendb_tool failed\n");
    return 1;
  }
  std::string menuFile, category;
  // Directory order is unspecified, so the smallest name is kept: B.MNU followed by A.MNU ends as
  // A.MNU.
  for (const auto& e : std::filesystem::directory_iterator(base)) {
    const std::string name = e.path().filename().string();
    if (name.size() > 4 && name.substr(name.size() - 4) == ".MNU" && (menuFile.empty() || name < menuFile))
      menuFile = name;
  }
  {
    db::CategoryList list;
    std::FILE* f = std::fopen((base + "PLUMO.CAT").c_str(), "rb");
    char line[300];
    if (f != nullptr && std::fgets(line, sizeof line, f) != nullptr) {
      // The line end is stripped, "Beef\r\n" becoming "Beef", because the name must equal a row's
      // text in Select and is also passed to plumoctl.
      category = line;
      while (!category.empty() && (category.back() == '\n' || category.back() == '\r')) category.pop_back();
    }
    if (f != nullptr) std::fclose(f);
  }
  std::printf("database: %lld recipes, %lld text bytes; menu %s, category '%s'\n", static_cast<long long>(n),
              static_cast<long long>(std::filesystem::file_size(base + "PLUMO.DRC")), menuFile.c_str(),
              category.c_str());
  // Empty means all three sections; an unknown word runs none of them.
  const std::string only = argc > 2 ? argv[2] : "";
  if (only.empty() || only == "search") SearchFigures(base);
  if (only.empty() || only == "maintenance") MaintenanceFigures(base, menuFile, category);
  if (only.empty() || only == "categories") CategoryFigures();
  Remove(base);
  return 0;
}
