// The import run: block by block into the database, the logs and the "import" menu.
#include "exchange/import_engine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "db/categories.h"
#include "db/import_additions.h"
#include "db/database.h"
#include "db/menu_file.h"
#include "db/recipe_record.h"
#include "db/undo.h"
#include "exchange/import_logs.h"
#include "exchange/import_reader.h"
#include "exchange/text_encoding.h"
#include "db/index_sequence.h"
#include "exchange/out_file.h"
#include "platform/atomic_file.h"
#include "platform/file_ops.h"
#include "platform/output_guard.h"

namespace plumo::exchange {

namespace {

// Stored recipes are committed in batches: at least 10,000 recipes and at least half a second of
// work; or 100,000 recipes; or 256 MB of text. A batch goes to "PLUMO.ADD" (db/import_additions.h)
// once its texts are synced, so a commit writes only what it adds; the index is written whole
// once, at the end. A killed run loses at most its last batch.
constexpr int32_t kCommitRecords = 10000;
constexpr int32_t kMostUncommitted = 100000;  // a batch lost to a kill stays bounded
constexpr auto kCommitInterval = std::chrono::milliseconds(500);
constexpr int64_t kCommitTextBytes = 256 << 20;
constexpr int64_t kWritebackBytes = 8 << 20;  // texts handed to the disk early in pieces of this size

using platform::Fd;

// One run's state, so that the run reads as its steps.
class ImportRun {
 public:
  ImportRun(const db::LockedDirectory& dir, const ImportSettings& settings, const ImportCallbacks& callbacks)
      : locked_(dir), dir_(dir.path()), settings_(settings), cb_(callbacks) {}

  ~ImportRun() {
    if (appending_.joinable()) appending_.join();
  }
  ImportResult Run();

 private:
  struct Input {
    std::string path;
    int sourceFd = -1;  // the caller's open file, when not read from path
    Fd fd;
    int64_t size = 0;
    int64_t lines = 0;  // of the counting pass
  };
  // Runs `work`, which calls no callback, on a helper thread while this one calls the caller's
  // `waiting` every few milliseconds; without one, here.
  void WhileWaiting(const std::function<void()>& work) {
    if (!cb_.waiting) {
      work();
      return;
    }
    std::atomic<bool> done{false};
    std::thread helper([&] {
      work();
      done.store(true, std::memory_order_release);
    });
    while (!done.load(std::memory_order_acquire)) {
      cb_.waiting();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    helper.join();
  }
  void Progress(ImportPhase phase, int64_t done, int64_t total) {
    if (cb_.progress) cb_.progress(phase, done, total);
  }
  // Keeps the first failure of the run.
  bool Fail(const platform::Failure& failure) {
    if (!result_.failure) result_.failure = failure;
    return false;
  }
  bool FailErrno(const std::string& path) { return Fail(platform::FailureOf(path)); }
  bool Open();
  bool OpenInput(Input& input);
  int LoadIndex();
  std::unique_ptr<BlockSource> ReadBlocksOf(const Input& input) const;
  bool CountingPass();
  bool BlockLoop(std::unique_ptr<BlockSource> first);
  bool Store(const BlockBatch& batch, const ReadAheadBlock& block, int32_t position);
  bool AppendToLog(const std::string& path, std::string_view lines);
  // A batch to PLUMO.ADD; the last commit writes the index and IMPORT.MNU's entries.
  bool Commit(bool last);
  // Appends the records inserted between the marks to PLUMO.ADD as one batch of `count`, made
  // durable (the file begun first when it is not yet, for IMPORT.MNU of `menuSize` bytes): 0, or
  // the errno of the failure. Touches nothing but the file and reads the records.
  int AppendBatch(uint32_t from, uint32_t to, size_t count, int64_t menuSize);
  // The batch a commit appends on a helper thread while the run goes on: waits for it and takes
  // what it made durable. False (the run's failure set) when it failed, then and ever after.
  bool FinishAppend();
  bool WriteEntries();
  bool RebuildCategories();
  void RemoveMark() {
    if (!markWritten_) return;
    ::unlink((dir_ + db::kImportMarkFile).c_str());
    platform::SyncDirectory(dir_);
    markWritten_ = false;
  }

  const db::LockedDirectory& locked_;
  const std::string& dir_;
  const ImportSettings& settings_;
  const ImportCallbacks& cb_;
  ImportResult result_;

  std::deque<Input> inputs_;
  db::IndexSequence index_;
  db::CategoryFileBuilder categories_;  // of every record in index_
  db::RecipeRecord record_;
  OutFile drc_{4 << 20};
  OutFile menu_{1 << 16};
  LogSet logs_;
  uint32_t runMark_ = 0;        // where index_ holds the records this run stored, in store order
  uint32_t uncommittedMark_ = 0;  // and those of them not yet committed
  db::ImportAdditions additions_;  // the committed batches, once there is one
  std::thread appending_;          // the batch being appended, when there is one
  int appendError_ = 0;            // its errno, once it failed
  int32_t appendStored_ = 0;       // the run's committed figures once it is done
  int64_t appendTextEnd_ = 0;
  int32_t uncommitted_ = 0;
  int64_t uncommittedBytes_ = 0;
  int64_t writebackFrom_ = 0;   // PLUMO.DRC bytes from here on are not yet on their way to the disk
  int32_t committedStored_ = 0;  // recipes of this run in the index on the disk
  int64_t committedTextEnd_ = 0;  // PLUMO.DRC bytes that the index on the disk accounts for
  bool markWritten_ = false;
  std::chrono::steady_clock::time_point lastCommit_ = std::chrono::steady_clock::now();
};

// Opens one file of the run (again, for the block loop, when it is not the first): a file is held
// open only while it is read, so a run of thousands of files needs few descriptors.
bool ImportRun::OpenInput(Input& input) {
  // Opened without blocking: a FIFO in the input's place is refused, never waited on with the lock held.
  input.fd.Reset(input.sourceFd >= 0 ? ::fcntl(input.sourceFd, F_DUPFD_CLOEXEC, 0)
                                     : platform::OpenRegularFile(input.path, O_RDONLY));
  if (input.fd.get() < 0) return FailErrno(input.path);
  struct stat st{};
  if (::fstat(input.fd.get(), &st) != 0) return FailErrno(input.path);
  if (!S_ISREG(st.st_mode)) return Fail(platform::FailureOf(input.path, platform::kNotRegularFile));
  input.size = static_cast<int64_t>(st.st_size);
  return true;
}

bool ImportRun::Open() {
  std::vector<ImportSource> sources = settings_.sources;
  if (sources.empty()) sources.push_back({settings_.importFile, -1});
  for (const ImportSource& source : sources) {
    Input& input = inputs_.emplace_back();
    input.path = source.path;
    input.sourceFd = source.fd;
  }
  // The first is opened now, the others' sizes are taken for the counting pass's bar.
  if (!OpenInput(inputs_.front())) return false;
  for (size_t k = 1; k < inputs_.size(); ++k) {
    Input& input = inputs_[k];
    struct stat st{};
    int got = input.sourceFd >= 0 ? ::fstat(input.sourceFd, &st) : ::stat(input.path.c_str(), &st);
    if (got != 0) return FailErrno(input.path);
    input.size = static_cast<int64_t>(st.st_size);
  }

  if (const platform::Failure f = db::EnsureIndexExists(locked_)) return Fail(f);
  if (!drc_.Open(dir_ + db::kTextFile, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW)) return Fail(drc_.failure());
  drc_.WriteInBackground();  // texts reach the file while the next are read and stored
  // Until the run ends, the mark holds the length the texts had: a run killed meanwhile leaves
  // texts after it that no record points at, which the next start cuts away.
  committedTextEnd_ = drc_.size();
  const std::string mark = dir_ + db::kImportMarkFile;
  if (!platform::WriteFreshFile(mark, std::to_string(committedTextEnd_) + "\n") || !platform::SyncDirectory(dir_)) {
    const int err = errno;
    ::unlink(mark.c_str());
    return Fail(platform::FailureOf(mark, err));
  }
  markWritten_ = true;
  return true;
}

// Reads PLUMO.IDX into memory; runs on a helper thread during the counting pass.
int ImportRun::LoadIndex() {
  std::vector<uint8_t> records;
  if (!ReadIndexFile(dir_ + db::kIndexFile, records)) return errno != 0 ? errno : EIO;
  // The categories are gathered while the index takes the records over (their bytes stay put).
  const uint8_t* const data = records.data();
  const size_t size = records.size();
  std::thread gather([this, data, size] {
    for (size_t at = 0; at < size; at += db::kRecordSize) categories_.AddFrom(db::RecordCategories(data + at));
  });
  // A run that stores no duplicate only ever inserts titles the index lacks.
  index_.Load(std::move(records), settings_.duplicates != DuplicateHandling::Import);
  gather.join();
  runMark_ = uncommittedMark_ = index_.InsertMark();
  return 0;
}

bool ImportRun::CountingPass() {
  int64_t total = 0;
  for (const Input& input : inputs_) total += input.size;
  if (total == 0) total = 1;
  int64_t bytes = 0, lines = 0;
  for (size_t k = 0; k < inputs_.size(); ++k) {
    Input& input = inputs_[k];
    if (k > 0 && !OpenInput(input)) return false;
    auto counted = CountLinesAhead(input.fd.get(), input.size, settings_.readPiece);
    const int64_t before = lines;
    while (const LineLengths* item = counted->Next()) {
      for (uint8_t length : item->lengths) {
        ++lines;
        bytes += static_cast<int64_t>(length) + 2;
        Progress(ImportPhase::Counting, bytes, total);
      }
      if (item->error != 0) return Fail(platform::FailureOf(input.path, item->error));
    }
    input.lines = lines - before;
    counted.reset();
    if (k > 0) input.fd.Reset(-1);  // the first stays open: its blocks are being read ahead
  }
  result_.lines = lines;
  return true;
}

std::unique_ptr<BlockSource> ImportRun::ReadBlocksOf(const Input& input) const {
  return ReadBlocksAhead(input.fd.get(), input.size, settings_.duplicates == DuplicateHandling::Log,
                         settings_.invalid == InvalidHandling::Log, settings_.readPiece);
}

bool ImportRun::Store(const BlockBatch& batch, const ReadAheadBlock& block, int32_t position) {
  const int64_t offset = drc_.size();
  // Keys and lengths are 32-bit: the file of texts ends at 2 GiB.
  const int64_t room = std::numeric_limits<int32_t>::max() - offset;
  const int64_t length = static_cast<int64_t>(block.textSize);
  if (!index_.HasRoom()) return Fail(platform::FailureOf(dir_ + db::kIndexFile, EFBIG));
  if (length > room) {
    result_.full = !result_.failure;
    return Fail(platform::Refusal(dir_ + db::kTextFile, "full (recipe texts end at 2 GiB)"));
  }
  if (!drc_.Write(batch.View(block.text, block.textSize))) return Fail(drc_.failure());
  if (drc_.size() - writebackFrom_ >= kWritebackBytes) {
    if (!drc_.StartWriteback(writebackFrom_)) return Fail(drc_.failure());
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
  ++result_.stored;
  if (cb_.recipeCount) cb_.recipeCount(static_cast<int32_t>(index_.size()));
  ++uncommitted_;
  uncommittedBytes_ += length;
  if (settings_.commitEvery > 0) return uncommitted_ < settings_.commitEvery || Commit(false);
  if (uncommittedBytes_ >= kCommitTextBytes || uncommitted_ >= kMostUncommitted) return Commit(false);
  // The clock is read every 256 recipes only, once a batch is large enough.
  if (uncommitted_ >= kCommitRecords && uncommitted_ % 256 == 0 &&
      std::chrono::steady_clock::now() - lastCommit_ >= kCommitInterval)
    return Commit(false);
  return true;
}

bool ImportRun::AppendToLog(const std::string& path, std::string_view lines) {
  if (!logs_.For(path) || !logs_.AppendBlock(path, lines)) return Fail(logs_.failure());
  return true;
}

// Makes everything stored so far durable: the texts first, then the records that point at them.
// A batch before the last is appended to PLUMO.ADD. The last commit appends its batch there too
// when the file exists, then writes the index whole (through "T PLUMO.IDX"), then the menu
// entries, then removes PLUMO.ADD: a run killed at any point is finished by the next start's
// recovery from that file.
bool ImportRun::Commit(bool last) {
  if (!FinishAppend()) return false;
  if (uncommitted_ == 0 && !(last && additions_.started())) return true;
  if (!drc_.Sync()) return Fail(drc_.failure());
  if (!last || additions_.started()) {
    const int32_t stored = result_.stored;
    const int64_t textEnd = drc_.size();
    const uint32_t from = uncommittedMark_, to = index_.InsertMark();
    const size_t count = static_cast<size_t>(uncommitted_);
    const int64_t menuSize = additions_.started() ? 0 : platform::FileSize(dir_ + db::kImportMenuFile);
    lastCommit_ = std::chrono::steady_clock::now();
    uncommitted_ = 0;
    uncommittedBytes_ = 0;
    uncommittedMark_ = to;
    if (!last) {
      // The texts are durable; the records follow on a helper thread while the next are stored.
      // The next commit waits for them, so a kill still loses at most the last batch.
      appendStored_ = stored;
      appendTextEnd_ = textEnd;
      appending_ = std::thread([this, from, to, count, menuSize] { appendError_ = AppendBatch(from, to, count, menuSize); });
      return true;
    }
    if (const int err = AppendBatch(from, to, count, menuSize)) {
      appendError_ = err;
      return Fail(platform::FailureOf(dir_ + db::kImportAdditionsFile, err));
    }
    committedStored_ = stored;
    committedTextEnd_ = textEnd;
  }
  {
    platform::AtomicFile out(4 << 20);
    bool ok = out.Create(dir_ + db::kIndexTempFile);
    if (ok) index_.ForEach([&](const uint8_t* rec) { ok = ok && out.Write(rec, db::kRecordSize); });
    if (!ok || !out.CommitTo(dir_ + db::kIndexFile)) return Fail(platform::FailureOf(out.failedPath(), out.error()));
  }
  committedStored_ = result_.stored;
  committedTextEnd_ = drc_.size();
  lastCommit_ = std::chrono::steady_clock::now();
  uncommitted_ = 0;
  uncommittedBytes_ = 0;
  return WriteEntries();
}

bool ImportRun::FinishAppend() {
  if (appending_.joinable()) {
    appending_.join();
    if (appendError_ == 0) {
      committedStored_ = appendStored_;
      committedTextEnd_ = appendTextEnd_;
    }
  }
  return appendError_ == 0 || Fail(platform::FailureOf(dir_ + db::kImportAdditionsFile, appendError_));
}

int ImportRun::AppendBatch(uint32_t from, uint32_t to, size_t count, int64_t menuSize) {
  constexpr size_t kPiece = 8192;  // records written at a time
  const auto failed = [] { return errno != 0 ? errno : EIO; };
  if (!additions_.started() && !additions_.Start(dir_, menuSize)) return failed();
  if (!additions_.BeginBatch(count)) return failed();
  std::vector<uint8_t> piece;
  piece.reserve(kPiece * db::kRecordSize);
  bool ok = true;
  index_.ForEachInserted(
      from,
      [&](const uint8_t* record) {
        piece.insert(piece.end(), record, record + db::kRecordSize);
        if (piece.size() == kPiece * db::kRecordSize) {
          ok = ok && additions_.AddToBatch(piece.data(), kPiece);
          piece.clear();
        }
      },
      to);
  if (!ok || !additions_.AddToBatch(piece.data(), piece.size() / db::kRecordSize) || !additions_.EndBatch())
    return failed();
  return 0;
}

// IMPORT.MNU's entries once the index holding them is on the disk: every record the run stored,
// in store order; then PLUMO.ADD, which held those of the earlier batches, goes.
bool ImportRun::WriteEntries() {
  bool menuWritten = true;
  index_.ForEachInserted(runMark_, [&](const uint8_t* record) {
    menuWritten = menuWritten && menu_.Write(record, db::kRecordSize);
  });
  if (!additions_.started()) return (menuWritten && menu_.Flush()) || Fail(menu_.failure());
  if (!menuWritten || !menu_.Sync()) return Fail(menu_.failure());
  if (!additions_.Finish()) return FailErrno(additions_.path());
  return true;
}

// PLUMO.CAT from the names gathered from the index in memory, which is the index on the disk once
// the last commit went through: the bytes db::RebuildCategoryFile makes of that file.
bool ImportRun::RebuildCategories() {
  const int64_t count = static_cast<int64_t>(index_.size());
  for (int64_t done = 1; done <= count; ++done) Progress(ImportPhase::Categories, done, count);
  const std::string bytes = categories_.FileBytes();
  platform::AtomicFile out(0);
  bool written = false;
  WhileWaiting([&] {
    written = out.Create(dir_ + db::kCategoryTempFile) && out.Write(bytes) && out.CommitTo(dir_ + db::kCategoryFile);
  });
  if (!written) return Fail(platform::FailureOf(out.failedPath(), out.error()));
  return true;
}

bool ImportRun::BlockLoop(std::unique_ptr<BlockSource> first) {
  const bool testDuplicates = settings_.duplicates != DuplicateHandling::Import;
  const bool logDuplicates = settings_.duplicates == DuplicateHandling::Log;
  const bool logInvalid = settings_.invalid == InvalidHandling::Log;
  const int64_t lineTotal = result_.lines == 0 ? 1 : result_.lines;

  int64_t linesBefore = 0;  // lines of the files before this one
  for (size_t k = 0; k < inputs_.size(); ++k) {
    if (k > 0 && !OpenInput(inputs_[k])) return false;
    std::unique_ptr<BlockSource> source = k == 0 ? std::move(first) : ReadBlocksOf(inputs_[k]);
    while (const BlockBatch* batch = source->Next()) {
      const std::vector<ReadAheadBlock>& blocks = batch->blocks;
      for (size_t j = 0; j < blocks.size(); ++j) {
        const ReadAheadBlock& block = blocks[j];
        // The searches a few blocks on are started early: the memory they need is on its way.
        for (size_t ahead : {size_t{8}, size_t{4}})
          if (j + ahead < blocks.size() && blocks[j + ahead].valid)
            index_.Prefetch(batch->View(blocks[j + ahead].title, blocks[j + ahead].titleSize), ahead == 4);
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
        Progress(ImportPhase::Blocks, linesBefore + block.linesRead, lineTotal);
        if (cb_.stopRequested && cb_.stopRequested()) {
          result_.stopped = true;
          return true;
        }
      }
      if (batch->last && batch->error != 0) return Fail(platform::FailureOf(inputs_[k].path, batch->error));
    }
    linesBefore += inputs_[k].lines;
    source.reset();
    inputs_[k].fd.Reset(-1);
  }
  return true;
}

ImportResult ImportRun::Run() {
  if (!Open()) return result_;
  // The file is counted, and read ahead for the block loop, on helper threads.
  auto source = ReadBlocksOf(inputs_.front());
  // The index is read while the import file is counted; no callback runs on a helper thread.
  int indexError = 0;
  std::thread loader([&] { indexError = LoadIndex(); });
  bool counted = CountingPass();
  loader.join();
  if (indexError != 0) {
    Fail(platform::FailureOf(dir_ + db::kIndexFile, indexError));
    RemoveMark();
    return result_;
  }
  if (counted) {
    const std::string menuPath = dir_ + db::kImportMenuFile;
    if (const platform::Failure f = db::CreateMenuFile(locked_, menuPath, db::kImportMenuName)) {
      Fail(f);
    } else if (!menu_.Open(menuPath, O_WRONLY | O_APPEND | O_NOFOLLOW)) {
      Fail(menu_.failure());
    } else {
      if (cb_.recipeCount) cb_.recipeCount(static_cast<int32_t>(index_.size()));
      BlockLoop(std::move(source));
    }
  }
  // Whatever ended the loop, what was stored is kept; when even that fails, the count says what
  // the index on the disk holds. These are the run's longest waits on the disk (the syncs of all
  // it wrote): a caller that serves a desktop is called meanwhile.
  bool committed = false;
  WhileWaiting([&] {
    committed = Commit(true);
    if (!committed) {
      // The batches already in PLUMO.ADD are durable: they go into the index now, as a start
      // after a kill would put them, so the index on the disk holds what the count says.
      if (additions_.started()) {
        platform::Failure failure;
        if (!db::RecoverImportAdditions(dir_, &failure)) Fail(failure);
        additions_.Finish();
      }
      result_.stored = committedStored_;
    }
    if (!menu_.Close()) Fail(menu_.failure());
    // Texts that no committed record points at go again: a failed run (a full disk, say) gives
    // PLUMO.DRC back the length the index accounts for.
    bool cut = true;
    if (drc_.is_open() && drc_.size() > committedTextEnd_) cut = drc_.CutBack(committedTextEnd_);
    if (!drc_.Close()) Fail(drc_.failure());
    if (cut) RemoveMark();
    if (const platform::Failure logFailure = logs_.CloseAll()) Fail(logFailure);
  });
  if (committed) {
    RebuildCategories();
  } else if (const platform::Failure f = db::RebuildCategoryFile(locked_, [this](int64_t done, int64_t total) {
               Progress(ImportPhase::Categories, done, total);
             })) {
    Fail(f);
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
  // The name from disk (UTF-8, as a rule) in the character set the step's name is shown in.
  const std::string& file = settings.importFile;
  int64_t replaced = 0;
  const std::string name = ToCp437(file.substr(file.rfind('/') + 1), TextEncoding::Utf8, replaced);
  // A run of several files (a folder, say) is named by its first file and how many more it read.
  std::string what = "import of '" + name + "'";
  const size_t files = std::max(static_cast<size_t>(settings.files), settings.sources.size());
  if (const size_t more = files > 1 ? files - 1 : 0)
    what += " and " + std::to_string(more) + (more == 1 ? " more file" : " more files");
  db::UndoStep step(dir, what);
  ImportRun run(dir, settings, callbacks);
  ImportResult result = run.Run();
  step.SetRecipes(result.stored);
  return result;
}

}  // namespace plumo::exchange
