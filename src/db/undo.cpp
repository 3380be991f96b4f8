// The undo folder: each writing operation's files kept before it, and undo and redo of its steps.
#include "db/undo.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>

#include "db/database.h"
#include "db/journal.h"
#include "db/menu_file.h"
#include "platform/atomic_file.h"
#include "platform/file_ops.h"
#include "platform/mapped_file.h"
#include "platform/output_guard.h"

namespace plumo::db {
namespace {

constexpr const char* kPendingFile = "PENDING";
constexpr const char* kNewStepFile = "NEW STEP";
constexpr std::string_view kStepMagic = "PLUMOUND ";  // the state letter follows at kStateOffset
constexpr size_t kStateOffset = 9;
constexpr char kDone = 'D', kUndone = 'U';
constexpr int kNumberWidth = 8;

UndoLimits& Limits() {
  static UndoLimits limits;
  return limits;
}

// Directories with a step running in this process (a step inside it joins it).
std::set<std::string>& ActiveDirs() {
  static std::set<std::string> dirs;
  return dirs;
}

std::string Folder(const std::string& dir) { return dir + kUndoFolder + "/"; }

std::string Number(int64_t n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*lld", kNumberWidth, static_cast<long long>(n));
  return buf;
}
std::string StepName(int64_t n) { return Number(n) + " STEP"; }
std::string VersionName(int64_t n, char kind, const std::string& name) { return Number(n) + " " + kind + " " + name; }

// "NNNNNNNN X NAME" or "NNNNNNNN STEP": the number, and the kind letter ('S' for the step file).
bool ParseFolderName(const std::string& file, int64_t& number, char& kind, std::string& name) {
  if (file.size() < static_cast<size_t>(kNumberWidth) + 2 || file[kNumberWidth] != ' ') return false;
  number = 0;
  for (int i = 0; i < kNumberWidth; ++i) {
    if (file[i] < '0' || file[i] > '9') return false;
    number = number * 10 + (file[i] - '0');
  }
  const std::string rest = file.substr(kNumberWidth + 1);
  if (rest == "STEP" || rest == "RANGES" || rest == "REDO") {
    kind = rest == "STEP" ? 'S' : rest == "RANGES" ? 'P' : 'R';
    name.clear();
    return true;
  }
  if (rest.size() < 3 || rest[1] != ' ' || (rest[0] != 'A' && rest[0] != 'B' && rest[0] != 'T')) return false;
  kind = rest[0];
  name = rest.substr(2);
  return true;
}

bool EndsWithMenuExtension(const std::string& name) {
  const size_t n = std::string_view(kMenuExtension).size();
  return name.size() > n && ::strcasecmp(name.c_str() + name.size() - n, kMenuExtension) == 0;
}

bool IsTemporaryName(const std::string& name) { return platform::IsTemporaryFileName(name); }

// The files a step keeps: the index, the texts, the categories and every menu file.
std::vector<std::string> DatabaseFiles(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& name : platform::ListRegularFiles(dir)) {
    if (name.find('\n') != std::string::npos || IsTemporaryName(name)) continue;
    if (IsDatabaseFileName(name) || EndsWithMenuExtension(name) || IsMenuFile(dir + name)) names.push_back(name);
  }
  return names;
}

struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  int64_t size = 0;
};

bool Identify(const std::string& path, FileId& id) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  id = {st.st_dev, st.st_ino, static_cast<int64_t>(st.st_size)};
  return true;
}

// A step's change of one file.
struct Entry {
  bool tail = false;  // PLUMO.DRC grown in place: from `before` bytes to `after`
  bool beforeExists = false, afterExists = false;
  int64_t before = 0, after = 0;
  std::string name;
  bool patched = false;  // written in place: its old bytes are saved ranges ("P")
};

struct Step {
  int64_t number = 0;
  char state = kDone;
  int64_t when = 0, recipes = 0;
  std::string what;
  std::vector<Entry> entries;
};

uint64_t Checksum(std::string_view bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::string OneLine(std::string s) {
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

std::string EncodeStep(const Step& s) {
  std::string out(kStepMagic);
  out += kDone;  // the checksum covers the done form; the state letter is flipped in place
  out += "\n" + std::to_string(s.when) + " " + std::to_string(s.recipes) + "\n" + OneLine(s.what) + "\n";
  for (const Entry& e : s.entries) {
    if (e.patched)
      out += "P " + e.name + "\n";
    else if (e.tail)
      out += "T " + std::to_string(e.before) + " " + std::to_string(e.after) + " " + e.name + "\n";
    else
      out += std::string("F ") + (e.beforeExists ? '1' : '0') + (e.afterExists ? '1' : '0') + " " + e.name + "\n";
  }
  char sum[40];
  std::snprintf(sum, sizeof sum, "END %016llx\n", static_cast<unsigned long long>(Checksum(out)));
  out += sum;
  if (s.state == kUndone) out[kStateOffset] = kUndone;
  return out;
}

bool ParseInt(const std::string& s, int64_t& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long long x = std::strtoll(s.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  v = x;
  return true;
}

bool DecodeStep(std::string bytes, Step& s) {
  if (bytes.size() < kStateOffset + 1 || bytes.compare(0, kStepMagic.size(), kStepMagic) != 0) return false;
  s.state = bytes[kStateOffset];
  if (s.state != kDone && s.state != kUndone) return false;
  bytes[kStateOffset] = kDone;
  const size_t endLine = bytes.rfind("END ");
  if (endLine == std::string::npos || bytes.size() != endLine + 4 + 16 + 1 || bytes.back() != '\n') return false;
  char sum[20];
  std::snprintf(sum, sizeof sum, "%016llx",
                static_cast<unsigned long long>(Checksum(std::string_view(bytes).substr(0, endLine))));
  if (bytes.compare(endLine + 4, 16, sum) != 0) return false;
  std::vector<std::string> lines;
  for (size_t i = 0; i < endLine;) {
    size_t nl = bytes.find('\n', i);
    if (nl == std::string::npos || nl >= endLine) return false;
    lines.push_back(bytes.substr(i, nl - i));
    i = nl + 1;
  }
  if (lines.size() < 3) return false;
  const size_t space = lines[1].find(' ');
  if (space == std::string::npos || !ParseInt(lines[1].substr(0, space), s.when) ||
      !ParseInt(lines[1].substr(space + 1), s.recipes))
    return false;
  s.what = lines[2];
  s.entries.clear();
  for (size_t i = 3; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    Entry e;
    if (l.size() > 5 && l[0] == 'F' && l[1] == ' ' && l[4] == ' ') {
      e.beforeExists = l[2] == '1';
      e.afterExists = l[3] == '1';
      e.name = l.substr(5);
    } else if (l.size() > 2 && l[0] == 'T' && l[1] == ' ') {
      e.tail = true;
      const size_t a = l.find(' ', 2), b = a == std::string::npos ? a : l.find(' ', a + 1);
      if (b == std::string::npos || !ParseInt(l.substr(2, a - 2), e.before) ||
          !ParseInt(l.substr(a + 1, b - a - 1), e.after))
        return false;
      e.name = l.substr(b + 1);
    } else if (l.size() > 2 && l[0] == 'P' && l[1] == ' ') {
      e.patched = true;
      e.beforeExists = e.afterExists = true;
      e.name = l.substr(2);
    } else {
      return false;
    }
    if (e.name.empty() || e.name.find('/') != std::string::npos) return false;
    s.entries.push_back(std::move(e));
  }
  return true;
}

// A step file of the open folder, read whole in one read: step files are small, and every
// command reads each of them. A FIFO or device is refused, never waited on.
// `st`: the file read, as it was when opened.
bool ReadStepFile(int folderFd, const std::string& file, std::string& bytes, struct stat& st) {
  platform::Fd fd(::openat(folderFd, file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // One byte more than the file holds: a short read is the end, with no read of nothing after it.
  bytes.resize(static_cast<size_t>(std::max<off_t>(st.st_size, 0)) + 1);
  size_t done = 0;
  for (;;) {
    const ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    done += static_cast<size_t>(n);
    if (n == 0 || done < bytes.size()) break;
    bytes.resize(bytes.size() * 2);  // it grew since the fstat
  }
  bytes.resize(done);
  return true;
}

// The steps recovery read, by file name, with what each file was then, handed to the end of the
// next step of the same directory while the lock is held: a command reads every step at its
// lock's recovery and needs them again when its step ends. A step file that is still the same
// file (same inode, size and times: step files are only made anew and renamed into place) is
// not read again. Dropped when used, when this process removes or rewrites step files, and when
// the lock goes, so it never outlives what the lock guarantees.
struct LoadedStep {
  dev_t dev;
  ino_t ino;
  off_t size;
  timespec mtime, ctime;
  Step step;
};
std::map<std::string, std::map<std::string, LoadedStep>>& LoadedSteps() {
  static std::map<std::string, std::map<std::string, LoadedStep>> loaded;
  return loaded;
}
bool SameFile(const LoadedStep& l, const struct stat& st) {
  return l.dev == st.st_dev && l.ino == st.st_ino && l.size == st.st_size && l.mtime.tv_sec == st.st_mtim.tv_sec &&
         l.mtime.tv_nsec == st.st_mtim.tv_nsec && l.ctime.tv_sec == st.st_ctim.tv_sec &&
         l.ctime.tv_nsec == st.st_ctim.tv_nsec;
}

enum class Remembered { kNo, kKeep, kUse };

// Every readable step of the folder, oldest first; `files`: the folder's regular files.
// kKeep: what is read is remembered for the step's end; kUse: what was remembered is used up.
std::vector<Step> LoadSteps(const std::string& dir, const std::vector<std::string>& files,
                            Remembered remembered = Remembered::kNo) {
  std::vector<Step> steps;
  const std::string folder = Folder(dir);
  std::map<std::string, LoadedStep> before, now;
  if (auto it = LoadedSteps().find(folder); it != LoadedSteps().end()) {
    if (remembered == Remembered::kUse) before = std::move(it->second);
    LoadedSteps().erase(it);
  }
  platform::Fd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folderFd.ok()) return steps;
  for (const auto& file : files) {
    int64_t n;
    char kind;
    std::string name;
    if (!ParseFolderName(file, n, kind, name) || kind != 'S') continue;
    struct stat st{};
    auto it = before.find(file);
    Step s;
    if (it != before.end() && ::fstatat(folderFd.get(), file.c_str(), &st, 0) == 0 && SameFile(it->second, st)) {
      s = it->second.step;
    } else {
      std::string bytes;
      if (!ReadStepFile(folderFd.get(), file, bytes, st) || !DecodeStep(std::move(bytes), s)) continue;
    }
    s.number = n;
    if (remembered == Remembered::kKeep)
      now.emplace(file, LoadedStep{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, s});
    steps.push_back(std::move(s));
  }
  if (remembered == Remembered::kKeep) LoadedSteps()[folder] = std::move(now);
  std::sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.number < b.number; });
  return steps;
}

std::vector<Step> LoadSteps(const std::string& dir, Remembered remembered = Remembered::kNo) {
  return LoadSteps(dir, platform::ListRegularFiles(Folder(dir)), remembered);
}

// The disk the folder's files of each step take beyond the database's own files, in one pass.
std::map<int64_t, int64_t> StepBytes(const std::string& dir) {
  std::map<int64_t, int64_t> bytes;
  const std::string folder = Folder(dir);
  for (const auto& file : platform::ListRegularFiles(folder)) {
    int64_t n;
    char kind;
    std::string name;
    if (!ParseFolderName(file, n, kind, name)) continue;
    struct stat st{};
    if (::lstat((folder + file).c_str(), &st) == 0 && st.st_nlink == 1) bytes[n] += st.st_size;
  }
  return bytes;
}

int64_t StepBytes(const std::string& dir, int64_t n) { return StepBytes(dir)[n]; }

UndoStepInfo InfoOf(const std::string& dir, const Step& s, int64_t bytes) {
  UndoStepInfo info;
  info.number = s.number;
  info.what = s.what;
  info.when = s.when;
  info.recipes = s.recipes;
  info.undone = s.state == kUndone;
  info.bytes = bytes;
  for (const Entry& e : s.entries) info.files.push_back(e.name);
  return info;
}

UndoStepInfo InfoOf(const std::string& dir, const Step& s) { return InfoOf(dir, s, StepBytes(dir, s.number)); }

// Removes every file of the folder that belongs to one of these step numbers.
void RemoveStepFiles(const std::string& dir, const std::set<int64_t>& numbers) {
  if (numbers.empty()) return;
  const std::string folder = Folder(dir);
  LoadedSteps().erase(folder);
  for (const auto& file : platform::ListRegularFiles(folder)) {
    int64_t n;
    char kind;
    std::string name;
    if (ParseFolderName(file, n, kind, name) && numbers.count(n) && kind != 'S') ::unlink((folder + file).c_str());
  }
  // The step files last: a step without them is an orphan the recovery removes.
  for (int64_t n : numbers) ::unlink((folder + StepName(n)).c_str());
  platform::SyncDirectory(folder);
}

// Written, not synced, to a file created fresh: a kill leaves it whole; only a power cut can lose
// it, and then no more than the undo of one step.
bool WriteUnsynced(const std::string& path, std::string_view bytes) {
  platform::Fd fd(platform::CreateFreshFile(path));
  if (!fd.ok()) return false;
  const bool ok = platform::WriteAt(fd.get(), bytes.data(), bytes.size(), 0) && fd.Close();
  if (!ok) ::unlink(path.c_str());
  return ok;
}

// Copies `length` bytes of `from` at `offset` into a new file `to` and syncs it.
bool CopyRange(const std::string& from, int64_t offset, int64_t length, const std::string& to) {
  platform::Fd in(platform::OpenRegularFile(from, O_RDONLY));
  if (!in.ok()) return false;
  platform::Fd out(platform::CreateFreshFile(to));
  if (!out.ok()) return false;
  // A whole file on a file system that shares blocks (btrfs, XFS): no bytes move.
  if (offset == 0 && platform::SizeOf(in.get()) == length && ::ioctl(out.get(), FICLONE, in.get()) == 0)
    return ::fsync(out.get()) == 0 && out.Close();
  loff_t inOff = offset, outOff = 0;
  int64_t left = length;
  while (left > 0) {
    ssize_t n = ::copy_file_range(in.get(), &inOff, out.get(), &outOff, static_cast<size_t>(left), 0);
    if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
      std::vector<char> block(1 << 20);  // a file system without it: by blocks
      while (left > 0) {
        ssize_t got = platform::ReadAt(in.get(), block.data(), std::min<int64_t>(left, block.size()), inOff);
        if (got <= 0) break;
        if (!platform::WriteAt(out.get(), block.data(), static_cast<size_t>(got), outOff)) return false;
        inOff += got;
        outOff += got;
        left -= got;
      }
      break;
    }
    if (n < 0) return false;
    if (n == 0) break;  // the file is shorter: what there is
    left -= n;
  }
  return ::fsync(out.get()) == 0 && out.Close();
}

// Saved ranges ("NNNNNNNN RANGES": the old bytes of a step's in-place writes; "NNNNNNNN REDO":
// the same ranges as the step left them): the magic, then records of a file name, an offset, a
// size and the bytes, in the order they were saved. Each file's first record holds the length it
// ends with (offset kLengthRecord, 8 bytes). A record cut short by a kill is no record.
constexpr std::string_view kRangesMagic = "PLUMORNG";
constexpr uint64_t kLengthRecord = UINT64_MAX;
constexpr uint64_t kMaxRangeRecord = uint64_t{1} << 30;

std::string RangesName(int64_t n) { return Number(n) + " RANGES"; }
std::string RedoName(int64_t n) { return Number(n) + " REDO"; }

void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutU64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
uint64_t GetLE(std::string_view b, size_t at, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(b[at + i])) << (8 * i);
  return v;
}

void PutRecordHead(std::string& out, std::string_view name, uint64_t offset, uint32_t size) {
  out += static_cast<char>(name.size() & 0xFF);
  out += static_cast<char>(name.size() >> 8);
  out += name;
  PutU64(out, offset);
  PutU32(out, size);
}

void PutLength(std::string& out, std::string_view name, uint64_t length) {
  PutRecordHead(out, name, kLengthRecord, 8);
  PutU64(out, length);
}

struct SavedRange {
  std::string_view name;
  uint64_t offset = 0;
  std::string_view bytes;
};

// The whole records of saved ranges; `whole` is where the last of them ends. False when the bytes
// do not start as saved ranges.
bool ParseRanges(std::string_view b, std::vector<SavedRange>& records, size_t& whole) {
  records.clear();
  whole = 0;
  if (b.size() < kRangesMagic.size() || b.substr(0, kRangesMagic.size()) != kRangesMagic) return false;
  size_t at = kRangesMagic.size();
  while (b.size() - at >= 2) {
    const size_t nameSize = GetLE(b, at, 2);
    if (b.size() - at < 2 + nameSize + 12) break;
    const uint64_t offset = GetLE(b, at + 2 + nameSize, 8), size = GetLE(b, at + 2 + nameSize + 8, 4);
    const size_t head = 2 + nameSize + 12;
    if (b.size() - at - head < size || (offset == kLengthRecord && size != 8)) break;
    records.push_back({b.substr(at + 2, nameSize), offset, b.substr(at + head, size)});
    at += head + size;
  }
  whole = at;
  return true;
}

// One file's records: the length it ends with and its ranges in order. False when it has none.
bool RangesOf(const std::vector<SavedRange>& records, std::string_view name, uint64_t& length,
              std::vector<SavedRange>& ranges) {
  bool found = false;
  ranges.clear();
  for (const SavedRange& r : records) {
    if (r.name != name) continue;
    if (r.offset == kLengthRecord) {
      if (!found) length = GetLE(r.bytes, 0, 8);
      found = true;
    } else if (found) {
      ranges.push_back(r);
    }
  }
  return found;
}

// The names of the files with saved ranges.
std::set<std::string> NamesOf(const std::vector<SavedRange>& records) {
  std::set<std::string> names;
  for (const SavedRange& r : records)
    if (r.offset == kLengthRecord) names.emplace(r.name);
  return names;
}

// Adds records of what the file holds now in these ranges (within its length) to `out`, copied
// from the file mapped (a step's in-place writes may be thousands of small ranges).
bool ReadRanges(const std::string& path, std::string_view name, const std::vector<ByteRange>& ranges,
                std::string& out) {
  platform::MappedFile file;
  if (!file.Open(path)) return false;
  const uint64_t size = file.size();
  for (const ByteRange& r : ranges) {
    uint64_t offset = r.offset;
    uint64_t left = offset >= size ? 0 : std::min(r.length, size - offset);
    while (left > 0) {
      const uint64_t n = std::min(left, kMaxRangeRecord);
      PutRecordHead(out, name, offset, static_cast<uint32_t>(n));
      out.append(file.data() + offset, n);
      offset += n;
      left -= n;
    }
  }
  return true;
}

// Writes bytes to a new file and syncs it.
bool WriteSynced(const std::string& path, std::string_view bytes) {
  platform::Fd fd(platform::CreateFreshFile(path));
  return fd.ok() && platform::WriteAt(fd.get(), bytes.data(), bytes.size(), 0) && ::fsync(fd.get()) == 0 && fd.Close();
}

// The REDO file of a step at its undo: for each patched file, what its saved ranges hold now and
// what lies past its old length, with its length now; synced.
bool SaveRedoRanges(const std::string& dir, const std::string& rangesPath, const std::vector<std::string>& names,
                    const std::string& redoPath) {
  std::string saved;
  std::vector<SavedRange> records;
  size_t whole = 0;
  if (!platform::ReadWholeFile(rangesPath, saved)) return false;
  if (!ParseRanges(saved, records, whole)) {
    errno = EINVAL;
    return false;
  }
  std::string out(kRangesMagic);
  for (const std::string& name : names) {
    uint64_t oldLength = 0;
    std::vector<SavedRange> ranges;
    if (!RangesOf(records, name, oldLength, ranges)) {
      errno = EINVAL;
      return false;
    }
    const int64_t size = platform::FileSize(dir + name);
    if (size < 0) return false;
    std::vector<ByteRange> extents;
    extents.reserve(ranges.size() + 1);
    for (const SavedRange& r : ranges) extents.push_back({r.offset, r.bytes.size()});
    extents.push_back({oldLength, kToTheEnd});
    PutLength(out, name, static_cast<uint64_t>(size));
    if (!ReadRanges(dir + name, name, extents, out)) return false;
  }
  return WriteSynced(redoPath, out);
}

// A version replaced after it was written in place gets its old bytes back from the saved ranges:
// the version alone is then the file before the step.
bool RestoreVersion(const std::string& versionPath, std::string_view saved, const std::string& name) {
  platform::Fd fd(platform::OpenRegularFile(versionPath, O_RDWR | O_NOFOLLOW));
  uint64_t length = 0;
  return fd.ok() && PutSavedRanges(fd.get(), saved, name, true, length) && ::fsync(fd.get()) == 0 && fd.Close();
}

// Replaces a hard link at `to` by one to `from`.
bool Relink(const std::string& from, const std::string& to) {
  ::unlink(to.c_str());
  return ::link(from.c_str(), to.c_str()) == 0;
}

// The begun step, as kept in PENDING.
struct Pending {
  int64_t number = 0;
  int64_t when = 0;
  std::string what;
  std::map<std::string, FileId> files;
  bool restricted = false;     // the operation changes only the files named in `only`
  std::set<std::string> only;
};

std::string EncodePending(const Pending& p) {
  std::string out = "PLUMOPND\n" + std::to_string(p.number) + " " + std::to_string(p.when) + "\n" + OneLine(p.what) + "\n";
  for (const auto& [name, id] : p.files)
    out += std::to_string(id.dev) + " " + std::to_string(id.ino) + " " + std::to_string(id.size) + " " + name + "\n";
  if (p.restricted) out += "ONLY\n";
  for (const auto& name : p.only) out += "O " + name + "\n";
  return out + "END\n";
}

bool DecodePending(const std::string& bytes, Pending& p) {
  if (bytes.compare(0, 9, "PLUMOPND\n") != 0 || bytes.size() < 13 || bytes.compare(bytes.size() - 4, 4, "END\n") != 0)
    return false;
  std::vector<std::string> lines;
  for (size_t i = 9; i < bytes.size();) {
    size_t nl = bytes.find('\n', i);
    lines.push_back(bytes.substr(i, nl - i));
    i = nl + 1;
  }
  if (lines.size() < 3) return false;
  const size_t sp = lines[0].find(' ');
  if (sp == std::string::npos || !ParseInt(lines[0].substr(0, sp), p.number) ||
      !ParseInt(lines[0].substr(sp + 1), p.when))
    return false;
  p.what = lines[1];
  for (size_t i = 2; i + 1 < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l == "ONLY") {
      p.restricted = true;
      continue;
    }
    if (l.compare(0, 2, "O ") == 0) {
      p.only.insert(l.substr(2));
      continue;
    }
    size_t a = l.find(' '), b = a == std::string::npos ? a : l.find(' ', a + 1),
           c = b == std::string::npos ? b : l.find(' ', b + 1);
    int64_t dev, ino, size;
    if (c == std::string::npos || !ParseInt(l.substr(0, a), dev) || !ParseInt(l.substr(a + 1, b - a - 1), ino) ||
        !ParseInt(l.substr(b + 1, c - b - 1), size))
      return false;
    p.files[l.substr(c + 1)] = {static_cast<dev_t>(dev), static_cast<ino_t>(ino), size};
  }
  return true;
}

// steps: the numbers of the readable steps in the folder, in ascending order.
void EnforceLimits(const std::string& dir, const std::vector<int64_t>& steps) {
  const UndoLimits limits = Limits();
  int count = 0;
  int64_t bytes = 0;
  std::set<int64_t> drop;
  std::map<int64_t, int64_t> stepBytes = StepBytes(dir);
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    ++count;
    bytes += stepBytes[*it];
    if (count > 1 && (count > limits.maxSteps || bytes > limits.maxBytes)) drop.insert(*it);
  }
  // Once one step goes, every older one goes too: undo never skips a step.
  if (!drop.empty()) {
    const int64_t newestDropped = *drop.rbegin();
    for (const int64_t n : steps)
      if (n <= newestDropped) drop.insert(n);
  }
  RemoveStepFiles(dir, drop);
}

// Ends a begun step: what changed becomes the step; the links of unchanged files go.
void FinishStep(const std::string& dir, const Pending& p, const std::string& what, int64_t recipes) {
  const std::string folder = Folder(dir);
  Step step;
  step.number = p.number;
  step.when = p.when;
  step.what = what;
  step.recipes = recipes;
  bool lost = false;  // a file whose old version cannot be told
  std::string ranges;
  std::vector<SavedRange> records;
  size_t whole = 0;
  if (platform::ReadWholeFile(folder + RangesName(p.number), ranges)) ParseRanges(ranges, records, whole);
  const std::set<std::string> patchedNames = NamesOf(records);
  for (const auto& [name, id] : p.files) {
    const std::string saved = folder + VersionName(p.number, 'B', name);
    const bool patched = patchedNames.count(name) > 0;
    FileId now;
    const bool exists = Identify(dir + name, now);
    if (exists && now.dev == id.dev && now.ino == id.ino) {
      ::unlink(saved.c_str());
      if (patched)
        step.entries.push_back({false, true, true, 0, 0, name, true});
      else if (name == kTextFile && now.size > id.size)
        step.entries.push_back({true, true, true, id.size, now.size, name});
      continue;
    }
    if (patched && !RestoreVersion(saved, ranges, name)) lost = true;
    step.entries.push_back({false, true, exists, 0, 0, name});
  }
  for (const auto& name : p.restricted ? std::vector<std::string>(p.only.begin(), p.only.end()) : DatabaseFiles(dir)) {
    FileId made;
    if (!p.files.count(name) && (!p.restricted || Identify(dir + name, made)))
      step.entries.push_back({false, false, true, 0, 0, name});
  }
  const std::string pending = folder + kPendingFile;
  if (step.entries.empty()) {
    ::unlink(pending.c_str());
    if (::rmdir(folder.c_str()) != 0) platform::SyncDirectory(folder);  // a folder of no steps goes
    return;
  }
  // Something new was written: the steps undone before it can no longer be done again.
  std::set<int64_t> redoTail;
  std::vector<int64_t> kept;  // the steps that stay, for the limits (read once, not again)
  for (const Step& s : LoadSteps(dir, Remembered::kUse)) {
    if (s.state == kUndone)
      redoTail.insert(s.number);
    else if (s.number != p.number)
      kept.push_back(s.number);
  }
  if (lost) redoTail.insert(p.number);
  RemoveStepFiles(dir, redoTail);
  if (lost) {
    ::unlink(pending.c_str());
    return;
  }
  // The step of an operation on the whole database is synced with the folder, so that it
  // outlasts a power cut as the operation's files do (two syncs, under 1 ms of its tenths of a
  // second). That of an operation on named files is not: a new menu syncs nothing itself and a copy
  // to a menu takes a few milliseconds, so a power cut costs at most the undo of that one step.
  const bool durable = !p.restricted;
  const std::string temp = folder + kNewStepFile;
  const std::string bytes = EncodeStep(step);
  if (!(durable ? WriteSynced(temp, bytes) : WriteUnsynced(temp, bytes)) ||
      ::rename(temp.c_str(), (folder + StepName(p.number)).c_str()) != 0) {
    ::unlink(temp.c_str());
    RemoveStepFiles(dir, {p.number});
  } else {
    kept.insert(std::upper_bound(kept.begin(), kept.end(), p.number), p.number);
    if (durable) platform::SyncDirectory(folder);
  }
  if (!patchedNames.empty() &&
      std::none_of(step.entries.begin(), step.entries.end(), [](const Entry& e) { return e.patched; }))
    ::unlink((folder + RangesName(p.number)).c_str());  // every file written in place was replaced after
  ::unlink(pending.c_str());
  EnforceLimits(dir, kept);
}

bool ReadPending(const std::string& dir, Pending& p) {
  std::string bytes;
  return platform::ReadWholeFile(Folder(dir) + kPendingFile, bytes) && DecodePending(bytes, p);
}


}  // namespace

void SetUndoLimits(const UndoLimits& limits) { Limits() = limits; }

std::string UndoMenuLabel(const std::string& menuPath) {
  auto header = IsMenuFile(menuPath);
  return "menu '" + (header ? header->name : menuPath.substr(menuPath.rfind('/') + 1)) + "'";
}
UndoLimits CurrentUndoLimits() { return Limits(); }

void ForgetLoadedSteps(const std::string& dir) { LoadedSteps().erase(Folder(dir)); }

bool IsUndoFolderName(const std::string& name) {
  const std::string prefix = std::string(kUndoFolder) + "/";
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string rest = name.substr(prefix.size());
  return rest != "." && rest != ".." && rest.find('/') == std::string::npos;
}

UndoStep::UndoStep(const LockedDirectory& lockedDir, std::string what) : UndoStep(lockedDir, std::move(what), {}, false) {}

UndoStep::UndoStep(const LockedDirectory& lockedDir, std::string what, std::vector<std::string> only)
    : UndoStep(lockedDir, std::move(what), std::move(only), true) {}

UndoStep::UndoStep(const LockedDirectory& lockedDir, std::string what, std::vector<std::string> only, bool restricted)
    : dir_(lockedDir.path()), what_(std::move(what)) {
  if (ActiveDirs().count(dir_)) return;  // part of the step around it
  const std::string folder = Folder(dir_);
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return;
  struct stat st{};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;  // no folder: no undo, the work goes on
  Pending stale;
  if (ReadPending(dir_, stale)) FinishStep(dir_, stale, stale.what, -1);
  Pending p;
  p.when = static_cast<int64_t>(std::time(nullptr));
  p.what = what_;
  for (const auto& file : platform::ListRegularFiles(folder)) {
    int64_t n;
    char kind;
    std::string name;
    if (ParseFolderName(file, n, kind, name)) p.number = std::max(p.number, n);
  }
  ++p.number;
  p.restricted = restricted;
  if (restricted) {
    for (auto& name : only)
      if (!name.empty() && name.find('/') == std::string::npos && name.find('\n') == std::string::npos)
        p.only.insert(std::move(name));
  }
  for (const auto& name : restricted ? std::vector<std::string>(p.only.begin(), p.only.end()) : DatabaseFiles(dir_)) {
    FileId id;
    if (!Identify(dir_ + name, id)) continue;
    if (!Relink(dir_ + name, folder + VersionName(p.number, 'B', name))) continue;  // that file cannot be undone
    p.files[name] = id;
  }
  // Not synced: a power cut before the step ends costs the undo of this operation, nothing more
  // (recovery removes links without a step).
  if (!WriteUnsynced(folder + kPendingFile, EncodePending(p))) {
    RemoveStepFiles(dir_, {p.number});
    ::unlink((folder + kPendingFile).c_str());
    return;
  }
  ActiveDirs().insert(dir_);
  active_ = true;
}

UndoStep::~UndoStep() { End(); }

void UndoStep::End() {
  if (!active_) return;
  active_ = false;
  ActiveDirs().erase(dir_);
  const int saved = errno;
  Pending p;
  if (ReadPending(dir_, p)) FinishStep(dir_, p, what_, recipes_);
  errno = saved;
}

bool KeepOldBytes(const std::string& path, const std::vector<ByteRange>& ranges) {
  OldBytes old;
  return old.Keep(path, ranges) && old.Sync();
}

bool OldBytes::Keep(const std::string& path, const std::vector<ByteRange>& ranges) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink <= 1) return true;
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  // Linked by the running step under its own name: the ranges are enough.
  Pending p;
  if (ReadPending(dir, p)) {
    auto it = p.files.find(name);
    struct stat linked{};
    if (it != p.files.end() &&
        ::lstat((Folder(dir) + VersionName(p.number, 'B', name)).c_str(), &linked) == 0 &&
        linked.st_dev == st.st_dev && linked.st_ino == st.st_ino) {
      const std::string rangesPath = Folder(dir) + RangesName(p.number);
      Target& t = targets_[rangesPath];
      if (!t.loaded) {
        // What a killed run saved stays; a torn last record goes, a torn start starts afresh
        // (nothing was written in place after it).
        std::string have;
        std::vector<SavedRange> records;
        if (!platform::ReadWholeFile(rangesPath, have) && errno != ENOENT) return false;
        t.loaded = true;
        if (ParseRanges(have, records, t.end))
          t.names = NamesOf(records);
        else
          t.add = kRangesMagic;
      }
      if (t.names.insert(name).second) PutLength(t.add, name, static_cast<uint64_t>(it->second.size));
      return ReadRanges(path, name, ranges, t.add);
    }
  }
  // Shared otherwise (a menu renamed in this step keeps its old name's link): a copy of its own.
  const std::string temp = dir + kUndoCopyTemp;
  if (!CopyRange(path, 0, st.st_size, temp)) {
    const int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    return false;
  }
  return platform::CommitFinished(temp, path);
}

bool OldBytes::Sync() {
  for (auto& [path, t] : targets_) {
    if (t.add.empty()) continue;
    platform::Fd fd(platform::OpenRegularFile(path, O_RDWR | O_NOFOLLOW));
    const bool created = !fd.ok() && errno == ENOENT;
    if (created) fd.Reset(platform::CreateFreshFile(path));
    if (!fd.ok() || !platform::WriteAt(fd.get(), t.add.data(), t.add.size(), static_cast<off_t>(t.end)) ||
        ::ftruncate(fd.get(), static_cast<off_t>(t.end + t.add.size())) != 0 || ::fsync(fd.get()) != 0 || !fd.Close())
      return false;
    // Its name too: a rerun after a power cut must not take bytes already written for old ones.
    if (created && !platform::SyncDirectory(path.substr(0, path.rfind('/') + 1))) return false;
    t.end += t.add.size();
    t.add.clear();
  }
  return true;
}

bool PutSavedRanges(int fd, std::string_view saved, const std::string& name, bool reverse, uint64_t& length) {
  std::vector<SavedRange> records, ranges;
  size_t whole = 0;
  if (!ParseRanges(saved, records, whole) || !RangesOf(records, name, length, ranges)) {
    errno = EINVAL;
    return false;
  }
  if (reverse) std::reverse(ranges.begin(), ranges.end());
  for (const SavedRange& r : ranges)
    if (!platform::WriteAt(fd, r.bytes.data(), r.bytes.size(), static_cast<off_t>(r.offset))) return false;
  return ::ftruncate(fd, static_cast<off_t>(length)) == 0;
}

std::vector<UndoStepInfo> ListUndoSteps(const std::string& dir) {
  std::vector<UndoStepInfo> out;
  const std::vector<Step> steps = LoadSteps(dir);
  std::map<int64_t, int64_t> bytes = StepBytes(dir);
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) out.push_back(InfoOf(dir, *it, bytes[it->number]));
  return out;
}

std::optional<UndoStepInfo> StepToUndo(const std::string& dir) {
  const std::vector<Step> steps = LoadSteps(dir);
  for (auto it = steps.rbegin(); it != steps.rend(); ++it)
    if (it->state == kDone) return InfoOf(dir, *it);
  return std::nullopt;
}

std::optional<UndoStepInfo> StepToRedo(const std::string& dir) {
  const std::vector<Step> steps = LoadSteps(dir);
  for (const Step& s : steps)
    if (s.state == kUndone) return InfoOf(dir, s);
  return std::nullopt;
}

namespace {

// Undo (back) or redo the step: the current versions are linked (or their appended bytes copied)
// into the folder, then one journal puts the other versions in place and flips the mark.
UndoResult TakeStep(const LockedDirectory& lockedDir, bool back) {
  const std::string& dir = lockedDir.path();
  const std::string folder = Folder(dir);
  const std::string undoDir = std::string(kUndoFolder) + "/";
  UndoResult result;
  LoadedSteps().erase(folder);  // undo and redo rewrite step files: read them afresh
  const std::vector<Step> steps = LoadSteps(dir);
  const Step* step = nullptr;
  if (back) {
    for (auto it = steps.rbegin(); it != steps.rend() && !step; ++it)
      if (it->state == kDone) step = &*it;
  } else {
    for (const Step& s : steps)
      if (s.state == kUndone) {
        step = &s;
        break;
      }
  }
  if (!step) {
    result.nothing = true;
    return result;
  }
  const char restore = back ? 'B' : 'A', keep = back ? 'A' : 'B';
  // Every version the step needs is there before anything is changed.
  for (const Entry& e : step->entries) {
    const bool needed = e.patched || (e.tail ? !back : (back ? e.beforeExists : e.afterExists));
    const std::string path = e.patched ? folder + (back ? RangesName(step->number) : RedoName(step->number))
                                       : folder + VersionName(step->number, e.tail ? 'T' : restore, e.name);
    if (needed && !platform::FileExists(path)) {
      result.failure = platform::FailureOf(path, ENOENT);
      return result;
    }
  }
  std::vector<std::string> prepared;
  auto unprepare = [&] {
    for (const auto& f : prepared) ::unlink(f.c_str());
  };
  // Undo saves what the ranges of the files written in place hold now, for redo; the journal
  // then puts the old bytes back.
  const std::string ranges = RangesName(step->number), redo = RedoName(step->number);
  std::vector<std::string> patched;
  for (const Entry& e : step->entries)
    if (e.patched) patched.push_back(e.name);
  if (back && !patched.empty()) {
    if (!SaveRedoRanges(dir, folder + ranges, patched, folder + redo)) {
      result.failure = platform::FailureOf(folder + redo);
      ::unlink((folder + redo).c_str());
      return result;
    }
    prepared.push_back(folder + redo);
  }
  Journal journal;
  for (const Entry& e : step->entries) {
    if (e.patched) {
      journal.PutRanges(e.name, undoDir + (back ? ranges : redo), back);
      continue;
    }
    if (e.tail) {
      const std::string tail = VersionName(step->number, 'T', e.name);
      if (back) {
        if (!CopyRange(dir + e.name, e.before, e.after - e.before, folder + tail)) {
          result.failure = platform::FailureOf(folder + tail);
          ::unlink((folder + tail).c_str());
          unprepare();
          return result;
        }
        prepared.push_back(folder + tail);
        journal.SetLength(e.name, static_cast<uint64_t>(e.before));
      } else {
        journal.AppendFrom(e.name, undoDir + tail, static_cast<uint64_t>(e.before));
      }
      continue;
    }
    const bool nowExists = back ? e.afterExists : e.beforeExists;
    const bool thenExists = back ? e.beforeExists : e.afterExists;
    if (nowExists && platform::FileExists(dir + e.name)) {
      const std::string kept = folder + VersionName(step->number, keep, e.name);
      if (!Relink(dir + e.name, kept)) {
        result.failure = platform::FailureOf(kept);
        unprepare();
        return result;
      }
      prepared.push_back(kept);
    }
    if (thenExists)
      journal.Rename(undoDir + VersionName(step->number, restore, e.name), e.name);
    else
      journal.Remove(e.name);
  }
  const char mark = back ? kUndone : kDone;
  journal.WriteBytes(undoDir + StepName(step->number), kStateOffset, &mark, 1);
  // The step reaches the disk before the journal relies on it.
  {
    platform::Fd stepFile(platform::OpenRegularFile(folder + StepName(step->number), O_RDONLY));
    if (!stepFile.ok() || ::fsync(stepFile.get()) != 0) {
      result.failure = platform::FailureOf(folder + StepName(step->number));
      unprepare();
      return result;
    }
  }
  platform::SyncDirectory(folder);
  if (!journal.Commit(dir)) {
    result.failure = platform::FailureOf(journal.failedPath());
    unprepare();
    return result;
  }
  if (!journal.Apply(dir)) {
    result.failure = platform::FailureOf(journal.failedPath());
    return result;  // the journal stays: the next run finishes it
  }
  if (!back) {  // the appended and rewritten bytes are in place again
    for (const Entry& e : step->entries)
      if (e.tail) ::unlink((folder + VersionName(step->number, 'T', e.name)).c_str());
    if (!patched.empty()) ::unlink((folder + redo).c_str());
  }
  platform::SyncDirectory(folder);
  result.step = InfoOf(dir, *step);
  result.step.undone = back;
  return result;
}

}  // namespace

UndoResult UndoLastStep(const LockedDirectory& dir) { return TakeStep(dir, true); }
UndoResult RedoNextStep(const LockedDirectory& dir) { return TakeStep(dir, false); }

void RecoverUndoFolder(const std::string& dir) {
  const std::string folder = Folder(dir);
  struct stat st{};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  Pending p;
  if (ReadPending(dir, p)) FinishStep(dir, p, p.what, -1);
  ::unlink((folder + kPendingFile).c_str());
  ::unlink((folder + kNewStepFile).c_str());
  // Versions a killed undo or redo prepared but never used, and files of no step.
  const std::vector<std::string> files = platform::ListRegularFiles(folder);
  std::map<int64_t, char> states;
  for (const Step& s : LoadSteps(dir, files, Remembered::kKeep)) states[s.number] = s.state;
  bool removed = false;
  for (const auto& file : files) {
    int64_t n;
    char kind;
    std::string name;
    bool keep = false;
    if (ParseFolderName(file, n, kind, name)) {
      auto it = states.find(n);
      if (it != states.end()) keep = kind == 'S' || kind == 'P' || (it->second == kDone ? kind == 'B' : kind != 'B');
    }
    if (!keep) {
      ::unlink((folder + file).c_str());
      removed = true;
    }
  }
  if (removed) platform::SyncDirectory(folder);
}

std::vector<std::string> CheckUndoFolder(const std::string& dir) {
  std::vector<std::string> problems;
  const std::string folder = Folder(dir);
  struct stat st{};
  if (::lstat(folder.c_str(), &st) != 0) return problems;
  if (!S_ISDIR(st.st_mode)) {
    problems.push_back(std::string(kUndoFolder) + ": is not a folder");
    return problems;
  }
  std::set<int64_t> readable;
  for (const Step& s : LoadSteps(dir)) readable.insert(s.number);
  for (const auto& file : platform::ListRegularFiles(folder)) {
    int64_t n;
    char kind;
    std::string name;
    if (ParseFolderName(file, n, kind, name) && kind == 'S' && !readable.count(n))
      problems.push_back(std::string(kUndoFolder) + "/" + file + ": cannot be read as a step");
  }
  bool undoneSeen = false;
  for (const Step& s : LoadSteps(dir)) {
    const std::string label = std::string(kUndoFolder) + "/" + StepName(s.number);
    if (s.state == kUndone) undoneSeen = true;
    if (s.state == kDone && undoneSeen) problems.push_back(label + ": done after a step that is undone");
    for (const Entry& e : s.entries) {
      char kind = 0;
      if (e.patched) {
        for (const std::string& file : {RangesName(s.number), RedoName(s.number)}) {
          if (file == RedoName(s.number) && s.state != kUndone) continue;
          std::string saved;
          uint64_t length = 0;
          std::vector<SavedRange> records, ranges;
          size_t whole = 0;
          if (!platform::FileExists(folder + file))
            problems.push_back(label + ": the saved bytes of " + e.name + " are missing");
          else if (!platform::ReadWholeFile(folder + file, saved) || !ParseRanges(saved, records, whole) ||
                   !RangesOf(records, e.name, length, ranges))
            problems.push_back(label + ": the saved bytes of " + e.name + " cannot be read");
        }
        continue;
      }
      if (e.tail)
        kind = s.state == kUndone ? 'T' : 0;
      else if (s.state == kDone && e.beforeExists)
        kind = 'B';
      else if (s.state == kUndone && e.afterExists)
        kind = 'A';
      if (kind && !platform::FileExists(folder + VersionName(s.number, kind, e.name)))
        problems.push_back(label + ": the saved version of " + e.name + " is missing");
    }
  }
  return problems;
}

}  // namespace plumo::db
