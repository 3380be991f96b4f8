// The export of one menu to a recipe text file.
#include "exchange/export_engine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "db/database.h"
#include "exchange/out_file.h"
#include "exchange/recipe_text_reader.h"
#include "platform/atomic_file.h"
#include "platform/file_ops.h"
#include "platform/output_guard.h"

namespace plumo::exchange {

namespace {

// Counted after CR bytes are dropped and without the CR LF that the export adds.
constexpr size_t kMaxTextLine = 255;

using platform::Fd;

// Reads recipe texts from PLUMO.DRC. Texts read one after another (as an import stores them) are
// served from a read-ahead window, others by one positioned read of exactly their length.
class TextFetcher {
 public:
  explicit TextFetcher(int fd, int64_t fileSize) : fd_(fd), fileSize_(fileSize) {}
  // The bytes of [offset, offset + length) that lie inside the file; false on a read error.
  bool Fetch(int64_t offset, int64_t length, std::string_view& out) {
    // The view points into window_, so it holds only until the next Fetch. A missing file or a
    // range outside it gives an empty view and true; the caller notices by comparing sizes.
    out = {};
    if (fd_ < 0 || offset < 0 || length <= 0 || offset >= fileSize_) return true;
    // A text running past the end is shortened: offset 900 and length 300 in a file of 1000 bytes
    // leave 100.
    length = std::min(length, fileSize_ - offset);
    if (offset >= windowStart_ && offset + length <= windowStart_ + static_cast<int64_t>(windowSize_)) {
      out = std::string_view(window_.data() + (offset - windowStart_), static_cast<size_t>(length));
      return true;
    }
    // The initial window (start -1, size 0) matches no offset, so the first text is read at its
    // exact length. A second text starting where the first ended counts as sequential and fetches
    // up to 1 MiB.
    bool sequential = offset >= windowStart_ && offset <= windowStart_ + static_cast<int64_t>(windowSize_);
    int64_t want = sequential ? std::max<int64_t>(length, kReadAhead) : length;
    want = std::min(want, fileSize_ - offset);
    // The buffer only grows, so windowSize_ and not window_.size() tells how many bytes are valid.
    if (window_.size() < static_cast<size_t>(want)) window_.resize(static_cast<size_t>(want));
    size_t got = 0;
    while (got < static_cast<size_t>(want)) {
      ssize_t n = platform::ReadAt(fd_, window_.data() + got, static_cast<size_t>(want) - got,
                                   static_cast<off_t>(offset + static_cast<int64_t>(got)));
      if (n < 0) return false;
      // End of file came early because the file shrank; the view is then shorter than asked.
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    windowStart_ = offset;
    windowSize_ = got;
    out = std::string_view(window_.data(), std::min<size_t>(got, static_cast<size_t>(length)));
    return true;
  }

 private:
  static constexpr int64_t kReadAhead = 1 << 20;
  int fd_;
  int64_t fileSize_;
  std::vector<char> window_;
  int64_t windowStart_ = -1;
  size_t windowSize_ = 0;
};

}  // namespace

// For an overwrite of a regular file: opens a new file beside it (in the folder of the file a link
// names), with its permissions, to be renamed over it once complete, so that a failure leaves
// the old file whole. `target` is then the file to replace and `temp` the new one; `target` stays
// empty when the file is written in place: no regular file (a device), or a folder that takes no
// new file. False (errno set) when the
// new file cannot be made.
bool OpenBeside(const std::string& path, OutFile& out, std::string& temp, std::string& target) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return false;
  const std::string resolved = real;
  std::free(real);
  struct stat st{};
  if (::stat(resolved.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    temp = path;
    return true;
  }
  const size_t slash = resolved.rfind('/');
  std::string pattern = resolved.substr(0, slash + 1) + "." + resolved.substr(slash + 1) + ".new-XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    temp = path;  // a folder that takes no new file: the file is written in place
    return true;
  }
  if (fd < 0) return false;
  (void)::fchmod(fd, st.st_mode & 07777);
  ::close(fd);
  if (!out.Open(pattern, O_WRONLY | O_TRUNC)) {
    const int err = errno;
    ::unlink(pattern.c_str());
    errno = err;
    return false;
  }
  temp = pattern;
  target = resolved;
  return true;
}

bool CommitBeside(const std::string& temp, const std::string& target) {
  if (::rename(temp.c_str(), target.c_str()) != 0) return false;
  platform::SyncDirectory(target.substr(0, target.rfind('/') + 1));
  return true;
}

bool OpenExportFile(const std::string& exportPath, const std::function<ExistingFile()>& askIfExists, bool mayAppend,
                    OutFile& out, std::string& writing, std::string& replaced, bool& created, ExportResult& result) {
  writing = exportPath;
  replaced.clear();
  created = false;
  if (!platform::FileExists(exportPath)) {
    if (!out.Open(exportPath, O_WRONLY | O_CREAT | O_EXCL | O_APPEND, /*output=*/true)) {
      result.failure = out.failure();
      return false;
    }
    created = true;
    return true;
  }
  const ExistingFile choice = askIfExists ? askIfExists() : ExistingFile::Cancel;
  if (choice == ExistingFile::Cancel) {
    result.cancelled = true;
    return false;
  }
  const bool append = choice == ExistingFile::Append && mayAppend;
  if (!append && !OpenBeside(exportPath, out, writing, replaced)) {
    result.failure = platform::FailureOf(exportPath);
    return false;
  }
  if (replaced.empty() && !out.Open(exportPath, O_WRONLY | O_APPEND | (append ? 0 : O_TRUNC), /*output=*/true)) {
    result.failure = out.failure();
    return false;
  }
  created = !replaced.empty();
  return true;
}

void AppendExportBlock(const db::RecipeRecord& record, std::string_view text, std::string& out) {
  out.append(kExportHeaderLine);
  out.append("\r\n\r\n     Title: ");
  out.append(record.title.substr(0, db::kFieldCapacity));
  out.append("\r\nCategories: ");
  out.append(record.categories.substr(0, db::kFieldCapacity));
  out.append("\r\n");
  // Lines end at LF; CR bytes are dropped; a line keeps 255 characters. Bytes after the last LF
  // form no line.
  //
  // The import takes the first blank of the first text line and up to two of every other line;
  // each line gets them back here, so that importing the file gives back the stored text byte for
  // byte (and a stored "-----" line stays text). A line too long for its blanks within 255
  // characters goes without them when the import keeps it as it is: neither a blank first nor an
  // end line.
  std::string line;
  bool first = true;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p != end) {
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (!lf) break;
    std::string_view piece(p, static_cast<size_t>(lf - p));
    if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    if (piece.find('\r') != std::string_view::npos) {
      line.clear();
      for (char c : piece)
        if (c != '\r') line.push_back(c);
      piece = line;
    }
    std::string_view blanks = first ? " " : "  ";
    first = false;
    if (blanks.size() + piece.size() > kMaxTextLine && piece.front() != ' ' && !IsEndLine(piece)) blanks = {};
    out.append(blanks);
    out.append(piece.substr(0, kMaxTextLine - blanks.size()));
    out.append("\r\n");
    p = lf + 1;
  }
  out.append("-----\r\n\r\n");
}

ExportResult WriteExportFile(const db::HeldDirectory& lockedDir, const std::string& menuPath, const std::string& exportPath,
                             const std::function<ExistingFile()>& askIfExists, const platform::Progress& progress,
                             const platform::StopRequested& stopRequested) {
  const std::string& dir = lockedDir.path();
  ExportResult result;
  // The menu is opened first, so that an unusable menu leaves the export file alone.
  Fd menu(platform::OpenRegularFile(menuPath, O_RDONLY));
  struct stat st{};
  if (menu.get() < 0 || ::fstat(menu.get(), &st) != 0) {
    result.failure = platform::FailureOf(menuPath);
    return result;
  }
  const int64_t total = static_cast<int64_t>(st.st_size) / db::kRecordSize;
  if ((result.failure = platform::RefuseOutputPath(dir, exportPath))) return result;

  OutFile out(4 << 20);
  bool created = false;
  std::string writing, replaced;  // an overwritten regular file: the new one is written beside it first
  if (!OpenExportFile(exportPath, askIfExists, /*mayAppend=*/true, out, writing, replaced, created, result)) return result;
  // On a failure from here on, a file this export created goes again: it would hold a cut recipe.
  // An overwritten file stays as it was until the new one is complete.
  struct RemoveOnFailure {
    const bool& created;
    const std::string& path;
    const platform::Failure& failure;
    ~RemoveOnFailure() {
      if (created && failure) ::unlink(path.c_str());
    }
  } removeOnFailure{created, writing, result.failure};

  Fd drc(platform::OpenRegularFile(dir + db::kTextFile, O_RDONLY));
  int64_t drcSize = 0;
  if (drc.get() >= 0) {
    struct stat ds{};
    if (::fstat(drc.get(), &ds) == 0) drcSize = static_cast<int64_t>(ds.st_size);
  } else if (errno != ENOENT) {
    result.failure = platform::FailureOf(dir + db::kTextFile);
    return result;
  }
  TextFetcher texts(drc.get(), drcSize);

  // The menu is streamed in blocks of whole records; record 0 is the header.
  constexpr size_t kBlockRecords = 4096;
  std::vector<uint8_t> records(kBlockRecords * db::kRecordSize);
  std::string block;
  int64_t next = 1;
  while (next < total && !result.stopped) {
    size_t want = static_cast<size_t>(std::min<int64_t>(kBlockRecords, total - next));
    ssize_t got = platform::ReadAt(menu.get(), records.data(), want * db::kRecordSize, static_cast<off_t>(next) * db::kRecordSize);
    if (got < 0) {
      result.failure = platform::FailureOf(menuPath);
      break;
    }
    size_t n = static_cast<size_t>(got) / db::kRecordSize;
    if (n == 0) break;
    for (size_t i = 0; i < n; ++i) {
      db::RecipeRecord record = db::RecipeRecord::Parse(records.data() + i * db::kRecordSize);
      std::string_view text;
      if (!texts.Fetch(record.textOffset, record.textLength, text)) {
        result.failure = platform::FailureOf(dir + db::kTextFile);
        break;
      }
      // A negative length names no text at all: as unreadable as one outside PLUMO.DRC.
      if (record.textLength < 0 || (record.textLength > 0 && static_cast<int64_t>(text.size()) < record.textLength)) {
        if (result.unreadableTitles.size() < ExportResult::kUnreadableTitlesKept)
          result.unreadableTitles.push_back(record.title);
        ++result.unreadableTexts;
      }
      block.clear();
      AppendExportBlock(record, text, block);
      if (!out.Write(block)) {
        result.failure = out.failure();
        break;
      }
      ++result.exported;
      if (progress) progress(result.exported, total);
      if (stopRequested && stopRequested()) {
        result.stopped = true;
        break;
      }
    }
    if (result.failure) break;
    next += static_cast<int64_t>(n);
  }
  // The written file is made durable, so that a reported success means the bytes are there.
  if (!out.Sync() && !result.failure) result.failure = out.failure();
  if (!out.Close() && !result.failure) result.failure = out.failure();
  // The new file, synced above, takes the old one's place in one step.
  if (!result.failure && !replaced.empty()) {
    if (!platform::CommitFinished(writing, replaced)) result.failure = platform::FailureOf(exportPath);
  }
  return result;
}

}  // namespace plumo::exchange
