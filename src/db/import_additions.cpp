// "PLUMO.ADD": its header (which index the batches belong to), the checksummed batches an
// import appends, and the recovery that merges them into the index and IMPORT.MNU.
#include "db/import_additions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "db/database.h"
#include "db/index_sequence.h"
#include "db/menu_file.h"
#include "db/recipe_record.h"
#include "platform/atomic_file.h"
#include "platform/file_ops.h"
#include "platform/output_guard.h"

namespace plumo::db {

namespace {

constexpr char kMagic[8] = {'P', 'L', 'U', 'M', 'O', 'A', 'D', 'D'};
// The magic, then the index's size, inode, change time (seconds, nanoseconds) and IMPORT.MNU's
// size when the import began to commit, little-endian 64-bit numbers.
constexpr size_t kHeaderSize = 48;

struct Header {
  uint64_t indexSize = 0, indexInode = 0;
  int64_t indexSeconds = 0, indexNanoseconds = 0;
  uint64_t menuSize = 0;
};

void Put64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

uint64_t Get64(const char* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(p[i]);
  return v;
}

// FNV-1a over a batch's count and records, `h` the checksum of the bytes before.
constexpr uint64_t kChecksumStart = 14695981039346656037ull;
uint64_t Checksum(std::string_view bytes, uint64_t h = kChecksumStart) {
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

// The identity of the index on the disk; false (errno set) when it cannot be read.
bool IndexIdentity(const std::string& dir, Header& h) {
  struct stat st{};
  if (::stat((dir + kIndexFile).c_str(), &st) != 0) return false;
  h.indexSize = static_cast<uint64_t>(st.st_size);
  h.indexInode = static_cast<uint64_t>(st.st_ino);
  h.indexSeconds = st.st_mtim.tv_sec;
  h.indexNanoseconds = st.st_mtim.tv_nsec;
  return true;
}

bool SameIndex(const Header& a, const Header& b) {
  return a.indexSize == b.indexSize && a.indexInode == b.indexInode && a.indexSeconds == b.indexSeconds &&
         a.indexNanoseconds == b.indexNanoseconds;
}

// The header and the records of every whole batch with a right checksum, up to the first that
// is not. False when the header itself is incomplete or not one.
bool Parse(const std::string& bytes, Header& h, std::vector<uint8_t>& records) {
  if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return false;
  h.indexSize = Get64(bytes.data() + 8);
  h.indexInode = Get64(bytes.data() + 16);
  h.indexSeconds = static_cast<int64_t>(Get64(bytes.data() + 24));
  h.indexNanoseconds = static_cast<int64_t>(Get64(bytes.data() + 32));
  h.menuSize = Get64(bytes.data() + 40);
  size_t at = kHeaderSize;
  while (bytes.size() - at >= 4) {
    uint32_t count = 0;
    for (int i = 3; i >= 0; --i) count = count << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    const size_t body = static_cast<size_t>(count) * kRecordSize;
    if (bytes.size() - at - 4 < body + 8) break;
    const std::string_view batch(bytes.data() + at, 4 + body);
    if (Checksum(batch) != Get64(bytes.data() + at + 4 + body)) break;
    records.insert(records.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                   bytes.begin() + static_cast<std::ptrdiff_t>(at + 4 + body));
    at += 4 + body + 8;
  }
  return true;
}

}  // namespace

ImportAdditions::~ImportAdditions() {
  if (fd_ >= 0) ::close(fd_);
}

bool ImportAdditions::Start(const std::string& dir, int64_t menuSize) {
  dir_ = dir;
  path_ = dir + kImportAdditionsFile;
  Header h;
  if (!IndexIdentity(dir, h)) return false;
  std::string bytes(kMagic, sizeof kMagic);
  Put64(bytes, h.indexSize);
  Put64(bytes, h.indexInode);
  Put64(bytes, static_cast<uint64_t>(h.indexSeconds));
  Put64(bytes, static_cast<uint64_t>(h.indexNanoseconds));
  Put64(bytes, static_cast<uint64_t>(menuSize));
  fd_ = platform::CreateFreshFile(path_);
  if (fd_ < 0) return false;
  if (!platform::WriteAt(fd_, bytes.data(), bytes.size(), 0) || ::fsync(fd_) != 0 ||
      !platform::SyncDirectory(dir)) {
    const int saved = errno;
    ::close(fd_);
    fd_ = -1;
    ::unlink(path_.c_str());
    errno = saved;
    return false;
  }
  size_ = static_cast<int64_t>(bytes.size());
  return true;
}

bool ImportAdditions::Append(const uint8_t* records, size_t count) {
  return BeginBatch(count) && AddToBatch(records, count) && EndBatch();
}

bool ImportAdditions::BeginBatch(size_t count) {
  std::string head;
  for (int i = 0; i < 4; ++i) head.push_back(static_cast<char>(static_cast<uint32_t>(count) >> (8 * i)));
  if (!platform::WriteAt(fd_, head.data(), head.size(), static_cast<off_t>(size_))) return false;
  batchCount_ = count;
  batchGiven_ = 0;
  batchChecksum_ = Checksum(head);
  size_ += static_cast<int64_t>(head.size());
  return true;
}

bool ImportAdditions::AddToBatch(const uint8_t* records, size_t count) {
  const std::string_view bytes(reinterpret_cast<const char*>(records), count * kRecordSize);
  if (!platform::WriteAt(fd_, bytes.data(), bytes.size(), static_cast<off_t>(size_))) return false;
  batchChecksum_ = Checksum(bytes, batchChecksum_);
  batchGiven_ += count;
  size_ += static_cast<int64_t>(bytes.size());
  return true;
}

bool ImportAdditions::EndBatch() {
  if (batchGiven_ != batchCount_) {
    errno = EINVAL;
    return false;
  }
  std::string tail;
  Put64(tail, batchChecksum_);
  if (!platform::WriteAt(fd_, tail.data(), tail.size(), static_cast<off_t>(size_)) || ::fdatasync(fd_) != 0)
    return false;
  size_ += static_cast<int64_t>(tail.size());
  counts_.push_back(static_cast<uint32_t>(batchCount_));
  return true;
}

bool ImportAdditions::ForEachBatch(const std::function<bool(const uint8_t* records, size_t count)>& f) const {
  constexpr size_t kPiece = 8192;  // records read at a time
  platform::Fd in(platform::OpenRegularFile(path_, O_RDONLY));
  if (!in.ok()) return false;
  std::vector<uint8_t> buffer(kPiece * kRecordSize);
  off_t at = kHeaderSize;
  for (uint32_t count : counts_) {
    at += 4;
    for (size_t done = 0; done < count;) {
      const size_t n = std::min<size_t>(kPiece, count - done);
      const ssize_t got = platform::ReadAt(in.get(), buffer.data(), n * kRecordSize, at);
      if (got != static_cast<ssize_t>(n * kRecordSize)) {
        if (got >= 0) errno = EIO;
        return false;
      }
      if (!f(buffer.data(), n)) return false;
      done += n;
      at += static_cast<off_t>(n * kRecordSize);
    }
    at += 8;
  }
  return true;
}

bool ImportAdditions::Finish() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  return ::unlink(path_.c_str()) == 0 || errno == ENOENT;
}

bool RecoverImportAdditions(const std::string& dir, platform::Failure* failure) {
  const std::string path = dir + kImportAdditionsFile;
  auto fail = [&](const std::string& failed) {
    if (failure) *failure = platform::FailureOf(failed);
    return false;
  };
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes)) return errno == ENOENT || fail(path);
  Header h;
  std::vector<uint8_t> records;
  const bool whole = Parse(bytes, h, records);
  if (whole && !records.empty()) {
    Header now;
    if (!IndexIdentity(dir, now)) return fail(dir + kIndexFile);
    const size_t count = records.size() / kRecordSize;
    if (SameIndex(h, now)) {
      // The index the batches were made for: they go in where the import put them.
      std::string index;
      if (!platform::ReadWholeFile(dir + kIndexFile, index)) return fail(dir + kIndexFile);
      IndexSequence sequence;
      sequence.Load(reinterpret_cast<const uint8_t*>(index.data()), index.size() / kRecordSize);
      for (size_t i = 0; i < count; ++i) {
        RecordBytes rec;
        std::memcpy(rec.data(), records.data() + i * kRecordSize, kRecordSize);
        const TitlePosition found = sequence.Find(RecordTitle(rec.data()));
        sequence.Insert(static_cast<size_t>(found.position), rec);
      }
      std::string merged;
      merged.reserve(sequence.size() * kRecordSize);
      sequence.ForEach([&](const uint8_t* rec) { merged.append(reinterpret_cast<const char*>(rec), kRecordSize); });
      if (!platform::ReplaceWholeFile(dir + kIndexTempFile, dir + kIndexFile, merged)) return fail(dir + kIndexFile);
    }
    // IMPORT.MNU gets the entries the run had not written (all of them, after its header).
    const std::string menu = dir + kImportMenuFile;
    const int fd = platform::OpenRegularFile(menu, O_WRONLY);
    if (fd >= 0) {
      // A menu shorter than it was when the import began to commit is not the import's any more.
      bool ok = platform::SizeOf(fd) < static_cast<int64_t>(h.menuSize) ||
                (::ftruncate(fd, static_cast<off_t>(h.menuSize)) == 0 &&
                 platform::WriteAt(fd, records.data(), records.size(), static_cast<off_t>(h.menuSize)) &&
                 ::fsync(fd) == 0);
      const int saved = errno;
      ::close(fd);
      errno = saved;
      if (!ok) return fail(menu);
    } else if (errno != ENOENT) {
      return fail(menu);
    }
  }
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail(path);
  platform::SyncDirectory(dir);
  return true;
}

}  // namespace plumo::db
