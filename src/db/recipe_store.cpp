// Storing the recipe window's new or edited recipe in the index, the texts and every menu.
#include "db/recipe_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "db/database.h"
#include "db/journal.h"
#include "db/maintenance_files.h"
#include "db/menu_file.h"
#include "db/undo.h"
#include "platform/atomic_file.h"
#include "platform/file_ops.h"
#include "platform/output_guard.h"

namespace plumo::db {

namespace {

// The value of a title or categories line starts at index 12; the bytes before it are not stored.
constexpr size_t kLabelLength = 12;

// Only the path is passed on, so errno must still be the one of the failed step when this is
// called.
RecipeStoreResult Failed(RecipeStoreResult r, const std::string& path) {
  r.failure = platform::FailureOf(path);
  return r;
}

// A missing line, or one of 12 bytes or fewer, gives an empty field; the size test also keeps
// substr from throwing.
std::string FieldOf(const std::vector<std::string>& lines, size_t i) {
  if (i >= lines.size() || lines[i].size() <= kLabelLength) return {};
  return lines[i].substr(kLabelLength, kFieldCapacity);
}

// The appended text reaches the disk before any record refers to it.
bool SyncTextFile(const std::string& dir) {
  platform::Fd fd(platform::OpenRegularFile(dir + kTextFile, O_WRONLY | O_NOFOLLOW));
  if (!fd.ok()) return false;
  // A failed close counts as a failed sync, so no record is given a text place after either error.
  return ::fdatasync(fd.get()) == 0 && fd.Close();
}

// Reads a whole file; a missing one is empty.
bool ReadOrEmpty(const std::string& path, std::string& out) {
  out.clear();
  if (platform::ReadWholeFile(path, out)) return true;
  // Only a missing file may pass as empty. If another read error did, StoreNewRecipe would replace
  // a full index with one holding a single record.
  return errno == ENOENT;
}

// The text appended and synced; the record gets its place.
platform::Failure AppendText(const LockedDirectory& dir, const std::vector<std::string>& lines, RecipeRecord& record) {
  TextPlace place;
  if (platform::Failure f = AppendRecipeText(dir, TextOfLines(lines), place)) return f;
  if (!SyncTextFile(dir.path())) return platform::FailureOf(dir.path() + kTextFile);
  record.textOffset = place.textOffset;
  record.textLength = place.textLength;
  return {};
}

}  // namespace

// textOffset and textLength stay 0 here; AppendText sets them later.
RecipeRecord RecordFromLines(const std::vector<std::string>& lines) {
  RecipeRecord r;
  r.title = FieldOf(lines, 0);
  r.categories = FieldOf(lines, 1);
  return r;
}

std::vector<std::string> TextOfLines(const std::vector<std::string>& lines) {
  // Without this test begin() + 2 would run past the end of a shorter list.
  if (lines.size() <= 2) return {};
  return std::vector<std::string>(lines.begin() + 2, lines.end());
}

RecipeStoreResult StoreNewRecipe(const LockedDirectory& lockedDir, const std::string& menuPath,
                                 const std::vector<std::string>& lines) {
  // The step is opened before the first write and lives until the function returns, so it spans
  // the whole store.
  UndoStep step(lockedDir, "new recipe '" + RecordFromLines(lines).title + "' in " + UndoMenuLabel(menuPath));
  step.SetRecipes(1);
  const std::string& dir = lockedDir.path();
  RecipeStoreResult result;
  const std::string menuName = NameInDir(dir, menuPath);
  // The two checks below can refuse without a failing system call; presetting errno keeps Failed
  // from reporting a stale value.
  errno = ENOENT;
  if (menuName.empty() || !IsMenuFile(menuPath)) return Failed(result, menuPath);
  std::string menu;
  if (!platform::ReadWholeFile(menuPath, menu)) return Failed(result, menuPath);
  // 1305 bytes are cut to 1300, ten whole records, so the record appended later starts on a record
  // boundary.
  menu.resize(menu.size() / kRecordSize * kRecordSize);  // a trailing partial record is no entry
  std::string index;
  if (!ReadOrEmpty(dir + kIndexFile, index)) return Failed(result, dir + kIndexFile);
  index.resize(index.size() / kRecordSize * kRecordSize);

  RecipeRecord r = RecordFromLines(lines);
  if ((result.failure = AppendText(lockedDir, lines, r))) return result;
  // Taken only after AppendText, because the bytes must carry the new key and length.
  const RecordBytes bytes = r.Bytes();
  const auto* raw = reinterpret_cast<const char*>(bytes.data());

  // Before the first record whose title is greater than or equal to the new one.
  const size_t records = index.size() / kRecordSize;
  // Stays at the end when the index is empty or every title sorts before the new one.
  size_t at = records;
  const auto* p = reinterpret_cast<const uint8_t*>(index.data());
  for (size_t i = 0; i < records; ++i) {
    // Stops at the first title that is not less: with A, C, C, D a new C goes to position 1, ahead
    // of its equals.
    if (!TitleLess(RecordTitle(p + i * kRecordSize), r.title)) {
      at = i;
      break;
    }
  }
  std::string newIndex;
  newIndex.reserve(index.size() + kRecordSize);
  newIndex.append(index, 0, at * kRecordSize);
  newIndex.append(raw, kRecordSize);
  newIndex.append(index, at * kRecordSize, std::string::npos);
  menu.append(raw, kRecordSize);

  Temporaries temps(dir);
  const std::string menuTemp = JournalTempName(1);
  if (!temps.Write(kRecipeIndexTemp, newIndex)) return Failed(result, dir + kRecipeIndexTemp);
  if (!temps.Write(menuTemp, menu)) return Failed(result, dir + menuTemp);
  Journal journal;
  // The journal takes names within the directory, hence menuName and not the full menuPath.
  journal.Rename(menuTemp, menuName);
  journal.Rename(kRecipeIndexTemp, kIndexFile);
  if (!temps.Decide(journal)) return Failed(result, dir + kJournalFile);
  result.record = r;
  // Record 0 is the header, so it is not counted as an entry.
  result.menuEntries = static_cast<int32_t>(menu.size() / kRecordSize - 1);
  result.recipeCount = static_cast<int32_t>(records + 1);
  return result;
}

RecipeStoreResult StoreEditedRecipe(const LockedDirectory& lockedDir, const std::string& menuPath, int32_t entry,
                                    const std::vector<std::string>& lines) {
  UndoStep step(lockedDir, "edit '" + RecordFromLines(lines).title + "'");
  step.SetRecipes(1);
  const std::string& dir = lockedDir.path();
  RecipeStoreResult result;
  RecipeRecord old;
  errno = ENOENT;
  // entry < 1 is refused before the read, since record 0 exists and the header would otherwise be
  // taken for a recipe. The read fills `old`, whose textOffset is the key searched for below.
  if (NameInDir(dir, menuPath).empty() || !IsMenuFile(menuPath) || entry < 1 || !ReadMenuRecord(menuPath, entry, old))
    return Failed(result, menuPath);
  std::vector<ScannedFile> files;
  std::string failed;
  // Scanning before the text is appended means that an unreadable directory fails the edit with
  // PLUMO.DRC still untouched.
  if (!ScanDirectory(dir, true, files, failed)) return Failed(result, failed);

  RecipeRecord r = RecordFromLines(lines);
  if ((result.failure = AppendText(lockedDir, lines, r))) return result;
  const RecordBytes bytes = r.Bytes();
  const auto* raw = reinterpret_cast<const char*>(bytes.data());

  // Every menu copy of the old key takes the new record in place; the index is written anew
  // without the old key, the new record after the records of an equal title.
  Journal journal;
  std::string newIndex;
  size_t indexRecords = 0;
  for (ScannedFile& f : files) {
    if (f.role == ScannedFile::Role::kRebuiltMenu) continue;
    if (f.role == ScannedFile::Role::kIndex) {
      const size_t n = f.RecordCount();
      newIndex.reserve(n * kRecordSize + kRecordSize);
      bool placed = false;
      for (size_t i = 0; i < n; ++i) {
        const uint8_t* rec = f.Record(i);
        // Drops every index record with the old key, so duplicates of it shrink to the one new
        // record.
        if (RecordKey(rec) == old.textOffset) continue;
        // The comparison is strict: with A, C, C, D an edited C goes in before D, behind its
        // equals, unlike in StoreNewRecipe.
        if (!placed && TitleLess(r.title, RecordTitle(rec))) {
          newIndex.append(raw, kRecordSize);
          placed = true;
        }
        newIndex.append(reinterpret_cast<const char*>(rec), kRecordSize);
      }
      // No remaining title is greater, or no record remains, so the new one goes last.
      if (!placed) newIndex.append(raw, kRecordSize);
      indexRecords = newIndex.size() / kRecordSize;
      continue;
    }
    bool changed = false;
    for (size_t i = f.FirstEntry(); i < f.RecordCount(); ++i) {
      if (RecordKey(f.Record(i)) != old.textOffset) continue;
      // Records have a fixed size, so entry 3 is replaced at byte 390 without moving its
      // neighbours. The write is only noted in the journal here and takes effect with the index
      // rename, once Decide is called.
      journal.WriteBytes(f.name, static_cast<uint64_t>(i) * kRecordSize, bytes.data(), kRecordSize);
      ++result.copiesChanged;
      changed = true;
    }
    if (changed) ++result.menusChanged;
  }
  // The index branch always adds the new record, so a count of 0 means that the scan found no
  // index file.
  if (indexRecords == 0) {  // no index yet: it holds the one record
    newIndex.assign(raw, kRecordSize);
    indexRecords = 1;
  }
  Temporaries temps(dir);
  if (!temps.Write(kRecipeIndexTemp, newIndex)) return Failed(result, dir + kRecipeIndexTemp);
  journal.Rename(kRecipeIndexTemp, kIndexFile);
  if (!temps.Decide(journal)) return Failed(result, dir + kJournalFile);
  result.record = r;
  // Counts the rewritten index: 50 records of which one had the old key stay 50, and with two such
  // records 49 remain.
  result.recipeCount = static_cast<int32_t>(indexRecords);
  return result;
}

}  // namespace plumo::db
