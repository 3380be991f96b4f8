// The monkey's engine: the database it starts from, the random actions drawn from the seed and put
// down as steps for the headless backend, the program started again after every quit, and the
// checks after each one (heap, plumoctl check, the stored recipes).
#include "monkey/lib/monkey.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "db/database.h"
#include "db/menu_file.h"
#include "db/undo.h"
#include "exchange/generator/recipe_generator.h"
#include "kit/headless_backend.h"
#include "kit/input_steps.h"
#include "kit/key_translation.h"
#include "kit/kit.h"
#include "kit/picture.h"
#include "platform/program_dir.h"
#include "shell/app.h"
#include "ui/desktop.h"
#include "ui/window.h"

#include "monkey/lib/confine.h"
#include "monkey/lib/heap_watch.h"
#include "monkey/lib/programs.h"

// With the address sanitizer: a symbolised stack of the calling thread.
extern "C" void __sanitizer_print_stack_trace() __attribute__((weak));

namespace plumo::monkey {

namespace {
// Where the main thread is when the watch finds it hung: its stack, printed by the thread itself.
std::atomic<bool> stackPrinted{false};
void PrintStackOnSignal(int) {
  static const char kHead[] = "monkey: where the program is:\n";
  (void)!::write(2, kHead, sizeof kHead - 1);
  if (__sanitizer_print_stack_trace != nullptr) {
    __sanitizer_print_stack_trace();
  } else {
    void* frames[64];
    ::backtrace_symbols_fd(frames, ::backtrace(frames, 64), 2);
  }
  stackPrinted = true;
}

// SplitMix64: the same numbers for the same seed everywhere.
struct Rng {
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int Below(int n) { return n <= 0 ? 0 : static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
  bool Permille(int p) { return Below(1000) < p; }
};

// One thing the monkey does; what the log shows.
struct Action {
  enum Kind : uint8_t { kNone, kKey, kChar, kClick, kDoubleClick, kDrag, kMove, kTicks, kEnding };
  uint64_t number = 0;  // events from the start of the run
  Kind kind = kNone;
  uint8_t code = 0, scan = 0, shift = 0, buttons = 0;
  int x = 0, y = 0, x2 = 0, y2 = 0;
  uint32_t ticks = 0;

  void Print(std::FILE* out) const {
    switch (kind) {
      case kKey: std::fprintf(out, "#%llu key code %u scan 0x%02X shift %u\n", N(), code, scan, shift); break;
      case kChar: std::fprintf(out, "#%llu char %u '%c'\n", N(), code, code >= 32 && code < 127 ? code : '?'); break;
      case kClick: std::fprintf(out, "#%llu click %d,%d buttons %u\n", N(), x, y, buttons); break;
      case kDoubleClick: std::fprintf(out, "#%llu double click %d,%d\n", N(), x, y); break;
      case kDrag: std::fprintf(out, "#%llu drag %d,%d -> %d,%d buttons %u\n", N(), x, y, x2, y2, buttons); break;
      case kMove: std::fprintf(out, "#%llu move %d,%d\n", N(), x, y); break;
      case kTicks: std::fprintf(out, "#%llu %u ticks pass\n", N(), ticks); break;
      case kEnding: std::fprintf(out, "#%llu (ending the run) key code %u scan 0x%02X\n", N(), code, scan); break;
      case kNone: break;
    }
  }
  unsigned long long N() const { return static_cast<unsigned long long>(number); }
};

class Monkey;

// The monkey's steps for the headless backend: a short ring (no heap: the program's heap check
// counts every byte made after its start), refilled from the monkey when it runs dry. The
// backend applies them by the rules of every headless script.
class MonkeySteps : public kit::StepSource {
 public:
  using StepKind = kit::InputStep::Kind;
  static constexpr StepKind kMoveStep = kit::InputStep::kMove, kPress = kit::InputStep::kPress,
                            kRelease = kit::InputStep::kRelease, kKeyStep = kit::InputStep::kKey,
                            kTickStep = kit::InputStep::kTicks, kWaitStep = kit::InputStep::kWait;

  MonkeySteps(Monkey& monkey, kit::HeadlessBackend& backend) : monkey_(monkey), backend_(backend) {}
  void BeforePump() override;
  kit::InputStep* Front() override { return ring_.Front(); }
  void Pop() override { ring_.Pop(); }
  bool Finished() const override { return false; }

  // An action never needs more than the ring holds.
  void Push(StepKind kind, int a = 0, int b = 0, int c = 0) { ring_.Push({kind, a, b, c}); }
  bool Empty() const { return ring_.Empty(); }
  int buttons() const { return backend_.buttons(); }
  void SetKit(kit::Kit* kit) { kit_ = kit; }
  kit::Kit& kit() { return *kit_; }

 private:
  Monkey& monkey_;
  kit::HeadlessBackend& backend_;
  kit::Kit* kit_ = nullptr;
  kit::StepRing<64> ring_;
};

class Monkey {
 public:
  explicit Monkey(Options options) : o_(std::move(options)), rng_{o_.seed} {
    if (!o_.dir.empty() && o_.dir.back() != '/') o_.dir += '/';
    db_ = o_.dir + "db/";
  }

  const std::string& databaseDir() const { return db_; }

  // Makes the database: generated recipe files imported by plumoctl, in several menus (two
  // imports renamed, a search, an empty menu; a corpus file when there is a corpus), and a
  // recipe file beside it for the import window to find. False with the reason in failure.
  bool MakeDatabase(std::string& failure) {
    std::filesystem::create_directories(db_);
    std::filesystem::create_directories(o_.dir + "files");
    auto ctl = [&](std::vector<std::string> args) {
      args.insert(args.begin(), {o_.plumoctl, "--dir", db_});
      const int rc = RunProgram(args, o_.dir + "ctl.out", o_.dir + "ctl.err");
      if (rc != 0) {
        failure = "plumoctl";
        for (size_t i = 1; i < args.size(); ++i) failure += " " + args[i];
        failure += " ended with " + std::to_string(rc) + ": " + ReadWhole(o_.dir + "ctl.err");
      }
      return rc == 0;
    };
    exchange::GeneratorOptions g;
    g.seed = o_.seed;
    g.recipes = o_.recipes * 2 / 3;
    WriteFile(o_.dir + "files/first.txt", exchange::GenerateRecipeText(g));
    g.seed = o_.seed + 1;
    g.recipes = o_.recipes - g.recipes;
    g.duplicatePermille = 150;
    WriteFile(o_.dir + "files/second.txt", exchange::GenerateRecipeText(g));
    g.seed = o_.seed + 2;
    g.recipes = 40;
    WriteFile(db_ + "MORE.TXT", exchange::GenerateRecipeText(g));
    if (!ctl({"import", o_.dir + "files/first.txt"}) || !ctl({"rename-menu", "import", "first batch"}) ||
        !ctl({"import", o_.dir + "files/second.txt", "--duplicates", "import"}) ||
        !ctl({"rename-menu", "import", "second batch"}) || !ctl({"search", "--title", "soup,cake,pie"}) ||
        !ctl({"rename-menu", "search", "soups and cakes"}) || !ctl({"search", "--anywhere", "garlic"}) ||
        !ctl({"new-menu", "empty"}))
      return false;
    if (!o_.corpus.empty() && std::filesystem::is_directory(o_.corpus)) {
      // The smallest few files of the corpus: real recipes without making the run slow.
      std::vector<std::pair<uintmax_t, std::string>> files;
      std::error_code ec;
      for (const auto& e : std::filesystem::directory_iterator(o_.corpus, ec))
        if (e.is_regular_file(ec)) files.emplace_back(e.file_size(ec), e.path().string());
      std::sort(files.begin(), files.end());
      for (size_t i = 0; i < files.size() && i < 3; ++i)
        if (!ctl({"import", files[i].second})) return false;
    }
    return true;
  }

  // The whole run: starts of the program until the events are used up.
  Result Run() {
    Result r;
    const auto start = std::chrono::steady_clock::now();
    platform::SetProgramDir(db_);
    // Printing goes to files of the scratch directory, never to a device.
    for (const char* port : {"PLUMO_LPT1", "PLUMO_LPT2", "PLUMO_LPT3", "PLUMO_COM1", "PLUMO_COM2"})
      ::setenv(port, (o_.dir + port + ".txt").c_str(), 1);
    ::setenv("HOME", o_.dir.c_str(), 1);
    messagesPath_ = o_.dir + "messages.txt";
    mainThread_ = ::pthread_self();
    std::thread watchdog([this] { Watch(); });
    State before = Read();
    while (r.ok && events_ < o_.events) {
      ++starts_;
      std::FILE* messages = std::fopen(messagesPath_.c_str(), "w+");
      uint64_t firstEvent = events_;
      int64_t heapDifference = 0;
      bool started = false, watchdogFired = false;
      {
        auto backend = std::make_unique<kit::HeadlessBackend>();
        MonkeySteps steps(*this, *backend);
        backend->SetStepSource(&steps);
        steps_ = &steps;
        lastCount_ = db::CountRecipes(db_);
        ResetMenuWatch();
        WatchMenus();
        WatchUndone(true);
        ending_ = false;
        endingPumps_ = 0;
        shell::App app(std::move(backend));
        steps.SetKit(&app.kit());
        app.messages = messages;
        app.maxPasses = 0;
#ifdef PLUMO_MONKEY_HEAP_STACKS
        if (o_.heapStacks) HeapWatch::Start();
#endif
        started = app.StartUp();
        if (started) {
          desktop_ = &app.desktop();
          app.MainLoop();
          desktop_ = nullptr;
          app.Shutdown();
          heapDifference = app.heapDifference;
          watchdogFired = app.watchdogFired;
        }
#ifdef PLUMO_MONKEY_HEAP_STACKS
        if (o_.heapStacks) {
          HeapWatch::Stop();
          if (heapDifference != 0) HeapWatch::Print(o_.log, 12);
        }
#endif
        steps_ = nullptr;
      }
      std::fclose(messages);
      const std::string shown = ReadWhole(messagesPath_);
      if (!started) r = Fail("the program did not start: " + shown);
      else if (heapDifference != 0)
        r = Fail("Heap Error at the quit: " + std::to_string(heapDifference) + " bytes not given back");
      else if (watchdogFired) r = Fail("the main loop watchdog fired");
      if (!r.ok) break;
      if (o_.afterQuit) o_.afterQuit(db_, starts_);
      const std::string ctlOut = o_.dir + "check.out";
      const int rc = RunProgram({o_.plumoctl, "--dir", db_, "check"}, ctlOut, o_.dir + "check.err");
      if (rc != 0) {
        r = Fail("plumoctl check " + (rc < 0 ? std::string("could not run or was killed") : "ended with " + std::to_string(rc)) + ":\n" + ReadWhole(ctlOut) +
                 ReadWhole(o_.dir + "check.err"));
        break;
      }
      WatchUndone();  // an undo by the last event, or after the quit
      State after = Read();
      if (std::string lost = Lost(before, after); !lost.empty()) {
        r = Fail(lost);
        break;
      }
      before = std::move(after);
      // Deletions wear the database down: below a quarter of its size it is filled up again
      // between two starts, as a user would import more.
      if (before.recipeCount < static_cast<size_t>(o_.recipes / 4)) {
        RunProgram({o_.plumoctl, "--dir", db_, "import", o_.dir + "files/first.txt"});
        before = Read();
      }
      if (o_.verbose)
        std::fprintf(o_.log, "monkey: start %llu: events %llu..%llu, %zu recipes (%zu gone with their menu, %zu replaced, %zu undone)\n",
                     static_cast<unsigned long long>(starts_), static_cast<unsigned long long>(firstEvent),
                     static_cast<unsigned long long>(events_), before.recipeCount, goneWithMenu_, goneByEdit_,
                     goneByUndo_);
    }
    finished_ = true;
    watchCv_.notify_all();
    watchdog.join();
    r.events = events_;
    r.starts = starts_;
    r.storedAtEnd = before.recipeCount;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return r;
  }

  // Called by the steps when their ring is empty: the steps of the next action.
  void Generate(MonkeySteps& b) {
    if (events_ >= o_.events) {
      // The events are used up: ask the program to end (Esc leaves dialogs and loops, Alt-X
      // quits), and call it hung when it will not.
      if (!ending_) {
        ending_ = true;
        if (b.buttons() != 0) b.Push(MonkeySteps::kRelease, b.buttons());
      }
      static constexpr kit::Key kEnding[] = {{27, 0x01}, {0, 0x2D}, {27, 0x01}, {0, 0x2D}, {13, 0x1C}, {'n', 0}};
      const kit::Key k = kEnding[endingPumps_ % 6];
      Log(Action{events_, Action::kEnding, k.code, k.scan});
      b.Push(MonkeySteps::kKeyStep, k.code, k.scan, 0);
      b.Push(MonkeySteps::kWaitStep, 3);
      if (++endingPumps_ > o_.endingPumpLimit / 4) Hung("the program does not end: Esc and Alt-X go unanswered");
      return;
    }
    if (o_.traceStart != 0 && starts_ == o_.traceStart) Trace();
    NoteDrops();
    WatchMenus();
    WatchUndone();
    Action a;
    a.number = ++events_;
    if (o_.snapshotEvery != 0 && events_ % o_.snapshotEvery == 0) {
      char name[64];
      std::snprintf(name, sizeof name, "/monkey-%08llu.png", static_cast<unsigned long long>(events_));
      kit::WritePicturePng(b.kit(), o_.snapshotDir + name);
    }
    const int roll = rng_.Below(1000);
    if (roll < o_.quitPermille) {
      a.kind = Action::kKey;
      a.scan = 0x2D;
      b.Push(MonkeySteps::kKeyStep, 0, 0x2D, 0);
    } else if (roll < 330) {
      KeyFromTable(a);
      b.Push(MonkeySteps::kKeyStep, a.code, a.scan, a.shift);
    } else if (roll < 560) {
      a.kind = Action::kChar;
      a.code = static_cast<uint8_t>(rng_.Permille(900) ? rng_.Between(32, 126) : rng_.Between(128, 255));
      b.Push(MonkeySteps::kKeyStep, a.code, 0, 0);
    } else if (roll < 800) {
      a.kind = Action::kClick;
      a.buttons = kit::kLeftButton;
      if (rng_.Permille(40)) a.buttons = kit::kRightButton;
      else if (rng_.Permille(10)) a.buttons = kit::kMiddleButton;
      Place(a.x, a.y);
      b.Push(MonkeySteps::kMoveStep, a.x, a.y);
      b.Push(MonkeySteps::kPress, a.buttons);
      if (rng_.Permille(100)) b.Push(MonkeySteps::kWaitStep, rng_.Between(2, 40));  // held a while
      b.Push(MonkeySteps::kRelease, a.buttons);
    } else if (roll < 860) {
      a.kind = Action::kDoubleClick;
      Place(a.x, a.y);
      b.Push(MonkeySteps::kMoveStep, a.x, a.y);
      for (int i = 0; i < 2; ++i) {
        b.Push(MonkeySteps::kPress, kit::kLeftButton);
        b.Push(MonkeySteps::kRelease, kit::kLeftButton);
      }
    } else if (roll < 940) {
      a.kind = Action::kDrag;
      a.buttons = rng_.Permille(900) ? kit::kLeftButton : kit::kRightButton;
      Place(a.x, a.y);
      Place(a.x2, a.y2);
      if (rng_.Permille(500)) {  // a short drag: items within a list, a window by its title
        a.x2 = std::clamp(a.x + rng_.Between(-60, 60), 0, kit::kWidth - 1);
        a.y2 = std::clamp(a.y + rng_.Between(-60, 60), 0, kit::kHeight - 1);
      }
      b.Push(MonkeySteps::kMoveStep, a.x, a.y);
      b.Push(MonkeySteps::kPress, a.buttons);
      const int steps = rng_.Between(1, 8);
      for (int i = 1; i <= steps; ++i) {
        b.Push(MonkeySteps::kMoveStep, a.x + (a.x2 - a.x) * i / steps, a.y + (a.y2 - a.y) * i / steps);
        b.Push(MonkeySteps::kWaitStep, rng_.Between(1, 3));
      }
      b.Push(MonkeySteps::kRelease, a.buttons);
    } else if (roll < 985) {
      a.kind = Action::kMove;
      Place(a.x, a.y);
      b.Push(MonkeySteps::kMoveStep, a.x, a.y);
    } else {
      a.kind = Action::kTicks;
      // Now and then long enough for the screen saver.
      a.ticks = rng_.Permille(150) ? 2100 : static_cast<uint32_t>(rng_.Between(1, 60));
      b.Push(MonkeySteps::kTickStep, static_cast<int>(a.ticks));
    }
    Log(a);
    const int pause = rng_.Below(4);
    if (pause > 0) b.Push(MonkeySteps::kWaitStep, pause);
  }

  std::atomic<uint64_t> pumps_{0};

 private:
  struct State {
    std::map<std::string, int> recipes;               // title, NUL, text bytes -> how many
    std::map<std::string, std::vector<int32_t>> keysOf;  // the same -> its keys
    std::map<int32_t, std::vector<std::string>> menusOfKey;
    std::set<std::string> menuFiles;
    std::set<std::string> menuTitles;  // the titles the menus hold
    std::set<std::string> menuIdentities;  // and their records' Identity
    std::map<std::string, std::vector<db::RecipeRecord>> recordsOf;  // recipe -> its records
    size_t recipeCount = 0;
  };

  static void WriteFile(const std::string& path, const std::string& bytes) {
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }

  State Read() const {
    State s;
    const std::vector<db::RecipeRecord> index = db::ReadIndex(db_);
    s.recipeCount = index.size();
    std::string text;
    for (const auto& r : index) {
      text.clear();
      db::ReadRecipeBytes(db_, r, text);
      std::string recipe = r.title + '\0' + text;
      s.keysOf[recipe].push_back(r.textOffset);
      s.recordsOf[recipe].push_back(r);
      ++s.recipes[std::move(recipe)];
    }
    db::ForEachMenuFile(db_, [&s](const std::string& path, const db::MenuHeader&) {
      const std::string name = std::filesystem::path(path).filename().string();
      s.menuFiles.insert(name);
      for (const auto& e : db::ReadMenuEntries(path)) {
        s.menusOfKey[e.textOffset].push_back(name);
        s.menuTitles.insert(e.title);
        s.menuIdentities.insert(Identity(e.title.data(), e.title.size(), e.categories.data(), e.categories.size(), e.textLength));
      }
    });
    return s;
  }

  // A recipe stored before this start and gone after it is accounted for when a menu that held
  // it is gone too (its recipes were deleted everywhere), by a step undone in this start that
  // had stored it (an undone import or new recipe), or by a recipe that is new or changed (an
  // edit replaces the old text and may change the title). Anything else is a loss.
  std::string Lost(const State& before, const State& after) {
    goneWithMenu_ = goneByEdit_ = goneByUndo_ = 0;
    size_t added = 0;
    size_t undoable = UndoneBudget();
    for (const auto& [recipe, n] : after.recipes) {
      auto it = before.recipes.find(recipe);
      const int had = it == before.recipes.end() ? 0 : it->second;
      if (n > had) added += static_cast<size_t>(n - had);
    }
    std::vector<std::string> unexplained;
    for (const auto& [recipe, n] : before.recipes) {
      auto it = after.recipes.find(recipe);
      const int has = it == after.recipes.end() ? 0 : it->second;
      for (int i = has; i < n; ++i) {
        if (MenuOfRecipeGone(before, after, recipe)) {
          ++goneWithMenu_;
          continue;
        }
        if (undoable > 0 && TakenByAnUndo(before, recipe)) {
          --undoable;
          ++goneByUndo_;
          continue;
        }
        if (added > 0) {
          --added;
          ++goneByEdit_;
          continue;
        }
        unexplained.push_back(recipe.substr(0, recipe.find('\0')));
      }
    }
    if (unexplained.empty()) return "";
    std::string s = std::to_string(unexplained.size()) + " stored recipe(s) lost in start " +
                    std::to_string(starts_) + " though no step of it removed them, among them \"" +
                    unexplained.front() + "\"";
    return s;
  }

  bool MenuOfRecipeGone(const State& before, const State& after, const std::string& recipe) const {
    // A menu of this start that is gone now and held the recipe's title at some time (a search
    // or a copy filled it, then "delete rec" removed its recipes), while no menu holds it now
    // (a renamed menu holds its titles under its new file name).
    // Titles repeat, so the record as a whole (title, categories, text length) is tried too.
    const std::string title = recipe.substr(0, recipe.find('\0'));
    if (SeenInAMenuThatWent(TitleHash(title.data(), title.size())) && !after.menuTitles.count(title)) return true;
    if (auto records = before.recordsOf.find(recipe); records != before.recordsOf.end())
      for (const auto& r : records->second) {
        const std::string id = Identity(r.title.data(), r.title.size(), r.categories.data(), r.categories.size(), r.textLength);
        if (SeenInAMenuThatWent(TitleHash(id.data(), id.size())) && !after.menuIdentities.count(id)) return true;
      }
    auto keys = before.keysOf.find(recipe);
    if (keys == before.keysOf.end()) return false;
    for (const int32_t key : keys->second) {
      auto m = before.menusOfKey.find(key);
      if (m == before.menusOfKey.end()) continue;
      for (const auto& file : m->second)
        if (!after.menuFiles.count(file) || MenuWent(file)) return true;
    }
    return false;
  }

  // The action table behind a key: a key of the keyboard with a set of modifiers, turned into
  // the BIOS key the SDL backend would deliver; a key that gives text gives its character.
  void KeyFromTable(Action& a) {
    static const int32_t kSyms[] = {
        SDLK_a, SDLK_b, SDLK_c, SDLK_d, SDLK_e, SDLK_f, SDLK_g, SDLK_h, SDLK_i, SDLK_j, SDLK_k, SDLK_l,
        SDLK_m, SDLK_n, SDLK_o, SDLK_p, SDLK_q, SDLK_r, SDLK_s, SDLK_t, SDLK_u, SDLK_v, SDLK_w, SDLK_x,
        SDLK_y, SDLK_z, SDLK_0, SDLK_1, SDLK_2, SDLK_3, SDLK_4, SDLK_5, SDLK_6, SDLK_7, SDLK_8, SDLK_9,
        SDLK_F1, SDLK_F2, SDLK_F3, SDLK_F4, SDLK_F5, SDLK_F6, SDLK_F7, SDLK_F8, SDLK_F9, SDLK_F10,
        SDLK_F11, SDLK_F12, SDLK_HOME, SDLK_UP, SDLK_PAGEUP, SDLK_LEFT, SDLK_RIGHT, SDLK_END, SDLK_DOWN,
        SDLK_PAGEDOWN, SDLK_INSERT, SDLK_DELETE, SDLK_KP_0, SDLK_KP_1, SDLK_KP_2, SDLK_KP_3, SDLK_KP_4,
        SDLK_KP_5, SDLK_KP_6, SDLK_KP_7, SDLK_KP_8, SDLK_KP_9, SDLK_KP_PERIOD, SDLK_KP_ENTER, SDLK_RETURN,
        SDLK_ESCAPE, SDLK_BACKSPACE, SDLK_TAB, SDLK_SPACE, SDLK_MINUS, SDLK_COMMA, SDLK_PERIOD};
    static const uint16_t kMods[] = {KMOD_NONE, KMOD_NONE, KMOD_NONE, KMOD_LSHIFT, KMOD_LCTRL, KMOD_LALT,
                                     KMOD_LCTRL | KMOD_LSHIFT, KMOD_LALT | KMOD_LSHIFT, KMOD_NUM};
    for (;;) {
      const int32_t sym = kSyms[rng_.Below(static_cast<int>(std::size(kSyms)))];
      const uint16_t mod = kMods[rng_.Below(static_cast<int>(std::size(kMods)))];
      a.shift = (mod & KMOD_SHIFT) ? 1 : 0;
      if (const auto key = kit::TranslateKeyDown(sym, mod)) {
        a.kind = Action::kKey;
        a.code = key->code;
        a.scan = key->scan;
        return;
      }
      // No BIOS key of its own: the key types its character (letters, digits, punctuation).
      if (mod & (KMOD_CTRL | KMOD_ALT)) continue;
      if (sym >= 32 && sym < 127) {
        char c = static_cast<char>(sym);
        if (a.shift && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        a.kind = Action::kChar;
        a.code = static_cast<uint8_t>(c);
        a.scan = 0;
        return;
      }
    }
  }

  // Where a click lands: anywhere on the screen, or, more often, inside one of the windows,
  // above all on the top one and on title bars and bottom rows where boxes and buttons are.
  void Place(int& x, int& y) {
    x = rng_.Below(kit::kWidth);
    y = rng_.Below(kit::kHeight);
    if (desktop_ == nullptr || rng_.Permille(300)) return;
    int n = 0;
    for (ui::Window* w = desktop_->topWindow; w != nullptr && n < 64; w = w->below) ++n;
    if (n == 0) return;
    int pick = rng_.Permille(500) ? 0 : rng_.Below(n);
    ui::Window* w = desktop_->topWindow;
    while (pick-- > 0 && w->below != nullptr) w = w->below;
    const int x1 = std::clamp(w->x1, 0, kit::kWidth - 1), x2 = std::clamp(w->x2, x1, kit::kWidth - 1);
    const int y1 = std::clamp(w->y1, 0, kit::kHeight - 1), y2 = std::clamp(w->y2, y1, kit::kHeight - 1);
    x = rng_.Between(x1, x2);
    const int where = rng_.Below(10);
    if (where < 3) y = rng_.Between(y1, std::min(y2, y1 + 18));       // title bar and its boxes
    else if (where < 5) y = rng_.Between(std::max(y1, y2 - 40), y2);  // buttons along the bottom
    else y = rng_.Between(y1, y2);
  }

  void Log(const Action& a) {
    log_[logNext_ % log_.size()] = a;
    ++logNext_;
    if (o_.traceStart != 0 && starts_ == o_.traceStart) a.Print(o_.log);
  }

  // The menus of this start, watched after every event without using the program's heap:
  // when a menu file is new or changed, the titles it holds go into a fixed hash set.
  struct MenuSeen {
    char name[256];
    off_t size;
    struct timespec mtime;
    uint64_t lastScan;  // the scan that last found the file
    bool went;          // missing from a scan since it was first seen: deleted, or renamed
  };
  static uint64_t TitleHash(const char* t, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<uint8_t>(t[i])) * 1099511628211ull;
    return h | 1;  // never 0, the empty slot
  }
  // The entry of this file in a fixed table of files watched, made (cleared, size unknown) when
  // the file is new; null when the table is full. No allocation: the program's heap is watched.
  template <class Seen, size_t N>
  static Seen* EntryOf(std::array<Seen, N>& table, size_t& count, const char* name, size_t n) {
    for (size_t i = 0; i < count; ++i)
      if (std::strcmp(table[i].name, name) == 0) return &table[i];
    if (count == N) return nullptr;
    Seen* s = &table[count++];
    *s = Seen{};
    std::memcpy(s->name, name, n + 1);
    s->size = -1;
    return s;
  }
  // Whether the file changed since its entry last saw it; its size and time are noted.
  template <class Seen>
  static bool ChangedSince(Seen& s, const struct stat& st) {
    if (s.size == st.st_size && s.mtime.tv_sec == st.st_mtim.tv_sec && s.mtime.tv_nsec == st.st_mtim.tv_nsec)
      return false;
    s.size = st.st_size;
    s.mtime = st.st_mtim;
    return true;
  }
  void ResetMenuWatch() {
    undoneSeenCount_ = 0;
    undoneSet_.Clear();
    menusSeenCount_ = 0;
    titlesSeen_ = 0;
    std::fill(titleSet_.begin(), titleSet_.end(), 0);
  }
  void WatchMenus() {
    DIR* d = ::opendir(db_.c_str());
    if (d == nullptr) return;
    ++scan_;
    while (const dirent* e = ::readdir(d)) {
      const size_t n = std::strlen(e->d_name);
      if (n < 5 || n >= sizeof(MenuSeen{}.name) || std::strcmp(e->d_name + n - 4, ".MNU") != 0) continue;
      struct stat st{};
      if (::fstatat(::dirfd(d), e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
      MenuSeen* m = EntryOf(menusSeen_, menusSeenCount_, e->d_name, n);
      if (m == nullptr) continue;
      m->lastScan = scan_;
      if (!ChangedSince(*m, st)) continue;
      const int fd = ::openat(::dirfd(d), e->d_name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) continue;
      ssize_t got;
      off_t at = 130;  // record 0 is the header
      while ((got = ::pread(fd, recordBuffer_.data(), recordBuffer_.size(), at)) >= 130) {
        for (ssize_t r = 0; r + 130 <= got; r += 130) {
          const char* rec = reinterpret_cast<const char*>(recordBuffer_.data() + r);
          const size_t len = std::min<size_t>(static_cast<uint8_t>(rec[0]), 60);
          const size_t catLen = std::min<size_t>(static_cast<uint8_t>(rec[61]), 60);
          const auto* u = reinterpret_cast<const uint8_t*>(rec);
          const int32_t textLength = static_cast<int32_t>(u[126] | u[127] << 8 | u[128] << 16 | uint32_t{u[129]} << 24);
          char id[130];
          const size_t idLen = IdentityInto(id, rec + 1, len, rec + 62, catLen, textLength);
          const uint64_t bit = uint64_t{1} << std::min<size_t>(static_cast<size_t>(m - menusSeen_.data()), 63);
          for (const uint64_t h : {TitleHash(rec + 1, len), TitleHash(id, idLen)})
          for (size_t slot = h % titleSet_.size();; slot = (slot + 1) % titleSet_.size()) {
            if (titleSet_[slot] == h) {
              titleMenus_[slot] |= bit;
              break;
            }
            if (titleSet_[slot] == 0) {
              if (++titlesSeen_ < titleSet_.size() / 2) {
                titleSet_[slot] = h;
                titleMenus_[slot] = bit;
              }
              break;
            }
          }
        }
        at += got - got % 130;
      }
      ::close(fd);
    }
    ::closedir(d);
    // A menu deleted and made again under the same name (a new search after "delete rec" of the
    // old one) still counts as gone.
    for (size_t i = 0; i < menusSeenCount_; ++i)
      if (menusSeen_[i].lastScan != scan_) menusSeen_[i].went = true;
  }
  // Steps undone in this start, watched like the menus: an undone step keeps the index as it was
  // after the step ("NNNNNNNN A PLUMO.IDX" in the undo folder). The records an undo took away are
  // those of that index missing from the one it put back, and no more than the step concerned.
  struct UndoneSeen {
    char name[64];
    off_t size;
    struct timespec mtime;
    int32_t removed;
  };
  // baseline: the steps undone (and the step files written) before this start are noted as they
  // are, and count for nothing.
  void WatchUndone(bool baseline = false) {
    char folder[4096];
    std::snprintf(folder, sizeof folder, "%s%s", db_.c_str(), db::kUndoFolder);
    DIR* d = ::opendir(folder);
    if (d == nullptr) return;
    static constexpr char kAfterIndex[] = " A PLUMO.IDX";
    const int64_t readBefore = lastStepRead_;  // the folder comes in no order
    int64_t newestStep = lastStepRead_;
    while (const dirent* e = ::readdir(d)) {
      const size_t n = std::strlen(e->d_name);
      if (n == 13 && std::strcmp(e->d_name + 8, " STEP") == 0 && std::strspn(e->d_name, "0123456789") == 8) {
        const int64_t number = std::strtoll(e->d_name, nullptr, 10);
        if (number > readBefore) {
          newestStep = std::max(newestStep, number);
          if (!baseline) NoteErasedMenus(::openat(::dirfd(d), e->d_name, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        }
        continue;
      }
      if (n != 8 + std::strlen(kAfterIndex) || n >= sizeof(UndoneSeen{}.name) ||
          std::strcmp(e->d_name + 8, kAfterIndex) != 0 || std::strspn(e->d_name, "0123456789") != 8)
        continue;
      struct stat st{};
      if (::fstatat(::dirfd(d), e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
      UndoneSeen* u = EntryOf(undoneSeen_, undoneSeenCount_, e->d_name, n);
      if (u == nullptr || !ChangedSince(*u, st)) continue;
      // Newly undone (or undone again after a redo): the records it took away, as the files
      // stand now.
      u->removed = 0;
      if (baseline) continue;
      // Records repeat (duplicates keep title, categories and length): both are counted.
      currentSet_.Clear();
      char index[4096];
      std::snprintf(index, sizeof index, "%s%s", db_.c_str(), db::kIndexFile);
      ForEachIdentity(::open(index, O_RDONLY | O_NONBLOCK | O_CLOEXEC), [&](uint64_t h) { currentSet_.Add(h); });
      int32_t taken = 0;
      ForEachIdentity(::openat(::dirfd(d), e->d_name, O_RDONLY | O_NONBLOCK | O_CLOEXEC), [&](uint64_t h) {
        if (currentSet_.Take(h)) return;
        ++taken;
        undoneSet_.Add(h);
      });
      int64_t concerned = 0;
      for (const db::UndoStepInfo& step : db::ListUndoSteps(db_))
        if (step.number == std::strtoll(e->d_name, nullptr, 10)) concerned = step.recipes;
      u->removed = static_cast<int32_t>(std::min<int64_t>(taken, concerned));
    }
    ::closedir(d);
    lastStepRead_ = newestStep;
  }
  // A step's file names each file it changed: "F 10 NAME" is one it erased. An erased menu counts
  // as gone even when a later step of the same stretch made it again (an import after "delete
  // rec" of the menu "import"), which the scans between two events cannot see. Closes the file.
  void NoteErasedMenus(int fd) {
    if (fd < 0) return;
    char text[8192];
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    ::close(fd);
    if (got <= 0) return;
    text[got] = '\0';
    for (char* line = text; line != nullptr && *line != '\0';) {
      char* end = std::strchr(line, '\n');
      if (end != nullptr) *end = '\0';
      if (std::strncmp(line, "F 10 ", 5) == 0)
        for (size_t i = 0; i < menusSeenCount_; ++i)
          if (std::strcmp(menusSeen_[i].name, line + 5) == 0) menusSeen_[i].went = true;
      line = end != nullptr ? end + 1 : nullptr;
    }
  }
  bool MenuWent(const std::string& name) const {
    for (size_t i = 0; i < menusSeenCount_; ++i)
      if (menusSeen_[i].went && name == menusSeen_[i].name) return true;
    return false;
  }
  // The identity hash of every record of an index file (no header); closes the file.
  template <typename F>
  void ForEachIdentity(int fd, F&& f) {
    if (fd < 0) return;
    ssize_t got;
    off_t at = 0;
    while ((got = ::pread(fd, recordBuffer_.data(), recordBuffer_.size(), at)) >= 130) {
      for (ssize_t r = 0; r + 130 <= got; r += 130) {
        const char* rec = reinterpret_cast<const char*>(recordBuffer_.data() + r);
        const auto* b = reinterpret_cast<const uint8_t*>(rec);
        const int32_t textLength = static_cast<int32_t>(b[126] | b[127] << 8 | b[128] << 16 | uint32_t{b[129]} << 24);
        char id[130];
        const size_t idLen =
            IdentityInto(id, rec + 1, std::min<size_t>(b[0], 60), rec + 62, std::min<size_t>(b[61], 60), textLength);
        f(TitleHash(id, idLen));
      }
      at += got - got % 130;
    }
    ::close(fd);
  }
  // A fixed multiset of hashes (made before the program starts: no heap during a run).
  struct HashCounts {
    explicit HashCounts(size_t slots) : keys(slots, 0), counts(slots, 0) {}
    void Clear() {
      std::fill(keys.begin(), keys.end(), 0);
      std::fill(counts.begin(), counts.end(), 0);
      used = 0;
    }
    void Add(uint64_t h) {
      for (size_t slot = h % keys.size();; slot = (slot + 1) % keys.size()) {
        if (keys[slot] == h) {
          ++counts[slot];
          return;
        }
        if (keys[slot] == 0) {
          if (++used >= keys.size() / 2) return;  // full: the rest is not counted
          keys[slot] = h;
          counts[slot] = 1;
          return;
        }
      }
    }
    // One of h taken away; false when there is none.
    bool Take(uint64_t h) {
      for (size_t slot = h % keys.size(); keys[slot] != 0; slot = (slot + 1) % keys.size())
        if (keys[slot] == h) {
          if (counts[slot] == 0) return false;
          --counts[slot];
          return true;
        }
      return false;
    }
    std::vector<uint64_t> keys;
    std::vector<uint32_t> counts;
    size_t used = 0;
  };
  // How many recipes the undos of this start may have taken away.
  size_t UndoneBudget() const {
    size_t n = 0;
    for (size_t i = 0; i < undoneSeenCount_; ++i) n += static_cast<size_t>(undoneSeen_[i].removed);
    return n;
  }
  // Whether a record of the recipe was taken away by a step undone in this start (each such
  // record accounts for one recipe).
  bool TakenByAnUndo(const State& before, const std::string& recipe) {
    auto records = before.recordsOf.find(recipe);
    if (records == before.recordsOf.end()) return false;
    for (const auto& r : records->second) {
      const std::string id = Identity(r.title.data(), r.title.size(), r.categories.data(), r.categories.size(), r.textLength);
      if (undoneSet_.Take(TitleHash(id.data(), id.size()))) return true;
    }
    return false;
  }
  // A record's identity for the menu watch: title, categories and text length.
  static size_t IdentityInto(char* out, const char* title, size_t titleLen, const char* cats, size_t catLen,
                             int32_t textLength) {
    size_t n = 0;
    std::memcpy(out + n, title, titleLen);
    n += titleLen;
    out[n++] = '\x01';
    std::memcpy(out + n, cats, catLen);
    n += catLen;
    out[n++] = '\x01';
    std::memcpy(out + n, &textLength, 4);
    return n + 4;
  }
  static std::string Identity(const char* title, size_t titleLen, const char* cats, size_t catLen, int32_t textLength) {
    char id[130];
    return std::string(id, IdentityInto(id, title, std::min<size_t>(titleLen, 60), cats, std::min<size_t>(catLen, 60), textLength));
  }
  bool SeenInAMenuThatWent(uint64_t h) const {
    uint64_t went = 0;
    for (size_t i = 0; i < menusSeenCount_; ++i)
      if (menusSeen_[i].went || !std::filesystem::exists(db_ + menusSeen_[i].name))
        went |= uint64_t{1} << std::min<size_t>(i, 63);
    if (went == 0) return false;
    for (size_t slot = h % titleSet_.size(); titleSet_[slot] != 0; slot = (slot + 1) % titleSet_.size())
      if (titleSet_[slot] == h) return (titleMenus_[slot] & went) != 0;
    return false;
  }

  // Where in this start the number of stored recipes went down, for the failure report.
  void NoteDrops() {
    const int32_t count = db::CountRecipes(db_);
    if (count < lastCount_) drops_[dropCount_++ % drops_.size()] = Drop{starts_, events_, lastCount_, count};
    if (count < lastCount_ && lastCount_ - count > 50) {
      // A large loss at once: what led to it and what the screen showed, while it is fresh.
      std::fprintf(o_.log, "monkey: start %llu: after event #%llu the index went from %d to %d recipes\n",
                   static_cast<unsigned long long>(starts_), static_cast<unsigned long long>(events_), lastCount_, count);
      tracedCount_ = -1;
      Trace();
      PrintLog(o_.log);
      char name[64];
      std::snprintf(name, sizeof name, "drop-%08llu.png", static_cast<unsigned long long>(events_));
      if (steps_ != nullptr && kit::WritePicturePng(steps_->kit(), o_.dir + name))
        std::fprintf(o_.log, "monkey: the screen then: %s%s\n", o_.dir.c_str(), name);
    }
    lastCount_ = count;
  }
  void PrintDrops(std::FILE* out) const {
    for (size_t i = dropCount_ > drops_.size() ? dropCount_ - drops_.size() : 0; i < dropCount_; ++i) {
      const Drop& d = drops_[i % drops_.size()];
      if (d.start == starts_)
        std::fprintf(out, "monkey: after event #%llu the index went from %d to %d recipes\n",
                     static_cast<unsigned long long>(d.event), d.before, d.after);
    }
  }

  // What the files say after the last step, when it differs from before it.
  void Trace() {
    std::string menus;
    db::ForEachMenuFile(db_, [&menus](const std::string& path, const db::MenuHeader& h) {
      menus += " " + std::filesystem::path(path).filename().string() + "(" +
               std::to_string(db::ReadMenuEntries(path).size()) + ")";
    });
    const int32_t count = db::CountRecipes(db_);
    if (count != tracedCount_ || menus != tracedMenus_.data())
      std::fprintf(o_.log, "monkey:   now %d recipes; menus%s\n", count, menus.c_str());
    tracedCount_ = count;
    // Kept in a fixed buffer: a string member would still hold heap memory at the quit.
    std::snprintf(tracedMenus_.data(), tracedMenus_.size(), "%s", menus.c_str());
  }

  void PrintLog(std::FILE* out) const {
    const size_t n = std::min<size_t>(logNext_, 80);
    std::fprintf(out, "monkey: the last %zu steps:\n", n);
    for (size_t i = logNext_ - n; i < logNext_; ++i) log_[i % log_.size()].Print(out);
  }

  std::string ReplayLine() const {
    return "seed " + std::to_string(o_.seed) + ", event " + std::to_string(events_) + " of " +
           std::to_string(o_.events) + ", start " + std::to_string(starts_) +
           "; replay: PLUMO_MONKEY_SEED=" + std::to_string(o_.seed) + " PLUMO_MONKEY_EVENTS=" +
           std::to_string(events_) + " (test_monkey) or monkey_tool --seed " + std::to_string(o_.seed) +
           " --events " + std::to_string(events_);
  }

  Result Fail(const std::string& what) {
    Result r;
    r.ok = false;
    r.failure = what + "\n" + ReplayLine();
    std::fprintf(o_.log, "monkey: FAILED: %s\n", r.failure.c_str());
    PrintDrops(o_.log);
    PrintLog(o_.log);
    return r;
  }

  // A loop that never ends: report and end the whole program (the stack cannot be unwound).
  [[noreturn]] void Hung(const std::string& what) {
    std::fprintf(o_.log, "monkey: FAILED: %s\n%s\n", what.c_str(), ReplayLine().c_str());
    PrintLog(o_.log);
    if (steps_ != nullptr) {
      const std::string shot = o_.dir + "hung.png";
      if (kit::WritePicturePng(steps_->kit(), shot)) std::fprintf(o_.log, "monkey: the screen: %s\n", shot.c_str());
    }
    std::fflush(o_.log);
    std::_Exit(4);
  }

  // The program must keep reading input: a run that reads none for stallSeconds is hung.
  void Watch() {
    std::unique_lock<std::mutex> lock(watchMutex_);
    uint64_t seen = pumps_.load();
    while (!finished_) {
      if (watchCv_.wait_for(lock, std::chrono::seconds(o_.stallSeconds), [this] { return finished_.load(); })) break;
      const uint64_t now = pumps_.load();
      if (now == seen && !finished_) {
        std::fprintf(o_.log, "monkey: FAILED: no input read for %d s (a loop that never polls)\n%s\n",
                     o_.stallSeconds, ReplayLine().c_str());
        PrintLog(o_.log);
        std::fflush(o_.log);
        // Threads run beside the desktop, so a replay may not hang at the same step: the stack
        // is shown now.
        ::dup2(::fileno(o_.log), 2);  // the stack goes where the report goes
        struct sigaction act{};
        act.sa_handler = PrintStackOnSignal;
        ::sigaction(SIGUSR2, &act, nullptr);
        ::pthread_kill(mainThread_, SIGUSR2);
        for (int i = 0; i < 300 && !stackPrinted; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::_Exit(5);
      }
      seen = now;
    }
  }

  friend class MonkeySteps;
  Options o_;
  Rng rng_;
  std::string db_;
  std::string messagesPath_;
  ui::Desktop* desktop_ = nullptr;
  MonkeySteps* steps_ = nullptr;
  uint64_t events_ = 0, starts_ = 0;
  std::array<MenuSeen, 128> menusSeen_{};
  size_t menusSeenCount_ = 0;
  uint64_t scan_ = 0;
  std::vector<uint64_t> titleSet_ = std::vector<uint64_t>(1 << 17, 0);
  std::vector<uint64_t> titleMenus_ = std::vector<uint64_t>(1 << 17, 0);  // bit i: menusSeen_[i]
  size_t titlesSeen_ = 0;
  std::array<uint8_t, 130 * 512> recordBuffer_{};
  struct Drop {
    uint64_t start, event;
    int32_t before, after;
  };
  std::array<Drop, 64> drops_{};
  size_t dropCount_ = 0;
  int32_t lastCount_ = 0;
  int32_t tracedCount_ = -1;
  std::array<char, 8192> tracedMenus_{};
  size_t goneWithMenu_ = 0, goneByEdit_ = 0, goneByUndo_ = 0;  // how the last check accounted for missing recipes
  std::array<UndoneSeen, 128> undoneSeen_{};
  size_t undoneSeenCount_ = 0;
  int64_t lastStepRead_ = 0;  // the newest step file read for erased menus
  HashCounts undoneSet_{1 << 16};    // records taken away by the undos of this start
  HashCounts currentSet_{1 << 17};   // the index, while an undo is read
  bool ending_ = false;
  int endingPumps_ = 0;
  std::array<Action, 256> log_{};
  size_t logNext_ = 0;
  std::atomic<bool> finished_{false};
  pthread_t mainThread_{};
  std::mutex watchMutex_;
  std::condition_variable watchCv_;
};

void MonkeySteps::BeforePump() {
  monkey_.pumps_.fetch_add(1, std::memory_order_relaxed);
  if (ring_.Empty()) monkey_.Generate(*this);
}

}  // namespace

Result RunConfined(const Options& o, const std::vector<std::string>& extraWritable,
                          std::string& skipReason) {
  Result r;
  std::string dir = o.dir;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  const std::string resultPath = dir + "result.txt";
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    Options inside = o;
    // Its own copy of plumoctl: a rebuild of the tree during a long run cannot pull it away.
    std::error_code ec;
    if (std::filesystem::copy_file(o.plumoctl, dir + "plumoctl", std::filesystem::copy_options::overwrite_existing, ec))
      inside.plumoctl = dir + "plumoctl";
    std::string resultPath = dir + "result.txt";
    if (FixTheScene(dir)) {
      inside.dir = kFixedDir;
      resultPath = inside.dir + "result.txt";
      if (inside.snapshotDir.rfind(dir, 0) == 0) inside.snapshotDir = inside.dir + inside.snapshotDir.substr(dir.size());
      if (inside.plumoctl == dir + "plumoctl") inside.plumoctl = inside.dir + "plumoctl";
      if (o.verbose) std::fprintf(o.log, "monkey: working in %s, in a /tmp of its own\n", kFixedDir);
    }
    Monkey m(inside);
    std::string failure;
    std::FILE* out = nullptr;
    std::vector<std::string> writable = extraWritable;
    writable.push_back(inside.dir);
    if (!m.MakeDatabase(failure)) {
      if ((out = std::fopen(resultPath.c_str(), "w"))) std::fprintf(out, "fail\n0 0 0 0\n%s", failure.c_str());
    } else if (!RestrictWritesTo(writable)) {
      if ((out = std::fopen(resultPath.c_str(), "w")))
        std::fprintf(out, "skip\n0 0 0 0\nthe kernel has no Landlock: the monkey's writes could not be kept "
                          "inside its directory");
    } else {
      const Result run = m.Run();
      if ((out = std::fopen(resultPath.c_str(), "w")))
        std::fprintf(out, "%s\n%llu %llu %.3f %llu\n%s", run.ok ? "ok" : "fail",
                     static_cast<unsigned long long>(run.events), static_cast<unsigned long long>(run.starts),
                     run.seconds, static_cast<unsigned long long>(run.storedAtEnd), run.failure.c_str());
    }
    if (out) std::fclose(out);
    std::exit(0);
  }
  int status = 0;
  while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  const std::string text = ReadWhole(resultPath);
  if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty()) {
    r.ok = false;
    r.failure = "the monkey's process ended with " +
                (pid < 0 ? std::string("no fork")
                 : WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                     : "signal " + std::to_string(WTERMSIG(status))) +
                " (its report is above)";
    return r;
  }
  const size_t line1 = text.find('\n'), line2 = text.find('\n', line1 + 1);
  const std::string verdict = text.substr(0, line1);
  unsigned long long events = 0, starts = 0, stored = 0;
  double seconds = 0;
  std::sscanf(text.c_str() + line1 + 1, "%llu %llu %lf %llu", &events, &starts, &seconds, &stored);
  r.events = events;
  r.starts = starts;
  r.seconds = seconds;
  r.storedAtEnd = stored;
  const std::string rest = line2 == std::string::npos ? "" : text.substr(line2 + 1);
  if (verdict == "skip") skipReason = rest;
  else if (verdict != "ok") {
    r.ok = false;
    r.failure = rest;
  }
  return r;
}

}  // namespace plumo::monkey
