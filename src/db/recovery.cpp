// Tidying a program directory at the start of a run: a left journal rolled forward, a killed
// import's texts cut back, temporaries removed, a killed undo step finished.
#include "db/recovery.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "db/database.h"
#include "db/import_additions.h"
#include "db/journal.h"
#include "db/menu_file.h"
#include "db/recipe_record.h"
#include "db/undo.h"
#include "platform/file_ops.h"
#include "platform/output_guard.h"
#include "platform/own_files.h"

namespace plumo::db {

namespace {

// The end of the farthest text that a record of the file points at (records from `first` on),
// at most `limit`; `floor` when none is farther.
int64_t FarthestTextEnd(const std::string& path, size_t first, int64_t floor, int64_t limit) {
  platform::Fd fd(platform::OpenRegularFile(path, O_RDONLY));
  if (!fd.ok()) return floor;
  std::vector<uint8_t> buffer(4096 * kRecordSize);
  int64_t farthest = floor;
  for (off_t at = static_cast<off_t>(first) * kRecordSize;;) {
    const ssize_t n = platform::ReadAt(fd.get(), buffer.data(), buffer.size(), at);
    if (n < kRecordSize) break;
    const size_t records = static_cast<size_t>(n) / kRecordSize;
    for (size_t i = 0; i < records; ++i) {
      const uint8_t* rec = buffer.data() + i * kRecordSize;
      const int64_t from = RecordKey(rec), length = RecordTextLength(rec);
      if (from < 0 || length < 0) continue;
      farthest = std::max(farthest, std::min(from + length, limit));
    }
    at += static_cast<off_t>(records * kRecordSize);
  }
  return farthest;
}

// An import killed before its end leaves texts after the length PLUMO.DRC had when it started
// that no record points at (their records were not committed): PLUMO.DRC is cut back to the end
// of the farthest text that the index or a menu accounts for, never below that length.
void CutTextsOfAKilledImport(const std::string& dir) {
  std::string mark;
  if (!platform::ReadWholeFile(dir + kImportMarkFile, mark)) return;
  char* end = nullptr;
  const long long start = std::strtoll(mark.c_str(), &end, 10);
  if (end == mark.c_str() || start < 0) return;
  const std::string textPath = dir + kTextFile;
  const int64_t size = platform::FileSize(textPath);
  if (size <= start) return;
  int64_t keep = FarthestTextEnd(dir + kIndexFile, 0, start, size);
  for (const auto& name : platform::ListRegularFiles(dir)) {
    if (keep >= size) return;
    if (IsDatabaseFileName(name)) continue;
    if (IsMenuFile(dir + name)) keep = FarthestTextEnd(dir + name, 1, keep, size);
  }
  if (keep >= size) return;
  platform::Fd fd(platform::OpenRegularFile(textPath, O_RDWR));
  if (fd.ok() && ::ftruncate(fd.get(), keep) == 0) ::fsync(fd.get());
}

}  // namespace

bool RecoverDirectory(const std::string& dir, std::string* error) {
  // First finish (or undo) an interrupted journaled operation. It runs before the temporaries
  // go because a complete journal may still need the temporary files it names.
  // A complete journal that could not be carried out still needs its temporary files: keep them
  // for the next run instead of deleting what the renames are waiting for.
  if (!RollForwardJournal(dir, error)) return false;
  // A killed import's committed batches go into the index before its uncommitted texts are cut.
  if (platform::Failure failure; !RecoverImportAdditions(dir, &failure)) {
    if (error) *error = failure.Text();
    return false;
  }
  CutTextsOfAKilledImport(dir);

  // Then the temporaries: a temporary file exists only while its operation runs, and every rewrite replaces its
  // target by rename, so a left-over one is an unfinished copy: the original is intact.
  // Every name of the table goes whatever holds it (a FIFO or a planted link is unlinked, never
  // opened), the desktop file's temporary of a killed quit too.
  platform::RemoveTemporaries(dir);

  // Last the undo folder: the step of an operation that was killed ends with what it changed, and what a killed
  // undo or redo prepared goes (db/undo.h). It runs last: the step sees the files as they stand.
  RecoverUndoFolder(dir);
  return true;
}

}  // namespace plumo::db
