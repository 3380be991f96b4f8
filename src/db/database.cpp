// The index, the recipe texts and the category file of a program directory, read and written.
#include "db/database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "db/categories.h"
#include "platform/atomic_file.h"
#include "platform/file_ops.h"
#include "platform/output_guard.h"

namespace plumo::db {
namespace {

using platform::Fd;
using platform::SizeOf;

int OpenRead(const std::string& path) { return platform::OpenRegularFile(path, O_RDONLY); }

// Copies `bytes` bytes from `in` at `from` to the end of `out` through one block.
bool CopyBlocks(int in, off_t from, platform::AtomicFile& out, int64_t bytes, std::vector<char>& block) {
  while (bytes > 0) {
    size_t want = static_cast<size_t>(std::min<int64_t>(bytes, kCopyBlockSize));
    ssize_t got = platform::ReadAt(in, block.data(), want, from);
    if (got < 0) return false;
    if (static_cast<size_t>(got) != want) {
      errno = EIO;  // the file shrank under us
      return false;
    }
    if (!out.Write(block.data(), want)) return false;
    from += static_cast<off_t>(want);
    bytes -= static_cast<int64_t>(want);
  }
  return true;
}

// An own file of the program directory opened for writing: never through a link, never a FIFO.
int OpenOwnForWriting(const std::string& path, int flags) {
  return platform::OpenRegularFile(path, O_WRONLY | O_NOFOLLOW | flags);
}

// Writes `bytes` to dir + tempName, then moves it over dir + targetName.
// A failure names the file replaced.
platform::Failure ReplaceFile(const std::string& dir, const char* tempName, const char* targetName,
                              const std::string& bytes) {
  if (platform::ReplaceWholeFile(dir + tempName, dir + targetName, bytes)) return {};
  return platform::FailureOf(dir + targetName);
}

}  // namespace

int32_t CountRecipes(const std::string& dir) {
  int64_t size = platform::FileSize(dir + kIndexFile);
  if (size <= 0) return 0;
  return static_cast<int32_t>(std::min<int64_t>(size / kRecordSize, INT32_MAX));
}

bool ReadIndexRecord(const std::string& dir, int32_t position, RecipeRecord& out) {
  if (position < 0) return false;
  Fd fd(OpenRead(dir + kIndexFile));
  if (!fd.ok()) return false;
  uint8_t bytes[kRecordSize];
  // The position is widened before the multiplication so that the byte offset cannot overflow 32
  // bits. A short read means that the record is past the end or incomplete.
  if (platform::ReadAt(fd.get(), bytes, kRecordSize, static_cast<off_t>(position) * kRecordSize) != kRecordSize)
    return false;
  out = RecipeRecord::Parse(bytes);
  return true;
}

std::vector<RecipeRecord> ReadIndex(const std::string& dir) {
  std::vector<RecipeRecord> records;
  std::string bytes;
  // An unreadable index looks the same to the caller as an empty one: no records.
  if (!platform::ReadWholeFile(dir + kIndexFile, bytes)) return records;
  size_t count = bytes.size() / kRecordSize;
  records.reserve(count);
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  for (size_t i = 0; i < count; ++i) records.push_back(RecipeRecord::Parse(p + i * kRecordSize));
  return records;
}

std::vector<std::string> SplitTextLines(const char* data, size_t size) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < size; ++i) {
    char c = data[i];
    if (c == '\n') {
      lines.push_back(std::move(line));
      // A moved-from string has no specified content, so it is cleared before the next line is
      // collected.
      line.clear();
    } else if (c != '\r' && line.size() < static_cast<size_t>(kMaxLineLength)) {
      // Characters past the limit are skipped until the next LF; they do not start a new line.
      // "ab\r\ncd" gives the single line "ab".
      line += c;
    }
  }
  return lines;  // an unfinished last line is dropped
}

bool ReadRecipeBytes(const std::string& dir, const RecipeRecord& record, std::string& out) {
  out.clear();
  Fd fd(OpenRead(dir + kTextFile));
  if (!fd.ok()) return false;
  int64_t size = SizeOf(fd.get());
  if (size < 0) return false;
  // A text without length or outside the file is a success with no bytes; false is kept for a file
  // that cannot be read.
  if (record.textOffset < 0 || record.textLength <= 0 || record.textOffset >= size) return true;
  // Never reserve more than the file holds past the offset.
  int64_t want = std::min<int64_t>(record.textLength, size - record.textOffset);
  out.resize(static_cast<size_t>(want));
  ssize_t got = platform::ReadAt(fd.get(), out.data(), out.size(), record.textOffset);
  if (got < 0) {
    out.clear();
    return false;
  }
  out.resize(static_cast<size_t>(got));
  return true;
}

std::vector<std::string> ReadRecipeText(const std::string& dir, const RecipeRecord& record) {
  std::string bytes;
  // The result can be ignored because a failed read leaves `bytes` empty, which splits into no
  // lines.
  ReadRecipeBytes(dir, record, bytes);
  return SplitTextLines(bytes.data(), bytes.size());
}

platform::Failure AppendRecipeText(const LockedDirectory& lockedDir, const std::vector<std::string>& lines,
                                   TextPlace& place) {
  const std::string& dir = lockedDir.path();
  place = {};
  std::string path = dir + kTextFile;
  Fd fd(OpenOwnForWriting(path, O_CREAT));
  if (!fd.ok()) return platform::FailureOf(path);
  int64_t offset = SizeOf(fd.get());
  if (offset < 0) return platform::FailureOf(path);
  std::string bytes;
  size_t total = 0;
  for (const auto& l : lines) total += l.size() + 2;
  bytes.reserve(total);
  for (const auto& l : lines) {
    bytes += l;
    bytes += "\r\n";
  }
  // An empty text would share its offset, the recipe key, with the next text appended. A dead
  // CR LF after it keeps every key unique; textLength stays 0.
  const bool pad = lines.empty();
  if (pad) bytes = "\r\n";
  // Keys and lengths are 32-bit: a text that would end past 2 GiB cannot be referred to.
  if (offset + static_cast<int64_t>(bytes.size()) > INT32_MAX) return platform::FailureOf(path, EFBIG);
  place.textOffset = static_cast<int32_t>(offset);
  // A failed write may leave some bytes behind; nothing refers to them, so they are dead text.
  bool ok = platform::WriteAt(fd.get(), bytes.data(), bytes.size(), static_cast<off_t>(offset));
  int64_t end = SizeOf(fd.get());
  place.textLength = pad ? 0 : static_cast<int32_t>(end >= offset ? end - offset : 0);
  if (!(fd.Close() && ok)) return platform::FailureOf(path);
  return {};
}

// Drops the success flag: a refused text comes back as offset 0 and length 0. Callers that must
// report failures use the overload above.
TextPlace AppendRecipeText(const LockedDirectory& dir, const std::vector<std::string>& lines) {
  TextPlace place;
  AppendRecipeText(dir, lines, place);
  return place;
}

TitlePosition FindTitlePosition(const std::string& dir, const std::string& title) {
  TitlePosition result;
  Fd fd(OpenRead(dir + kIndexFile));
  // Without a readable index the answer is position 0 and no duplicate.
  if (!fd.ok()) return result;
  int64_t fileSize = SizeOf(fd.get());
  const int32_t size = static_cast<int32_t>(std::min<int64_t>(fileSize < 0 ? 0 : fileSize / kRecordSize, INT32_MAX));
  uint8_t bytes[kRecordSize];
  // The title handed out is a view of the shared `bytes` buffer, so the next call overwrites it.
  auto titleAt = [&](int32_t i, std::string_view& out) {
    if (platform::ReadAt(fd.get(), bytes, kRecordSize, static_cast<off_t>(i) * kRecordSize) != kRecordSize)
      return false;
    out = RecordTitle(bytes);
    return true;
  };
  // Coarse step: 50 records at a time, to the last block start whose title is not greater.
  int32_t i = 0, start = 0;
  // With 120 records and a title belonging at 73, record 50 is not greater and record 100 is, so
  // `start` stays 50 and the fine step reads on from there. A failed read also ends the coarse
  // step at the last accepted block.
  for (;;) {
    start = i;
    if (static_cast<int64_t>(i) + 50 >= size) break;
    i += 50;
    std::string_view t;
    if (!titleAt(i, t)) break;
    if (TitleLess(title, t)) break;
  }
  // Fine step: record by record to the first title not smaller.
  int32_t pos = start;
  std::string_view t;
  while (pos < size && titleAt(pos, t) && TitleLess(t, title)) ++pos;
  result.position = pos;
  // Equality is tested only at the position found. If record 50 already has the title, the coarse
  // step accepts that block, the fine step stops at once, and the new record would go in front of
  // it.
  result.duplicate = pos < size && titleAt(pos, t) && t == title;
  return result;
}

TitlePosition FindTitlePosition(const std::vector<RecipeRecord>& index, const std::string& title) {
  TitlePosition result;
  const int64_t size = static_cast<int64_t>(index.size());
  // The coarse step stops at the first block start k*50 (k >= 1, below size) whose title is
  // greater than the new one; on a sorted index that predicate is monotone in k.
  int64_t blocks = size > 0 ? (size - 1) / 50 : 0;  // block starts 50, 100, ... below size
  // `hi` starts one past the last block, which stands for "no block start is greater". For 120
  // records the blocks are 1 and 2. If the title belongs at 73, mid 2 lowers `hi` to 2, then mid 1
  // raises `lo` to 2.
  int64_t lo = 1, hi = blocks + 1;                   // first k in [lo, hi) with title < index[50k]
  while (lo < hi) {
    int64_t mid = lo + (hi - lo) / 2;
    if (TitleLess(title, index[static_cast<size_t>(mid * 50)].title))
      hi = mid;
    else
      lo = mid + 1;
  }
  // `lo` is the first block whose start is greater, so the fine step begins one block earlier;
  // with `lo` at 2 that is record 50.
  int64_t pos = (lo - 1) * 50;
  while (pos < size && TitleLess(index[static_cast<size_t>(pos)].title, title)) ++pos;
  result.position = static_cast<int32_t>(pos);
  result.duplicate = pos < size && index[static_cast<size_t>(pos)].title == title;
  return result;
}

platform::Failure InsertIndexRecord(const LockedDirectory& lockedDir, const RecipeRecord& record, int32_t position) {
  const std::string& dir = lockedDir.path();
  std::string indexPath = dir + kIndexFile;
  std::string tempPath = dir + kIndexTempFile;
  Fd in(OpenRead(indexPath));
  if (!in.ok() && errno != ENOENT) return platform::FailureOf(indexPath);
  int64_t count = 0;
  if (in.ok()) {
    int64_t size = SizeOf(in.get());
    if (size < 0) return platform::FailureOf(indexPath);
    count = size / kRecordSize;
  }
  int64_t at = std::clamp<int64_t>(position, 0, count);
  platform::AtomicFile out;
  if (!out.Create(tempPath)) return platform::FailureOf(tempPath, out.error());
  std::vector<char> block(kCopyBlockSize);
  RecordBytes rec = record.Bytes();
  const off_t head = static_cast<off_t>(at) * kRecordSize;
  bool ok = (at == 0 || CopyBlocks(in.get(), 0, out, head, block)) && out.Write(rec.data(), rec.size()) &&
            (at == count || CopyBlocks(in.get(), head, out, (count - at) * kRecordSize, block));
  if (!ok && out.error() == 0) return platform::FailureOf(indexPath);  // the index could not be read
  in.Close();
  if (!ok || !out.CommitTo(indexPath)) return platform::FailureOf(out.failedPath(), out.error());
  return {};
}

platform::Failure WriteIndex(const LockedDirectory& lockedDir, const std::vector<RecipeRecord>& records) {
  const std::string& dir = lockedDir.path();
  std::string bytes(records.size() * kRecordSize, '\0');
  for (size_t i = 0; i < records.size(); ++i)
    records[i].Serialize(reinterpret_cast<uint8_t*>(bytes.data()) + i * kRecordSize);
  return ReplaceFile(dir, kIndexTempFile, kIndexFile, bytes);
}

platform::Failure EnsureIndexExists(const LockedDirectory& lockedDir) {
  const std::string path = lockedDir.path() + kIndexFile;
  Fd fd(OpenOwnForWriting(path, O_CREAT));
  if (!fd.ok() || !fd.Close()) return platform::FailureOf(path);
  return {};
}

platform::Failure RebuildCategoryFile(const LockedDirectory& lockedDir, const platform::Progress& progress) {
  const std::string& dir = lockedDir.path();
  CategoryFileBuilder names;
  Fd in(OpenRead(dir + kIndexFile));
  if (!in.ok() && errno != ENOENT) return platform::FailureOf(dir + kIndexFile);
  if (in.ok()) {
    int64_t size = SizeOf(in.get());
    if (size < 0) return platform::FailureOf(dir + kIndexFile);
    const int64_t count = size / kRecordSize;
    // Stream the index in whole-record blocks.
    constexpr int64_t kBlockRecords = kCopyBlockSize / kRecordSize * 16;
    std::vector<uint8_t> block(static_cast<size_t>(kBlockRecords * kRecordSize));
    for (int64_t done = 0; done < count;) {
      int64_t n = std::min(kBlockRecords, count - done);
      ssize_t got = platform::ReadAt(in.get(), block.data(), static_cast<size_t>(n * kRecordSize),
                                     static_cast<off_t>(done) * kRecordSize);
      if (got < 0) return platform::FailureOf(dir + kIndexFile);
      n = std::min<int64_t>(n, got / kRecordSize);
      if (n == 0) break;
      for (int64_t r = 0; r < n; ++r) {
        names.AddFrom(RecordCategories(block.data() + r * kRecordSize));
        if (progress) progress(done + r + 1, count);
      }
      done += n;
    }
  }
  // Taking the greatest remaining name again and again gives descending byte order.
  return ReplaceFile(dir, kCategoryTempFile, kCategoryFile, names.FileBytes());
}

void LoadCategoryList(const LockedDirectory& lockedDir, CategoryList& list) {
  const std::string& dir = lockedDir.path();
  list.names.clear();
  std::string path = dir + kCategoryFile;
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes)) {
    if (errno == ENOENT) Fd(OpenOwnForWriting(path, O_CREAT));
    return;
  }
  std::unordered_set<std::string> seen;
  size_t i = 0;
  while (i < bytes.size()) {
    size_t end = bytes.find('\n', i);
    size_t next = end == std::string::npos ? bytes.size() : end + 1;
    if (end == std::string::npos) end = bytes.size();
    size_t stop = end;
    if (stop > i && bytes[stop - 1] == '\r') --stop;
    std::string name = bytes.substr(i, std::min<size_t>(stop - i, kMaxLineLength));
    if (seen.insert(name).second) list.names.push_front(std::move(name));
    i = next;
  }
}

}  // namespace plumo::db
