#pragma once
// File plumbing shared by the maintenance operations: the program directory's index and menu
// files mapped whole, PLUMO.CAT texts, and the pacing of the progress values the
// operations report over one-pass work. No drawing, no input.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mapped_file.h"
#include "platform/progress.h"

namespace plumo::db {

// One file of the program directory that the operations scan.
struct ScannedFile {
  enum class Role { kIndex, kMenu, kRebuiltMenu };
  std::string name;   // relative to the program directory
  Role role;
  // The whole file as a private copy (kRebuiltMenu: not read): mapped rather than read, so
  // that reading it costs no memory of its own but the records changed.
  platform::MappedFile bytes;

  size_t RecordCount() const { return bytes.size() / 130; }
  // Records that are entries: the index from record 0, a menu from record 1.
  size_t FirstEntry() const { return role == Role::kIndex ? 0 : 1; }
  size_t EntryCount() const { return RecordCount() > FirstEntry() ? RecordCount() - FirstEntry() : 0; }
  uint8_t* Record(size_t i) { return reinterpret_cast<uint8_t*>(bytes.writableData()) + i * 130; }
  const uint8_t* Record(size_t i) const { return reinterpret_cast<const uint8_t*>(bytes.data()) + i * 130; }
};

// Reads PLUMO.IDX (when withIndex and it exists) and every file tagged "2menu2" whole, in the
// directory's order, and notes the files tagged "3menu3"; PLUMO.DRC and PLUMO.CAT are never menus. Files that cannot be opened are
// skipped. False (errno, failedPath set) when a file could be opened but not read.
bool ScanDirectory(const std::string& dir, bool withIndex, std::vector<ScannedFile>& out, std::string& failedPath);

// Whether record 0 of these bytes carries the tag.
bool HasTag(const uint8_t* record, std::string_view tag);

// PLUMO.CAT for these index records: every name of their categories folded to lower case, once,
// in descending byte order, each line ended by CR LF.
std::string CategoryFileText(std::string_view indexBytes);
// The same for these records but those numbered in `leftOut` (ascending).
std::string CategoryFileText(std::string_view indexBytes, const std::vector<size_t>& leftOut);
// PLUMO.CAT without the lines that are exactly `name`: lines end at LF, a CR before it is dropped,
// at most 255 characters of a line are kept; the result's lines end CR LF.
std::string CategoryFileWithout(const std::string& catBytes, std::string_view name);

// Recipe keys to small counts or positions, in one flat table with linear probing: the one-pass
// operations look a key up for every record of the index and of every menu.
class KeyTable {
 public:
  explicit KeyTable(size_t expected);
  // The value of the key, inserted as `value` when absent.
  uint32_t& Insert(int32_t key, uint32_t value);
  const uint32_t* Find(int32_t key) const;
  bool empty() const { return size_ == 0; }

 private:
  size_t Slot(int32_t key) const;
  std::vector<int32_t> keys_;
  std::vector<uint32_t> values_;
  std::vector<uint8_t> used_;
  size_t mask_ = 0, size_ = 0;
  int shift_ = 0;
};

// Hands out the progress values first..last (with their total) of the record-by-record walk,
// spread over work counted in any unit, so that the bar moves as the one pass goes.
class ProgressPacer {
 public:
  ProgressPacer(const platform::Progress& progress, int64_t first, int64_t last, int64_t total, int64_t work);
  // `workDone` units of the work are done: report every value up to the matching one.
  void WorkDone(int64_t workDone);
  // Reports the values that are left.
  void Finish();

 private:
  void ReportTo(int64_t value);
  const platform::Progress& progress_;
  int64_t first_, last_, total_, work_;
  int64_t next_;
};

}  // namespace plumo::db
