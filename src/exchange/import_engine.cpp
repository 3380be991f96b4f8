#include "exchange/import_engine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "db/categories.h"
#include "db/database.h"
#include "db/menu_file.h"
#include "db/recipe_record.h"
#include "exchange/index_sequence.h"
#include "exchange/out_file.h"
#include "exchange/recipe_text_reader.h"
#include "platform/file_ops.h"
#include "platform/output_guard.h"

namespace plumo::exchange {

namespace {

// The index is written whole (through "T PLUMO.IDX") once a batch of stored recipes is big enough:
// at least 10,000 recipes and half as many as the index held at the last commit, and at least half
// a second of work; or 256 MB of text. A killed run loses at most its last batch, and rewriting
// the index costs a small share of the run.
constexpr int32_t kCommitRecords = 10000;
constexpr auto kCommitInterval = std::chrono::milliseconds(500);
constexpr int64_t kCommitTextBytes = 256 << 20;
constexpr int64_t kReadChunk = 256 << 10;
constexpr int64_t kWritebackBytes = 8 << 20;  // texts handed to the disk early in pieces of this size

using platform::Fd;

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
  Fd in(platform::OpenRegularFile(path, O_RDONLY));
  if (in.get() < 0) return false;
  struct stat st{};
  if (::fstat(in.get(), &st) != 0) return false;
  size_t whole = static_cast<size_t>(st.st_size) / db::kRecordSize * db::kRecordSize;
  out.resize(whole);
  size_t done = 0;
  while (done < whole) {
    ssize_t n = platform::ReadAt(in.get(), out.data() + done, whole - done, static_cast<off_t>(done));
    if (n < 0) return false;
    if (n == 0) break;  // shrank under us: keep the whole records read
    done += static_cast<size_t>(n);
  }
  out.resize(done / db::kRecordSize * db::kRecordSize);
  return true;
}

// One block as the run needs it, read ahead: its values and, in the bytes of its batch, its
// title, categories, text (as stored) and raw lines (as logged, only when that log is in use).
struct ReadAheadBlock {
  bool valid = false;
  size_t title = 0, titleSize = 0;
  size_t categories = 0, categoriesSize = 0;
  size_t text = 0, textSize = 0;
  size_t raw = 0, rawSize = 0;
  int64_t linesRead = 0;  // lines of the file read up to the end of this block
};

struct BlockBatch {
  std::string bytes;
  std::vector<ReadAheadBlock> blocks;
  bool last = false;
  int error = 0;  // errno of a read failure that ended the file early (last batch only)
  std::string_view View(size_t from, size_t size) const { return std::string_view(bytes).substr(from, size); }
};

// Makes items on a helper thread, up to `ahead` of them before their consumer takes them, and
// hands them over in order; consumed items are filled again. `fill(item)` fills one item and
// returns false when it was the last. What fill does must stay inside its own state, so that a
// consumer that ends early simply drops what was made ahead.
template <class T>
class ReadAhead {
 public:
  template <class Fill>
  ReadAhead(size_t ahead, Fill fill) : ahead_(ahead) {
    thread_ = std::thread([this, fill = std::move(fill)]() mutable { Produce(fill); });
  }
  ~ReadAhead() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The next item, nullptr after the last one. The item stays valid until the next call.
  const T* Next() {
    std::unique_lock<std::mutex> hold(mutex_);
    if (current_) spare_.push_back(std::move(current_));
    changed_.wait(hold, [&] { return !ready_.empty() || done_; });
    if (ready_.empty()) return nullptr;
    current_ = std::move(ready_.front());
    ready_.pop_front();
    changed_.notify_all();
    return current_.get();
  }

 private:
  template <class Fill>
  void Produce(Fill& fill) {
    for (;;) {
      std::unique_ptr<T> item;
      {
        std::unique_lock<std::mutex> hold(mutex_);
        changed_.wait(hold, [&] { return stop_ || ready_.size() < ahead_; });
        if (stop_) break;
        if (!spare_.empty()) {
          item = std::move(spare_.back());
          spare_.pop_back();
        }
      }
      if (!item) item = std::make_unique<T>();
      const bool more = fill(*item);
      {
        std::lock_guard<std::mutex> hold(mutex_);
        ready_.push_back(std::move(item));
        if (!more) break;
      }
      changed_.notify_all();
    }
    {
      std::lock_guard<std::mutex> hold(mutex_);
      done_ = true;
    }
    changed_.notify_all();
  }

  const size_t ahead_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<T>> ready_;
  std::vector<std::unique_ptr<T>> spare_;
  std::unique_ptr<T> current_;
  bool stop_ = false;
  bool done_ = false;
  std::thread thread_;  // last: started when everything above is in place
};

// Reads the next block straight into the batch: the lines of its text (those from the body start
// on, which makes the block valid) as they are stored, and its raw lines when a log may take
// them. The same blocks as ReadBlock gives, without holding the block's lines twice. False when
// the file had no line left.
bool ReadBlockInto(RecipeTextReader& reader, int64_t& linesRead, bool rawOfValid, bool rawOfInvalid,
                   BlockState& state, std::string& raw, BlockBatch& batch) {
  state.haveTitle = state.haveCategories = state.haveBody = false;
  state.title.clear();
  state.categories.clear();
  raw.clear();
  const bool keepRaw = rawOfValid || rawOfInvalid;
  std::string& out = batch.bytes;
  ReadAheadBlock b;
  b.text = out.size();
  std::string_view line;
  bool any = false;
  while (reader.Next(line)) {
    any = true;
    ++linesRead;
    if (keepRaw) {
      raw.append(line);
      raw.append("\r\n");
    }
    const LineKind kind = ClassifyLine(line, state);
    if (kind == LineKind::End) break;
    if (!state.haveBody) continue;
    // The body start loses one leading space, every later text line up to two.
    if (!line.empty() && line[0] == ' ') line.remove_prefix(1);
    if (kind != LineKind::BodyStart && !line.empty() && line[0] == ' ') line.remove_prefix(1);
    out.append(line);
    out.append("\r\n");
  }
  if (!any) return false;
  b.valid = state.haveTitle && state.haveCategories && state.haveBody;
  b.textSize = out.size() - b.text;
  b.title = out.size();
  out.append(state.title);
  b.titleSize = state.title.size();
  b.categories = out.size();
  out.append(state.categories);
  b.categoriesSize = state.categories.size();
  b.raw = out.size();
  if (b.valid ? rawOfValid : rawOfInvalid) out.append(raw);
  b.rawSize = out.size() - b.raw;
  b.linesRead = linesRead;
  batch.blocks.push_back(b);
  return true;
}

// Reads and splits the import file into batches of blocks, for the block loop.
auto ReadBlocksAhead(int fd, int64_t size, bool rawOfValid, bool rawOfInvalid) {
  constexpr size_t kBatchBytes = 512 << 10;
  struct State {
    std::unique_ptr<RecipeTextReader> reader;
    BlockState block;
    std::string raw;
    int64_t linesRead = 0;
  };
  auto state = std::make_shared<State>();
  return std::make_unique<ReadAhead<BlockBatch>>(16, [=](BlockBatch& batch) {
    batch.bytes.clear();
    batch.blocks.clear();
    batch.last = false;
    batch.error = 0;
    try {
      if (!state->reader) state->reader = std::make_unique<RecipeTextReader>(fd, size, kReadChunk);
      while (batch.bytes.size() < kBatchBytes) {
        if (!ReadBlockInto(*state->reader, state->linesRead, rawOfValid, rawOfInvalid, state->block, state->raw,
                           batch)) {
          batch.last = true;
          batch.error = state->reader->error();
          return false;
        }
      }
      return true;
    } catch (const std::bad_alloc&) {
      batch.last = true;
      batch.error = ENOMEM;
      return false;
    }
  });
}

// Line lengths of the counting pass (cut to 255, so a byte each), counted ahead of the pass.
struct LineLengths {
  std::vector<uint8_t> lengths;
  int error = 0;  // errno of a read failure that ended the count (last item only)
};

auto CountLinesAhead(int fd, int64_t size) {
  constexpr size_t kLinesPerItem = 1 << 16;
  struct State {
    LineCounter counter;
    std::vector<char> chunk;
    int64_t done = 0;
  };
  auto state = std::make_shared<State>();
  return std::make_unique<ReadAhead<LineLengths>>(8, [=](LineLengths& item) {
    item.lengths.clear();
    item.error = 0;
    auto onLine = [&](size_t n) { item.lengths.push_back(static_cast<uint8_t>(n)); };
    try {
      if (state->chunk.empty()) state->chunk.resize(kReadChunk);
      while (item.lengths.size() < kLinesPerItem) {
        if (state->done >= size || state->counter.ended()) {
          state->counter.Finish(onLine);
          return false;
        }
        ssize_t got = ::pread(fd, state->chunk.data(), static_cast<size_t>(std::min<int64_t>(size - state->done, kReadChunk)),
                              static_cast<off_t>(state->done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
          item.error = errno;
          return false;
        }
        if (got == 0) {  // the file shrank under us
          state->done = size;
          continue;
        }
        state->done += got;
        state->counter.Feed(state->chunk.data(), static_cast<size_t>(got), onLine);
      }
      return true;
    } catch (const std::bad_alloc&) {
      item.error = ENOMEM;
      return false;
    }
  });
}

// One run's state, so that the steps read like the designed algorithm.
class ImportRun {
 public:
  ImportRun(const db::LockedDirectory& dir, const ImportSettings& settings, const ImportCallbacks& callbacks)
      : locked_(dir), dir_(dir.path()), settings_(settings), cb_(callbacks) {}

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
  using BlockSource = ReadAhead<BlockBatch>;
  bool CountingPass(ReadAhead<LineLengths>& counted);
  bool BlockLoop(BlockSource& source);
  bool Store(const BlockBatch& batch, const ReadAheadBlock& block, int32_t position);
  bool AppendToLog(const std::string& path, std::string_view lines);
  bool Commit();
  bool RebuildCategories();

  const db::LockedDirectory& locked_;
  const std::string& dir_;
  const ImportSettings& settings_;
  const ImportCallbacks& cb_;
  ImportResult result_;

  Fd in_;
  int64_t inSize_ = 0;
  IndexSequence index_;
  db::CategoryFileBuilder categories_;  // of every record in index_
  db::RecipeRecord record_;
  OutFile drc_{4 << 20};
  OutFile menu_{1 << 16};
  LogSet logs_;
  std::vector<uint8_t> pendingEntries_;  // IMPORT.MNU entries, written once the next commit is on the disk
  int32_t uncommitted_ = 0;
  int64_t uncommittedBytes_ = 0;
  int64_t writebackFrom_ = 0;   // PLUMO.DRC bytes from here on are not yet on their way to the disk
  int32_t committedStored_ = 0;  // recipes of this run in the index on the disk
  std::chrono::steady_clock::time_point lastCommit_ = std::chrono::steady_clock::now();
};

bool ImportRun::Open() {
  const std::string& file = settings_.importFile;
  // Opened without blocking: a FIFO in the input's place is refused, never waited on with the lock held.
  in_.Reset(platform::OpenRegularFile(file, O_RDONLY));
  if (in_.get() < 0) return FailErrno(file);
  struct stat st{};
  if (::fstat(in_.get(), &st) != 0) return FailErrno(file);
  if (!S_ISREG(st.st_mode)) return Fail(file + ": not a regular file");
  inSize_ = static_cast<int64_t>(st.st_size);

  if (!db::EnsureIndexExists(locked_)) return FailErrno(dir_ + db::kIndexFile);
  if (!drc_.Open(dir_ + db::kTextFile, O_WRONLY | O_CREAT | O_APPEND)) return Fail(drc_.ErrorText());
  return true;
}

// Reads PLUMO.IDX into memory; runs on a helper thread during the counting pass.
int ImportRun::LoadIndex() {
  std::vector<uint8_t> records;
  if (!ReadIndexFile(dir_ + db::kIndexFile, records)) return errno != 0 ? errno : EIO;
  index_.Load(records.data(), records.size() / db::kRecordSize);
  for (size_t at = 0; at < records.size(); at += db::kRecordSize) categories_.AddFrom(db::RecordCategories(records.data() + at));
  return 0;
}

bool ImportRun::CountingPass(ReadAhead<LineLengths>& counted) {
  const int64_t total = inSize_ == 0 ? 1 : inSize_;
  int64_t bytes = 0, lines = 0;
  while (const LineLengths* item = counted.Next()) {
    for (uint8_t length : item->lengths) {
      ++lines;
      bytes += static_cast<int64_t>(length) + 2;
      Progress(ImportPhase::Counting, bytes, total);
    }
    if (item->error != 0) return Fail(ErrorText(settings_.importFile, item->error));
  }
  result_.lines = lines;
  return true;
}

bool ImportRun::Store(const BlockBatch& batch, const ReadAheadBlock& block, int32_t position) {
  const int64_t offset = drc_.size();
  // Keys and lengths are 32-bit: the file of texts ends at 2 GiB.
  const int64_t room = std::numeric_limits<int32_t>::max() - offset;
  const int64_t length = static_cast<int64_t>(block.textSize);
  if (length > room) return Fail(dir_ + db::kTextFile + ": full (recipe texts end at 2 GiB)");
  if (!drc_.Write(batch.View(block.text, block.textSize))) return Fail(drc_.ErrorText());
  if (drc_.size() - writebackFrom_ >= kWritebackBytes) {
    if (!drc_.StartWriteback(writebackFrom_)) return Fail(drc_.ErrorText());
    writebackFrom_ = drc_.size();
  }

  db::RecipeRecord& record = record_;  // reused, so its strings keep their room
  record.title = batch.View(block.title, block.titleSize);
  record.categories = batch.View(block.categories, block.categoriesSize);
  record.textOffset = static_cast<int32_t>(offset);
  record.textLength = static_cast<int32_t>(length);
  db::RecordBytes bytes = record.Bytes();
  index_.Insert(static_cast<size_t>(position), bytes);
  categories_.AddFrom(db::RecordCategories(bytes.data()));
  // The menu entry waits for the commit that puts its record in the index on the disk: a menu
  // never lists a recipe that the index does not hold, whenever the run is killed.
  pendingEntries_.insert(pendingEntries_.end(), bytes.begin(), bytes.end());
  ++result_.stored;
  if (cb_.recipeCount) cb_.recipeCount(static_cast<int32_t>(index_.size()));
  ++uncommitted_;
  uncommittedBytes_ += length;
  if (settings_.commitEvery > 0) return uncommitted_ < settings_.commitEvery || Commit();
  const size_t commitAfter = std::max<size_t>(kCommitRecords, (index_.size() - uncommitted_) / 2);
  if (uncommittedBytes_ >= kCommitTextBytes) return Commit();
  if (static_cast<size_t>(uncommitted_) >= commitAfter && std::chrono::steady_clock::now() - lastCommit_ >= kCommitInterval)
    return Commit();
  return true;
}

bool ImportRun::AppendToLog(const std::string& path, std::string_view lines) {
  OutFile* log = logs_.For(path);
  if (!log) return Fail(logs_.error());
  if (!log->Write(lines)) return Fail(log->ErrorText());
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

// PLUMO.CAT from the names gathered from the index in memory, which is the index on the disk once
// the last commit went through: the bytes db::RebuildCategoryFile makes of that file.
bool ImportRun::RebuildCategories() {
  const int64_t count = static_cast<int64_t>(index_.size());
  for (int64_t done = 1; done <= count; ++done) Progress(ImportPhase::Categories, done, count);
  const std::string bytes = categories_.FileBytes();
  const std::string temp = dir_ + db::kCategoryTempFile;
  OutFile out(1 << 16);
  bool ok = out.Open(temp, O_WRONLY | O_CREAT | O_TRUNC) && out.Write(bytes);
  if (!out.Close() || !ok) {
    std::string text = out.ErrorText();
    ::unlink(temp.c_str());
    return Fail(text);
  }
  if (!platform::CommitReplace(temp, dir_ + db::kCategoryFile)) {
    int err = errno;
    ::unlink(temp.c_str());
    return Fail(ErrorText(dir_ + db::kCategoryFile, err));
  }
  return true;
}

bool ImportRun::BlockLoop(BlockSource& source) {
  const bool testDuplicates = settings_.duplicates != DuplicateHandling::Import;
  const bool logDuplicates = settings_.duplicates == DuplicateHandling::Log;
  const bool logInvalid = settings_.invalid == InvalidHandling::Log;
  const int64_t lineTotal = result_.lines == 0 ? 1 : result_.lines;

  while (const BlockBatch* batch = source.Next()) {
    for (const ReadAheadBlock& block : batch->blocks) {
      if (block.valid) {
        db::TitlePosition found = index_.Find(batch->View(block.title, block.titleSize), !testDuplicates);
        if (!testDuplicates || !found.duplicate) {
          if (!Store(*batch, block, found.position)) return false;
        } else if (logDuplicates) {
          if (!AppendToLog(settings_.duplicateLog, batch->View(block.raw, block.rawSize))) return false;
          ++result_.duplicatesLogged;
        } else {
          ++result_.duplicatesSkipped;
        }
      } else if (logInvalid) {
        if (!AppendToLog(settings_.invalidLog, batch->View(block.raw, block.rawSize))) return false;
        ++result_.invalidLogged;
      } else {
        ++result_.invalidSkipped;
      }
      Progress(ImportPhase::Blocks, block.linesRead, lineTotal);
      if (cb_.stopRequested && cb_.stopRequested()) {
        result_.stopped = true;
        return true;
      }
    }
    if (batch->last && batch->error != 0) return Fail(ErrorText(settings_.importFile, batch->error));
  }
  return true;
}

ImportResult ImportRun::Run() {
  if (!Open()) return result_;
  // The file is counted, and read ahead for the block loop, on helper threads.
  auto counting = CountLinesAhead(in_.get(), inSize_);
  auto source = ReadBlocksAhead(in_.get(), inSize_, settings_.duplicates == DuplicateHandling::Log,
                                settings_.invalid == InvalidHandling::Log);
  // The index is read while the import file is counted; no callback runs on a helper thread.
  int indexError = 0;
  std::thread loader([&] { indexError = LoadIndex(); });
  bool counted = CountingPass(*counting);
  counting.reset();
  loader.join();
  if (indexError != 0) {
    Fail(ErrorText(dir_ + db::kIndexFile, indexError));
    return result_;
  }
  if (counted) {
    const std::string menuPath = dir_ + db::kImportMenuFile;
    if (!db::CreateMenuFile(locked_, menuPath, db::kImportMenuName) || !menu_.Open(menuPath, O_WRONLY | O_APPEND)) {
      FailErrno(menuPath);
    } else {
      if (cb_.recipeCount) cb_.recipeCount(static_cast<int32_t>(index_.size()));
      BlockLoop(*source);
    }
  }
  // Whatever ended the loop, what was stored is kept; when even that fails, the count says what
  // the index on the disk holds.
  const bool committed = Commit();
  if (!committed) result_.stored = committedStored_;
  if (!menu_.Close()) Fail(menu_.ErrorText());
  if (!drc_.Close()) Fail(drc_.ErrorText());
  std::string logError = logs_.CloseAll();
  if (!logError.empty()) Fail(logError);
  if (committed) {
    RebuildCategories();
  } else if (!db::RebuildCategoryFile(locked_, [this](int64_t done, int64_t total) {
               Progress(ImportPhase::Categories, done, total);
             })) {
    FailErrno(dir_ + db::kCategoryFile);
  }
  return result_;
}

}  // namespace

ImportSettings DefaultImportSettings(const std::string& dir) {
  ImportSettings s;
  s.duplicateLog = dir + kDuplicateLogFile;
  s.invalidLog = dir + kInvalidLogFile;
  return s;
}

ImportResult RunImport(const db::LockedDirectory& dir, const ImportSettings& settings, const ImportCallbacks& callbacks) {
  ImportRun run(dir, settings, callbacks);
  return run.Run();
}

}  // namespace plumo::exchange
