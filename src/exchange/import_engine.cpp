#include "exchange/import_engine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "db/database.h"
#include "db/menu_file.h"
#include "db/recipe_record.h"
#include "exchange/index_sequence.h"
#include "exchange/out_file.h"
#include "exchange/recipe_text_reader.h"
#include "platform/file_ops.h"

namespace plumo::exchange {

namespace {

// The index is written whole (through "T PLUMO.IDX") once a batch of stored recipes is big enough:
// at least 10,000 recipes and half as many as the index held at the last commit, and at least half
// a second of work; or 256 MB of text. A killed run loses at most its last batch, and rewriting
// the index costs a small share of the run.
constexpr int32_t kCommitRecords = 10000;
constexpr auto kCommitInterval = std::chrono::milliseconds(500);
constexpr int64_t kCommitTextBytes = 256 << 20;
constexpr size_t kPendingEntryBytes = 1 << 20;
constexpr int kBarLength = 378;

// File descriptor closed on scope exit.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The log files of a run, opened on their first block. Two settings naming the same file share
// one writer, so that its blocks stay in the order they were met.
class LogSet {
 public:
  OutFile* For(const std::string& path) {
    for (auto& log : logs_)
      for (const auto& name : log.names)
        if (name == path) return log.file.get();
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0) {
      for (auto& log : logs_) {
        if (log.dev == st.st_dev && log.ino == st.st_ino) {
          log.names.push_back(path);  // another name of an open log
          return log.file.get();
        }
      }
    }
    Entry e;
    e.names.push_back(path);
    e.file = std::make_unique<OutFile>(1 << 18);
    if (!e.file->Open(path, O_WRONLY | O_CREAT | O_APPEND)) {
      error_ = e.file->ErrorText();
      return nullptr;
    }
    struct stat opened{};
    if (::fstat(e.file->fd(), &opened) == 0) {
      e.dev = opened.st_dev;
      e.ino = opened.st_ino;
    }
    logs_.push_back(std::move(e));
    return logs_.back().file.get();
  }
  // Closes every log; the first failure, or "" when all went well.
  std::string CloseAll() {
    for (auto& log : logs_)
      if (!log.file->Close() && error_.empty()) error_ = log.file->ErrorText();
    logs_.clear();
    return error_;
  }
  const std::string& error() const { return error_; }

 private:
  struct Entry {
    std::vector<std::string> names;
    std::unique_ptr<OutFile> file;
    dev_t dev = 0;
    ino_t ino = 0;
  };
  std::vector<Entry> logs_;
  std::string error_;
};

bool ReadIndexFile(const std::string& path, std::vector<uint8_t>& out) {
  out.clear();
  Fd in;
  in.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in.fd < 0) return false;
  struct stat st{};
  if (::fstat(in.fd, &st) != 0) return false;
  size_t whole = static_cast<size_t>(st.st_size) / db::kRecordSize * db::kRecordSize;
  out.resize(whole);
  size_t done = 0;
  while (done < whole) {
    ssize_t n = platform::ReadAt(in.fd, out.data() + done, whole - done, static_cast<off_t>(done));
    if (n < 0) return false;
    if (n == 0) break;  // shrank under us: keep the whole records read
    done += static_cast<size_t>(n);
  }
  out.resize(done / db::kRecordSize * db::kRecordSize);
  return true;
}

// One run's state, so that the steps read like the designed algorithm.
class ImportRun {
 public:
  ImportRun(const std::string& dir, const ImportSettings& settings, const ImportCallbacks& callbacks)
      : dir_(dir), settings_(settings), cb_(callbacks) {}

  ImportResult Run();

 private:
  void Progress(ImportPhase phase, int64_t done, int64_t total) {
    if (cb_.progress) cb_.progress(phase, done, total);
  }
  bool Fail(const std::string& text) {
    if (result_.error.empty()) result_.error = text;
    return false;
  }
  bool FailErrno(const std::string& path) { return Fail(ErrorText(path, errno != 0 ? errno : EIO)); }
  bool Open();
  int LoadIndex();
  bool CountingPass();
  bool BlockLoop();
  bool Store(const ImportBlock& block, int32_t position);
  bool AppendToLog(const std::string& path, const ImportBlock& block);
  bool Commit();

  const std::string& dir_;
  const ImportSettings& settings_;
  const ImportCallbacks& cb_;
  ImportResult result_;

  Fd in_;
  int64_t inSize_ = 0;
  IndexSequence index_;
  OutFile drc_{4 << 20};
  OutFile menu_{1 << 16};
  LogSet logs_;
  std::vector<uint8_t> pendingEntries_;  // IMPORT.MNU entries written at the next commit
  int32_t uncommitted_ = 0;
  int64_t uncommittedBytes_ = 0;
  int32_t committedStored_ = 0;  // recipes of this run in the index on the disk
  std::chrono::steady_clock::time_point lastCommit_ = std::chrono::steady_clock::now();
  std::string logLines_;
};

bool ImportRun::Open() {
  const std::string& file = settings_.importFile;
  in_.fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (in_.fd < 0) return FailErrno(file);
  struct stat st{};
  if (::fstat(in_.fd, &st) != 0) return FailErrno(file);
  if (!S_ISREG(st.st_mode)) return Fail(file + ": not a regular file");
  inSize_ = static_cast<int64_t>(st.st_size);

  if (!db::EnsureIndexExists(dir_)) return FailErrno(dir_ + db::kIndexFile);
  if (!drc_.Open(dir_ + db::kTextFile, O_WRONLY | O_CREAT | O_APPEND)) return Fail(drc_.ErrorText());
  return true;
}

// Reads PLUMO.IDX into memory; runs on a helper thread during the counting pass.
int ImportRun::LoadIndex() {
  std::vector<uint8_t> records;
  if (!ReadIndexFile(dir_ + db::kIndexFile, records)) return errno != 0 ? errno : EIO;
  index_.Load(records.data(), records.size() / db::kRecordSize);
  return 0;
}

bool ImportRun::CountingPass() {
  const int64_t total = inSize_ == 0 ? 1 : inSize_;
  RecipeTextReader reader(in_.fd, inSize_);
  std::string_view line;
  int64_t bytes = 0, lines = 0;
  while (reader.Next(line)) {
    ++lines;
    bytes += static_cast<int64_t>(line.size()) + 2;
    Progress(ImportPhase::Counting, bytes, total);
  }
  if (reader.error() != 0) return Fail(ErrorText(settings_.importFile, reader.error()));
  result_.lines = lines;
  if (::lseek(in_.fd, 0, SEEK_SET) != 0) return FailErrno(settings_.importFile);
  return true;
}

bool ImportRun::Store(const ImportBlock& block, int32_t position) {
  const int64_t offset = drc_.size();
  // Keys and lengths are 32-bit: the file of texts ends at 2 GiB.
  const int64_t room = std::numeric_limits<int32_t>::max() - offset;
  const int64_t length = drc_.AppendWith([&](std::string& out) { AppendBlockText(block, out); }, room);
  if (length == OutFile::kTooLong) return Fail(dir_ + db::kTextFile + ": full (recipe texts end at 2 GiB)");
  if (length < 0) return Fail(drc_.ErrorText());

  db::RecipeRecord record;
  record.title = block.state.title;
  record.categories = block.state.categories;
  record.textOffset = static_cast<int32_t>(offset);
  record.textLength = static_cast<int32_t>(length);
  db::RecordBytes bytes = record.Bytes();
  index_.Insert(static_cast<size_t>(position), bytes);
  pendingEntries_.insert(pendingEntries_.end(), bytes.begin(), bytes.end());
  if (pendingEntries_.size() >= kPendingEntryBytes) {
    // Menu entries may go ahead of the index, never ahead of their texts.
    if (!drc_.Flush()) return Fail(drc_.ErrorText());
    if (!menu_.Write(pendingEntries_.data(), pendingEntries_.size())) return Fail(menu_.ErrorText());
    pendingEntries_.clear();
  }
  ++result_.stored;
  if (cb_.recipeCount) cb_.recipeCount(static_cast<int32_t>(index_.size()));
  ++uncommitted_;
  uncommittedBytes_ += length;
  const size_t batch = std::max<size_t>(kCommitRecords, (index_.size() - uncommitted_) / 2);
  if (uncommittedBytes_ >= kCommitTextBytes) return Commit();
  if (static_cast<size_t>(uncommitted_) >= batch && std::chrono::steady_clock::now() - lastCommit_ >= kCommitInterval)
    return Commit();
  return true;
}

bool ImportRun::AppendToLog(const std::string& path, const ImportBlock& block) {
  OutFile* log = logs_.For(path);
  if (!log) return Fail(logs_.error());
  logLines_.clear();
  AppendBlockLines(block, logLines_);
  if (!log->Write(logLines_)) return Fail(log->ErrorText());
  return true;
}

// Makes everything stored so far durable: the texts first, then the index that points at them
// (replaced whole through "T PLUMO.IDX"), then the menu entries.
bool ImportRun::Commit() {
  if (uncommitted_ == 0) return true;
  if (!drc_.Sync()) return Fail(drc_.ErrorText());
  const std::string temp = dir_ + db::kIndexTempFile;
  {
    OutFile out(4 << 20);
    bool ok = out.Open(temp, O_WRONLY | O_CREAT | O_TRUNC);
    if (ok) index_.ForEach([&](const uint8_t* rec) { out.Write(rec, db::kRecordSize); });
    if (!out.Close() || !ok) {
      std::string text = out.ErrorText();
      ::unlink(temp.c_str());
      return Fail(text);
    }
  }
  if (!platform::CommitReplace(temp, dir_ + db::kIndexFile)) {
    int err = errno;
    ::unlink(temp.c_str());
    return Fail(ErrorText(dir_ + db::kIndexFile, err));
  }
  committedStored_ = result_.stored;
  lastCommit_ = std::chrono::steady_clock::now();
  uncommitted_ = 0;
  uncommittedBytes_ = 0;
  bool menuWritten = menu_.Write(pendingEntries_.data(), pendingEntries_.size()) && menu_.Flush();
  pendingEntries_.clear();
  return menuWritten || Fail(menu_.ErrorText());
}

bool ImportRun::BlockLoop() {
  const bool testDuplicates = settings_.duplicates != DuplicateHandling::Import;
  const bool logDuplicates = settings_.duplicates == DuplicateHandling::Log;
  const bool logInvalid = settings_.invalid == InvalidHandling::Log;
  const int64_t lineTotal = result_.lines == 0 ? 1 : result_.lines;

  RecipeTextReader reader(in_.fd, inSize_);
  ImportBlock block;
  int64_t linesRead = 0;
  while (ReadBlock(reader, block, linesRead)) {
    if (block.Valid()) {
      db::TitlePosition found = index_.Find(block.state.title, !testDuplicates);
      if (!testDuplicates || !found.duplicate) {
        if (!Store(block, found.position)) return false;
      } else if (logDuplicates) {
        if (!AppendToLog(settings_.duplicateLog, block)) return false;
        ++result_.duplicatesLogged;
      } else {
        ++result_.duplicatesSkipped;
      }
    } else if (logInvalid) {
      if (!AppendToLog(settings_.invalidLog, block)) return false;
      ++result_.invalidLogged;
    } else {
      ++result_.invalidSkipped;
    }
    Progress(ImportPhase::Blocks, linesRead, lineTotal);
    if (cb_.stopRequested && cb_.stopRequested()) {
      result_.stopped = true;
      break;
    }
  }
  if (reader.error() != 0) return Fail(ErrorText(settings_.importFile, reader.error()));
  return true;
}

ImportResult ImportRun::Run() {
  if (!Open()) return result_;
  // The index is read while the import file is counted; no callback runs on the helper thread.
  int indexError = 0;
  std::thread loader([&] { indexError = LoadIndex(); });
  bool counted = CountingPass();
  loader.join();
  if (indexError != 0) {
    Fail(ErrorText(dir_ + db::kIndexFile, indexError));
    return result_;
  }
  if (counted) {
    // Recipes of traded files run to twenty lines and more: room for that many in the title set.
    index_.Reserve(index_.size() + static_cast<size_t>(result_.lines / 16));
    const std::string menuPath = dir_ + db::kImportMenuFile;
    if (!db::CreateMenuFile(menuPath, db::kImportMenuName) || !menu_.Open(menuPath, O_WRONLY | O_APPEND)) {
      FailErrno(menuPath);
    } else {
      if (cb_.recipeCount) cb_.recipeCount(static_cast<int32_t>(index_.size()));
      BlockLoop();
    }
  }
  // Whatever ended the loop, what was stored is kept; when even that fails, the count says what
  // the index on the disk holds.
  if (!Commit()) result_.stored = committedStored_;
  if (!menu_.Close()) Fail(menu_.ErrorText());
  if (!drc_.Close()) Fail(drc_.ErrorText());
  std::string logError = logs_.CloseAll();
  if (!logError.empty()) Fail(logError);
  if (!db::RebuildCategoryFile(dir_, [this](int64_t done, int64_t total) {
        Progress(ImportPhase::Categories, done, total);
      }))
    FailErrno(dir_ + db::kCategoryFile);
  return result_;
}

}  // namespace

ImportSettings DefaultImportSettings(const std::string& dir) {
  ImportSettings s;
  s.duplicateLog = dir + kDuplicateLogFile;
  s.invalidLog = dir + kInvalidLogFile;
  return s;
}

int ImportBarValue(ImportPhase phase, int64_t done, int64_t total) {
  if (total <= 0) total = 1;
  int64_t v;
  if (phase == ImportPhase::Categories) {
    v = done * kBarLength / total;
  } else {
    double factor = static_cast<double>(kBarLength) / static_cast<double>(total);
    v = static_cast<int64_t>(std::llround(static_cast<double>(done) * factor));
  }
  if (v < 1) v = 1;
  if (v > kBarLength - 1) v = kBarLength - 1;
  return static_cast<int>(v);
}

ImportResult RunImport(const std::string& dir, const ImportSettings& settings, const ImportCallbacks& callbacks) {
  ImportRun run(dir, settings, callbacks);
  return run.Run();
}

}  // namespace plumo::exchange
