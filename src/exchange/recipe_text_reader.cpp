// The recipe text reader: lines, their kinds and the blocks they form.
#include "exchange/recipe_text_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plumo::exchange {

namespace {
constexpr char kCtrlZ = 26;

// Bytes that stop the scan of a line: CR, LF and Ctrl-Z.
struct BreakTable {
  bool stop[256] = {};
  BreakTable() {
    stop[static_cast<unsigned char>('\r')] = true;
    stop[static_cast<unsigned char>('\n')] = true;
    stop[static_cast<unsigned char>(kCtrlZ)] = true;
  }
};
const BreakTable kBreaks;

// The first CR, LF or Ctrl-Z in [p, end), or end.
inline const char* FindBreak(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i z = _mm_set1_epi8(kCtrlZ);
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, z));
    int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && !kBreaks.stop[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

std::string_view ValueFrom(std::string_view line, size_t from) {
  if (from >= line.size()) return {};
  return line.substr(from, kMaxFieldValue);
}

// A field's line while the block has not had that field: the label anywhere in the line, then one
// character (the space), then the value, which is kept.
bool TakeField(std::string_view line, std::string_view label, bool& had, std::string& value) {
  if (had) return false;
  const size_t p = line.find(label);
  if (p == std::string_view::npos) return false;
  had = true;
  value.assign(ValueFrom(line, p + label.size() + 1));
  return true;
}
}  // namespace

// fd_ stays -1 here, so Refill fails and the memory itself is the whole buffer; it must outlive
// the reader and its views.
RecipeTextReader::RecipeTextReader(std::string_view data) : pos_(data.data()), end_(data.data() + data.size()) {}

// A chunk size of 0 becomes 1, since a read of zero bytes would look like the end of the file.
RecipeTextReader::RecipeTextReader(int fd, int64_t limit, size_t chunkSize)
    : fd_(fd), remaining_(limit < 0 ? 0 : limit), chunkSize_(chunkSize == 0 ? 1 : chunkSize) {}

RecipeTextReader::RecipeTextReader(int fd, int64_t from, int64_t limit, size_t chunkSize)
    : fd_(fd), remaining_(limit < 0 ? 0 : limit), offset_(from), chunkSize_(chunkSize == 0 ? 1 : chunkSize) {}

// Overwrites the buffer from its start, so it may run only when pos_ has reached end_, which Fill
// ensures; earlier views into the buffer are lost.
bool RecipeTextReader::Refill() {
  if (fd_ < 0 || remaining_ <= 0 || error_ != 0) return false;
  if (storage_.empty()) storage_.resize(chunkSize_);
  size_t want = static_cast<size_t>(std::min<int64_t>(remaining_, static_cast<int64_t>(storage_.size())));
  for (;;) {
    ssize_t got = ::pread(fd_, storage_.data(), want, static_cast<off_t>(offset_));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error_ = errno;
      return false;
    }
    if (got == 0) {  // the file shrank under us
      remaining_ = 0;
      return false;
    }
    remaining_ -= got;
    offset_ += got;
    pos_ = storage_.data();
    end_ = pos_ + got;
    return true;
  }
}

bool RecipeTextReader::Next(std::string_view& line) {
  if (eof_) return false;
  int first = Peek();
  if (first < 0 || first == kCtrlZ) {
    eof_ = true;
    ctrlZ_ = first == kCtrlZ;
    return false;
  }
  // Fast path: the whole line lies in the buffer and is returned as a view into it.
  const char* p = FindBreak(pos_, end_);
  if (p < end_) {
    size_t n = std::min(static_cast<size_t>(p - pos_), kMaxImportLine);
    if (p + 1 < end_) {
      line = std::string_view(pos_, n);
    } else {  // skipping a LF after the CR may refill the buffer under the view
      std::memcpy(line_, pos_, n);
      line = std::string_view(line_, n);
    }
    pos_ = p;
    EndLine();
    return true;
  }
  // The line runs to the end of the buffer: collect it (at most 255 characters) across refills.
  size_t n = 0;
  for (;;) {
    if (!Fill()) {
      eof_ = true;
      break;
    }
    p = FindBreak(pos_, end_);
    size_t take = std::min(static_cast<size_t>(p - pos_), kMaxImportLine - n);
    std::memcpy(line_ + n, pos_, take);
    n += take;
    pos_ = p;
    if (p == end_) continue;
    EndLine();
    break;
  }
  line = std::string_view(line_, n);
  return true;
}

// At a CR, LF or Ctrl-Z: consumes the line end (CR LF as one), or marks the end of the file.
void RecipeTextReader::EndLine() {
  char b = *pos_;
  if (b == kCtrlZ) {  // ends the line and the file; left unread
    eof_ = true;
    ctrlZ_ = true;
    return;
  }
  ++pos_;
  if (b == '\r' && Peek() == '\n') ++pos_;
}

uint64_t LineCounter::BreakMask64(const char* p) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i z = _mm_set1_epi8(kCtrlZ);
  uint64_t mask = 0;
  for (int k = 0; k < 4; ++k) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, z));
    // Byte 20 is bit 4 of the second group (k = 1) and lands on bit 16 + 4 = 20.
    mask |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hit))) << (16 * k);
  }
  return mask;
#else
  uint64_t mask = 0;
  for (int k = 0; k < 64; ++k)
    if (kBreaks.stop[static_cast<unsigned char>(p[k])]) mask |= uint64_t{1} << k;
  return mask;
#endif
}

bool IsEndLine(std::string_view line) {
  if (line.size() < 5) return false;
  std::string_view head = line.substr(0, 5);
  if (head != "-----" && head != "MMMMM") return false;
  // A bare "MMMMM" ends a block, while "MMMMM-----SAUCE" does not, as a hyphen follows the first
  // five.
  return line.find_first_of("- ", 5) == std::string_view::npos;
}

LineKind ClassifyLine(std::string_view line, BlockState& state) {
  if (TakeField(line, "Title:", state.haveTitle, state.title)) return LineKind::Title;
  if (TakeField(line, "Categories:", state.haveCategories, state.categories)) return LineKind::Categories;
  if (IsEndLine(line)) return LineKind::End;
  if (!state.haveBody && state.haveTitle && state.haveCategories) {
    state.haveBody = true;
    return LineKind::BodyStart;
  }
  return LineKind::Other;
}

void ImportBlock::Clear() {
  state.haveTitle = state.haveCategories = state.haveBody = false;
  state.title.clear();
  state.categories.clear();
  startMark = endMark = 0;
  bytes_.clear();
  ends_.clear();
}

bool ReadBlock(RecipeTextReader& reader, ImportBlock& block, int64_t& linesRead) {
  block.Clear();
  std::string_view line;
  bool any = false;
  while (reader.Next(line)) {
    any = true;
    ++linesRead;
    block.bytes_.append(line);
    // Stores where each line ends in bytes_: "ab", "" and "c" give 2, 2, 3, from which Line cuts
    // them out again.
    block.ends_.push_back(block.bytes_.size());
    uint32_t number = static_cast<uint32_t>(block.ends_.size());
    LineKind kind = ClassifyLine(line, block.state);
    if (kind == LineKind::End) {
      block.endMark = number;
      break;
    }
    if (kind == LineKind::BodyStart) block.startMark = number;
  }
  return any;
}

void AppendBlockText(const ImportBlock& block, std::string& out) {
  if (block.startMark == 0) return;
  size_t last = block.endMark != 0 ? block.endMark - 1 : block.LineCount();
  for (size_t i = block.startMark - 1; i < last; ++i) {
    std::string_view line = block.Line(i);
    if (!line.empty() && line[0] == ' ') line.remove_prefix(1);
    if (i + 1 != block.startMark && !line.empty() && line[0] == ' ') line.remove_prefix(1);
    out.append(line);
    out.append("\r\n");
  }
}

void AppendBlockLines(const ImportBlock& block, std::string& out) {
  for (size_t i = 0; i < block.LineCount(); ++i) {
    out.append(block.Line(i));
    out.append("\r\n");
  }
}

}  // namespace plumo::exchange
