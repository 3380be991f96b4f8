// Menu files: the header, the entries, and the operations that add, remove, rename and rewrite
// them.
#include "db/menu_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <strings.h>
#include <unordered_set>

#include "db/database.h"
#include "db/undo.h"
#include "platform/atomic_file.h"
#include "platform/file_ops.h"
#include "platform/output_guard.h"

namespace plumo::db {
namespace {

using platform::Fd;
using platform::SizeOf;

// Treats a menu file as a row of fixed-size records: record 0 is a header with the tag in its
// categories field, and the recipe entries follow from record 1. Header writes, appends and
// updates by key patch the file in place, after handing the bytes they will overwrite to
// KeepOldBytes. Inserting, moving, removing and filtering build the new content in memory and swap
// it in through a temporary file. Renaming, deleting, inserting, moving and removing an entry also
// open an UndoStep before they touch the disk. An empty Failure means success.
bool IsTag(const uint8_t* record, std::string_view tag) { return RecordCategories(record) == tag; }

// Rewrites the records from `first` on of one file in place where `change` alters them.
platform::Failure UpdateFile(const std::string& path, int first, int32_t key,
                             const std::function<void(RecipeRecord&)>& change) {
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes)) return platform::FailureOf(path);
  size_t count = bytes.size() / kRecordSize;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  bool any = false;
  // This pass stops at the first match, so a file without the key is neither handed to
  // KeepOldBytes nor opened for writing.
  for (size_t i = static_cast<size_t>(first); i < count && !any; ++i) any = RecordKey(p + i * kRecordSize) == key;
  if (!any) return {};
  std::vector<ByteRange> ranges;
  for (size_t i = static_cast<size_t>(first); i < count; ++i)
    if (RecordKey(p + i * kRecordSize) == key) ranges.push_back({i * kRecordSize, kRecordSize});
  // The old bytes are kept before the file is opened, since keeping them may put another file
  // under this path.
  if (!KeepOldBytes(path, ranges)) return platform::FailureOf(path);
  Fd fd(platform::OpenRegularFile(path, O_RDWR | O_NOFOLLOW));
  if (!fd.ok()) return platform::FailureOf(path);
  bool ok = true;
  // A failed write does not end the loop: the remaining records are still tried, and the failure
  // is reported after the close.
  for (const ByteRange& range : ranges) {
    RecipeRecord r = RecipeRecord::Parse(p + range.offset);
    change(r);
    RecordBytes out = r.Bytes();
    if (!platform::WriteAt(fd.get(), out.data(), out.size(), static_cast<off_t>(range.offset))) ok = false;
  }
  // Close() stands first so that it runs even when a write failed.
  if (!(fd.Close() && ok)) return platform::FailureOf(path);
  return {};
}

}  // namespace

std::optional<MenuHeader> IsMenuFile(const std::string& path) {
  Fd fd(platform::OpenRegularFile(path, O_RDONLY));
  if (!fd.ok()) return std::nullopt;
  uint8_t header[kRecordSize];
  if (platform::ReadAt(fd.get(), header, kRecordSize, 0) != kRecordSize) return std::nullopt;
  // Only kMenuTag counts, so a file tagged as a rebuilt menu is not taken for a menu here.
  if (!IsTag(header, kMenuTag)) return std::nullopt;
  return MenuHeader{std::string(RecordTitle(header)), std::string(RecordCategories(header))};
}

void ForEachMenuFile(const std::string& dir,
                     const std::function<void(const std::string& path, const MenuHeader& header)>& action) {
  for (const auto& name : platform::ListRegularFiles(dir)) {
    if (IsDatabaseFileName(name)) continue;
    // The parts are joined without a separator, so `dir` has to end in '/'.
    std::string path = dir + name;
    if (auto header = IsMenuFile(path)) action(path, *header);
  }
}

// An unreadable file and a menu with no entries both give an empty list, and the tag is not
// checked; a caller that must tell them apart has to ask IsMenuFile first.
std::vector<RecipeRecord> ReadMenuEntries(const std::string& path) {
  std::vector<RecipeRecord> entries;
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes)) return entries;
  size_t count = bytes.size() / kRecordSize;
  // The test keeps count - 1 from wrapping round to a huge size when the file holds no whole
  // record.
  if (count > 1) entries.reserve(count - 1);
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  for (size_t i = 1; i < count; ++i) entries.push_back(RecipeRecord::Parse(p + i * kRecordSize));
  return entries;
}

RecordBytes MenuHeaderBytes(const std::string& name, const std::string& tag) {
  RecipeRecord header;
  header.title = name;
  header.categories = tag;
  return header.Bytes();  // both 32-bit fields are 0: the eight zero bytes
}

platform::Failure CreateMenuFile(const LockedDirectory& /*dir*/, const std::string& path, const std::string& name) {
  // Remembered so that a failed write removes only a file made by this call.
  bool existed = platform::FileExists(path);
  // A file the undo folder shares is left to it: the new one is made afresh.
  struct stat st{};
  // With a second hard link, O_TRUNC would empty the undo folder's copy as well; unlinking takes
  // away this name only. lstat looks at a symbolic link itself, not at its target.
  if (existed && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1 &&
      ::unlink(path.c_str()) == 0)
    existed = false;
  // O_NOFOLLOW makes the open fail on a symbolic link instead of writing to its target. An
  // existing menu loses its entries here.
  Fd fd(platform::OpenRegularFile(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW));
  if (!fd.ok()) return platform::FailureOf(path);
  RecordBytes header = MenuHeaderBytes(name);
  bool ok = platform::WriteAt(fd.get(), header.data(), header.size(), 0);
  ok = fd.Close() && ok;
  // A new file that did not get its header goes again: a 0-byte file would be no menu at all.
  if (ok) return {};
  // The failure is taken before the unlink, which could change errno.
  const platform::Failure failure = platform::FailureOf(path);
  if (!existed) ::unlink(path.c_str());
  return failure;
}

platform::Failure WriteMenuHeader(const LockedDirectory& /*dir*/, const std::string& path, const std::string& name,
                                  const std::string& tag) {
  // Only record 0 is overwritten, so the entries after it need no keeping.
  if (!KeepOldBytes(path, {{0, kRecordSize}})) return platform::FailureOf(path);
  // Without O_CREAT a missing file is an error, so no menu consisting of a header alone appears by
  // accident.
  Fd fd(platform::OpenRegularFile(path, O_WRONLY | O_NOFOLLOW));
  if (!fd.ok()) return platform::FailureOf(path);
  RecordBytes header = MenuHeaderBytes(name, tag);
  bool ok = platform::WriteAt(fd.get(), header.data(), header.size(), 0);
  if (!(fd.Close() && ok)) return platform::FailureOf(path);
  return {};
}

platform::Failure AppendMenuEntries(const LockedDirectory& /*dir*/, const std::string& path,
                                    const std::vector<RecipeRecord>& records) {
  // What follows the last whole record is all this overwrites (before the file is opened: a
  // file given a copy of its own is another file).
  const int64_t length = platform::FileSize(path);
  // In a file of 300 bytes the whole records end at 260, so the 40 bytes from there on are kept. A
  // negative length skips this step and leaves the open below to report the failure.
  if (length >= 0 && !KeepOldBytes(path, {{static_cast<uint64_t>(length / kRecordSize * kRecordSize), kToTheEnd}}))
    return platform::FailureOf(path);
  Fd fd(platform::OpenRegularFile(path, O_WRONLY | O_NOFOLLOW));
  if (!fd.ok()) return platform::FailureOf(path);
  // The size is taken again from the open descriptor, as that is the file about to be written.
  int64_t size = SizeOf(fd.get());
  if (size < 0) return platform::FailureOf(path);
  // After the last whole record: a torn partial record is overwritten, never extended.
  off_t at = static_cast<off_t>(size / kRecordSize * kRecordSize);
  std::string bytes(records.size() * kRecordSize, '\0');
  for (size_t i = 0; i < records.size(); ++i)
    records[i].Serialize(reinterpret_cast<uint8_t*>(bytes.data()) + i * kRecordSize);
  bool ok = platform::WriteAt(fd.get(), bytes.data(), bytes.size(), at);
  // A torn tail is shorter than one record, so any appended record covers it; the cut matters when
  // `records` is empty, where a file of 300 bytes shrinks to 260.
  if (ok && at + static_cast<off_t>(bytes.size()) < size)
    ok = ::ftruncate(fd.get(), at + static_cast<off_t>(bytes.size())) == 0;
  if (!(fd.Close() && ok)) return platform::FailureOf(path);
  return {};
}

platform::Failure AppendMenuEntry(const LockedDirectory& dir, const std::string& path, const RecipeRecord& record) {
  return AppendMenuEntries(dir, path, {record});
}

platform::Failure UpdateEntriesByKey(const LockedDirectory& lockedDir, int32_t key,
                                     const std::function<void(RecipeRecord&)>& change, bool withIndex) {
  const std::string& dir = lockedDir.path();
  platform::Failure first;  // every file is tried; the first failure is told
  for (const auto& name : platform::ListRegularFiles(dir)) {
    std::string path = dir + name;
    platform::Failure failure;
    // The index is caught here even without withIndex, and is then left alone. Its recipes start
    // at record 0, a menu's at record 1: the header's key field is 0, which would match a recipe
    // whose text starts at offset 0.
    if (name == kIndexFile) {
      if (withIndex) failure = UpdateFile(path, 0, key, change);
    } else if (!IsDatabaseFileName(name) && IsMenuFile(path)) {
      failure = UpdateFile(path, 1, key, change);
    }
    // Files changed before or after the failing one stay changed, so a failure does not mean that
    // nothing was written.
    if (failure && !first) first = failure;
  }
  return first;
}

platform::Failure FilterMenuFile(const LockedDirectory& lockedDir, const std::string& path,
                                 const std::string& dropMenuPath) {
  const std::string& dir = lockedDir.path();
  // The keys to drop: every record of the drop menu from 1 on (never its header).
  std::string drop;
  if (!platform::ReadWholeFile(dropMenuPath, drop)) return platform::FailureOf(dropMenuPath);
  std::unordered_set<int32_t> keys;
  const auto* d = reinterpret_cast<const uint8_t*>(drop.data());
  // Starting at 1 matters: the header's key 0 in the set would drop the recipe whose text is at
  // offset 0.
  for (size_t i = 1; i < drop.size() / kRecordSize; ++i) keys.insert(RecordKey(d + i * kRecordSize));

  std::string in;
  if (!platform::ReadWholeFile(path, in)) return platform::FailureOf(path);
  std::string out;
  out.reserve(in.size());
  const auto* p = reinterpret_cast<const uint8_t*>(in.data());
  // The whole-record count leaves a torn tail out of the new file.
  for (size_t i = 0; i < in.size() / kRecordSize; ++i) {
    const uint8_t* rec = p + i * kRecordSize;
    // A record with the menu tag stays whatever its key, because the header's 0 may be among the
    // keys to drop.
    if (IsTag(rec, kMenuTag) || !keys.count(RecordKey(rec)))
      out.append(reinterpret_cast<const char*>(rec), kRecordSize);
  }
  if (!platform::ReplaceWholeFile(dir + kMenuTempFile, path, out)) return platform::FailureOf(path);
  return {};
}

platform::Failure RenameMenuFile(const LockedDirectory& dir, const std::string& path, const std::string& newPath,
                                 const std::string& name) {
  // Both names belong to the step, since the old one disappears and the new one appears.
  UndoStep step(dir, "rename " + UndoMenuLabel(path) + " to '" + name + "'",
                {NameInDir(dir.path(), path), NameInDir(dir.path(), newPath)});
  // Counted before the rename, while the file still stands at the old path.
  step.SetRecipes(CountMenuEntries(path));
  // rename(2) replaces a file that already stands at newPath. With equal paths it does nothing,
  // and only the header changes.
  if (::rename(path.c_str(), newPath.c_str()) != 0) return platform::FailureOf(path);
  // If this fails the file already has its new path but may still carry the old name in its
  // header; the directory is synced all the same and the failure returned.
  const platform::Failure failure = WriteMenuHeader(dir, newPath, name);
  platform::SyncDirectory(dir.path());
  return failure;
}

platform::Failure DeleteMenuFile(const LockedDirectory& dir, const std::string& path) {
  UndoStep step(dir, "delete " + UndoMenuLabel(path), {NameInDir(dir.path(), path)});
  // The count comes from the file's size, so it has to be taken before the unlink.
  step.SetRecipes(CountMenuEntries(path));
  if (::unlink(path.c_str()) != 0) return platform::FailureOf(path);
  platform::SyncDirectory(dir.path());
  return {};
}

namespace {

// The whole records of a menu file (a trailing partial record is left out); false when the
// file cannot be read or holds no header.
platform::Failure ReadMenuBytes(const std::string& path, std::string& bytes, size_t& records) {
  if (!platform::ReadWholeFile(path, bytes)) return platform::FailureOf(path);
  records = bytes.size() / kRecordSize;
  // Cutting the tail here means that the rewrites built from these bytes hold whole records only.
  bytes.resize(records * kRecordSize);
  // One whole record is enough to pass: the tag is not checked.
  if (records < 1) return platform::Refusal(path, "no menu header");
  return {};
}

// `i` may equal the record count, which gives the end of the bytes; InsertMenuEntry uses that with
// a length of 0.
const char* RecordAt(const std::string& bytes, size_t i) { return bytes.data() + i * kRecordSize; }

platform::Failure ReplaceMenuFile(const LockedDirectory& dir, const std::string& path, const std::string& bytes) {
  if (!platform::ReplaceWholeFile(dir.path() + platform::kRewriteTempFile, path, bytes)) return platform::FailureOf(path);
  return {};
}

}  // namespace

bool ReadMenuRecord(const std::string& path, int i, RecipeRecord& out) {
  if (i < 0) return false;
  Fd fd(platform::OpenRegularFile(path, O_RDONLY));
  if (!fd.ok()) return false;
  uint8_t bytes[kRecordSize];
  // Record 0 is the header, so entries are asked for from 1 on. A position past the end gives a
  // short read and false, with `out` untouched; the cast before the multiplication keeps the
  // offset in off_t.
  if (platform::ReadAt(fd.get(), bytes, kRecordSize, static_cast<off_t>(i) * kRecordSize) != kRecordSize) return false;
  out = RecipeRecord::Parse(bytes);
  return true;
}

// Works from the size alone, without reading the tag: 390 bytes are 3 records, so 2 entries after
// the header.
int32_t CountMenuEntries(const std::string& path) {
  const int64_t size = platform::FileSize(path);
  if (size < kRecordSize) return 0;
  return static_cast<int32_t>(size / kRecordSize - 1);
}

CopyResult InsertMenuEntry(const LockedDirectory& dir, const std::string& path, int position, const RecipeRecord& entry,
                           platform::Failure* failure) {
  platform::Failure ignored;
  // Lets the rest of the method record a failure without testing for a null pointer.
  platform::Failure& why = failure != nullptr ? *failure : ignored;
  UndoStep step(dir, "copy '" + entry.title + "' to " + UndoMenuLabel(path), {NameInDir(dir.path(), path)});
  step.SetRecipes(1);
  std::string in;
  size_t records = 0;
  if ((why = ReadMenuBytes(path, in, records))) return CopyResult::kFailed;
  for (size_t i = 1; i < records; ++i) {
    // A recipe may stand in a menu once, with its text offset as the key. This result leaves the
    // failure empty, so callers must look at the CopyResult.
    if (RecordKey(reinterpret_cast<const uint8_t*>(RecordAt(in, i))) == entry.textOffset) return CopyResult::kAlreadyThere;
  }
  // Entry E becomes record p; after the last record when the file has fewer.
  size_t p = position < 1 ? 1 : static_cast<size_t>(position);
  if (p > records) p = records;
  const RecordBytes e = entry.Bytes();
  std::string out;
  out.reserve((records + 1) * kRecordSize);
  out.append(in.data(), p * kRecordSize);
  out.append(reinterpret_cast<const char*>(e.data()), e.size());
  out.append(RecordAt(in, p), (records - p) * kRecordSize);
  why = ReplaceMenuFile(dir, path, out);
  return why ? CopyResult::kFailed : CopyResult::kCopied;
}

platform::Failure MoveMenuEntry(const LockedDirectory& dir, const std::string& path, int o, int n) {
  UndoStep step(dir, "reorder " + UndoMenuLabel(path), {NameInDir(dir.path(), path)});
  step.SetRecipes(1);
  std::string in;
  size_t records = 0;
  if (platform::Failure failure = ReadMenuBytes(path, in, records)) return failure;
  const int count = static_cast<int>(records) - 1;
  if (o < 1 || o > count) return platform::Refusal(path, "no entry " + std::to_string(o));
  // The step opened with a general label because the title is known only once the file is read and
  // `o` is found in range.
  step.SetWhat("move '" + std::string(RecordTitle(reinterpret_cast<const uint8_t*>(RecordAt(in, static_cast<size_t>(o))))) +
               "' in " + UndoMenuLabel(path));
  // A drop below the last row is a move to the end: n within 1..count, so j reaches it.
  n = std::clamp(n, 1, count);
  if (n == o) return {};  // the order is unchanged: nothing to write
  std::string out;
  out.reserve(in.size());
  const char* moved = RecordAt(in, static_cast<size_t>(o));
  // Moving 1 to 3 in A B C D skips A, copies B, then writes C and A at j = 3, giving B C A D.
  // Moving 3 to 1 writes C before A and skips the old C, giving C A B D. The header at j = 0 is
  // always copied first, as `o` and `n` are at least 1.
  for (int j = 0; j <= count; ++j) {
    const char* rec = RecordAt(in, static_cast<size_t>(j));
    if (j == n) {
      if (n > o) {
        out.append(rec, kRecordSize);
        out.append(moved, kRecordSize);
      } else {
        out.append(moved, kRecordSize);
        out.append(rec, kRecordSize);
      }
    } else if (j != o) {
      out.append(rec, kRecordSize);
    }
  }
  return ReplaceMenuFile(dir, path, out);
}

platform::Failure RemoveMenuEntry(const LockedDirectory& dir, const std::string& path, int i) {
  std::string menu;
  size_t records = 0;
  if (platform::Failure failure = ReadMenuBytes(path, menu, records)) return failure;
  // Testing i < 1 first keeps a negative number from reaching the unsigned cast, and also protects
  // the header from removal.
  if (i < 1 || static_cast<size_t>(i) >= records) return platform::Refusal(path, "no entry " + std::to_string(i));
  // The step opens only after the entry is known to exist, and takes its title before the erase
  // below.
  UndoStep step(dir, "remove '" + std::string(RecordTitle(reinterpret_cast<const uint8_t*>(RecordAt(menu, static_cast<size_t>(i))))) +
                         "' from " + UndoMenuLabel(path),
                {NameInDir(dir.path(), path)});
  step.SetRecipes(1);
  menu.erase(static_cast<size_t>(i) * kRecordSize, kRecordSize);
  return ReplaceMenuFile(dir, path, menu);
}

// With "/r/" as the directory, "/r/A.MNU" gives "A.MNU", while "/r/sub/A.MNU" and "/r/" itself
// give an empty string. A directory without its final '/' gives an empty string too, because the
// rest would begin with the slash.
std::string NameInDir(const std::string& dir, const std::string& path) {
  if (path.size() <= dir.size() || path.compare(0, dir.size(), dir) != 0) return {};
  std::string name = path.substr(dir.size());
  return name.find('/') == std::string::npos ? name : std::string{};
}

bool IsDatabaseFileName(const std::string& name) {
  return name == kIndexFile || name == kTextFile || name == kCategoryFile;
}

bool IsMenuFileNameChar(unsigned char c) {
  // Space (32), '/' (47) and all codes from 127 up are refused, so a menu name can neither lead
  // into a subdirectory nor bring in bytes outside ASCII.
  return c == 33 || (c >= 35 && c <= 41) || c == 45 || c == 46 || (c >= 48 && c <= 57) || (c >= 64 && c <= 90) ||
         (c >= 94 && c <= 123) || c == 125 || c == 126;
}

std::string MakeMenuFileName(const std::string& dir, const std::string& menuName) {
  std::string stem;
  for (char c : menuName) {
    // The limit counts accepted characters only: "Soups & Stews" loses its spaces and becomes
    // "Soups&St".
    if (stem.size() == 8) break;
    if (IsMenuFileNameChar(static_cast<unsigned char>(c))) stem += c;
  }
  std::string name = stem + kMenuExtension;
  // A name starting with '.' is hidden from every directory scan, so it counts as taken.
  // Any directory entry counts as taken, a dangling symbolic link too: creating the menu through
  // it would write outside the directory.
  // The files the import and the search write themselves are never given to another menu: the
  // next run would overwrite it.
  auto taken = [&](const std::string& file) {
    // Compared without regard to case, so a spelling that differs only in case is reserved as
    // well.
    if (::strcasecmp(file.c_str(), kImportMenuFile) == 0 || ::strcasecmp(file.c_str(), kSearchMenuFile) == 0)
      return true;
    struct stat st{};
    return ::lstat((dir + file).c_str(), &st) == 0;
  };
  // A name with no usable character leaves the stem empty and becomes MENU2, then MENU3 and so on
  // until one is free. Nothing is created here, so the name is free only as of this check.
  for (int counter = 2; stem.empty() || stem[0] == '.' || taken(name); ++counter) {
    stem = "MENU" + std::to_string(counter);
    name = stem + kMenuExtension;
  }
  return dir + name;
}

}  // namespace plumo::db
