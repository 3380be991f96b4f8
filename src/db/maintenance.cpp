// The global maintenance operations, each in one pass over the index and the menus.
#include "db/maintenance.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>

#include "db/category_edit.h"
#include "db/database.h"
#include "db/journal.h"
#include "db/maintenance_files.h"
#include "db/menu_file.h"
#include "db/recipe_record.h"
#include "db/undo.h"
#include "platform/atomic_file.h"
#include "platform/file_ops.h"
#include "platform/mapped_file.h"
#include "platform/output_guard.h"

namespace plumo::db {
namespace {

constexpr const char* kNewIndexTemp = platform::kNewIndexTempFile;
constexpr const char* kNewTextTemp = platform::kNewTextTempFile;
constexpr size_t kWriteBlock = 1 << 20;

// Whether the caller asks the operation to stop (before its change is decided).
bool StopAsked(const MaintenanceSettings& settings) { return settings.stopRequested && settings.stopRequested(); }

// Stopped before the change was decided: the files are as they were; the temporaries go with
// the operation's Temporaries.
MaintenanceResult Stopped(MaintenanceResult r) {
  r.stopped = true;
  return r;
}

// Records between two stop questions in the long loops.
constexpr size_t kStopEvery = 4096;

MaintenanceResult Failed(MaintenanceResult r, const std::string& path) {
  r.failure = platform::FailureOf(path);
  return r;
}

using platform::MappedFile;

// The file whose journal step failed (errno is that step's), else the journal itself.
std::string JournalFailure(const std::string& dir, const Journal& journal) {
  return journal.failedPath().empty() ? dir + kJournalFile : journal.failedPath();
}

bool ReadMenuKeys(const std::string& path, std::vector<int32_t>& keys) {
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes)) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  for (size_t i = 1; i < bytes.size() / kRecordSize; ++i) keys.push_back(RecordKey(p + i * kRecordSize));
  return true;
}

int32_t CountIndex(const std::vector<ScannedFile>& files) {
  for (const auto& f : files)
    if (f.role == ScannedFile::Role::kIndex) return static_cast<int32_t>(f.RecordCount());
  return 0;
}

bool SameMenuPath(const std::string& a, const std::string& b) {
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return fold(x) == fold(y); });
}

// Changed records closer than this are written as one span (the records between are written
// with the bytes they hold), so that a change to many records costs few writes.
constexpr size_t kSpanGapRecords = 3;
// A file with at least one changed record in this many is written anew under a temporary name
// and renamed over the old one: cheaper than many small writes, and as all-or-nothing.
constexpr size_t kRewriteDensity = 32;

// Applies `edit` to every entry of the index and of every menu, notes the records whose bytes
// change as in-place writes of the journal (and changes the bytes held), and tells the pacer how
// many records are done after each one.
// The records of `f` from its first entry for which `mayChange` holds, in order, sought by
// threads over stretches of a large file.
std::vector<size_t> Candidates(const ScannedFile& f, const std::function<bool(const uint8_t* raw)>& mayChange) {
  const size_t first = f.FirstEntry(), count = f.RecordCount();
  const size_t records = count > first ? count - first : 0;
  constexpr size_t kRecordsPerThread = 1 << 16;
  const size_t parts =
      std::clamp<size_t>(records / kRecordsPerThread, 1, std::max(1u, std::min(8u, std::thread::hardware_concurrency())));
  std::vector<std::vector<size_t>> found(parts);
  auto seek = [&](size_t part) {
    for (size_t i = first + records * part / parts, end = first + records * (part + 1) / parts; i < end; ++i)
      if (mayChange(f.Record(i))) found[part].push_back(i);
  };
  std::vector<std::thread> threads;
  for (size_t part = 1; part < parts; ++part) threads.emplace_back(seek, part);
  seek(0);
  for (std::thread& t : threads) t.join();
  std::vector<size_t> all = std::move(found[0]);
  for (size_t part = 1; part < parts; ++part) all.insert(all.end(), found[part].begin(), found[part].end());
  return all;
}

// With `newIndexHeld` the index's pages take every change, for a caller that reads the new index.
// With `mayChange`, a test of the raw bytes that holds for every record `edit` may change, the
// other records are passed over without being handed to `edit` (the count of records done is
// told in stretches).
void EditRecords(std::vector<ScannedFile>& files, Journal& journal, std::vector<size_t>& rewriteWhole,
                 MaintenanceResult& result, const std::function<bool(const uint8_t* raw, RecipeRecord& record)>& edit,
                 const std::function<void(int64_t recordsDone)>& onRecord, bool newIndexHeld = false,
                 const std::function<bool(const uint8_t* raw)>& mayChange = {}) {
  int64_t done = 0;
  for (size_t n = 0; n < files.size(); ++n) {
    ScannedFile& f = files[n];
    if (f.role == ScannedFile::Role::kRebuiltMenu) continue;
    // A file changed densely is written anew from its pages, which take the changes. A sparse
    // change is held aside, so that the pages of the mapping are not copied for it.
    std::vector<size_t> changed;
    std::vector<RecordBytes> held;  // the new bytes of `changed` while the file is sparse
    bool dense = false;
    const bool intoPages = newIndexHeld && f.role == ScannedFile::Role::kIndex;
    auto visit = [&](size_t i) {
      const uint8_t* raw = std::as_const(f).Record(i);
      RecipeRecord record;
      if (edit(raw, record)) {
        // A record that takes part is written back, so it leaves in its normal form even when
        // its categories stay the same.
        RecordBytes bytes = record.Bytes();
        if (std::memcmp(bytes.data(), raw, kRecordSize) != 0) {
          changed.push_back(i);
          if (dense || intoPages) std::memcpy(f.Record(i), bytes.data(), kRecordSize);
          if (!dense) {
            held.push_back(bytes);
            if (changed.size() * kRewriteDensity >= f.RecordCount()) {
              dense = true;
              for (size_t k = 0; k < changed.size(); ++k) std::memcpy(f.Record(changed[k]), held[k].data(), kRecordSize);
              std::vector<RecordBytes>().swap(held);
            }
          }
        }
      }
    };
    if (!mayChange) {
      for (size_t i = f.FirstEntry(); i < f.RecordCount(); ++i) {
        visit(i);
        onRecord(++done);
      }
    } else {
      constexpr size_t kStretch = 4096;
      const std::vector<size_t> candidates = Candidates(f, mayChange);
      size_t next = 0;
      for (size_t i = f.FirstEntry(); i < f.RecordCount(); i += kStretch) {
        const size_t end = std::min(i + kStretch, f.RecordCount());
        while (next < candidates.size() && candidates[next] < end) visit(candidates[next++]);
        done += static_cast<int64_t>(end - i);
        onRecord(done);
      }
    }
    result.recordsChanged += static_cast<int32_t>(changed.size());
    if (!changed.empty() && f.role == ScannedFile::Role::kMenu) ++result.menusChanged;
    if (dense) {
      rewriteWhole.push_back(n);
      continue;
    }
    std::string span;
    for (size_t k = 0; k < changed.size();) {
      size_t end = k + 1;
      while (end < changed.size() && changed[end] - changed[end - 1] <= kSpanGapRecords + 1) ++end;
      const size_t first = changed[k], last = changed[end - 1];
      span.assign(reinterpret_cast<const char*>(std::as_const(f).Record(first)), (last - first + 1) * kRecordSize);
      for (size_t c = k; c < end; ++c)
        std::memcpy(span.data() + (changed[c] - first) * kRecordSize, held[c].data(), kRecordSize);
      journal.WriteBytes(f.name, static_cast<uint64_t>(first) * kRecordSize, span.data(), span.size());
      k = end;
    }
  }
}

// Writes each file to be rewritten whole under a temporary name and journals its rename.
bool WriteRewrites(const std::string& dir, const std::vector<ScannedFile>& files, const std::vector<size_t>& rewrite,
                   Journal& journal, Temporaries& temps, std::string& failedPath) {
  int number = 0;
  for (size_t n : rewrite) {
    const std::string temp = JournalTempName(++number);
    if (!temps.Write(temp, files[n].bytes.view())) {
      failedPath = dir + temp;
      return false;
    }
    journal.Rename(temp, files[n].name);
  }
  return true;
}

MaintenanceResult EditMenuRecipes(const std::string& dir, const std::string& menuPath, const MaintenanceSettings& settings,
                                  const std::function<void(std::string&)>& change) {
  MaintenanceResult result;
  std::vector<int32_t> keys;
  if (!ReadMenuKeys(menuPath, keys)) return Failed(result, menuPath);
  result.menuEntries = static_cast<int32_t>(keys.size());
  // Each entry applies the change once to every copy of its key: a key listed twice applies it twice.
  KeyTable times(keys.size());
  for (int32_t k : keys) ++times.Insert(k, 0);

  std::vector<ScannedFile> files;
  std::string failed;
  if (!ScanDirectory(dir, true, files, failed)) return Failed(result, failed);
  int64_t work = 0;
  for (const auto& f : files) work += static_cast<int64_t>(f.EntryCount());
  ProgressPacer pacer(settings.progress, 1, result.menuEntries, result.menuEntries, work);

  Journal journal;
  std::vector<size_t> rewrite;
  if (!times.empty()) {
    EditRecords(
        files, journal, rewrite, result,
        [&](const uint8_t* raw, RecipeRecord& record) {
          const uint32_t* n = times.Find(RecordKey(raw));
          if (!n) return false;
          record = RecipeRecord::Parse(raw);
          for (uint32_t k = 0; k < *n; ++k) {
            std::string before = record.categories;
            change(record.categories);
            if (record.categories == before) break;  // the same change again would change nothing
          }
          return true;
        },
        [&](int64_t done) { pacer.WorkDone(done); });
  }
  pacer.Finish();
  Temporaries temps(dir);
  if (!WriteRewrites(dir, files, rewrite, journal, temps, failed)) return Failed(result, failed);
  if (StopAsked(settings)) return Stopped(result);
  if (!journal.empty() && !temps.Decide(journal)) return Failed(result, JournalFailure(dir, journal));
  result.recipeCount = CountIndex(files);
  return result;
}

// Whether the record's bytes are those its parsed fields serialize to: each field's length at most
// 60 and zeros after its value.
bool IsNormalRecord(const uint8_t* raw) {
  static constexpr uint8_t kZeros[kFieldCapacity] = {};
  for (int at : {kTitleOffset, kCategoriesOffset}) {
    const uint8_t n = raw[at];
    if (n > kFieldCapacity) return false;
    if (std::memcmp(raw + at + 1 + n, kZeros, kFieldCapacity - n) != 0) return false;
  }
  return true;
}

// Whether the categories, folded to lower case, hold `name` anywhere (as FindCategoryName needs).
bool FoldedHolds(std::string_view categories, std::string_view name) {
  if (name.size() > categories.size()) return false;
  if (name.empty()) return true;
  // Only where the first letter stands, in either case, can the name begin.
  const char first = name[0];
  const char other = first >= 'a' && first <= 'z' ? static_cast<char>(first - 'a' + 'A') : first;
  for (size_t i = 0; i + name.size() <= categories.size(); ++i) {
    if (categories[i] != first && categories[i] != other) continue;
    size_t j = 0;
    while (j < name.size()) {
      const char c = categories[i + j];
      if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != name[j]) break;
      ++j;
    }
    if (j == name.size()) return true;
  }
  return false;
}

// Steps shared by DeleteCategory and RenameCategory: the edit on every index record and every menu
// entry, reported as the record-by-record walk counts (done starts at 1 and is raised before
// each report).
// `change` only alters categories that hold `name`: a record in its normal form without it would
// come out the same, and is passed over without being parsed.
MaintenanceResult EditAllRecipes(const std::string& dir, const MaintenanceSettings& settings, std::string_view name,
                                 const std::function<void(std::string&)>& change,
                                 const std::function<bool(std::string_view indexBytes, std::string& catText)>& newCat) {
  MaintenanceResult result;
  std::vector<ScannedFile> files;
  std::string failed;
  if (!ScanDirectory(dir, true, files, failed)) return Failed(result, failed);
  int64_t all = 0;
  for (const auto& f : files) all += static_cast<int64_t>(f.EntryCount());
  ProgressPacer pacer(settings.progress, 2, all + 1, all, all);

  Journal journal;
  std::vector<size_t> rewrite;
  EditRecords(
      files, journal, rewrite, result,
      [&](const uint8_t* raw, RecipeRecord& record) {
        record = RecipeRecord::Parse(raw);
        change(record.categories);
        return true;
      },
      [&](int64_t done) { pacer.WorkDone(done); }, true,
      [&](const uint8_t* raw) { return !IsNormalRecord(raw) || FoldedHolds(RecordCategories(raw), name); });
  pacer.Finish();

  std::string_view indexBytes;
  for (const auto& f : files)
    if (f.role == ScannedFile::Role::kIndex) indexBytes = f.bytes.view();
  // PLUMO.CAT's text is made on a thread of its own while the files to be written anew are
  // written: it only reads the index.
  std::string catText;
  bool catMade = false;
  int catError = 0;
  std::thread catThread([&] {
    catMade = newCat(indexBytes, catText);
    catError = errno;
  });
  Temporaries temps(dir);
  const bool rewritten = WriteRewrites(dir, files, rewrite, journal, temps, failed);
  const int rewriteError = errno;
  catThread.join();
  if (!catMade) {
    errno = catError;
    return Failed(result, dir + kCategoryFile);
  }
  errno = rewriteError;
  if (!rewritten) return Failed(result, failed);
  if (!temps.Write(kCategoryTempFile, catText)) return Failed(result, dir + kCategoryTempFile);
  journal.Rename(kCategoryTempFile, kCategoryFile);
  if (StopAsked(settings)) return Stopped(result);
  if (!temps.Decide(journal)) return Failed(result, JournalFailure(dir, journal));
  result.categoryListsChanged = true;
  result.recipeCount = CountIndex(files);
  return result;
}

// A rebuild keeps only what the index lists, so an index that is missing while texts or menu
// entries exist, or one that is not a readable regular file, would wipe the database: refused
// (errno set) before anything is written. A missing index with nothing else is an empty database.
bool IndexUsableForRebuild(const std::string& dir, const std::vector<ScannedFile>& files) {
  const int fd = platform::OpenRegularFile(dir + kIndexFile, O_RDONLY);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  if (errno != ENOENT) return false;
  bool data = platform::FileExists(dir + kTextFile) && platform::FileSize(dir + kTextFile) != 0;
  for (const auto& f : files) {
    if (f.role == ScannedFile::Role::kMenu && f.EntryCount() > 0) data = true;
    if (f.role == ScannedFile::Role::kRebuiltMenu && platform::FileSize(dir + f.name) > kRecordSize) data = true;
  }
  errno = ENOENT;
  return !data;
}

// Why the index cannot be trusted to list every recipe of the database, "" when it can. A rebuild
// keeps only what the index lists: an index cut, garbled or emptied would take the texts and the
// menu entries it lost with it. Records are numbered from 1, as check and list number them.
std::string IndexDamage(const ScannedFile& index, int64_t textSize, const std::vector<ScannedFile>& files,
                        const KeyTable& keys, bool emptyMeansAllDeleted) {
  const std::string idx = kIndexFile;
  if (index.bytes.size() % kRecordSize != 0)
    return idx + ": its size, " + std::to_string(index.bytes.size()) + " bytes, is not a whole number of " +
           std::to_string(kRecordSize) + "-byte records";
  const size_t count = index.RecordCount();
  if (count == 0 && textSize > 0 && !emptyMeansAllDeleted)
    return idx + " is empty while " + kTextFile + " holds " + std::to_string(textSize) + " bytes of texts";
  struct Range {
    int64_t from, length;
    size_t record;
  };
  std::vector<Range> ranges;
  ranges.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* rec = index.Record(i);
    const std::string where = idx + ": record " + std::to_string(i + 1) + ": ";
    if (i > 0 && TitleLess(RecordTitle(rec), RecordTitle(index.Record(i - 1))))
      return where + "its title sorts before the title of record " + std::to_string(i);
    const int64_t from = RecordKey(rec), length = RecordTextLength(rec);
    if (from < 0 || length < 0 || from + length > textSize)
      return where + "its text at " + std::to_string(from) + " of length " + std::to_string(length) +
             " lies outside " + kTextFile + " (" + std::to_string(textSize) + " bytes)";
    if (length > 0) ranges.push_back({from, length, i});
  }
  std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) {
    return a.from != b.from ? a.from < b.from : a.record < b.record;
  });
  for (size_t k = 1; k < ranges.size(); ++k)
    if (ranges[k - 1].from + ranges[k - 1].length > ranges[k].from) {
      const size_t a = std::min(ranges[k - 1].record, ranges[k].record) + 1;
      const size_t b = std::max(ranges[k - 1].record, ranges[k].record) + 1;
      return idx + ": records " + std::to_string(a) + " and " + std::to_string(b) + ": their texts overlap in " +
             kTextFile;
    }
  for (const auto& f : files) {
    if (f.role != ScannedFile::Role::kMenu) continue;
    for (size_t i = 1; i < f.RecordCount(); ++i)
      if (!keys.Find(RecordKey(f.Record(i))))
        return f.name + ": entry " + std::to_string(i) + ": key " + std::to_string(RecordKey(f.Record(i))) +
               " is not the key of any " + idx + " record";
  }
  return {};
}


std::string MenuLabel(const std::string& menuPath) { return UndoMenuLabel(menuPath); }

// An operation as one undo step; `recipes` picks the count its history line shows.
MaintenanceResult AsStep(const LockedDirectory& dir, const std::string& what,
                         const std::function<MaintenanceResult()>& work,
                         const std::function<int64_t(const MaintenanceResult&)>& recipes) {
  UndoStep step(dir, what);
  MaintenanceResult result = work();
  step.SetRecipes(recipes(result));
  return result;
}

int64_t MenuEntriesOf(const MaintenanceResult& r) { return r.menuEntries; }
int64_t RecordsChangedOf(const MaintenanceResult& r) { return r.recordsChanged; }

}  // namespace

MaintenanceResult AddCategoryToMenu(const LockedDirectory& lockedDir, const std::string& category, const std::string& menuPath,
                                    const MaintenanceSettings& settings) {
  const std::string& dir = lockedDir.path();
  return AsStep(lockedDir, "add category '" + category + "' to " + MenuLabel(menuPath), [&] {
    return EditMenuRecipes(dir, menuPath, settings, [&](std::string& c) { AddCategoryName(c, category); });
  }, MenuEntriesOf);
}

MaintenanceResult RemoveCategoryFromMenu(const LockedDirectory& lockedDir, const std::string& category,
                                         const std::string& menuPath, const MaintenanceSettings& settings) {
  const std::string& dir = lockedDir.path();
  return AsStep(lockedDir, "remove category '" + category + "' from " + MenuLabel(menuPath), [&] {
    return EditMenuRecipes(dir, menuPath, settings, [&](std::string& c) { RemoveCategoryName(c, category); });
  }, MenuEntriesOf);
}

MaintenanceResult DeleteCategory(const LockedDirectory& lockedDir, const std::string& category,
                                 const MaintenanceSettings& settings) {
  const std::string& dir = lockedDir.path();
  return AsStep(lockedDir, "delete category '" + category + "'", [&] {
    return EditAllRecipes(
        dir, settings, category, [&](std::string& c) { RemoveCategoryName(c, category); },
        [&](std::string_view, std::string& catText) {
          std::string old;
          if (platform::FileExists(dir + kCategoryFile) && !platform::ReadWholeFile(dir + kCategoryFile, old))
            return false;
          catText = CategoryFileWithout(old, category);
          return true;
        });
  }, RecordsChangedOf);
}

MaintenanceResult RenameCategory(const LockedDirectory& lockedDir, const std::string& oldName, const std::string& newName,
                                 const MaintenanceSettings& settings) {
  const std::string& dir = lockedDir.path();
  return AsStep(lockedDir, "rename category '" + oldName + "' to '" + newName + "'", [&] {
    return EditAllRecipes(
        dir, settings, oldName, [&](std::string& c) { RenameCategoryName(c, oldName, newName); },
        [&](std::string_view indexBytes, std::string& catText) {
          catText = CategoryFileText(indexBytes);
          return true;
        });
  }, RecordsChangedOf);
}

namespace {

MaintenanceResult DeleteMenuRecipesWork(const LockedDirectory& lockedDir, const std::string& menuPath, bool eraseMenuFile,
                                        const MaintenanceSettings& settings) {
  const std::string& dir = lockedDir.path();
  MaintenanceResult result;
  const std::string menuName = NameInDir(dir, menuPath);
  if (eraseMenuFile && menuName.empty()) {
    errno = EINVAL;
    return Failed(result, menuPath);
  }
  std::vector<int32_t> keys;
  if (!ReadMenuKeys(menuPath, keys)) return Failed(result, menuPath);
  result.menuEntries = static_cast<int32_t>(keys.size());
  KeyTable drop(keys.size());
  for (int32_t k : keys) drop.Insert(k, 0);

  std::vector<ScannedFile> files;
  std::string failed;
  if (!ScanDirectory(dir, true, files, failed)) return Failed(result, failed);
  int64_t all = 0;
  for (const auto& f : files) all += static_cast<int64_t>(f.EntryCount());
  int64_t done = 0;

  Journal journal;
  Temporaries temps(dir);
  int tempNumber = 0;
  std::string catText = CategoryFileText({});
  for (auto& f : files) {
    if (f.role == ScannedFile::Role::kRebuiltMenu) continue;
    if (f.role == ScannedFile::Role::kMenu && SameMenuPath(dir + f.name, menuPath)) continue;
    if (StopAsked(settings)) return Stopped(result);
    // The records left out, in order; the file keeps the others, written straight from its
    // mapping (a whole index is never copied in memory).
    std::vector<size_t> leftOut;
    const size_t records = f.RecordCount();
    for (size_t i = 0; i < records; ++i) {
      const uint8_t* rec = f.Record(i);
      // A record tagged like a menu header is always kept, whatever its key.
      if (!HasTag(rec, kMenuTag) && drop.Find(RecordKey(rec))) leftOut.push_back(i);
      if (settings.progress) settings.progress(++done, all);
    }
    const size_t removed = leftOut.size();
    if (f.role == ScannedFile::Role::kIndex) {
      result.indexRecordsRemoved = static_cast<int32_t>(removed);
      result.recipeCount = static_cast<int32_t>(records - removed);
      catText = CategoryFileText(f.bytes.view().substr(0, records * kRecordSize), leftOut);
    } else {
      result.menuEntriesRemoved += static_cast<int32_t>(removed);
    }
    // Nothing dropped and no partial record at the end: the file stays as it is.
    if (removed == 0 && f.bytes.size() == records * kRecordSize) {
      f.bytes.Reset();  // read once: its pages go before the next file's
      continue;
    }
    const std::string temp = JournalTempName(++tempNumber);
    platform::AtomicFile out(kWriteBlock);
    bool written = out.Create(dir + temps.Add(temp));
    size_t from = 0;
    for (size_t k = 0; k <= removed && written; ++k) {
      const size_t to = k < removed ? leftOut[k] : records;
      if (to > from) written = out.Write(f.Record(from), (to - from) * kRecordSize);
      from = to + 1;
    }
    if (!written || !out.Finish()) return Failed(result, dir + temp);
    f.bytes.Reset();
    journal.Rename(temp, f.name);
    if (f.role == ScannedFile::Role::kMenu) ++result.menusChanged;
  }
  if (!temps.Write(kCategoryTempFile, catText))
    return Failed(result, dir + kCategoryTempFile);
  journal.Rename(kCategoryTempFile, kCategoryFile);
  if (eraseMenuFile) journal.Remove(menuName);
  if (StopAsked(settings)) return Stopped(result);
  if (!temps.Decide(journal)) return Failed(result, JournalFailure(dir, journal));
  result.categoryListsChanged = true;
  return result;
}

MaintenanceResult RebuildDatabaseWork(const LockedDirectory& lockedDir, const MaintenanceSettings& settings) {
  const std::string& dir = lockedDir.path();
  MaintenanceResult result;
  std::vector<ScannedFile> files;
  std::string failed;
  if (!ScanDirectory(dir, true, files, failed)) return Failed(result, failed);
  if (!IndexUsableForRebuild(dir, files)) return Failed(result, dir + kIndexFile);
  ScannedFile emptyIndex{kIndexFile, ScannedFile::Role::kIndex, {}};
  ScannedFile* index = &emptyIndex;
  for (auto& f : files)
    if (f.role == ScannedFile::Role::kIndex) index = &f;
  const size_t count = index->RecordCount();

  // The live texts in index order into "TEMP D.MNU", the records with their new keys into
  // "TEMP I.MNU". The old texts are mapped, so that reading them in index order costs no call each.
  const std::string textPath = dir + kTextFile;
  MappedFile text;
  if (!text.Open(textPath)) return Failed(result, textPath);
  const int64_t textSize = static_cast<int64_t>(text.size());
  result.textBytesBefore = textSize;
  KeyTable firstByKey(count);
  for (size_t i = 0; i < count; ++i) firstByKey.Insert(RecordKey(index->Record(i)), static_cast<uint32_t>(i));
  if (std::string damage = IndexDamage(*index, textSize, files, firstByKey, settings.emptyIndexMeansAllDeleted);
      !damage.empty()) {
    result.failure = platform::Refusal("", damage);
    result.refused = true;
    return result;
  }
  Temporaries temps(dir);
  const std::string textTemp = dir + temps.Add(kNewTextTemp);
  platform::AtomicFile out(kWriteBlock * 2);
  if (!out.Create(textTemp)) return Failed(result, textTemp);
  std::string newIndex(count * kRecordSize, '\0');
  int64_t written = 0;  // bytes of the new text file so far
  bool ok = true;
  for (size_t i = 0; i < count && ok; ++i) {
    const uint8_t* raw = index->Record(i);
    RecipeRecord record = RecipeRecord::Parse(raw);
    // The range lies inside the old file (IndexDamage); the clamps only keep a misread safe.
    int64_t from = std::max<int64_t>(record.textOffset, 0);
    int64_t to = std::min<int64_t>(static_cast<int64_t>(record.textOffset) + std::max(record.textLength, 0), textSize);
    int64_t length = std::max<int64_t>(to - from, 0);
    // An empty text is followed by a dead CR LF, as an appended one is: otherwise its key would
    // also be the key of the next text.
    const int64_t stored = length > 0 ? length : 2;
    if (written + stored > INT32_MAX) {
      errno = EFBIG;
      ok = false;
      break;
    }
    if (length > 0)
      ok = out.Write(text.data() + from, static_cast<size_t>(length));
    else
      ok = out.Write("\r\n", 2);
    record.textOffset = static_cast<int32_t>(written);
    record.textLength = static_cast<int32_t>(length);
    written += stored;
    record.Serialize(reinterpret_cast<uint8_t*>(newIndex.data()) + i * kRecordSize);
    if (settings.progress) settings.progress(static_cast<int64_t>(i) + 2, static_cast<int64_t>(count));
    if (i % kStopEvery == kStopEvery - 1 && StopAsked(settings)) return Stopped(result);
  }
  ok = ok && out.Finish();
  if (!ok) return Failed(result, textTemp);
  result.textBytesAfter = written;
  if (!temps.Write(kNewIndexTemp, newIndex)) return Failed(result, dir + kNewIndexTemp);

  // Every menu remapped to the new keys through a temporary of its own, tagged "3menu3" until
  // the journal's last steps; an entry whose key is in no index record is dropped.
  Journal journal;
  journal.Rename(kNewTextTemp, kTextFile);
  std::vector<std::string> retag;
  int tempNumber = 0;
  for (auto& f : files) {
    if (f.role == ScannedFile::Role::kIndex) continue;
    retag.push_back(f.name);
    if (f.role == ScannedFile::Role::kRebuiltMenu) continue;
    if (StopAsked(settings)) return Stopped(result);
    std::string menu;
    menu.reserve(f.bytes.size());
    menu.append(f.bytes.data(), kRecordSize);
    std::memcpy(menu.data() + kCategoriesOffset + 1, kRebuiltMenuTag, 6);
    for (size_t i = 1; i < f.RecordCount(); ++i) {
      const uint32_t* at = firstByKey.Find(RecordKey(f.Record(i)));
      if (!at) {
        ++result.menuEntriesRemoved;
        continue;
      }
      menu.append(newIndex, static_cast<size_t>(*at) * kRecordSize, kRecordSize);
    }
    const std::string temp = JournalTempName(++tempNumber);
    if (!temps.Write(temp, menu)) return Failed(result, dir + temp);
    journal.Rename(temp, f.name);
    ++result.menusChanged;
  }
  // The new index, then every "3menu3" back to "2menu2".
  journal.Rename(kNewIndexTemp, kIndexFile);
  for (const auto& name : retag) journal.RetagMenu(name);
  if (StopAsked(settings)) return Stopped(result);
  if (!temps.Decide(journal)) return Failed(result, JournalFailure(dir, journal));
  result.recipeCount = static_cast<int32_t>(count);
  return result;
}

MaintenanceResult SalvageIndexWork(const LockedDirectory& lockedDir, const MaintenanceSettings& settings) {
  const std::string& dir = lockedDir.path();
  MaintenanceResult result;
  std::vector<ScannedFile> files;
  std::string failed;
  if (!ScanDirectory(dir, true, files, failed)) return Failed(result, failed);
  const std::string textPath = dir + kTextFile;
  MappedFile text;
  if (!text.Open(textPath)) return Failed(result, textPath);
  const int64_t textSize = static_cast<int64_t>(text.size());
  const char* texts = static_cast<const char*>(text.data());

  // Every copy of a record: the index's first, then the menus' in directory order.
  struct Candidate {
    RecordBytes bytes;
    size_t seen;      // order of the first sighting
    uint32_t copies;  // sightings of this key with this title and these categories
    bool inIndex;
    bool cut;         // its text ran past the end of PLUMO.DRC
  };
  std::vector<Candidate> candidates;
  int64_t all = 0, done = 0;
  for (const auto& f : files) all += static_cast<int64_t>(f.EntryCount());
  KeyTable byKey(static_cast<size_t>(all));
  std::vector<int32_t> unsound;  // keys of copies that were not kept
  // The text of a sound record is a run of whole lines that starts at a line's start; one that
  // runs past the end of the file is cut to its whole lines (`cut`).
  auto sound = [&](uint8_t* rec, bool& cut) {
    cut = false;
    if (rec[kTitleOffset] > kFieldCapacity || rec[kCategoriesOffset] > kFieldCapacity) return false;
    const int64_t from = RecordKey(rec);
    int64_t length = RecordTextLength(rec);
    if (from < 0 || length < 0 || from > textSize) return false;
    if (from > 0 && texts[from - 1] != '\n') return false;
    if (from + length > textSize) {
      length = textSize - from;
      while (length > 0 && texts[from + length - 1] != '\n') --length;
      for (int b = 0; b < 4; ++b)
        rec[kTextLengthOffset + b] = static_cast<uint8_t>(static_cast<uint32_t>(length) >> (8 * b));
      cut = true;
    }
    return length == 0 || texts[from + length - 1] == '\n';
  };
  for (const auto& f : files) {
    if (f.role == ScannedFile::Role::kRebuiltMenu) continue;
    const bool isIndex = f.role == ScannedFile::Role::kIndex;
    for (size_t i = f.FirstEntry(); i < f.RecordCount(); ++i) {
      if (settings.progress) settings.progress(++done, all);
      if (done % static_cast<int64_t>(kStopEvery) == 0 && StopAsked(settings)) return Stopped(result);
      RecordBytes bytes;
      std::memcpy(bytes.data(), f.Record(i), kRecordSize);
      const int32_t key = RecordKey(bytes.data());
      bool cut = false;
      const bool ok = sound(bytes.data(), cut);
      if (const uint32_t* at = byKey.Find(key)) {
        Candidate& c = candidates[*at];
        if (std::memcmp(c.bytes.data(), bytes.data(), kTextOffsetOffset) == 0) ++c.copies;
        // A whole copy beats one whose text had to be cut: the cut one's length was damaged.
        if (ok && c.cut && !cut) {
          c.bytes = bytes;
          c.cut = false;
        }
        continue;
      }
      if (!ok) {
        unsound.push_back(key);
        continue;
      }
      byKey.Insert(key, static_cast<uint32_t>(candidates.size()));
      candidates.push_back({bytes, candidates.size(), 1, isIndex, cut});
    }
  }
  // Two records whose texts overlap cannot both be right: a whole one beats a cut one, then the
  // one seen more often, then the one seen first.
  std::vector<uint32_t> order(candidates.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  auto from = [&](uint32_t i) { return static_cast<int64_t>(RecordKey(candidates[i].bytes.data())); };
  auto length = [&](uint32_t i) { return static_cast<int64_t>(RecordTextLength(candidates[i].bytes.data())); };
  auto better = [&](uint32_t a, uint32_t b) {
    const Candidate &x = candidates[a], &y = candidates[b];
    if (x.cut != y.cut) return !x.cut;
    if (x.copies != y.copies) return x.copies > y.copies;
    return x.seen < y.seen;
  };
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return from(a) < from(b); });
  std::vector<bool> dropped(candidates.size(), false);
  int64_t kept = -1;  // the candidate of the last range kept
  for (uint32_t i : order) {
    if (length(i) == 0) continue;
    if (kept >= 0) {
      const auto k = static_cast<uint32_t>(kept);
      if (from(k) + length(k) > from(i)) {
        const bool keepNew = better(i, k);
        dropped[keepNew ? k : i] = true;
        if (!keepNew) continue;
      }
    }
    kept = i;
  }
  for (uint32_t i = 0; i < candidates.size(); ++i)
    if (!dropped[i] && candidates[i].cut) ++result.textsCut;
  std::vector<uint32_t> survivors;
  KeyTable keptKeys(candidates.size());
  for (uint32_t i = 0; i < candidates.size(); ++i) {
    if (dropped[i]) continue;
    survivors.push_back(i);
    keptKeys.Insert(RecordKey(candidates[i].bytes.data()), i);
    if (candidates[i].inIndex) ++result.keptFromIndex;
    else ++result.foundInMenus;
  }
  std::stable_sort(survivors.begin(), survivors.end(), [&](uint32_t a, uint32_t b) {
    return TitleLess(RecordTitle(candidates[a].bytes.data()), RecordTitle(candidates[b].bytes.data()));
  });
  std::string newIndex;
  newIndex.reserve(survivors.size() * kRecordSize);
  for (uint32_t i : survivors) newIndex.append(reinterpret_cast<const char*>(candidates[i].bytes.data()), kRecordSize);
  // Records of the old index that did not come through, counted once each.
  KeyTable counted(static_cast<size_t>(all));
  for (const auto& f : files)
    if (f.role == ScannedFile::Role::kIndex)
      for (size_t i = 0; i < f.RecordCount(); ++i) {
        const int32_t key = RecordKey(f.Record(i));
        if (!keptKeys.Find(key) && !counted.Find(key)) {
          counted.Insert(key, 0);
          ++result.recordsDropped;
        }
      }
  for (int32_t key : unsound)
    if (!keptKeys.Find(key) && !counted.Find(key)) {
      counted.Insert(key, 0);
      ++result.recordsDropped;
    }
  for (uint32_t i = 0; i < candidates.size(); ++i)
    if (dropped[i] && !counted.Find(RecordKey(candidates[i].bytes.data()))) {
      counted.Insert(RecordKey(candidates[i].bytes.data()), 0);
      ++result.recordsDropped;
    }
  result.recipeCount = static_cast<int32_t>(survivors.size());

  Journal journal;
  Temporaries temps(dir);
  int tempNumber = 0;
  const ScannedFile* oldIndex = nullptr;
  for (const auto& f : files)
    if (f.role == ScannedFile::Role::kIndex) oldIndex = &f;
  result.indexChanged = oldIndex == nullptr || oldIndex->bytes.view() != newIndex;
  if (result.indexChanged) {
    const std::string temp = JournalTempName(++tempNumber);
    if (!temps.Write(temp, newIndex)) return Failed(result, dir + temp);
    journal.Rename(temp, kIndexFile);
  }
  // Menus keep the entries the index now accounts for; an entry whose own text range is not
  // inside PLUMO.DRC takes the length of its recipe's record.
  for (const auto& f : files) {
    if (f.role != ScannedFile::Role::kMenu) continue;
    std::string menu(f.bytes.data(), kRecordSize);
    bool mended = false;
    for (size_t i = 1; i < f.RecordCount(); ++i) {
      const uint8_t* entry = f.Record(i);
      const uint32_t* at = keptKeys.Find(RecordKey(entry));
      if (!at) {
        ++result.menuEntriesRemoved;
        continue;
      }
      menu.append(reinterpret_cast<const char*>(entry), kRecordSize);
      const int64_t length = RecordTextLength(entry);
      if (length < 0 || RecordKey(entry) + length > textSize) {
        std::memcpy(menu.data() + menu.size() - kRecordSize + kTextLengthOffset,
                    candidates[*at].bytes.data() + kTextLengthOffset, 4);
        mended = true;
      }
    }
    if (!mended && menu.size() == f.RecordCount() * kRecordSize) continue;
    const std::string temp = JournalTempName(++tempNumber);
    if (!temps.Write(temp, menu)) return Failed(result, dir + temp);
    journal.Rename(temp, f.name);
    ++result.menusChanged;
  }
  if (journal.empty()) return result;
  if (!temps.Write(kCategoryTempFile, CategoryFileText(newIndex)))
    return Failed(result, dir + kCategoryTempFile);
  journal.Rename(kCategoryTempFile, kCategoryFile);
  if (StopAsked(settings)) return Stopped(result);
  if (!temps.Decide(journal)) return Failed(result, JournalFailure(dir, journal));
  result.categoryListsChanged = true;
  return result;
}

}  // namespace

MaintenanceResult DeleteMenuRecipes(const LockedDirectory& dir, const std::string& menuPath, bool eraseMenuFile,
                                    const MaintenanceSettings& settings) {
  return AsStep(dir, "delete rec of " + MenuLabel(menuPath), [&] {
    return DeleteMenuRecipesWork(dir, menuPath, eraseMenuFile, settings);
  }, MenuEntriesOf);
}

MaintenanceResult RebuildDatabase(const LockedDirectory& dir, const MaintenanceSettings& settings) {
  return AsStep(dir, "rebuild", [&] { return RebuildDatabaseWork(dir, settings); },
                [](const MaintenanceResult& r) -> int64_t { return r.recipeCount; });
}

MaintenanceResult SalvageIndex(const LockedDirectory& dir, const MaintenanceSettings& settings) {
  return AsStep(dir, "salvage", [&] { return SalvageIndexWork(dir, settings); },
                [](const MaintenanceResult& r) -> int64_t { return r.recipeCount; });
}

}  // namespace plumo::db
