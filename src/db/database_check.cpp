// The read-only audit behind plumoctl check: every fault of the files and menus, named.
#include "db/database_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <thread>
#include <unordered_map>

#include "db/database.h"
#include "db/journal.h"
#include "db/undo.h"
#include "db/menu_file.h"
#include "db/recipe_record.h"
#include "db/recovery.h"
#include "platform/file_ops.h"
#include "platform/output_guard.h"

namespace plumo::db {
namespace {

// A value in quotes; one longer than a line holds (a PLUMO.CAT of one huge line) is cut with "...".
std::string Quote(std::string_view s) {
  constexpr size_t kShown = 80;
  if (s.size() <= kShown) return "'" + std::string(s) + "'";
  return "'" + std::string(s.substr(0, kShown - 3)) + "...' (" + std::to_string(s.size()) + " characters)";
}

std::string IoError(const std::string& path) { return path + ": " + platform::ErrorText(errno); }

// Keys of the index with the record that holds each first: open addressing over a power-of-two
// table, so that the lookups of all menu entries stay in cache.
class KeyTable {
 public:
  explicit KeyTable(size_t count) {
    size_t capacity = 16;
    while (capacity < count * 2) capacity <<= 1;
    mask_ = capacity - 1;
    slots_.assign(capacity, Slot{0, 0});
  }
  // The record that already holds the key (0 when none); otherwise the key is added for `record`.
  int64_t Insert(int32_t key, int64_t record) {
    const auto stored = static_cast<uint32_t>(record);
    for (size_t i = Hash(key);; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.record == 0) {
        s = {key, stored};
        return 0;
      }
      if (s.key == key) return s.record;
    }
  }
  // Starts loading the slot of a key that will be looked up soon: the table is larger than the
  // cache, and the lookups of a run of records are independent.
  void Prefetch(int32_t key) const { __builtin_prefetch(&slots_[Hash(key)]); }
  bool Contains(int32_t key) const {
    for (size_t i = Hash(key);; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.record == 0) return false;
      if (s.key == key) return true;
    }
  }

 private:
  struct Slot {
    int32_t key;
    uint32_t record;  // 1-based; 0 marks an empty slot
  };
  size_t Hash(int32_t key) const {
    return static_cast<size_t>((static_cast<uint64_t>(static_cast<uint32_t>(key)) * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
  }
  size_t mask_ = 0;
  std::vector<Slot> slots_;
};

constexpr int64_t kPrefetchDistance = 16;  // records ahead

struct TextEnd {
  int64_t end;     // one past the text's last byte
  int64_t record;  // 1-based
  int64_t start = 0;
};

// Two texts of the index that share bytes: one of the two records is wrong.
// `texts` come in record order, their starts within 32-bit keys.
void CheckOverlaps(const std::vector<TextEnd>& texts, CheckReport& report) {
  // By start, then record: the start above the place in `texts` (record order), sorted as one
  // number, then looked up.
  std::vector<uint64_t> order(texts.size());
  for (size_t k = 0; k < texts.size(); ++k) order[k] = static_cast<uint64_t>(texts[k].start) << 32 | k;
  if (!std::is_sorted(order.begin(), order.end())) {
    // Three stable passes of 11 bits over the start (at most 31 bits): the places, already in
    // order, stay in order among equal starts.
    std::vector<uint64_t> other(order.size());
    for (int shift = 32; shift < 65; shift += 11) {
      size_t count[2049] = {};
      for (uint64_t v : order) ++count[((v >> shift) & 2047) + 1];
      for (size_t b = 1; b < 2049; ++b) count[b] += count[b - 1];
      for (uint64_t v : order) other[count[(v >> shift) & 2047]++] = v;
      order.swap(other);
    }
  }
  for (size_t k = 1; k < order.size(); ++k) {
    const TextEnd& a = texts[order[k - 1] & 0xFFFFFFFFu];
    const TextEnd& b = texts[order[k] & 0xFFFFFFFFu];
    if (a.end <= b.start || a.start == b.start) continue;  // equal keys: reported
    report.salvageWouldHelp = true;
    report.violations.push_back(std::string(kIndexFile) + ": records " + std::to_string(std::min(a.record, b.record)) +
                                " and " + std::to_string(std::max(a.record, b.record)) +
                                ": their texts overlap in " + kTextFile);
  }
}

// Whole records of a file, read front to back through one reused buffer.
class RecordStream {
 public:
  explicit RecordStream(std::vector<uint8_t>& buffer) : buffer_(buffer) {}
  // Opens the file; false (errno set) when it cannot be opened or sized.
  bool Open(const std::string& path) {
    fd_ = platform::OpenRegularFile(path, O_RDONLY);
    if (fd_ < 0) return false;
    struct stat st{};
    if (::fstat(fd_, &st) != 0) return false;
    size_ = st.st_size;
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
  }
  ~RecordStream() {
    if (fd_ >= 0) ::close(fd_);
  }
  int64_t size() const { return size_; }
  // The next run of whole records: their count, 0 at the end, -1 on a read failure.
  int64_t Next(const uint8_t*& records) {
    ssize_t n = platform::ReadAt(fd_, buffer_.data(), buffer_.size() / kRecordSize * kRecordSize, offset_);
    if (n < 0) return -1;
    int64_t whole = n / kRecordSize;
    offset_ += whole * kRecordSize;
    records = buffer_.data();
    return whole;
  }

 private:
  std::vector<uint8_t>& buffer_;
  int fd_ = -1;
  int64_t size_ = 0;
  off_t offset_ = 0;
};

// Length bytes above the capacity of their field; `where` names the record.
template <typename Where>
void CheckFieldLengths(const uint8_t* rec, const Where& where, CheckReport& report) {
  for (auto [offset, field] : {std::pair{kTitleOffset, "title"}, std::pair{kCategoriesOffset, "categories"}})
    if (rec[offset] > kFieldCapacity)
      report.violations.push_back(where() + field + " length " + std::to_string(rec[offset]) + " above 60");
}

// Index records: sizes, order, field lengths, text ranges, unique keys.
void CheckIndex(const std::string& dir, int64_t textSize, CheckReport& report, KeyTable& keys,
                std::vector<TextEnd>& ends, std::vector<uint8_t>& buffer) {
  std::string path = dir + kIndexFile;
  RecordStream in(buffer);
  if (!in.Open(path)) {
    if (errno != ENOENT) report.ioErrors.push_back(IoError(path));
    return;
  }
  const int64_t count = in.size() / kRecordSize;
  report.recipes = count;
  if (in.size() % kRecordSize != 0) report.salvageWouldHelp = true;
  if (in.size() % kRecordSize != 0)
    report.violations.push_back(std::string(kIndexFile) + ": size " + std::to_string(in.size()) +
                                " is not a multiple of 130 (a partial record of " +
                                std::to_string(in.size() % kRecordSize) + " bytes at the end)");
  keys = KeyTable(static_cast<size_t>(count));
  ends.reserve(static_cast<size_t>(count));
  auto record = [](int64_t n) { return std::string(kIndexFile) + ": record " + std::to_string(n) + ": "; };
  uint8_t previous[kRecordSize];
  int64_t n = 0;  // records seen
  for (;;) {
    const uint8_t* run = nullptr;
    int64_t got = in.Next(run);
    if (got < 0) report.ioErrors.push_back(IoError(path));
    if (got <= 0) break;
    for (int64_t j = 0; j < got; ++j) {
      const uint8_t* rec = run + j * kRecordSize;
      if (j + kPrefetchDistance < got) keys.Prefetch(RecordKey(rec + kPrefetchDistance * kRecordSize));
      const uint8_t* before = j > 0 ? rec - kRecordSize : previous;
      ++n;
      CheckFieldLengths(rec, [&] { return record(n); }, report);
      if (n > 1 && TitleLess(RecordTitle(rec), RecordTitle(before))) {
        report.salvageWouldHelp = true;
        report.violations.push_back(record(n) + "title " + Quote(RecordTitle(rec)) + " sorts before record " +
                                    std::to_string(n - 1) + "'s " + Quote(RecordTitle(before)));
      }
      const int64_t offset = RecordKey(rec), length = RecordTextLength(rec);
      if (offset < 0 || length < 0 || offset + length > textSize) {
        report.salvageWouldHelp = true;
        report.violations.push_back(record(n) + "text at " + std::to_string(offset) + " of length " +
                                    std::to_string(length) + " lies outside " + kTextFile + " (" +
                                    std::to_string(textSize) + " bytes)");
      } else if (length == 1) {
        report.salvageWouldHelp = true;
        report.violations.push_back(record(n) + "text does not end in CR LF");
      } else if (length > 1) {
        ends.push_back({offset + length, n, offset});
      }
      if (int64_t first = keys.Insert(static_cast<int32_t>(offset), n)) {
        report.salvageWouldHelp = true;
        report.violations.push_back(record(n) + "key " + std::to_string(offset) + " is also the key of record " +
                                    std::to_string(first));
      }
    }
    std::memcpy(previous, run + (got - 1) * kRecordSize, kRecordSize);
  }
}

// Reads PLUMO.DRC front to back once and tests the last two bytes of every text.
void CheckTextEnds(const std::string& dir, const std::vector<TextEnd>& ends, CheckReport& report,
                   std::vector<uint8_t>& buffer) {
  if (ends.empty()) return;
  constexpr int kChunkBits = 20;
  constexpr size_t kChunk = size_t{1} << kChunkBits;
  // Group the ends by the chunk that holds their last byte (a counting sort; the order inside a
  // chunk does not matter).
  int64_t lastChunk = 0;
  for (const auto& e : ends) lastChunk = std::max(lastChunk, (e.end - 1) >> kChunkBits);
  std::vector<size_t> first(static_cast<size_t>(lastChunk) + 2, 0);
  for (const auto& e : ends) ++first[static_cast<size_t>((e.end - 1) >> kChunkBits) + 1];
  for (size_t c = 1; c < first.size(); ++c) first[c] += first[c - 1];
  std::vector<TextEnd> grouped(ends.size());
  {
    std::vector<size_t> fill(first.begin(), first.end() - 1);
    for (const auto& e : ends) grouped[fill[static_cast<size_t>((e.end - 1) >> kChunkBits)]++] = e;
  }
  std::string path = dir + kTextFile;
  int fd = platform::OpenRegularFile(path, O_RDONLY);
  if (fd < 0) {
    report.ioErrors.push_back(IoError(path));
    return;
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  // The chunks are read in a few stretches at once, each by its own thread with its own buffer;
  // the records found are sorted afterwards, so the stretches' order does not matter.
  const int64_t chunks = lastChunk + 1;
  const int64_t parts = std::clamp<int64_t>(chunks / 2, 1, std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
  std::vector<std::vector<int64_t>> bads(static_cast<size_t>(parts));
  std::vector<char> failed(static_cast<size_t>(parts), 0);
  auto readPart = [&](int64_t part, std::vector<uint8_t>& partBuffer) {
    std::vector<int64_t>& bad = bads[static_cast<size_t>(part)];
    const int64_t begin = chunks * part / parts, end = chunks * (part + 1) / parts;
    if (partBuffer.size() < kChunk) partBuffer.resize(kChunk);
    const auto* buf = reinterpret_cast<const char*>(partBuffer.data());
    char previous = 0;  // the last byte of the chunk before
    if (begin > 0 && platform::ReadAt(fd, &previous, 1, (begin << kChunkBits) - 1) != 1) previous = 0;
    for (int64_t chunk = begin; chunk < end; ++chunk) {
      const int64_t base = chunk << kChunkBits;
      ssize_t n = platform::ReadAt(fd, partBuffer.data(), kChunk, base);
      if (n < 0) {
        failed[static_cast<size_t>(part)] = 1;
        break;
      }
      const size_t from = first[static_cast<size_t>(chunk)], to = first[static_cast<size_t>(chunk) + 1];
      for (size_t i = from; i < to; ++i) {
        const int64_t last = grouped[i].end - 1, before = last - 1;
        if (last - base >= n) {  // the file shrank since its size was taken
          bad.push_back(grouped[i].record);
          continue;
        }
        char lf = buf[static_cast<size_t>(last - base)];
        char cr = before >= base ? buf[static_cast<size_t>(before - base)] : previous;
        if (cr != '\r' || lf != '\n') bad.push_back(grouped[i].record);
      }
      if (n < static_cast<ssize_t>(kChunk)) {
        for (int64_t c = chunk + 1; c < end; ++c)
          for (size_t i = first[static_cast<size_t>(c)]; i < first[static_cast<size_t>(c) + 1]; ++i)
            bad.push_back(grouped[i].record);
        break;
      }
      previous = buf[kChunk - 1];
    }
  };
  std::vector<std::thread> threads;
  std::vector<std::vector<uint8_t>> buffers(static_cast<size_t>(parts - 1));
  for (int64_t part = 1; part < parts; ++part)
    threads.emplace_back(readPart, part, std::ref(buffers[static_cast<size_t>(part - 1)]));
  readPart(0, buffer);
  for (std::thread& t : threads) t.join();
  ::close(fd);
  if (std::find(failed.begin(), failed.end(), 1) != failed.end()) report.ioErrors.push_back(IoError(path));
  std::vector<int64_t> bad;
  for (const auto& b : bads) bad.insert(bad.end(), b.begin(), b.end());
  std::sort(bad.begin(), bad.end());
  if (!bad.empty()) report.salvageWouldHelp = true;
  for (int64_t r : bad)
    report.violations.push_back(std::string(kIndexFile) + ": record " + std::to_string(r) +
                                ": text does not end in CR LF");
}

void CheckCategoryFile(const std::string& dir, CheckReport& report) {
  std::string path = dir + kCategoryFile;
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes)) {
    if (errno != ENOENT) report.ioErrors.push_back(IoError(path));
    return;
  }
  std::unordered_map<std::string_view, int64_t> seen;
  int64_t line = 0;
  for (size_t i = 0; i < bytes.size();) {
    size_t end = bytes.find('\n', i);
    size_t next = end == std::string::npos ? bytes.size() : end + 1;
    if (end == std::string::npos) end = bytes.size();
    if (end > i && bytes[end - 1] == '\r') --end;
    std::string_view name(bytes.data() + i, end - i);
    ++line;
    std::string where = std::string(kCategoryFile) + ": line " + std::to_string(line) + ": ";
    if (std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
      report.violations.push_back(where + Quote(name) + " is not lower case");
    auto [it, added] = seen.emplace(name, line);
    if (!added)
      report.violations.push_back(where + Quote(name) + " repeats line " + std::to_string(it->second));
    i = next;
  }
}

// Menus (counted), files tagged "3menu3", temporary files left behind and the undo folder.
void CheckDirectory(const std::string& dir, const KeyTable& keys, int64_t textSize, CheckReport& report,
                    std::vector<uint8_t>& buffer) {
  // A temporary is reported whatever kind of entry holds its name (a FIFO, a link, a directory).
  std::vector<std::string> left = platform::ListTemporaries(dir);
  if (platform::FileExists(dir + kJournalFile)) left.push_back(kJournalFile);
  std::sort(left.begin(), left.end());
  for (const auto& name : left) report.violations.push_back(name + ": temporary file left behind");
  for (auto& problem : CheckUndoFolder(dir)) report.violations.push_back(std::move(problem));
  for (const auto& name : platform::ListRegularFiles(dir)) {
    if (platform::IsTemporaryFileName(name) || name == kJournalFile) continue;
    if (IsDatabaseFileName(name)) continue;
    std::string path = dir + name;
    int fd = platform::OpenRegularFile(path, O_RDONLY);
    if (fd < 0) continue;  // not readable: not a menu to any scan either
    uint8_t header[kRecordSize];
    ssize_t got = platform::ReadAt(fd, header, kRecordSize, 0);
    if (got != kRecordSize) {
      ::close(fd);
      continue;
    }
    std::string_view tag = RecordCategories(header);
    if (tag == kRebuiltMenuTag) {
      report.violations.push_back(name + ": tagged " + kRebuiltMenuTag + " (a rebuild did not finish)");
    } else if (tag == kMenuTag) {
      ++report.menus;
      if (header[kTitleOffset] > kFieldCapacity)
        report.violations.push_back(name + ": header: name length " + std::to_string(header[kTitleOffset]) +
                                    " above 60");
      int64_t entry = 0;  // numbered from 1, as 'list MENU' numbers them
      RecordStream menu(buffer);
      if (!menu.Open(path)) {
        report.ioErrors.push_back(IoError(path));
      } else {
        bool atHeader = true;
        for (;;) {
          const uint8_t* run = nullptr;
          int64_t got = menu.Next(run);
          if (got < 0) report.ioErrors.push_back(IoError(path));
          if (got <= 0) break;
          for (int64_t j = atHeader ? 1 : 0; j < got; ++j) {
            if (j + kPrefetchDistance < got) keys.Prefetch(RecordKey(run + (j + kPrefetchDistance) * kRecordSize));
            const uint8_t* rec = run + j * kRecordSize;
            ++report.menuEntries;
            ++entry;
            CheckFieldLengths(rec, [&] { return name + ": entry " + std::to_string(entry) + ": "; }, report);
            // An entry is a copy of its index record: its text range must lie inside PLUMO.DRC too
            // (an entry the index lacks is reported as such below).
            const int64_t offset = RecordKey(rec), length = RecordTextLength(rec);
            if ((offset < 0 || length < 0 || offset + length > textSize) && keys.Contains(RecordKey(rec)))
              report.violations.push_back(name + ": entry " + std::to_string(entry) + ": text at " +
                                          std::to_string(offset) + " of length " + std::to_string(length) +
                                          " lies outside " + kTextFile + " (" + std::to_string(textSize) +
                                          " bytes)");
            // A menu lists only recipes of the index: any other entry is a recipe that search,
            // maintenance and the next rebuild cannot see.
            if (!keys.Contains(RecordKey(rec))) {
              ++report.entriesNotInIndex;
              report.violations.push_back(name + ": entry " + std::to_string(entry) + ": key " +
                                          std::to_string(RecordKey(rec)) + " is not the key of any " +
                                          kIndexFile + " record");
            }
          }
          atHeader = false;
        }
      }
    }
    ::close(fd);
  }
}

}  // namespace

CheckReport CheckDatabase(const std::string& dir) {
  CheckReport report;
  int64_t textSize = platform::FileSize(dir + kTextFile);
  if (textSize < 0) {
    if (errno != ENOENT) report.ioErrors.push_back(IoError(dir + kTextFile));
    textSize = 0;
  }
  KeyTable keys(0);
  std::vector<TextEnd> ends;
  std::vector<uint8_t> buffer(size_t{1} << 20);
  CheckIndex(dir, textSize, report, keys, ends, buffer);
  // The text file is by far the largest; it is read on a second thread meanwhile the overlaps
  // are sought and the category file and the menus are read here. The findings come in the
  // report in that order all the same: overlaps, texts, the rest.
  CheckReport texts;
  std::thread reader([&] {
    std::vector<uint8_t> textBuffer(size_t{1} << 20);
    CheckTextEnds(dir, ends, texts, textBuffer);
  });
  CheckReport overlaps;
  CheckOverlaps(ends, overlaps);
  CheckReport rest;
  CheckCategoryFile(dir, rest);
  CheckDirectory(dir, keys, textSize, rest, buffer);
  reader.join();
  report.salvageWouldHelp = report.salvageWouldHelp || texts.salvageWouldHelp || overlaps.salvageWouldHelp;
  for (CheckReport* part : {&overlaps, &texts, &rest}) {
    report.violations.insert(report.violations.end(), part->violations.begin(), part->violations.end());
    report.ioErrors.insert(report.ioErrors.end(), part->ioErrors.begin(), part->ioErrors.end());
  }
  report.menus = rest.menus;
  report.menuEntries = rest.menuEntries;
  report.entriesNotInIndex = rest.entriesNotInIndex;
  if (report.entriesNotInIndex > 0 || (report.recipes == 0 && textSize > 0 && report.menuEntries > 0))
    report.salvageWouldHelp = true;
  return report;
}

}  // namespace plumo::db
