// The long monkey run behind `make monkey`:
//   monkey_tool [--seed S] [--events N] [--recipes R] [--corpus DIR] [--verbose] [--trace START]
//               [--snapshots EVERY] [--heap-stacks]
// seeded random input to the real program (one million events unless told), restarted after
// every quit, with the heap, `plumoctl check` and the stored recipes checked after each one.
// --heap-stacks (sanitizer builds) names the blocks a Heap Error found held and where they were
// allocated. --snapshots EVERY writes a picture of the screen every EVERY events into the run's folder
// (kept when the run fails). --trace START prints every step of that start of the program and what it did to the files.
// The plumoctl beside this build's bench/ folder is used. The last line gives the events per
// second; the exit status is 0 when the run held, 1 when it found a fault (its report above).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "monkey/lib/monkey.h"
#include "platform/program_dir.h"

int main(int argc, char** argv) {
  using namespace plumo;
  monkey::Options o;
  o.seed = 1;
  o.events = 1000000;
  o.corpus = std::getenv("PLUMO_CORPUS_DIR") ? std::getenv("PLUMO_CORPUS_DIR") : "";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "monkey_tool: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--seed") o.seed = std::strtoull(value(), nullptr, 10);
    else if (a == "--events") o.events = std::strtoull(value(), nullptr, 10);
    else if (a == "--recipes") o.recipes = std::atoi(value());
    else if (a == "--corpus") o.corpus = value();
    else if (a == "--verbose") o.verbose = true;
    else if (a == "--trace") o.traceStart = std::strtoull(value(), nullptr, 10);
    else if (a == "--snapshots") o.snapshotEvery = std::strtoull(value(), nullptr, 10);
    else if (a == "--heap-stacks") o.heapStacks = true;
    else {
      std::fprintf(stderr, "usage: monkey_tool [--seed S] [--events N] [--recipes R] [--corpus DIR] [--verbose] [--trace START] [--snapshots EVERY] [--heap-stacks]\n");
      return 2;
    }
  }
  o.plumoctl = platform::ExecutableDir() + "../plumoctl";
  char tmpl[] = "/tmp/plumo-monkey-XXXXXX";
  if (!::mkdtemp(tmpl)) {
    std::perror("monkey_tool: mkdtemp");
    return 1;
  }
  o.dir = std::string(tmpl) + "/";
  o.snapshotDir = o.dir;
  std::printf("monkey: seed %llu, %llu events, in %s\n", static_cast<unsigned long long>(o.seed),
              static_cast<unsigned long long>(o.events), o.dir.c_str());
  std::fflush(stdout);
  std::string skip;
  const monkey::Result r = monkey::RunConfined(o, {}, skip);
  if (!skip.empty()) {
    std::printf("monkey: not run: %s\n", skip.c_str());
    return 1;
  }
  std::error_code ec;
  if (r.ok) std::filesystem::remove_all(o.dir, ec);
  else std::printf("monkey: FAILED: %s\nmonkey: its files are kept in %s\n", r.failure.c_str(), o.dir.c_str());
  std::printf("monkey: %llu events, %llu starts of the program, %llu recipes at the end: %.1f s, %.0f events per second\n",
              static_cast<unsigned long long>(r.events), static_cast<unsigned long long>(r.starts),
              static_cast<unsigned long long>(r.storedAtEnd), r.seconds, r.seconds > 0 ? r.events / r.seconds : 0.0);
  return r.ok ? 0 : 1;
}
