// The index and menu files read whole for the maintenance operations, the category texts, and
// the pacing of their progress values.
#include "db/maintenance_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <vector>

#include "db/categories.h"
#include "db/database.h"
#include "db/menu_file.h"
#include "db/recipe_record.h"
#include "platform/file_ops.h"
#include "platform/output_guard.h"

namespace plumo::db {

// Loads the program directory into memory and supplies the helpers that work on the loaded
// records. ScanDirectory gives a list of ScannedFile, classed by the tag in record 0, whose bytes
// are private copies that can be altered without touching the disk. CategoryFileText and
// CategoryFileWithout return a whole new category text, the first from index records, the second
// from an earlier text; neither writes a file. KeyTable and ProgressPacer stand apart from the
// scan: one answers key lookups, the other turns work done into steps of a progress range.
bool HasTag(const uint8_t* record, std::string_view tag) { return RecordCategories(record) == tag; }

bool ScanDirectory(const std::string& dir, bool withIndex, std::vector<ScannedFile>& out, std::string& failedPath) {
  out.clear();
  // An index that is there but is no regular file (a FIFO, a directory) is not passed over as a
  // missing one: the operation would change the menus without it.
  struct stat index{};
  // A stat that fails, as for an absent index, is no error here; stat follows links, so a link to
  // a regular file passes.
  if (withIndex && ::stat((dir + kIndexFile).c_str(), &index) == 0 && !S_ISREG(index.st_mode)) {
    errno = S_ISDIR(index.st_mode) ? EISDIR : platform::kNotRegularFile;
    failedPath = dir + kIndexFile;
    return false;
  }
  for (const std::string& name : platform::ListRegularFiles(dir)) {
    const std::string path = dir + name;
    if (name == kIndexFile) {
      if (!withIndex) continue;
      ScannedFile f{name, ScannedFile::Role::kIndex, {}};
      // An index that was listed but has gone since is passed over like a missing one, rather than
      // reported as unreadable.
      if (!platform::FileExists(path)) continue;
      if (!f.bytes.OpenCopy(path)) {
        failedPath = path;
        return false;
      }
      out.push_back(std::move(f));
      continue;
    }
    // The text and category files are never menus, whatever bytes they begin with.
    if (IsDatabaseFileName(name)) continue;
    int fd = platform::OpenRegularFile(path, O_RDONLY);
    if (fd < 0) continue;  // cannot be opened: skipped, as every scan does
    uint8_t header[kRecordSize];
    ssize_t n = platform::ReadAt(fd, header, sizeof header, 0);
    ::close(fd);
    // A file shorter than one record can hold no header, so it is no menu.
    if (n != kRecordSize) continue;
    if (HasTag(header, kMenuTag)) {
      ScannedFile f{name, ScannedFile::Role::kMenu, {}};
      if (!f.bytes.OpenCopy(path)) {
        failedPath = path;
        return false;
      }
      // The header was read through a descriptor closed before this copy was made, so the copy is
      // checked again; the size comes first because Record(0) must lie inside it.
      if (f.bytes.size() < static_cast<size_t>(kRecordSize) || !HasTag(f.Record(0), kMenuTag)) continue;
      out.push_back(std::move(f));
    } else if (HasTag(header, kRebuiltMenuTag)) {
      // Only name and role are kept; with empty bytes, EntryCount() is 0.
      out.push_back({name, ScannedFile::Role::kRebuiltMenu, {}});
    }
  }
  return true;
}

std::string CategoryFileText(std::string_view indexBytes) { return CategoryFileText(indexBytes, {}); }

std::string CategoryFileText(std::string_view indexBytes, const std::vector<size_t>& leftOut) {
  const auto* p = reinterpret_cast<const uint8_t*>(indexBytes.data());
  const size_t count = indexBytes.size() / kRecordSize;
  // A large index is split into stretches gathered by threads at once; the names are a set, so
  // the merged builders give the same bytes.
  constexpr size_t kRecordsPerThread = 1 << 16;
  // With 200,000 records the division gives 3 stretches, if the machine reports at least 3
  // threads; fewer than 131,072 records stay in one. hardware_concurrency() may return 0, and the
  // inner max keeps the upper bound from falling below 1.
  const size_t parts = std::clamp<size_t>(count / kRecordsPerThread, 1, std::max(1u, std::min(8u, std::thread::hardware_concurrency())));
  std::vector<CategoryFileBuilder> builders(parts);
  auto gather = [&](size_t part) {
    // Each stretch ends where the next begins: 200,000 records in 3 parts split at 66,666 and
    // 133,333, so no record is missed or gathered twice.
    const size_t from = count * part / parts, to = count * (part + 1) / parts;
    // Each thread finds its own place in leftOut, which must be ascending with no number twice: a
    // repeated one would hold the cursor back and the later ones would no longer be left out.
    auto skip = std::lower_bound(leftOut.begin(), leftOut.end(), from);
    for (size_t i = from; i < to; ++i) {
      if (skip != leftOut.end() && *skip == i) {
        ++skip;
        continue;
      }
      builders[part].AddFrom(RecordCategories(p + i * kRecordSize));
    }
  };
  std::vector<std::thread> threads;
  for (size_t part = 1; part < parts; ++part) threads.emplace_back(gather, part);
  // The calling thread takes stretch 0. Each stretch fills its own builder, so no lock is needed,
  // but merging has to wait for the joins.
  gather(0);
  for (std::thread& t : threads) t.join();
  for (size_t part = 1; part < parts; ++part) builders[0].Merge(builders[part]);
  return builders[0].FileBytes();
}

std::string CategoryFileWithout(const std::string& catBytes, std::string_view name) {
  std::string out;
  size_t pos = 0;
  while (pos < catBytes.size()) {
    size_t lf = catBytes.find('\n', pos);
    size_t end = lf == std::string::npos ? catBytes.size() : lf;
    std::string_view line(catBytes.data() + pos, end - pos);
    // A CR is dropped only before an LF; on a last line without LF it stays part of the text
    // compared.
    if (lf != std::string::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The cut comes before the comparison, so a name longer than the limit matches no line.
    if (line.size() > static_cast<size_t>(kMaxLineLength)) line = line.substr(0, kMaxLineLength);
    if (line != name) {
      out += line;
      out += "\r\n";
    }
    pos = lf == std::string::npos ? catBytes.size() : lf + 1;
  }
  return out;
}

// The capacity is a power of two above twice `expected`: 10 keys need more than 20 slots and get
// 32, with 5 bits and a shift of 59. The table never grows, and the probe loops rely on a free
// slot to stop, so `expected` must cover the distinct keys inserted.
KeyTable::KeyTable(size_t expected) {
  size_t capacity = 16;
  int bits = 4;
  while (capacity < expected * 2 + 1) {
    capacity *= 2;
    ++bits;
  }
  keys_.assign(capacity, 0);
  values_.assign(capacity, 0);
  used_.assign(capacity, 0);
  mask_ = capacity - 1;
  shift_ = 64 - bits;
}

size_t KeyTable::Slot(int32_t key) const {
  // The key goes through uint32_t so that a negative one is not sign-extended; the top bits of the
  // product give a slot below the capacity.
  return static_cast<size_t>((static_cast<uint64_t>(static_cast<uint32_t>(key)) * 0x9E3779B97F4A7C15ull) >> shift_);
}

uint32_t& KeyTable::Insert(int32_t key, uint32_t value) {
  size_t i = Slot(key);
  while (used_[i] && keys_[i] != key) i = (i + 1) & mask_;
  if (!used_[i]) {
    // Occupancy has its own array because 0 is a valid key and cannot mark a free slot.
    used_[i] = 1;
    keys_[i] = key;
    values_[i] = value;
    ++size_;
  }
  return values_[i];
}

const uint32_t* KeyTable::Find(int32_t key) const {
  // The first free slot proves the key absent, which holds because keys are never removed.
  for (size_t i = Slot(key); used_[i]; i = (i + 1) & mask_)
    if (keys_[i] == key) return &values_[i];
  return nullptr;
}

ProgressPacer::ProgressPacer(const platform::Progress& progress, int64_t first, int64_t last, int64_t total,
                             int64_t work)
    : progress_(progress), first_(first), last_(last), total_(total), work_(work), next_(first) {}

void ProgressPacer::ReportTo(int64_t value) {
  // Without a callback the position still advances, as if the values had been told.
  if (!progress_) {
    next_ = std::max(next_, value + 1);
    return;
  }
  for (; next_ <= value && next_ <= last_; ++next_) progress_(next_, total_);
}

void ProgressPacer::WorkDone(int64_t workDone) {
  if (last_ < first_) return;
  const int64_t count = last_ - first_ + 1;
  // For values 1 to 10 over 200 units, 50 units done give 10 * 50 / 200 = 2, so 1 and 2 are
  // reported. Work beyond the total counts as the total, and a total of 0 counts as finished.
  const int64_t reached = work_ > 0 ? count * std::min(workDone, work_) / work_ : count;
  ReportTo(first_ + reached - 1);
}

void ProgressPacer::Finish() { ReportTo(last_); }

}  // namespace plumo::db
