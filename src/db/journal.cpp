// The rebuild journal: written before an operation changes several files, rolled forward after a
// kill.
#include "db/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <unordered_set>

#include "db/menu_file.h"
#include "db/recipe_record.h"
#include "db/undo.h"
#include "platform/atomic_file.h"
#include "platform/file_ops.h"
#include "platform/output_guard.h"

namespace plumo::db {
namespace {

constexpr std::string_view kMagic = "PLUMOJNL";
constexpr uint32_t kVersion = 1;
// Shares the byte position of a step's kind in the encoded form, so it must stay different from
// every Kind value (R, D, W, T).
constexpr char kEnd = 'E';

uint64_t Checksum(std::string_view bytes) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// Shifting byte by byte fixes the order as lowest byte first whatever the host's own order: 300
// becomes 2C 01 00 00. Reader::U32 reverses it.
void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutU64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
// The length goes in front, so data may hold any byte, NUL included. It is stored in 32 bits, so a
// string has to be shorter than 4 GiB.
void PutString(std::string& out, std::string_view s) {
  PutU32(out, static_cast<uint32_t>(s.size()));
  out += s;
}

// Bounds-checked cursor over encoded bytes. pos_ never passes the end, so the size minus pos_ in
// each test cannot wrap. A failed number read leaves pos_ where it was, but a failed String may
// already have consumed its length; Decode gives up at the first failure, so it never resumes from
// there.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  size_t pos() const { return pos_; }
  bool U8(uint8_t& v) {
    if (bytes_.size() - pos_ < 1) return false;
    v = static_cast<uint8_t>(bytes_[pos_++]);
    return true;
  }
  bool U32(uint32_t& v) {
    if (bytes_.size() - pos_ < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes_[pos_++])) << (8 * i);
    return true;
  }
  bool U64(uint64_t& v) {
    if (bytes_.size() - pos_ < 8) return false;
    v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(bytes_[pos_++])) << (8 * i);
    return true;
  }
  bool String(std::string& s) {
    uint32_t n = 0;
    if (!U32(n) || bytes_.size() - pos_ < n) return false;
    s.assign(bytes_.substr(pos_, n));
    pos_ += n;
    return true;
  }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

// A file name inside the program directory other than the journal: no path separators, not "."
// or "..", or a plain name inside the undo folder.
bool IsPlainName(const std::string& name) {
  if (name.find('\0') != std::string::npos) return false;
  if (IsUndoFolderName(name)) return true;
  return !name.empty() && name != "." && name != ".." && name != kJournalFile && name.find('/') == std::string::npos;
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// Descriptors opened while a journal is carried out, synced and closed at the end.
class OpenFiles {
 public:
  explicit OpenFiles(const std::string& dir) : dir_(dir) {}
  ~OpenFiles() {
    for (auto& [name, fd] : fds_)
      if (fd >= 0) ::close(fd);
  }
  // -1 with errno ENOENT when the file is not there. `size` is the file's size when opened
  // (journaled writes never change it).
  int Get(const std::string& name, uint64_t& size) {
    auto it = fds_.find(name);
    if (it != fds_.end()) {
      size = sizes_[name];
      return it->second;
    }
    int fd = platform::OpenRegularFile(dir_ + name, O_RDWR | O_NOFOLLOW);
    if (fd < 0) return -1;
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
      int saved = errno;
      ::close(fd);
      errno = saved;
      return -1;
    }
    fds_[name] = fd;
    size = sizes_[name] = static_cast<uint64_t>(st.st_size);
    return fd;
  }
  void SetSize(const std::string& name, uint64_t size) { sizes_[name] = size; }
  bool SyncAll() {
    for (auto& [name, fd] : fds_)
      if (::fsync(fd) != 0) return false;
    return true;
  }

 private:
  std::string dir_;
  std::map<std::string, int> fds_;
  std::map<std::string, uint64_t> sizes_;
};

bool ApplyRetag(int fd) {
  uint8_t header[kRecordSize];
  if (platform::ReadAt(fd, header, sizeof header, 0) != kRecordSize) return true;  // no header: nothing to do
  // This test makes a replay harmless: after the first run the tag reads "2menu2", so the second
  // run writes nothing.
  if (RecordCategories(header) != std::string_view(kRebuiltMenuTag)) return true;
  // A length byte of 6 followed by the six characters, hence 7 bytes written without the literal's
  // NUL. The literal is split because a hex escape takes every hex digit that follows, and would
  // swallow the "2".
  const char tag[] = "\x06" "2menu2";
  return platform::WriteAt(fd, tag, 7, kCategoriesOffset);
}

}  // namespace

void Journal::Rename(const std::string& from, const std::string& to) {
  steps_.push_back({Kind::kRename, from, to, 0, {}});
}
void Journal::Remove(const std::string& name) { steps_.push_back({Kind::kRemove, name, {}, 0, {}}); }
void Journal::WriteBytes(const std::string& name, uint64_t offset, const void* data, size_t size) {
  steps_.push_back({Kind::kWrite, name, {}, offset, std::string(static_cast<const char*>(data), size)});
}
void Journal::RetagMenu(const std::string& name) { steps_.push_back({Kind::kRetag, name, {}, 0, {}}); }
void Journal::SetLength(const std::string& name, uint64_t length) {
  steps_.push_back({Kind::kSetLength, name, {}, length, {}});
}
void Journal::AppendFrom(const std::string& name, const std::string& from, uint64_t offset) {
  steps_.push_back({Kind::kAppendFrom, name, from, offset, {}});
}
void Journal::PutRanges(const std::string& name, const std::string& from, bool reverse) {
  steps_.push_back({Kind::kPutRanges, name, from, reverse ? 1u : 0u, {}});
}

std::string Journal::Encode() const {
  std::string out(kMagic);
  PutU32(out, kVersion);
  for (const Step& s : steps_) {
    out += static_cast<char>(s.kind);
    PutString(out, s.name);
    if (s.kind == Kind::kRename || s.kind == Kind::kAppendFrom || s.kind == Kind::kPutRanges) PutString(out, s.to);
    if (s.kind == Kind::kWrite) {
      PutU64(out, s.offset);
      PutString(out, s.data);
    }
    if (s.kind == Kind::kSetLength || s.kind == Kind::kAppendFrom || s.kind == Kind::kPutRanges) PutU64(out, s.offset);
  }
  out += kEnd;
  PutU32(out, static_cast<uint32_t>(steps_.size()));
  PutU64(out, Checksum(out));
  return out;
}

bool Journal::Decode(std::string_view bytes, Journal& out) {
  out.steps_.clear();
  if (bytes.size() < kMagic.size() + 4 + 1 + 4 + 8 || bytes.substr(0, kMagic.size()) != kMagic) return false;
  const size_t bodyEnd = bytes.size() - 8;
  Reader tail(bytes.substr(bodyEnd));
  uint64_t sum = 0;
  tail.U64(sum);
  if (Checksum(bytes.substr(0, bodyEnd)) != sum) return false;
  Reader r(bytes.substr(0, bodyEnd));
  uint32_t version = 0;
  for (size_t i = 0; i < kMagic.size(); ++i) {
    uint8_t c;
    r.U8(c);
  }
  if (!r.U32(version) || version != kVersion) return false;
  for (;;) {
    uint8_t kind = 0;
    if (!r.U8(kind)) return false;
    if (kind == static_cast<uint8_t>(kEnd)) break;
    Step s{static_cast<Kind>(kind), {}, {}, 0, {}};
    if (!r.String(s.name) || !IsPlainName(s.name)) return false;
    switch (s.kind) {
      case Kind::kRename:
        if (!r.String(s.to) || !IsPlainName(s.to)) return false;
        break;
      case Kind::kWrite:
        if (!r.U64(s.offset) || !r.String(s.data)) return false;
        break;
      case Kind::kSetLength:
        if (!r.U64(s.offset)) return false;
        break;
      case Kind::kAppendFrom:
      case Kind::kPutRanges:
        if (!r.String(s.to) || !IsPlainName(s.to) || !r.U64(s.offset)) return false;
        break;
      case Kind::kRemove:
      case Kind::kRetag:
        break;
      default:
        return false;
    }
    out.steps_.push_back(std::move(s));
  }
  uint32_t count = 0;
  if (!r.U32(count) || count != out.steps_.size() || r.pos() != bodyEnd) return false;
  return true;
}

bool Journal::Commit(const std::string& dir) const {
  failedPath_.clear();
  std::unordered_set<std::string_view> checked;  // a file is checked once, however many records it gets
  for (const Step& s : steps_) {
    if (!checked.insert(s.kind == Kind::kRename ? s.to : s.name).second) continue;
    const std::string target = dir + (s.kind == Kind::kRename ? s.to : s.name);
    struct stat st{};
    if (::stat(target.c_str(), &st) != 0 || S_ISREG(st.st_mode)) continue;  // missing: created or skipped
    errno = S_ISDIR(st.st_mode) ? EISDIR : platform::kNotRegularFile;
    failedPath_ = target;
    return false;
  }
  const std::string path = dir + kJournalFile;
  failedPath_ = path;  // until written
  const std::string bytes = Encode();
  bool ok = platform::WriteFreshFile(path, bytes) && platform::SyncDirectory(dir);
  if (!ok) {
    const int saved = errno;
    ::unlink(path.c_str());
    errno = saved;
  } else {
    failedPath_.clear();
  }
  return ok;
}

bool Journal::Apply(const std::string& dir) const {
  failedPath_ = dir + kJournalFile;  // for the syncs and the removal; a step names its own file
  // The bytes the in-place steps overwrite, kept for the running undo step before any is written.
  // A file renamed into place or removed before its in-place steps is new to the step: skipped.
  {
    std::map<std::string, std::vector<ByteRange>> inPlace;
    std::unordered_set<std::string> replaced;
    for (const Step& s : steps_) {
      if (s.kind == Kind::kRename) replaced.insert(s.to);
      if (s.kind == Kind::kRemove) replaced.insert(s.name);
      if (s.kind == Kind::kRename || s.kind == Kind::kRemove || IsUndoFolderName(s.name) || replaced.count(s.name))
        continue;
      ByteRange range{s.offset, kToTheEnd};  // kSetLength, kAppendFrom: from there to the end
      if (s.kind == Kind::kWrite) range.length = s.data.size();
      if (s.kind == Kind::kRetag) range = {0, kRecordSize};
      if (s.kind == Kind::kPutRanges) range = {0, kToTheEnd};
      inPlace[s.name].push_back(range);
    }
    OldBytes old;
    for (const auto& [name, ranges] : inPlace) {
      if (!old.Keep(dir + name, ranges)) {
        failedPath_ = dir + name;
        return false;
      }
    }
    if (!old.Sync()) return false;
  }
  {
    OpenFiles files(dir);
    for (const Step& s : steps_) {
      const std::string path = dir + s.name;
      struct NameOnFailure {  // the step's file, kept when the step returns false
        const std::string& name;
        std::string& failed;
        bool done = false;
        ~NameOnFailure() {
          const int saved = errno;
          if (!done) failed = name;
          errno = saved;
        }
      };
      const std::string target = s.kind == Kind::kRename ? dir + s.to : path;
      NameOnFailure onFailure{target, failedPath_};
      switch (s.kind) {
        case Kind::kRename:
          // Done already when the temporary is gone.
          if (Exists(path) && ::rename(path.c_str(), (dir + s.to).c_str()) != 0) return false;
          break;
        case Kind::kRemove:
          if (::unlink(path.c_str()) != 0 && errno != ENOENT) return false;
          break;
        case Kind::kWrite: {
          uint64_t fileSize = 0;
          int fd = files.Get(s.name, fileSize);
          if (fd < 0) {
            if (errno == ENOENT) break;
            return false;
          }
          // Journaled writes replace records inside a file; one that would reach past its end
          // was not written by an operation and is skipped.
          if (s.offset > fileSize || s.data.size() > fileSize - s.offset) break;
          if (!platform::WriteAt(fd, s.data.data(), s.data.size(), static_cast<off_t>(s.offset))) return false;
          break;
        }
        case Kind::kRetag: {
          uint64_t fileSize = 0;
          int fd = files.Get(s.name, fileSize);
          if (fd < 0) {
            if (errno == ENOENT) break;
            return false;
          }
          if (!ApplyRetag(fd)) return false;
          break;
        }
        case Kind::kSetLength: {
          uint64_t fileSize = 0;
          int fd = files.Get(s.name, fileSize);
          if (fd < 0) {
            if (errno == ENOENT) break;
            return false;
          }
          if (fileSize > s.offset) {
            if (::ftruncate(fd, static_cast<off_t>(s.offset)) != 0) return false;
            files.SetSize(s.name, s.offset);
          }
          break;
        }
        case Kind::kPutRanges: {
          std::string bytes;
          if (!platform::ReadWholeFile(dir + s.to, bytes)) {
            if (errno == ENOENT) break;  // gone: nothing to put back
            return false;
          }
          uint64_t fileSize = 0;
          int fd = files.Get(s.name, fileSize);
          if (fd < 0) {
            if (errno == ENOENT) break;
            return false;
          }
          uint64_t length = 0;
          if (!PutSavedRanges(fd, bytes, s.name, s.offset != 0, length)) return false;
          files.SetSize(s.name, length);
          break;
        }
        case Kind::kAppendFrom: {
          std::string bytes;
          if (!platform::ReadWholeFile(dir + s.to, bytes)) {
            if (errno == ENOENT) break;  // never written: nothing to put back
            return false;
          }
          uint64_t fileSize = 0;
          int fd = files.Get(s.name, fileSize);
          if (fd < 0) return false;
          if (!platform::WriteAt(fd, bytes.data(), bytes.size(), static_cast<off_t>(s.offset)) ||
              ::ftruncate(fd, static_cast<off_t>(s.offset + bytes.size())) != 0)
            return false;
          files.SetSize(s.name, s.offset + bytes.size());
          break;
        }
      }
      onFailure.done = true;
    }
    if (!files.SyncAll()) return false;
  }
  if (!platform::SyncDirectory(dir)) return false;
  if (::unlink((dir + kJournalFile).c_str()) != 0 && errno != ENOENT) return false;
  platform::SyncDirectory(dir);
  failedPath_.clear();
  return true;
}

Temporaries::~Temporaries() {
  if (kept_) return;
  const int saved = errno;
  for (const auto& name : names_) ::unlink((dir_ + name).c_str());
  errno = saved;
}

std::string Temporaries::Add(const std::string& name) {
  names_.push_back(name);
  return name;
}

bool Temporaries::Write(const std::string& name, std::string_view bytes) {
  return platform::WriteFreshFile(dir_ + Add(name), bytes);
}

bool Temporaries::Decide(const Journal& journal) {
  if (!journal.Commit(dir_)) return false;
  kept_ = true;
  return journal.Apply(dir_);
}

bool RollForwardJournal(const std::string& dir, std::string* error) {
  const std::string path = dir + kJournalFile;
  std::string bytes;
  bool ok = true;
  if (platform::ReadWholeFile(path, bytes)) {
    Journal journal;
    if (Journal::Decode(bytes, journal)) {
      ok = journal.Apply(dir);
      if (!ok) {  // keep the temporaries: the journal still needs them
        const int err = errno;
        if (error) *error = path + ": could not be carried out: " + platform::ErrorText(err);
        errno = err;
        return false;
      }
    } else {
      ::unlink(path.c_str());
    }
  } else if (errno != ENOENT) {
    // A journal that exists but cannot be read may be complete: deleting the temporaries would
    // leave its change half done for good. Leave everything as it is.
    const int err = errno;
    if (error) *error = path + ": cannot be read: " + platform::ErrorText(err);
    errno = err;
    return false;
  }
  // Whatever temporaries are left belonged to an operation that never committed.
  // Whatever kind of entry holds such a name goes: unlinked, never opened.
  bool removed = false;
  for (const std::string& name : platform::ListTemporaries(dir)) {
    if (IsJournalTempName(name) && ::unlink((dir + name).c_str()) == 0) removed = true;
  }
  if (removed) platform::SyncDirectory(dir);
  return ok;
}

}  // namespace plumo::db
