#pragma once
// One search run over a program directory: every record of PLUMO.IDX, in index order, is tested
// against the phrases of the three search fields, and the matching records make up the fixed
// "search" menu SEARCH.MNU (written anew by each run). The engine neither draws nor polls input:
// the caller passes a Progress callback and a StopRequested callback, and announces the menu.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/locked_directory.h"
#include "db/recipe_record.h"
#include "platform/failure.h"
#include "platform/own_files.h"
#include "platform/progress.h"

namespace plumo::search {

// SEARCH.MNU is written here first and renamed over it once complete. Its header carries no menu
// tag until then, so a copy left by a killed run is never listed as a menu.
inline constexpr const char* kSearchTempFile = platform::kSearchTempFile;

struct SearchSettings {
  // The three fields as typed, at most 80 characters each in the window.
  std::string title;
  std::string category;
  std::string anywhere;
  bool wholeWords = false;
  bool anyMatch = true;
  // The window's histories, newest first: a field text already there is not added again.
  std::vector<std::string> titleHistory;
  std::vector<std::string> anywhereHistory;
  // Called for each matching record, in index order, as it is written.
  std::function<void(const db::RecipeRecord&)> onMatch;
};

struct SearchResult {
  // The fields folded to lower case, as the window shows them after a run.
  std::string title;
  std::string category;
  std::string anywhere;
  // Texts to put at the front of the title and anywhere histories (a non-empty field that its
  // history does not hold yet).
  std::optional<std::string> titleHistoryAddition;
  std::optional<std::string> anywhereHistoryAddition;
  std::string menuPath;  // program directory + "SEARCH.MNU", to announce as the "search" menu
  int32_t total = 0;     // records in the index
  int32_t examined = 0;  // records tested before the end or the stop
  int32_t matches = 0;   // entries written to SEARCH.MNU
  bool stopped = false;  // a stop came before the end; SEARCH.MNU holds the matches so far
  // Set when a file could not be read or SEARCH.MNU could not be written: the file and the
  // reason. SEARCH.MNU is then left as it was.
  platform::Failure failure;
  bool ok() const { return !failure; }
};

// How the recipe texts are read. A text file of at least parallelFrom bytes is read in pieces of
// about pieceBytes (each starting at a record's text) by `threads` threads at once (0: one for
// each core, at most 16); a smaller one is read through a mapping, record by record. Tests
// choose small pieces to run the threads on small files.
struct ScanOptions {
  unsigned threads = 0;
  int64_t pieceBytes = 4 << 20;
  int64_t parallelFrom = 8 << 20;
};

// Runs one search in the caller's locked directory (the engine takes no lock). A missing index
// gives an empty menu. The callbacks are called from the calling thread only.
// Record by record: stop() is asked before each record; progress(n, total) is reported after
// each record with n counting from 2, as the window's bar counts (it is full after the last one).
// With the threads, the texts are scanned in the order they lie in PLUMO.DRC while the calling
// thread asks stop() and reports the records done so far about every millisecond; a stop then
// keeps the matches among the records of the index before the first one not yet tested
// (`examined` of them). Either way the matches are written and passed to onMatch in index order.
// Announcing the menu is left to the caller, and is due after a stopped run too.
SearchResult RunSearch(const db::LockedDirectory& dir, const SearchSettings& settings,
                       const platform::Progress& progress = {}, const platform::StopRequested& stop = {},
                       const ScanOptions& scan = {});

}  // namespace plumo::search
