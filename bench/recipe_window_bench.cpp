// The recipe window at 100,000 recipes, with a 100,000-entry import menu, a 30,000-entry search
// menu and 20 menus of 10,000 entries: opening a recipe and stepping to the next (goal under
// 16 ms each), storing an edited and a new recipe against a synced copy of the index and every
// menu file measured in the same run (goal under 3 x), and reloading every open menu window
// after a store (goal under 50 ms per 100,000 entries). A plain program that prints its figures.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "db/database.h"
#include "db/locked_directory.h"
#include "db/menu_file.h"
#include "db/recipe_record.h"
#include "db/recipe_store.h"
#include "kit/headless_backend.h"
#include "kit/kit.h"
#include "menus/menu_window.h"
#include "menus/recipe_window.h"
#include "platform/file_ops.h"
#include "platform/program_dir.h"
#include "ui/desktop.h"

namespace {

using namespace plumo;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

constexpr int kRecipes = 100000;

// Index and menu files are both built from these record bytes, so a menu entry written by Build is
// identical to the index record it was picked from.
void Put(std::string& out, const db::RecipeRecord& r) {
  const db::RecordBytes b = r.Bytes();
  out.append(reinterpret_cast<const char*>(b.data()), b.size());
}

void WriteAll(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// What Build wrote, kept for the later phases. The menu names are relative to dir and carry their
// extension. The entry count excludes header records and stands for the state right after Build;
// the stores do not update it.
struct Database {
  std::string dir;
  std::vector<db::RecipeRecord> records;
  std::vector<std::string> menus;  // names
  int64_t entries = 0;
};

// Needs d.dir to exist and to end in a slash, because file names are appended to it directly.
// Record i sits at index i in d.records, and the picks below rely on that.
void Build(Database& d) {
  std::string drc, index;
  for (int i = 0; i < kRecipes; ++i) {
    char title[32];
    std::snprintf(title, sizeof title, "Recipe %06d", i);
    db::RecipeRecord r;
    r.title = title;
    r.categories = "Main, Soup";
    // The offset is taken before the text is appended and the length after it. Each text is 81
    // bytes, so the first record gets offset 0 and the second offset 81.
    r.textOffset = static_cast<int32_t>(drc.size());
    drc += "     yield: 4\r\n1 cup water\r\n2 cups beans\r\nSoak the beans overnight.\r\nBoil them.\r\n";
    r.textLength = static_cast<int32_t>(drc.size()) - r.textOffset;
    d.records.push_back(r);
    Put(index, r);
  }
  WriteAll(d.dir + db::kTextFile, drc);
  WriteAll(d.dir + db::kIndexFile, index);
  WriteAll(d.dir + db::kCategoryFile, "soup\r\nmain\r\n");
  // A fixed seed and a plain remainder, with no library distribution, give the same picks on every
  // run and platform.
  std::mt19937 rng(5);
  // Writes one menu file, a header record followed by one record per pick in the given order, and
  // notes its name and size in d.
  auto menu = [&](const std::string& file, const std::string& name, const std::vector<int>& picks) {
    const db::RecordBytes h = db::MenuHeaderBytes(name);
    std::string bytes(reinterpret_cast<const char*>(h.data()), h.size());
    for (int p : picks) Put(bytes, d.records[static_cast<size_t>(p)]);
    WriteAll(d.dir + file, bytes);
    d.menus.push_back(file);
    d.entries += static_cast<int64_t>(picks.size());
  };
  std::vector<int> all(kRecipes);
  for (int i = 0; i < kRecipes; ++i) all[static_cast<size_t>(i)] = i;
  menu("IMPORT.MNU", "import", all);
  std::vector<int> search;
  // Indexes 0, 3, 6 up to 99999 make 33,334 entries.
  for (int i = 0; i < kRecipes; i += 3) search.push_back(i);
  menu("SEARCH.MNU", "search", search);
  for (int m = 1; m <= 20; ++m) {
    std::vector<int> picks;
    picks.push_back(50000);  // the recipe that is edited is in every menu
    // 9,999 draws after the fixed first pick make 10,000 entries. Draws can repeat, so a menu may
    // hold the same recipe more than once.
    for (int i = 1; i < 10000; ++i) picks.push_back(static_cast<int>(rng() % kRecipes));
    char file[16];
    std::snprintf(file, sizeof file, "M%02d.MNU", m);
    menu(file, "menu " + std::to_string(m), picks);
  }
}

// The floor: the index and every menu file read, written to a new file and synced.
double SyncedCopyMs(const Database& d) {
  const auto t0 = Clock::now();
  std::vector<std::string> names = d.menus;
  // Added to a copy of the list, so d.menus keeps naming menu files only.
  names.push_back(db::kIndexFile);
  for (const auto& n : names) {
    std::string bytes;
    platform::ReadWholeFile(d.dir + n, bytes);
    const std::string copy = d.dir + "COPY.TMP";
    int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    platform::WriteAt(fd, bytes.data(), bytes.size(), 0);
    ::fsync(fd);
    ::close(fd);
    ::unlink(copy.c_str());
  }
  // One directory sync after the last file, inside the timed span, like the fsync of each copy.
  platform::SyncDirectory(d.dir);
  return Ms(t0, Clock::now());
}

// ViewRecipe needs an owner window. This one draws nothing and ignores events, so it adds next to
// no work to the timings.
class StandIn : public ui::Window {
 public:
  explicit StandIn(ui::Desktop& d) : Window(d) {
    x1 = 0, x2 = 10, y1 = 0, y2 = 10;
    state = ui::kOpen;
  }
  void Draw() override {}
  void HandleEvent(ui::EventCode&) override {}
};

// Takes a copy, so the caller's samples keep their order. The 21 and 5 samples used here have a
// true middle, at index 10 and 2; an even count would give the upper of the two middle values. The
// vector must not be empty.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  Database d;
  // The process id keeps simultaneous runs apart, and the trailing slash lets file names be
  // appended directly.
  d.dir = (std::filesystem::temp_directory_path() / ("plumo-recipe-bench-" + std::to_string(::getpid()))).string() + "/";
  std::filesystem::create_directories(d.dir);
  platform::SetProgramDir(d.dir);
  Build(d);
  std::printf("database: %d recipes, %zu menus holding %lld entries\n", kRecipes, d.menus.size(),
              static_cast<long long>(d.entries));
  {
    // This inner block destroys the desktop, the kit and then the directory lock before the
    // directory itself is removed.
    db::LockOptions options;
    options.recover = false;
    db::LockedDirectory locked(d.dir, options);

    // Opening and stepping, on the 100,000-entry menu.
    kit::Kit kit(std::make_unique<kit::HeadlessBackend>());
    kit.SetMode(kit::kMode800x600x16);
    ui::Desktop desktop(kit);
    desktop.InitMouse();
    desktop.services.Provide<const db::LockedDirectory>(&locked);
    StandIn* owner = desktop.Create<StandIn>();
    std::vector<double> open, next;
    for (int i = 0; i < 21; ++i) {
      const auto t0 = Clock::now();
      // Entry numbers start at 1. The rounds open entries 1, 5000, 9999 and so on up to 99981,
      // spread over the whole file and always with a next recipe to step to.
      menus::ViewRecipe(desktop, *owner, d.dir + "IMPORT.MNU", 1 + (i * 4999) % kRecipes);
      const auto t1 = Clock::now();
      // Relies on ViewRecipe leaving the new window on top.
      auto* w = dynamic_cast<menus::RecipeWindow*>(desktop.topWindow);
      w->NextAction();
      const auto t2 = Clock::now();
      open.push_back(Ms(t0, t1));
      next.push_back(Ms(t1, t2));
      // Comes after both readings, so it counts in neither figure.
      w->Done(true);
    }
    std::printf("open a recipe of the 100,000-entry menu: median %.2f ms (goal < 16)\n", Median(open));
    std::printf("step to the next recipe: median %.2f ms (goal < 16)\n", Median(next));

    // Stores against the synced copy.
    std::vector<double> floor, edited, added, addedBig;
    const std::vector<std::string> lines{"     title: Recipe 050000 changed", "categories: Main, Soup", "     yield: 4",
                                         "Soak the beans.", "Boil them."};
    // The floor is measured anew in each round, beside the stores it is compared with, and so
    // reads the files as the earlier rounds left them.
    for (int i = 0; i < 5; ++i) {
      floor.push_back(SyncedCopyMs(d));
      auto t0 = Clock::now();
      // The import menu lists all recipes in order, so entry 50001 is index 50000, the one put
      // first in each of the 20 smaller menus.
      const auto r = db::StoreEditedRecipe(locked, d.dir + "IMPORT.MNU", 50001, lines);
      edited.push_back(Ms(t0, Clock::now()));
      if (!r.ok() || r.copiesChanged < 22) std::printf("edited store failed or missed copies (%d)\n", r.copiesChanged);
      t0 = Clock::now();
      const auto n = db::StoreNewRecipe(locked, d.dir + "M01.MNU", lines);
      added.push_back(Ms(t0, Clock::now()));
      if (!n.ok()) std::printf("new store failed\n");
      t0 = Clock::now();
      const auto big = db::StoreNewRecipe(locked, d.dir + "IMPORT.MNU", lines);
      addedBig.push_back(Ms(t0, Clock::now()));
      if (!big.ok()) std::printf("new store failed\n");
    }
    const double f = Median(floor);
    std::printf("synced copy of the index and every menu file: median %.1f ms\n", f);
    std::printf("store an edited recipe (22 menus updated): median %.1f ms = %.2f x the copy (goal < 3)\n",
                Median(edited), Median(edited) / f);
    std::printf("store a new recipe into a 10,000-entry menu: median %.1f ms = %.2f x the copy (goal < 3)\n",
                Median(added), Median(added) / f);
    std::printf("store a new recipe into the 100,000-entry menu: median %.1f ms = %.2f x the copy (goal < 3)\n",
                Median(addedBig), Median(addedBig) / f);

    // Every menu window reloaded after a store.
    std::vector<menus::MenuWindow*> windows;
    // All the windows stay open together until the closing loop below, so these plain pointers
    // remain usable throughout the reloads.
    for (const auto& m : d.menus) windows.push_back(desktop.Create<menus::MenuWindow>("menu: " + m, d.dir + m));
    std::vector<double> reload;
    for (int i = 0; i < 5; ++i) {
      const auto t0 = Clock::now();
      // One sample covers a reload of every window, not of a single one.
      for (auto* w : windows) w->Reload();
      reload.push_back(Ms(t0, Clock::now()));
    }
    // Counted again from the files, since d.entries predates the new recipes stored above.
    int64_t entries = 0;
    for (const auto& m : d.menus) entries += db::CountMenuEntries(d.dir + m);
    // The last figure scales the median by size: 100 ms for 400,000 entries would print as 25 ms
    // per 100,000.
    std::printf("reload %zu menu windows (%lld entries): median %.1f ms = %.1f ms per 100,000 entries (goal < 50)\n",
                windows.size(), static_cast<long long>(entries), Median(reload),
                Median(reload) * 100000.0 / static_cast<double>(entries));
    while (desktop.topWindow != nullptr) desktop.topWindow->Done(true);
    // Withdraws the pointer while the lock object it refers to still exists.
    desktop.services.Provide<const db::LockedDirectory>(nullptr);
  }
  std::error_code ec;
  // With an error code passed in, a failed removal does not throw, and the figures are already
  // printed.
  std::filesystem::remove_all(d.dir, ec);
  return 0;
}
