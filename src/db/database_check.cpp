#include "db/database_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "db/database.h"
#include "db/menu_file.h"
#include "db/recipe_record.h"
#include "db/recovery.h"
#include "platform/file_ops.h"

namespace plumo::db {
namespace {

std::string Quote(std::string_view s) { return "'" + std::string(s) + "'"; }

std::string IoError(const std::string& path) { return path + ": " + std::strerror(errno); }

struct TextEnd {
  int64_t end;     // one past the text's last byte
  int64_t record;  // 1-based
};

// Index records: sizes, order, field lengths, text ranges, unique keys.
void CheckIndex(const std::string& dir, int64_t textSize, CheckReport& report, std::vector<int32_t>& keys,
                std::vector<TextEnd>& ends) {
  std::string path = dir + kIndexFile;
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes)) {
    if (errno != ENOENT) report.ioErrors.push_back(IoError(path));
    return;
  }
  const int64_t count = static_cast<int64_t>(bytes.size() / kRecordSize);
  report.recipes = count;
  if (bytes.size() % kRecordSize != 0)
    report.violations.push_back(std::string(kIndexFile) + ": size " + std::to_string(bytes.size()) +
                                " is not a multiple of 130 (a partial record of " +
                                std::to_string(bytes.size() % kRecordSize) + " bytes at the end)");
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  std::vector<std::pair<int32_t, int64_t>> keyed;
  keyed.reserve(static_cast<size_t>(count));
  ends.reserve(static_cast<size_t>(count));
  auto record = [](int64_t n) { return std::string(kIndexFile) + ": record " + std::to_string(n) + ": "; };
  for (int64_t i = 0; i < count; ++i) {
    const uint8_t* rec = p + i * kRecordSize;
    const int64_t n = i + 1;
    if (rec[kTitleOffset] > kFieldCapacity)
      report.violations.push_back(record(n) + "title length " + std::to_string(rec[kTitleOffset]) + " above 60");
    if (rec[kCategoriesOffset] > kFieldCapacity)
      report.violations.push_back(record(n) + "categories length " + std::to_string(rec[kCategoriesOffset]) +
                                  " above 60");
    if (i > 0 && TitleLess(RecordTitle(rec), RecordTitle(rec - kRecordSize)))
      report.violations.push_back(record(n) + "title " + Quote(RecordTitle(rec)) + " sorts before record " +
                                  std::to_string(n - 1) + "'s " + Quote(RecordTitle(rec - kRecordSize)));
    const int64_t offset = RecordKey(rec), length = RecordTextLength(rec);
    if (offset < 0 || length < 0 || offset + length > textSize) {
      report.violations.push_back(record(n) + "text at " + std::to_string(offset) + " of length " +
                                  std::to_string(length) + " lies outside " + kTextFile + " (" +
                                  std::to_string(textSize) + " bytes)");
    } else if (length == 1) {
      report.violations.push_back(record(n) + "text does not end in CR LF");
    } else if (length > 1) {
      ends.push_back({offset + length, n});
    }
    keyed.emplace_back(RecordKey(rec), n);
  }
  std::sort(keyed.begin(), keyed.end());
  for (size_t i = 1; i < keyed.size(); ++i)
    if (keyed[i].first == keyed[i - 1].first) {
      size_t first = i - 1;
      while (first > 0 && keyed[first - 1].first == keyed[i].first) --first;
      report.violations.push_back(record(keyed[i].second) + "key " + std::to_string(keyed[i].first) +
                                  " is also the key of record " + std::to_string(keyed[first].second));
    }
  keys.reserve(keyed.size());
  for (const auto& k : keyed) keys.push_back(k.first);
}

// Reads PLUMO.DRC front to back once and tests the last two bytes of every text.
void CheckTextEnds(const std::string& dir, std::vector<TextEnd>& ends, CheckReport& report) {
  if (ends.empty()) return;
  std::sort(ends.begin(), ends.end(), [](const TextEnd& a, const TextEnd& b) {
    return a.end != b.end ? a.end < b.end : a.record < b.record;
  });
  std::string path = dir + kTextFile;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    report.ioErrors.push_back(IoError(path));
    return;
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  constexpr size_t kChunk = 1 << 20;
  std::vector<char> buf(kChunk);
  std::vector<int64_t> bad;
  int64_t base = 0;
  char previous = 0;  // the byte before the chunk
  size_t next = 0;
  while (next < ends.size()) {
    ssize_t n = ::read(fd, buf.data(), kChunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      report.ioErrors.push_back(IoError(path));
      break;
    }
    if (n == 0) break;  // the file shrank since its size was taken
    const int64_t limit = base + n;
    for (; next < ends.size() && ends[next].end <= limit; ++next) {
      const int64_t last = ends[next].end - 1, before = last - 1;
      char lf = buf[static_cast<size_t>(last - base)];
      char cr = before >= base ? buf[static_cast<size_t>(before - base)] : previous;
      if (cr != '\r' || lf != '\n') bad.push_back(ends[next].record);
    }
    previous = buf[static_cast<size_t>(n - 1)];
    base = limit;
  }
  ::close(fd);
  std::sort(bad.begin(), bad.end());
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

// Menus (counted), files tagged "3menu3" and temporary files left behind.
void CheckDirectory(const std::string& dir, const std::vector<int32_t>& keys, CheckReport& report) {
  const auto& temporary = TemporaryFileNames();
  for (const auto& name : platform::ListRegularFiles(dir)) {
    if (std::find(temporary.begin(), temporary.end(), name) != temporary.end()) {
      report.violations.push_back(name + ": temporary file left behind");
      continue;
    }
    if (name == kIndexFile || name == kTextFile || name == kCategoryFile) continue;
    std::string path = dir + name;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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
      struct stat st{};
      int64_t size = ::fstat(fd, &st) == 0 ? st.st_size : 0;
      std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(size, 0)));
      ssize_t n = platform::ReadAt(fd, bytes.data(), bytes.size(), 0);
      if (n < 0) {
        report.ioErrors.push_back(IoError(path));
      } else {
        size_t count = static_cast<size_t>(n) / kRecordSize;
        for (size_t i = 1; i < count; ++i) {
          ++report.menuEntries;
          if (!std::binary_search(keys.begin(), keys.end(), RecordKey(bytes.data() + i * kRecordSize)))
            ++report.entriesNotInIndex;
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
  std::vector<int32_t> keys;
  std::vector<TextEnd> ends;
  CheckIndex(dir, textSize, report, keys, ends);
  CheckTextEnds(dir, ends, report);
  CheckCategoryFile(dir, report);
  CheckDirectory(dir, keys, report);
  return report;
}

}  // namespace plumo::db
