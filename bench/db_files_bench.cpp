// Figures of the database file operations on an index of 100,000 records: the title search on
// the file (coarse steps of 50, single-record reads) and in memory, the insert through
// "T PLUMO.IDX", and reading texts. Run: build/default/bench/db_files_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "db/database.h"
#include "db/locked_directory.h"

namespace {

using plumo::db::RecipeRecord;

// Times title search, index insert and text reading against one temporary database. Data() builds
// it on its first call, ahead of the timed loops, and the benchmarks share it until the process
// exits. The same records sit in memory and in the index file, so the two title searches answer
// the same questions, with TitleOf choosing the titles. The insert loop changes the file but takes
// its positions from the in-memory index, which stays as built.
struct Fixture {
  std::string dir;
  std::vector<RecipeRecord> index;
  Fixture() {
    char tmpl[] = "/tmp/plumo-dbbench-XXXXXX";
    dir = std::string(::mkdtemp(tmpl)) + "/";
    std::string text;
    for (int i = 0; i < 100000; ++i) {
      char title[32];
      // Even numbers padded to six digits, 000000 to 199998, come out in title order, so the index
      // needs no sort.
      std::snprintf(title, sizeof title, "Recipe %06d", i * 2);
      // The size of the text so far is this record's offset. A text is 38 letters plus CR LF, 40
      // bytes, so record 3 starts at 120.
      index.push_back({title, "Soups, Quick", static_cast<int32_t>(text.size()), 40});
      text += std::string(38, 'x') + "\r\n";
    }
    plumo::db::WriteIndex(plumo::db::LockedDirectory(dir), index);
    FILE* f = std::fopen((dir + plumo::db::kTextFile).c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  ~Fixture() { std::filesystem::remove_all(dir); }
};

Fixture& Data() {
  static Fixture fixture;
  return fixture;
}

std::string TitleOf(int64_t i) {
  char title[32];
  // 7919 shares no factor with 200000, so the titles jump about and repeat only after 200,000
  // calls. Even i gives a title in the index (2 gives 015838), odd i one that falls between two
  // records (1 gives 007919).
  std::snprintf(title, sizeof title, "Recipe %06lld", static_cast<long long>((i * 7919) % 200000));
  return title;
}

void BM_FindTitlePositionOnFile(benchmark::State& state) {
  auto& d = Data();
  int64_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(plumo::db::FindTitlePosition(d.dir, TitleOf(i++)));
}
BENCHMARK(BM_FindTitlePositionOnFile);

void BM_FindTitlePositionInMemory(benchmark::State& state) {
  auto& d = Data();
  int64_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(plumo::db::FindTitlePosition(d.index, TitleOf(i++)));
}
BENCHMARK(BM_FindTitlePositionInMemory);

void BM_InsertIndexRecord(benchmark::State& state) {
  auto& d = Data();
  const plumo::db::LockedDirectory locked(d.dir);
  int64_t i = 0;
  for (auto _ : state) {
    RecipeRecord r{TitleOf(i), "x", 0, 0};
    plumo::db::InsertIndexRecord(locked, r, plumo::db::FindTitlePosition(d.index, r.title).position);
    ++i;
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(d.index.size()) * plumo::db::kRecordSize);
}
// The fixed count limits how many records are added to the shared index file.
BENCHMARK(BM_InsertIndexRecord)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_ReadRecipeText(benchmark::State& state) {
  auto& d = Data();
  int64_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(plumo::db::ReadRecipeText(d.dir, d.index[static_cast<size_t>(i++ % 100000)]));
}
BENCHMARK(BM_ReadRecipeText);

}  // namespace

BENCHMARK_MAIN();
