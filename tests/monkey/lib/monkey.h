#pragma once
// The monkey: the real desktop program on a headless backend fed with seeded random input (keys
// of the whole key table with Shift, Ctrl and Alt, typed characters, clicks, double clicks,
// drags, right and middle buttons, idle time) on a database of a few thousand recipes in several
// menus. Quitting is allowed; the program then starts again on the same directory. After every
// quit: no heap left over, `plumoctl check` passes, and no stored recipe is gone unless a step
// of that run could remove it. Everything a run does follows from its seed, so a failure is
// replayed by running the same seed and event count again; the last steps are printed with it.
//
// Used by tests/monkey (a short run under ctest) and bench/monkey_tool.cpp (`make monkey`), which
// link this library (tests/monkey/lib). No gtest here: the caller reports the result.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace plumo::monkey {

struct Options {
  uint64_t seed = 1;
  uint64_t events = 20000;     // actions in all, over every start of the program
  int recipes = 3000;          // the database made at the start
  std::string dir;             // an empty scratch directory (ending in '/'); everything goes in it
  std::string plumoctl;        // the plumoctl to make the database with and to check it
  std::string corpus;          // a folder of real recipe files; "" or absent: none
  std::FILE* log = stderr;     // progress and the failure report
  bool verbose = false;        // a line after every start of the program
  int quitPermille = 1;        // Alt-X sent on purpose, besides the ones the key table gives
  int endingPumpLimit = 30000; // input reads allowed between the last event and the quit
  int stallSeconds = 60;       // a run that reads no input this long is hung
  // For the monkey's own tests: called after each quit, before the checks, with the database
  // directory and the number of the start.
  std::function<void(const std::string& dir, uint64_t start)> afterQuit;
  // A picture of the screen every snapshotEvery events into snapshotDir (0: none).
  uint64_t snapshotEvery = 0;
  std::string snapshotDir;
  // For replays: during this start (0: none) every step is printed, and after each one the
  // number of recipes and the menus whenever they changed.
  uint64_t traceStart = 0;
  // With the address sanitizer: after a Heap Error, the blocks still held and where they were
  // allocated (slower: every allocation is noted).
  bool heapStacks = false;
};

struct Result {
  bool ok = true;
  std::string failure;         // what went wrong, with the seed and the replay line
  uint64_t events = 0;
  uint64_t starts = 0;
  double seconds = 0;
  uint64_t storedAtEnd = 0;
};

// Makes the database and runs the monkey in a child process that may write only beneath
// o.dir and the extra directories, so the caller's process stays as it was. A child that dies
// (a sanitizer report, a hang) is a failure. skipReason is set, and nothing run, when the
// kernel cannot confine the child's writes.
Result RunConfined(const Options& o, const std::vector<std::string>& extraWritable, std::string& skipReason);

}  // namespace plumo::monkey
