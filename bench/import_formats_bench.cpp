// The import's edge, timed. 1: the corpus imported file by file as the import always read it
// (straight from the path) against the same with each file's kind and encoding told first, as
// plumoctl and the import window now do (goal: within 5%). 2: 1,000 saved web pages with
// schema.org Recipe data, read, converted and imported in one run (goal: under 2 s). Every
// figure is the best of 5 runs, each into a fresh directory. A plain program with its own main.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "db/locked_directory.h"
#include "exchange/import_engine.h"
#include "exchange/import_input.h"

namespace {

using plumo::bench::Clock;
using plumo::bench::Seconds;
namespace ex = plumo::exchange;

constexpr int kReps = 5;

// Returned by pointer so that callers can give up the lock at a chosen point, before they remove
// the directory it belongs to.
std::unique_ptr<plumo::db::LockedDirectory> Lock(const std::string& dir) {
  plumo::db::LockOptions options;
  options.wait = plumo::db::LockWait::kNever;
  return std::make_unique<plumo::db::LockedDirectory>(dir, options);
}

// Seconds of one import of `files`, one run per file, the files told apart first when `edge`.
double ImportEach(const std::vector<std::string>& files, bool edge, int32_t& stored) {
  // The directory and its lock are made before the clock starts, so only the imports are timed.
  const std::string dir = plumo::bench::MakeDir("formats");
  auto lock = Lock(dir);
  stored = 0;
  const auto start = Clock::now();
  for (const std::string& file : files) {
    // Every file goes into the same directory, so later files are imported into a database that
    // already holds the earlier ones.
    ex::ImportSettings settings = ex::DefaultImportSettings(dir);
    settings.importFile = file;
    ex::RunSources sources;
    if (edge) {
      std::vector<ex::PreparedInput> inputs;
      // Telling the kind and encoding happens inside the timed span, since its cost is what the
      // comparison is after.
      inputs.push_back(ex::PrepareImportInput(file));
      sources = ex::SourcesOf(inputs);
      // A single source without an open descriptor is not passed on; the run then goes by
      // importFile, as it does without the edge.
      if (sources.sources.size() != 1 || sources.sources[0].fd >= 0) settings.sources = sources.sources;
    }
    stored += ex::RunImport(*lock, settings).stored;
  }
  const double t = Seconds(start, Clock::now());
  // The lock is released before its directory is deleted, and both happen after the time is taken.
  lock.reset();
  plumo::bench::Remove(dir);
  return t;
}

std::string Page(int n) {
  std::string name = "Apple Pie Number " + std::to_string(n);
  // Pages differ only in the number, which appears in the name and the link. The recipe mixes
  // forms a converter must handle: a nested section beside a bare step, tags and entities in
  // texts, fractions as single characters. The 20,000 spaces stand in for markup. The degree sign
  // and the "C" are separate literals because C is a hex digit and would be read as part of the
  // escape.
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + name +
         "</title><link rel=\"canonical\" href=\"https://kitchen.example/recipes/" + std::to_string(n) +
         "\"><style>body{font-family:serif}</style>\n<script type=\"application/ld+json\">{\"@context\":\"https://schema.org\","
         "\"@graph\":[{\"@type\":\"WebSite\",\"name\":\"Example Kitchen\"},{\"@type\":\"Recipe\",\"name\":\"" + name +
         "\",\"author\":{\"@type\":\"Person\",\"name\":\"Anne M\xC3\xBCller\"},\"recipeCategory\":\"Dessert\","
         "\"recipeCuisine\":\"American\",\"keywords\":\"apple pie, autumn, baking\",\"recipeYield\":[\"8\",\"8 slices\"],"
         "\"recipeIngredient\":[\"2 \xC2\xBD cups flour\",\"1 tsp. salt\",\"3 Tablespoons sugar\",\"6 large apples, peeled "
         "&amp; sliced\",\"\xE2\x85\x93 cup butter\",\"a pinch of cinnamon\"],\"recipeInstructions\":[{\"@type\":"
         "\"HowToSection\",\"name\":\"Crust\",\"itemListElement\":[{\"@type\":\"HowToStep\",\"text\":\"Mix the flour and "
         "salt. <b>Cut</b> in the butter until the mixture looks like coarse crumbs, then add water a spoonful at a time "
         "until it holds together\xE2\x80\xA6\"}]},{\"@type\":\"HowToStep\",\"text\":\"Fill the crust and bake at 180 "
         "\xC2\xB0" "C for about 45 minutes, until \xE2\x80\x9Cgolden\xE2\x80\x9D.\"}]}]}</script></head><body>" +
         std::string(20000, ' ') + "<article><h1>" + name + "</h1><p>A page of the size pages have, mostly markup.</p>" +
         "</article></body></html>\n";
}

void Report(const char* name, double t, double floor, double goal) {
  // floor is the time to compare with, not a rounding: 1.00 s against 0.96 s gives 1.04, which
  // meets a goal of 1.05.
  const double ratio = t / floor;
  std::printf("%-44s %7.3f s  floor %6.3f s  ratio %5.2f  (goal <= %.2f) %s\n", name, t, floor, ratio, goal,
              ratio <= goal ? "ok" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  // The argument comes first, then PLUMO_CORPUS_DIR if it is not empty, then a path relative to
  // the working directory.
  std::string corpus = argc > 1 ? argv[1] : "";
  if (corpus.empty()) {
    const char* env = std::getenv("PLUMO_CORPUS_DIR");
    corpus = env && *env ? env : "../shared/corpus";
  }
  std::vector<std::string> files;
  std::error_code ec;
  // With ec passed, a directory that cannot be opened gives an empty list instead of an exception,
  // and the corpus part is skipped.
  for (const auto& e : std::filesystem::directory_iterator(corpus, ec)) {
    const std::string ext = e.path().extension().string();
    if (ext == ".mmf" || ext == ".TXT") files.push_back(e.path().string());
  }
  // Directory order is unspecified; sorting gives both variants and every run the same sequence.
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::printf("no corpus at %s: the corpus figure is skipped\n", corpus.c_str());
  } else {
    double plain = 1e9, edge = 1e9;
    int32_t a = 0, b = 0;
    for (int i = 0; i < kReps; ++i) {  // taking turns, so both see the same machine
      plain = std::min(plain, ImportEach(files, false, a));
      edge = std::min(edge, ImportEach(files, true, b));
    }
    // The counts are those of the last repetition. If they differ, the two variants did not store
    // the same recipes and their times compare less directly.
    std::printf("corpus: %zu files, %d recipes (%d with detection)\n", files.size(), a, b);
    Report("corpus import, kinds and encodings told", edge, plain, 1.05);
  }

  const std::string pages = plumo::bench::MakeDir("pages");
  std::vector<std::string> paths;
  for (int n = 0; n < 1000; ++n) {
    char name[32];
    // Padding to four digits makes the order by name the same as the order by number.
    std::snprintf(name, sizeof name, "page%04d.html", n);
    paths.push_back(pages + name);
    FILE* f = std::fopen(paths.back().c_str(), "wb");
    const std::string page = Page(n);
    std::fwrite(page.data(), 1, page.size(), f);
    std::fclose(f);
  }
  double best = 1e9;
  int32_t stored = 0;
  for (int i = 0; i < kReps; ++i) {
    const std::string dir = plumo::bench::MakeDir("pages-db");
    auto lock = Lock(dir);
    // The timed span covers listing the folder, preparing all pages and importing them, but not
    // making the directory or the lock.
    const auto start = Clock::now();
    std::vector<ex::PreparedInput> inputs;
    for (const std::string& file : ex::ListImportFiles({pages}).files) inputs.push_back(ex::PrepareImportInput(file));
    ex::RunSources sources = ex::SourcesOf(inputs);
    ex::ImportSettings settings = ex::DefaultImportSettings(dir);
    // All pages go into one run here, unlike ImportEach, which starts a run per file.
    settings.sources = sources.sources;
    stored = ex::RunImport(*lock, settings).stored;
    // Taken before the lock is released and the directory deleted, so the cleanup is not counted.
    best = std::min(best, Seconds(start, Clock::now()));
    lock.reset();
    plumo::bench::Remove(dir);
  }
  plumo::bench::Remove(pages);
  std::printf("1000 web pages: %d recipes stored\n", stored);
  std::printf("%-44s %7.3f s  (goal < 2 s) %s\n", "1000 saved web pages, one run", best, best < 2 ? "ok" : "MISSED");
  // A missed goal is only printed; the exit code stays 0.
  return 0;
}
