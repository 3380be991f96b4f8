// A short monkey run (about a minute under the sanitizers): seeded random input to the real
// program on a database of a few thousand recipes, restarts after every quit, and after each
// one the heap, `plumoctl check` and the stored recipes checked. PLUMO_MONKEY_SEED and
// PLUMO_MONKEY_EVENTS choose another run (a failure prints the line that replays it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "monkey/monkey.h"
#include "support/temp_dir.h"

namespace plumo::monkey {
namespace {

uint64_t FromEnvironment(const char* name, uint64_t otherwise) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoull(v, nullptr, 10) : otherwise;
}

TEST(Monkey, ShortRunKeepsTheDatabaseSound) {
  test_support::TempDir dir("monkey");
  Options o;
  o.seed = FromEnvironment("PLUMO_MONKEY_SEED", 20261220);
  o.events = FromEnvironment("PLUMO_MONKEY_EVENTS", 30000);
  o.recipes = 3000;
  o.dir = dir.path();
  o.plumoctl = PLUMO_PLUMOCTL_EXE;
  const char* corpus = std::getenv("PLUMO_CORPUS_DIR");
  o.corpus = corpus && *corpus ? corpus : PLUMO_CORPUS_DIR;
  o.verbose = std::getenv("PLUMO_MONKEY_VERBOSE") != nullptr;
  std::string skip;
  const Result r = RunConfined(o, {}, skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  EXPECT_TRUE(r.ok) << r.failure;
  std::printf("monkey: seed %llu: %llu events, %llu starts of the program, %llu recipes at the end, "
              "%.1f s, %.0f events per second\n",
              static_cast<unsigned long long>(o.seed), static_cast<unsigned long long>(r.events),
              static_cast<unsigned long long>(r.starts), static_cast<unsigned long long>(r.storedAtEnd),
              r.seconds, r.seconds > 0 ? r.events / r.seconds : 0.0);
}

}  // namespace
}  // namespace plumo::monkey
