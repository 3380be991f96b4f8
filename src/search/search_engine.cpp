/*
 * Runs a search as one pass over the mapped index: each record's title and categories are tested
 * in place, its text is looked up in the mapped text file only when the matcher asks, and matches
 * are collected in a buffered temporary menu file. That file replaces the real menu in the last
 * step, so a run that fails earlier leaves the old menu alone. Failures travel back as a false
 * return plus an error string, which ends up in the result.
 */
#include "search/search_engine.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "db/database.h"
#include "db/menu_file.h"
#include "platform/file_ops.h"
#include "platform/mapped_file.h"
#include "platform/output_guard.h"
#include "search/phrase_matcher.h"
#include "search/recipe_matcher.h"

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

// Reads errno, so it must run right after the failing call, before any cleanup such as unlink can
// change it.
std::string ErrorText(const std::string& path) { return path + ": " + platform::ErrorText(errno); }

// Writes the new SEARCH.MNU into its temporary file, then puts it in place.
class MenuWriter {
 public:
  // Opens nothing yet. Start comes first and once, then any number of Append calls, then Commit.
  MenuWriter(std::string tempPath, std::string targetPath)
      : tempPath_(std::move(tempPath)), targetPath_(std::move(targetPath)) {}
  // An open descriptor here means Commit did not get as far as closing the file, so the partial
  // file is removed.
  ~MenuWriter() {
    if (fd_ >= 0) {
      close(fd_);
      unlink(tempPath_.c_str());
    }
  }

  bool Start(std::string& error) {
    fd_ = open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      error = ErrorText(tempPath_);
      return false;
    }
    db::RecipeRecord header{db::kSearchMenuName, db::kMenuTag, 0, 0};
    const size_t at = buffer_.size();
    buffer_.resize(at + db::kRecordSize);
    header.Serialize(reinterpret_cast<uint8_t*>(buffer_.data() + at));
    // The header is the first record in the buffer, so this position is also the byte's offset in
    // the file, where Commit fills it in.
    buffer_[at + db::kCategoriesOffset] = 0;  // no tag until the file is complete
    return true;
  }

  bool Append(const db::RecipeRecord& record, std::string& error) {
    const size_t at = buffer_.size();
    buffer_.resize(at + db::kRecordSize);
    record.Serialize(reinterpret_cast<uint8_t*>(buffer_.data() + at));
    return buffer_.size() < kFlushSize || Flush(error);
  }

  bool Commit(std::string& error) {
    // The remaining records go out before the tag length, which marks the file as complete.
    if (!Flush(error)) return false;
    const char tagLength = static_cast<char>(std::strlen(db::kMenuTag));
    if (!platform::WriteAt(fd_, &tagLength, 1, db::kCategoriesOffset)) {
      error = ErrorText(tempPath_);
      return false;
    }
    // close can report a late write error, so it is checked before the rename. fd_ is reset either
    // way, which keeps the destructor from closing it again.
    if (close(fd_) != 0) {
      fd_ = -1;
      error = ErrorText(tempPath_);
      unlink(tempPath_.c_str());
      return false;
    }
    fd_ = -1;
    if (!platform::CommitReplace(tempPath_, targetPath_)) {
      error = ErrorText(targetPath_);
      unlink(tempPath_.c_str());
      return false;
    }
    return true;
  }

 private:
  static constexpr size_t kFlushSize = 1 << 20;

  bool Flush(std::string& error) {
    if (!platform::WriteAt(fd_, buffer_.data(), buffer_.size(), written_)) {
      error = ErrorText(tempPath_);
      return false;
    }
    written_ += static_cast<off_t>(buffer_.size());
    buffer_.clear();
    return true;
  }

  std::string tempPath_;
  std::string targetPath_;
  int fd_ = -1;
  // File offset of the next flush; it advances only after a successful write.
  off_t written_ = 0;
  std::string buffer_;
};

}  // namespace

SearchResult RunSearch(const db::LockedDirectory& lockedDir, const SearchSettings& settings,
                       const platform::Progress& progress, const platform::StopRequested& stop) {
  const std::string& dir = lockedDir.path();
  SearchResult result;
  result.title = settings.title;
  result.category = settings.category;
  result.anywhere = settings.anywhere;
  PhraseLists lists;
  lists.title = SplitPhrases(result.title);
  lists.category = SplitPhrases(result.category);
  lists.anywhere = SplitPhrases(result.anywhere);
  // The history is compared with the field as it stands after SplitPhrases, so this must follow
  // the splitting above.
  if (!result.title.empty() && !Contains(settings.titleHistory, result.title))
    result.titleHistoryAddition = result.title;
  if (!result.anywhere.empty() && !Contains(settings.anywhereHistory, result.anywhere))
    result.anywhereHistoryAddition = result.anywhere;
  result.menuPath = dir + db::kSearchMenuFile;

  const RecipeMatcher matcher(lists, settings.wholeWords, settings.anyMatch);
  MappedFile index;
  const std::string indexPath = dir + db::kIndexFile;
  if (!index.Open(indexPath)) {
    result.ok = false;
    result.error = ErrorText(indexPath);
    return result;
  }
  MappedFile texts;
  const std::string textPath = dir + db::kTextFile;
  // Without anywhere phrases the matcher never calls the text callback, so the text file need not
  // exist.
  if (matcher.UsesText() && !texts.Open(textPath)) {
    result.ok = false;
    result.error = ErrorText(textPath);
    return result;
  }

  // Created only after the inputs are open, so an unreadable input leaves no temporary file
  // behind.
  MenuWriter writer(dir + kSearchTempFile, result.menuPath);
  if (!writer.Start(result.error)) {
    result.ok = false;
    return result;
  }

  const auto* records = reinterpret_cast<const uint8_t*>(index.data());
  // The division drops an incomplete record at the end of the index.
  const int64_t count = static_cast<int64_t>(index.size() / db::kRecordSize);
  result.total = static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
  int64_t n = 1;
  for (int32_t i = 0; i < result.total; ++i) {
    if (stop && stop()) {
      result.stopped = true;
      // Leaves only the loop: Commit below still puts the matches found so far in place.
      break;
    }
    const uint8_t* rec = records + static_cast<size_t>(i) * db::kRecordSize;
    const bool match = matcher.Matches(db::RecordTitle(rec), db::RecordCategories(rec), [&] {
      return TextBytes(texts, db::RecordKey(rec), db::RecordTextLength(rec));
    });
    ++result.examined;
    if (match) {
      const db::RecipeRecord record = db::RecipeRecord::Parse(rec);
      if (!writer.Append(record, result.error)) {
        result.ok = false;
        return result;
      }
      ++result.matches;
      if (settings.onMatch) settings.onMatch(record);
    }
    ++n;
    if (progress) progress(n, result.total);
  }

  if (!writer.Commit(result.error)) result.ok = false;
  return result;
}

}  // namespace plumo::search
