#pragma once
// Reading recipe text files: the line reader, the kinds of lines and the blocks they form.
// A line ends at a CR (a LF right after it is skipped with it) or at a lone LF; a Ctrl-Z ends the
// file; a line longer than 255 characters keeps its first 255 and the rest of it is skipped.
// This code neither draws nor polls input, and never stores more than 255 bytes of a line.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plumo::exchange {

inline constexpr size_t kMaxImportLine = 255;
inline constexpr size_t kMaxFieldValue = 60;

// Line reader over bytes in memory or over a file descriptor (read with pread from its start in
// chunks of `chunkSize` bytes, never past `limit` bytes, so that two readers may share one
// descriptor). The view returned by Next stays valid until the next call.
class RecipeTextReader {
 public:
  explicit RecipeTextReader(std::string_view data);
  RecipeTextReader(int fd, int64_t limit, size_t chunkSize = 1 << 20);
  // The same over the `limit` bytes from offset `from` on, which must be a line start.
  RecipeTextReader(int fd, int64_t from, int64_t limit, size_t chunkSize);
  RecipeTextReader(const RecipeTextReader&) = delete;
  RecipeTextReader& operator=(const RecipeTextReader&) = delete;

  // The next line, without its line end; false at the end of the file.
  bool Next(std::string_view& line);
  // A read error ended the file early (errno value, 0 when none).
  int error() const { return error_; }
  // A Ctrl-Z ended the file.
  bool endedByCtrlZ() const { return ctrlZ_; }
  // The file offset of the next byte not yet read as a line (readers of a file only).
  int64_t Tell() const { return offset_ - (end_ - pos_); }

 private:
  bool Fill() { return pos_ < end_ || Refill(); }  // true when at least one byte is available
  bool Refill();
  int Peek() { return Fill() ? static_cast<unsigned char>(*pos_) : -1; }  // next byte or -1 at the end
  void EndLine();

  int fd_ = -1;
  int64_t remaining_ = 0;  // bytes of the file not yet read into the buffer
  int64_t offset_ = 0;     // file offset of the next read
  size_t chunkSize_ = 0;
  std::vector<char> storage_;
  const char* pos_ = nullptr;
  const char* end_ = nullptr;
  bool eof_ = false;
  bool ctrlZ_ = false;
  int error_ = 0;
  char line_[kMaxImportLine];
};

// Counts lines exactly as RecipeTextReader splits them, without handing them out: bytes go in
// as they come (chunk boundaries anywhere), and `onLine(length)` is called once for every line
// with its length cut to 255. Used by the counting pass, which needs no line's bytes.
class LineCounter {
 public:
  // The next bytes of the file; false once a Ctrl-Z has ended it (the rest is not looked at).
  template <class F>
  bool Feed(const char* data, size_t size, F&& onLine);
  // The end of the file: a last line without a line end is counted.
  template <class F>
  void Finish(F&& onLine) {
    if (!ended_ && length_ > 0) onLine(Cut(length_));
    ended_ = true;
    length_ = 0;
  }
  bool ended() const { return ended_; }

 private:
  static size_t Cut(uint64_t n) { return n > kMaxImportLine ? kMaxImportLine : static_cast<size_t>(n); }
  // Bit i set when data[i] is a CR, LF or Ctrl-Z, for the 64 bytes at `p`.
  static uint64_t BreakMask64(const char* p);
  uint64_t length_ = 0;     // characters of the line being counted so far; 0 at a line start
  bool afterCr_ = false;    // the last byte fed was a CR: a LF first thing belongs to it
  bool ended_ = false;
};

enum class LineKind { Title, Categories, End, BodyStart, Other };

// "-----" or "MMMMM" followed only by characters that are neither a hyphen nor a space.
bool IsEndLine(std::string_view line);

// The state of the block being read, as far as the kinds of its lines need it.
struct BlockState {
  bool haveTitle = false;
  bool haveCategories = false;
  bool haveBody = false;
  std::string title;       // at most 60 characters
  std::string categories;  // at most 60 characters
};

// Tells the kind of one line of a block and takes its value into the state; the kinds are tested
// in the order title, categories, end, body start.
LineKind ClassifyLine(std::string_view line, BlockState& state);

// One block of a recipe text file: its raw lines as read (each at most 255 characters) and the
// line numbers (from 1) of its body start and end line, 0 when not met.
class ImportBlock {
 public:
  void Clear();
  size_t LineCount() const { return ends_.size(); }
  std::string_view Line(size_t i) const {
    size_t from = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(bytes_).substr(from, ends_[i] - from);
  }
  bool Valid() const { return state.haveTitle && state.haveCategories && state.haveBody; }

  BlockState state;
  uint32_t startMark = 0;
  uint32_t endMark = 0;

 private:
  friend bool ReadBlock(RecipeTextReader&, ImportBlock&, int64_t&);
  std::string bytes_;
  std::vector<size_t> ends_;
};

// Reads the next block: lines up to and including an end line, or up to the end of the file.
// Adds the number of lines read to `linesRead`. False when the file had no line left.
bool ReadBlock(RecipeTextReader& reader, ImportBlock& block, int64_t& linesRead);

// Appends the text lines of a valid block to `out`, each followed by CR LF: the body start line
// loses one leading space, every later line up to two; the end line is not part of the text.
void AppendBlockText(const ImportBlock& block, std::string& out);
// Appends every raw line of the block, each followed by CR LF (what a log receives).
void AppendBlockLines(const ImportBlock& block, std::string& out);

template <class F>
bool LineCounter::Feed(const char* data, size_t size, F&& onLine) {
  if (ended_) return false;
  size_t i = 0;
  if (afterCr_ && size > 0) {
    afterCr_ = false;
    if (data[0] == '\n') i = 1;
  }
  // A line is under way from `start`; `length_` holds what earlier chunks gave it.
  size_t start = i;
  auto atBreak = [&](size_t b) {  // data[b] is a CR, LF or Ctrl-Z; false when the file ends here
    uint64_t n = length_ + (b - start);
    char c = data[b];
    if (c == 26) {
      if (n > 0) onLine(Cut(n));
      ended_ = true;
      length_ = 0;
      return false;
    }
    onLine(Cut(n));
    length_ = 0;
    start = b + 1;
    if (c == '\r') {
      if (b + 1 < size) {
        if (data[b + 1] == '\n') start = b + 2;
      } else {
        afterCr_ = true;
      }
    }
    return true;
  };
  while (i + 64 <= size) {
    uint64_t mask = BreakMask64(data + i);
    while (mask != 0) {
      size_t b = i + static_cast<size_t>(__builtin_ctzll(mask));
      mask &= mask - 1;
      if (b < start) continue;  // the LF of a CR LF already taken
      if (!atBreak(b)) return false;
    }
    i += 64;
  }
  for (; i < size; ++i) {
    char c = data[i];
    if ((c == '\r' || c == '\n' || c == 26) && i >= start && !atBreak(i)) return false;
  }
  if (start < size) length_ += size - start;
  return true;
}

}  // namespace plumo::exchange
