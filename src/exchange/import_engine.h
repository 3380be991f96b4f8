#pragma once
// The import run: reads a recipe text file block by block, stores every valid recipe in the
// database of a program directory, files the stored recipes in the menu "import" (IMPORT.MNU),
// skips or logs duplicates and invalid blocks, and rebuilds PLUMO.CAT at the end.
// This engine neither draws nor polls input: progress and stop come in as callbacks. It takes no
// lock either: it runs under the caller's LockedDirectory (db/locked_directory.h), which holds the
// directory lock for the whole run and has recovered the directory.
//
// The results are those of storing one recipe at a time (title search on the file, index rewritten
// per recipe), byte for byte; the work is done in memory instead: the index is read once and
// searched with the same answers, the file is read and split a few batches ahead on a helper
// thread, texts go to PLUMO.DRC through a large buffer, and the index is written whole through
// "T PLUMO.IDX" in batches, after the texts it points at are synced. A killed run loses at most
// its last batch. The block being read is held in memory, so the block log "T LOG.MNU" is never
// created. Callbacks are called on the calling thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "db/locked_directory.h"
#include "platform/failure.h"
#include "platform/progress.h"

namespace plumo::exchange {

enum class DuplicateHandling : int { Skip = 1, Import = 2, Log = 3 };
enum class InvalidHandling : int { Skip = 1, Log = 2 };

inline constexpr const char* kDuplicateLogFile = "DUPLICAT.TXT";
inline constexpr const char* kInvalidLogFile = "INVALID.TXT";

// One file of a run: its path, named in errors, and, when it is not read from that path, the open
// file to read instead (a file converted at the edge into the recipe text format in code page 437).
struct ImportSource {
  std::string path;
  int fd = -1;  // not owned; read from its start
};

struct ImportSettings {
  std::string importFile;  // full path of the recipe text file
  // When not empty: the files of the run, read one after the other in place of importFile. Each
  // ends its last block; duplicates are tested across them as within one file.
  std::vector<ImportSource> sources;
  int files = 0;  // the files the sources hold, for the name of the undo step; 0: one a source
  DuplicateHandling duplicates = DuplicateHandling::Skip;
  std::string duplicateLog;  // full path, used with DuplicateHandling::Log
  InvalidHandling invalid = InvalidHandling::Skip;
  std::string invalidLog;  // full path, used with InvalidHandling::Log
  // For tests only: commit after every this many stored recipes instead of the normal batches,
  // so that a kill test meets commits in the middle of a short run. 0 = the normal batches.
  int32_t commitEvery = 0;
  // For tests only: the bytes of the pieces the file is read in, so that a short file is read
  // in many. 0 = the normal pieces.
  int64_t readPiece = 0;
};

// The defaults: skip, skip, DUPLICAT.TXT and INVALID.TXT in the program directory.
ImportSettings DefaultImportSettings(const std::string& dir);

// The three passes of a run, each with a bar of its own.
enum class ImportPhase {
  Counting,    // done = line lengths + 2 summed so far, total = file size in bytes (1 when empty)
  Blocks,      // done = lines read so far, total = lines of the counting pass (1 when none)
  Categories,  // done = index records scanned, total = index records
};

struct ImportCallbacks {
  std::function<void(ImportPhase phase, int64_t done, int64_t total)> progress;
  platform::StopRequested stopRequested;  // asked once after every block
  // The recipe count of the database: once at the start, then after every stored recipe.
  std::function<void(int32_t count)> recipeCount;
  // Called every few milliseconds while the run waits for its last writes to reach the disk,
  // which then run on a helper thread (this is still called on the caller's thread). None: the
  // run waits in them itself.
  std::function<void()> waiting;
};

struct ImportResult {
  int32_t stored = 0;
  int32_t duplicatesSkipped = 0;
  int32_t duplicatesLogged = 0;
  int32_t invalidSkipped = 0;
  int32_t invalidLogged = 0;
  int64_t lines = 0;    // lines of the counting pass
  bool stopped = false;  // the stop callback ended the run early
  // The I/O failure that ended the run, or PLUMO.DRC refused at its 2 GiB limit (then `full`).
  platform::Failure failure;
  bool full = false;     // the run ended because PLUMO.DRC reached its 2 GiB limit
  bool ok() const { return !failure; }
};

// One import run. Everything stored before a stop or an error stays stored: in PLUMO.IDX,
// PLUMO.DRC, IMPORT.MNU and PLUMO.CAT.
ImportResult RunImport(const db::LockedDirectory& dir, const ImportSettings& settings,
                       const ImportCallbacks& callbacks = {});

}  // namespace plumo::exchange
