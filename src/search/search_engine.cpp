// The search run: every record of the index tested, the matches written to SEARCH.MNU.
#include "search/search_engine.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>

#include "db/database.h"
#include "db/menu_file.h"
#include "db/undo.h"
#include "platform/atomic_file.h"
#include "platform/file_ops.h"
#include "platform/mapped_file.h"
#include "platform/output_guard.h"
#include "search/phrase_matcher.h"
#include "search/recipe_matcher.h"
#include "search/text_prefilter.h"

namespace plumo::search {

namespace {

using platform::MappedFile;

// The bytes of a recipe text that exist in PLUMO.DRC.
std::string_view TextBytes(const MappedFile& texts, int32_t offset, int32_t length) {
  // Signs are checked before the casts, since a negative offset would turn into a huge size_t. The
  // length is then cut to what the file holds: in a 1000-byte file, offset 900 with length 300
  // gives 100 bytes, and offset 1000 gives none.
  if (offset < 0 || length <= 0) return {};
  const size_t start = static_cast<size_t>(offset);
  if (start >= texts.size()) return {};
  const size_t n = std::min(static_cast<size_t>(length), texts.size() - start);
  return std::string_view(texts.data() + start, n);
}

bool Contains(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// Writes the matches to the new SEARCH.MNU in its temporary file, counts them and passes them to
// onMatch, then puts the file in place. A failure is kept in the result.
class MatchWriter {
 public:
  MatchWriter(const std::string& dir, const SearchSettings& settings, SearchResult& result)
      : tempPath_(dir + kSearchTempFile), settings_(settings), result_(result) {}

  bool Start() {
    if (!file_.Create(tempPath_)) return Fail(tempPath_);
    db::RecipeRecord header{db::kSearchMenuName, db::kMenuTag, 0, 0};
    db::RecordBytes bytes = header.Bytes();
    bytes[db::kCategoriesOffset] = 0;  // no tag until the file is complete
    return Write(bytes);
  }

  // A matching record as the index holds it; it is parsed only for onMatch.
  bool Take(const uint8_t* record) {
    if (!Write(db::CanonicalRecordBytes(record))) return false;
    ++result_.matches;
    if (settings_.onMatch) settings_.onMatch(db::RecipeRecord::Parse(record));
    return true;
  }

  bool Commit() {
    const char tagLength = static_cast<char>(std::strlen(db::kMenuTag));
    if (!file_.WriteAt(db::kCategoriesOffset, &tagLength, 1) || !file_.CommitTo(result_.menuPath))
      return Fail(file_.failedPath().empty() ? tempPath_ : file_.failedPath());
    return true;
  }

 private:
  bool Write(const db::RecordBytes& bytes) { return file_.Write(bytes.data(), bytes.size()) || Fail(tempPath_); }
  bool Fail(const std::string& path) {
    result_.failure = platform::FailureOf(path);
    return false;
  }

  std::string tempPath_;
  const SearchSettings& settings_;
  SearchResult& result_;
  platform::AtomicFile file_;
};

// A thread's buffer for the pieces of text it reads from disk, its pages mapped in one call when
// it grows (faulting them in one by one, from many threads at once, costs more than the reading).
class ReadBuffer {
 public:
  ReadBuffer() = default;
  ReadBuffer(const ReadBuffer&) = delete;
  ReadBuffer& operator=(const ReadBuffer&) = delete;
  ~ReadBuffer() { Release(); }

  bool Reserve(size_t size) {
    if (size <= size_) return true;
    Release();
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p == MAP_FAILED) return false;
    data_ = static_cast<char*>(p);
    size_ = size;
    return true;
  }
  char* data() const { return data_; }

 private:
  void Release() {
    if (data_ != nullptr) munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
  }

  char* data_ = nullptr;
  size_t size_ = 0;
};

// PLUMO.DRC mapped read-only for the threads, which bring in the pages of their own pieces.
class TextMapping {
 public:
  TextMapping() = default;
  TextMapping(const TextMapping&) = delete;
  TextMapping& operator=(const TextMapping&) = delete;
  ~TextMapping() {
    if (data_ != nullptr) munmap(data_, size_);
  }

  // False (errno set) when the file cannot be mapped.
  bool Map(int fd, int64_t size) {
    void* p = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) return false;
    data_ = p;
    size_ = static_cast<size_t>(size);
    return true;
  }
  const char* data() const { return static_cast<const char*>(data_); }

 private:
  void* data_ = nullptr;
  size_t size_ = 0;
};

// What is known of each index record during a threaded scan.
enum RecordState : uint8_t { kPending, kNoMatch, kMatch, kNoText };

// The texts of PLUMO.DRC tested by several threads, each taking the next piece of the file: the
// records whose texts start in one stretch of about pieceBytes, read where it lies in a mapping
// of the file when it is in memory, else with one large pread (so a cold file is read ahead in
// long sequential reads instead of being faulted in page by page).
// The calling thread waits, asking stop() and reporting progress; it alone calls them.
class ThreadedScan {
 public:
  ThreadedScan(const RecipeMatcher& matcher, const TextPrefilter& prefilter, const uint8_t* records, int32_t total,
               int fd, const char* texts, int64_t textSize, const ScanOptions& scan)
      : matcher_(matcher), prefilter_(prefilter), records_(records), total_(total), fd_(fd), texts_(texts),
        textSize_(textSize),
        pieceBytes_(std::max<int64_t>(scan.pieceBytes, 1)), state_(static_cast<size_t>(total), kPending),
        fieldsFiltered_(matcher.OnlyAnywhere() && prefilter.usable()),
        proofs_(matcher.OnePhraseInTextDecides() && prefilter.canProve()),
        indexChunks_(fieldsFiltered_ ? (total + kIndexChunk - 1) / kIndexChunk : 0) {
    if (fieldsFiltered_) fieldPlace_.assign(static_cast<size_t>(total), 0);
  }

  // Runs the threads to the end or to a stop. False when the texts could not be read (errno set).
  // The records are grouped while the threads start and mark the index.
  // onTested(n) is called from the calling thread as the records at the front of the index are
  // all tested: n of them so far, growing, the last time after the threads end.
  bool Run(unsigned threads, const platform::Progress& progress, const platform::StopRequested& stop,
           const std::function<void(int32_t)>& onTested, bool& stopped) {
    posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    running_ = static_cast<int>(threads);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back([this] { Work(); });
    Group();
    grouped_.store(true, std::memory_order_release);
    grouped_.notify_all();
    int64_t shown = -1;
    while (true) {
      if (stop && stop()) {
        quit_ = true;
        stopped = true;
        break;
      }
      bool finished;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(1), [&] { return running_ == 0; });
        finished = running_ == 0;
      }
      if (finished) break;
      if (onTested) onTested(TestedPrefix());
      const int64_t done = done_.load() + WithoutText();
      if (progress && done != shown) progress(done + 1, total_);
      shown = done;
    }
    for (std::thread& t : pool) t.join();
    if (onTested && readError_ == 0) onTested(TestedPrefix());
    if (readError_ != 0) {
      errno = readError_;
      return false;
    }
    return true;
  }

  // The state of record i; a record without text bytes is tested here, from its title and
  // categories alone.
  bool Matches(int32_t i) const {
    const RecordState s = StateOf(i);
    if (s != kNoText) return s == kMatch;
    const uint8_t* rec = Record(i);
    return matcher_.Matches(db::RecordTitle(rec), db::RecordCategories(rec), [] { return std::string_view(); });
  }

  // The records at the front of the index that were all tested (asked while the threads run, it
  // goes on from where it stopped the last time).
  int32_t TestedPrefix() {
    while (tested_ < total_ && StateOf(tested_) != kPending) ++tested_;
    return tested_;
  }

  // Records whose state is known: every record without text counts at once.
  int64_t WithoutText() const { return static_cast<int64_t>(total_) - static_cast<int64_t>(ids_.size()); }

 private:
  static constexpr uint32_t kPrefetch = 4;
  static constexpr int32_t kIndexChunk = 2048;  // records of the index a thread marks at once

  const uint8_t* Record(int32_t i) const { return records_ + static_cast<size_t>(i) * db::kRecordSize; }

  // The threads set the states while the calling thread reads the front of the index.
  RecordState StateOf(int32_t i) const {
    return static_cast<RecordState>(
        std::atomic_ref<uint8_t>(const_cast<uint8_t&>(state_[static_cast<size_t>(i)])).load(std::memory_order_relaxed));
  }
  void SetState(int32_t i, RecordState s) {
    std::atomic_ref<uint8_t>(state_[static_cast<size_t>(i)]).store(s, std::memory_order_relaxed);
  }

  // Whether a stretch of the texts is in memory, judged by its first and its last page (a file
  // is read whole, so a stretch is seldom half in memory; either way both reads give the same).
  bool InMemory(int64_t offset, size_t length) const {
    static const int64_t page = sysconf(_SC_PAGESIZE);
    for (const int64_t at : {offset, offset + static_cast<int64_t>(length) - 1}) {
      unsigned char resident = 0;
      if (mincore(const_cast<char*>(texts_) + at / page * page, 1, &resident) != 0 || (resident & 1) == 0)
        return false;
    }
    return true;
  }

  // Takes the pages of a stretch out of the mapping again (the file keeps them): each thread lets
  // go of its own pieces, instead of the calling thread unmapping them all at the end.
  void Release(int64_t offset, size_t length) const {
    static const int64_t page = sysconf(_SC_PAGESIZE);
    const int64_t first = offset / page * page;
    madvise(const_cast<char*>(texts_) + first, length + static_cast<size_t>(offset - first), MADV_DONTNEED);
  }

  // A stretch not all in memory, read with one large pread (read ahead in long sequential reads
  // instead of faulted in page by page). Its length, shorter when the file is; -1 (errno set) when
  // it cannot be read.
  int64_t ReadInto(ReadBuffer& buffer, int64_t offset, size_t length) const {
    if (!buffer.Reserve(length)) return -1;
    size_t got = 0;
    while (got < length) {
      const auto at = static_cast<off_t>(offset + static_cast<int64_t>(got));
      const ssize_t r = pread(fd_, buffer.data() + got, length - got, at);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return -1;
      if (r == 0) break;  // shorter than it was: the texts end here
      got += static_cast<size_t>(r);
    }
    return static_cast<int64_t>(got);
  }

  // The records, grouped by the piece their text starts in (a counting sort, index order kept
  // within a piece), and the stretch of the file that holds every text of a piece, found in one
  // pass over the index in order (the threads then touch only the records they test).
  void Group() {
    const int64_t pieces = (textSize_ + pieceBytes_ - 1) / pieceBytes_;
    pieceStart_.assign(static_cast<size_t>(pieces) + 1, 0);
    pieceLo_.assign(static_cast<size_t>(pieces), textSize_);
    pieceHi_.assign(static_cast<size_t>(pieces), 0);
    std::vector<uint32_t> pieceOf(static_cast<size_t>(total_));
    for (int32_t i = 0; i < total_; ++i) {
      const uint8_t* rec = Record(i);
      const int64_t key = db::RecordKey(rec);
      const int32_t length = db::RecordTextLength(rec);
      if (key < 0 || length <= 0 || key >= textSize_) {
        state_[static_cast<size_t>(i)] = kNoText;
        continue;
      }
      const auto p = static_cast<size_t>(key / pieceBytes_);
      pieceOf[static_cast<size_t>(i)] = static_cast<uint32_t>(p);
      ++pieceStart_[p + 1];
      pieceLo_[p] = std::min(pieceLo_[p], key);
      pieceHi_[p] = std::max(pieceHi_[p], std::min(textSize_, key + length));
    }
    for (size_t p = 1; p < pieceStart_.size(); ++p) pieceStart_[p] += pieceStart_[p - 1];
    ids_.resize(pieceStart_.back());
    std::vector<uint32_t> fill(pieceStart_.begin(), pieceStart_.end() - 1);
    for (int32_t i = 0; i < total_; ++i)
      if (state_[static_cast<size_t>(i)] == kPending) ids_[fill[pieceOf[static_cast<size_t>(i)]]++] = i;
  }

  // The threads' first job with only anywhere phrases: the index in chunks of records, each
  // record marked whose title or categories could hold a phrase. The texts wait for all of them.
  void MarkFields(std::vector<size_t>& places) {
    for (int32_t c; (c = nextChunk_.fetch_add(1)) < indexChunks_;) {
      const int32_t first = c * kIndexChunk;
      const int32_t n = std::min(kIndexChunk, total_ - first);
      prefilter_.Find(reinterpret_cast<const char*>(Record(first)), static_cast<size_t>(n) * db::kRecordSize, places);
      for (const size_t at : places) fieldPlace_[static_cast<size_t>(first) + at / db::kRecordSize] = 1;
      if (chunksDone_.fetch_add(1, std::memory_order_acq_rel) + 1 == indexChunks_) chunksDone_.notify_all();
    }
    for (int32_t done; (done = chunksDone_.load(std::memory_order_acquire)) < indexChunks_;) chunksDone_.wait(done);
  }

  void Work() {
    std::vector<size_t> places;  // where the piece could hold a phrase
    if (fieldsFiltered_) MarkFields(places);
    grouped_.wait(false, std::memory_order_acquire);
    ReadBuffer buffer;
    const size_t pieces = pieceStart_.size() - 1;
    while (!quit_) {
      const size_t p = next_.fetch_add(1);
      if (p >= pieces) break;
      const uint32_t from = pieceStart_[p], to = pieceStart_[p + 1];
      if (from == to) continue;
      const int64_t lo = pieceLo_[p], hi = pieceHi_[p];
      size_t got = static_cast<size_t>(hi - lo);
      const char* piece = texts_ + lo;
      // A piece in memory is read where it lies (its pages fault in a few at a time, which costs
      // less than mapping them all in one call from many threads at once).
      const bool mapped = InMemory(lo, got);
      if (!mapped) {
        const int64_t read = ReadInto(buffer, lo, got);
        if (read < 0) {
          readError_ = errno;
          quit_ = true;
          break;
        }
        got = static_cast<size_t>(read);
        piece = buffer.data();
      }
      const bool filtered = prefilter_.usable();
      if (filtered) prefilter_.Find(piece, got, places);
      size_t first = 0;  // into places: the first at or after the text's start
      for (uint32_t k = from; k < to; ++k) {
        if (k + kPrefetch < to) {  // the records lie apart in the index: ask for one ahead
          const auto* ahead = reinterpret_cast<const char*>(Record(ids_[k + kPrefetch]));
          __builtin_prefetch(ahead);
          __builtin_prefetch(ahead + 64);
          __builtin_prefetch(ahead + db::kRecordSize - 1);
        }
        const int32_t i = ids_[k];
        const uint8_t* rec = Record(i);
        const int64_t start = db::RecordKey(rec) - lo;
        std::string_view text;
        if (start < static_cast<int64_t>(got)) {
          const size_t n = std::min(static_cast<size_t>(db::RecordTextLength(rec)), got - static_cast<size_t>(start));
          // A text without a place to look at holds no phrase: the empty text answers the same.
          const size_t from = static_cast<size_t>(start), to = from + n;
          if (filtered) first = TextPrefilter::FirstFrom(places, from, first);
          if (!filtered || (first < places.size() && places[first] < to)) text = std::string_view(piece + start, n);
          if (proofs_ && !text.empty() && prefilter_.ProvesPhraseIn(piece, places, first, from, to)) {
            SetState(i, kMatch);
            continue;
          }
        }
        if (fieldsFiltered_ && text.empty() && fieldPlace_[static_cast<size_t>(i)] == 0) {
          SetState(i, kNoMatch);  // no phrase anywhere in the recipe
          continue;
        }
        const bool match =
            matcher_.Matches(db::RecordTitle(rec), db::RecordCategories(rec), [text] { return text; });
        SetState(i, match ? kMatch : kNoMatch);
      }
      if (mapped) Release(lo, got);
      done_ += to - from;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    --running_;
    changed_.notify_one();
  }

  const RecipeMatcher& matcher_;
  const TextPrefilter& prefilter_;
  const uint8_t* records_;
  const int32_t total_;
  const int fd_;
  const char* const texts_;
  const int64_t textSize_;
  const int64_t pieceBytes_;
  std::vector<uint8_t> state_;       // a RecordState for each record
  std::vector<uint32_t> pieceStart_;  // into ids_, for each piece, and its end
  std::vector<int32_t> ids_;          // the records with text, piece by piece
  std::vector<int64_t> pieceLo_, pieceHi_;  // the bytes of PLUMO.DRC each piece reads
  // With only anywhere phrases: for each record, whether its title or categories could hold one.
  const bool fieldsFiltered_;
  // A phrase the prefilter found on a line of a text decides that the recipe matches.
  const bool proofs_;
  const int32_t indexChunks_;
  std::vector<uint8_t> fieldPlace_;
  std::atomic<int32_t> nextChunk_{0}, chunksDone_{0};
  std::atomic<bool> grouped_{false};  // the pieces are known

  std::atomic<size_t> next_{0};
  std::atomic<int64_t> done_{0};
  std::atomic<bool> quit_{false};
  std::atomic<int> readError_{0};
  int32_t tested_ = 0;  // the tested front of the index found so far
  std::mutex mutex_;
  std::condition_variable changed_;
  int running_ = 0;
};

SearchResult SearchWork(const db::LockedDirectory& lockedDir, const SearchSettings& settings,
                        const platform::Progress& progress, const platform::StopRequested& stop,
                        const ScanOptions& scan) {
  const std::string& dir = lockedDir.path();
  SearchResult result;
  result.title = settings.title;
  result.category = settings.category;
  result.anywhere = settings.anywhere;
  PhraseLists lists;
  lists.title = SplitPhrases(result.title);
  lists.category = SplitPhrases(result.category);
  lists.anywhere = SplitPhrases(result.anywhere);
  if (!result.title.empty() && !Contains(settings.titleHistory, result.title))
    result.titleHistoryAddition = result.title;
  if (!result.anywhere.empty() && !Contains(settings.anywhereHistory, result.anywhere))
    result.anywhereHistoryAddition = result.anywhere;
  result.menuPath = dir + db::kSearchMenuFile;

  const RecipeMatcher matcher(lists, settings.wholeWords, settings.anyMatch);
  MappedFile index;
  const std::string indexPath = dir + db::kIndexFile;
  if (!index.Open(indexPath)) {
    result.failure = platform::FailureOf(indexPath);
    return result;
  }
  const auto* records = reinterpret_cast<const uint8_t*>(index.data());
  const int64_t count = static_cast<int64_t>(index.size() / db::kRecordSize);
  result.total = static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));

  // A large text file is read by threads; a small one is mapped.
  const std::string textPath = dir + db::kTextFile;
  platform::Fd textFd;
  int64_t textSize = 0;
  unsigned threads = scan.threads != 0 ? scan.threads : std::min(16u, std::thread::hardware_concurrency());
  if (matcher.UsesText() && threads > 1 && result.total > 0) {
    textFd.Reset(platform::OpenRegularFile(textPath, O_RDONLY | O_CLOEXEC));
    if (textFd.get() < 0 && errno != ENOENT) {
      result.failure = platform::FailureOf(textPath);
      return result;
    }
    textSize = textFd.get() >= 0 ? platform::SizeOf(textFd.get()) : 0;
  }
  MatchWriter writer(dir, settings, result);
  if (textSize > 0 && textSize >= scan.parallelFrom) {
    const TextPrefilter prefilter(lists.anywhere);
    TextMapping mapping;
    if (!mapping.Map(textFd.get(), textSize)) {
      result.failure = platform::FailureOf(textPath);
      return result;
    }
    ThreadedScan threaded(matcher, prefilter, records, result.total, textFd.get(), mapping.data(), textSize, scan);
    // The matches at the front of the index are written while the threads test the rest.
    bool writing = writer.Start();
    const platform::Failure startFailure = result.failure;
    int32_t written = 0;
    auto onTested = [&](int32_t tested) {
      for (; writing && written < tested; ++written) {
        const int32_t i = written;
        if (i + 8 < tested) {  // the records lie apart in the index: ask for one ahead
          __builtin_prefetch(records + static_cast<size_t>(i + 8) * db::kRecordSize);
          __builtin_prefetch(records + static_cast<size_t>(i + 8) * db::kRecordSize + db::kRecordSize - 1);
        }
        if (threaded.Matches(i)) writing = writer.Take(records + static_cast<size_t>(i) * db::kRecordSize);
      }
    };
    if (!threaded.Run(threads, progress, stop, onTested, result.stopped)) {
      result.matches = 0;
      result.failure = platform::FailureOf(textPath);
      return result;
    }
    if (startFailure || !writing) return result;
    result.examined = result.stopped ? threaded.TestedPrefix() : result.total;
    if (progress) progress(int64_t{result.examined} + 1, result.total);
    writer.Commit();
    return result;
  }
  textFd.Reset(-1);

  MappedFile texts;
  if (matcher.UsesText() && !texts.Open(textPath)) {
    result.failure = platform::FailureOf(textPath);
    return result;
  }
  if (!writer.Start()) return result;
  int64_t n = 1;
  for (int32_t i = 0; i < result.total; ++i) {
    if (stop && stop()) {
      result.stopped = true;
      break;
    }
    const uint8_t* rec = records + static_cast<size_t>(i) * db::kRecordSize;
    const bool match = matcher.Matches(db::RecordTitle(rec), db::RecordCategories(rec), [&] {
      return TextBytes(texts, db::RecordKey(rec), db::RecordTextLength(rec));
    });
    ++result.examined;
    if (match && !writer.Take(rec)) return result;
    ++n;
    if (progress) progress(n, result.total);
  }
  writer.Commit();
  return result;
}

}  // namespace

SearchResult RunSearch(const db::LockedDirectory& lockedDir, const SearchSettings& settings,
                       const platform::Progress& progress, const platform::StopRequested& stop,
                       const ScanOptions& scan) {
  db::UndoStep step(lockedDir, "search", {db::kSearchMenuFile});
  SearchResult result = SearchWork(lockedDir, settings, progress, stop, scan);
  step.SetRecipes(result.matches);
  return result;
}

}  // namespace plumo::search
