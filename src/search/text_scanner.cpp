// Finding a phrase in a recipe text's raw bytes.
#include "search/text_scanner.h"

#include <cstring>

#include "search/phrase_matcher.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plumo::search {

namespace {

inline unsigned char Fold(unsigned char c) { return static_cast<unsigned>(c - 'A') < 26u ? c + 32 : c; }

inline bool IsLetter(unsigned char lower) { return lower >= 'a' && lower <= 'z'; }

// The lines of raw text, as the database reader forms them, one at a time.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}
  // The next complete line, folded; false when no complete line is left.
  bool Next(std::string& line) {
    line.clear();
    while (pos_ < text_.size()) {
      const unsigned char c = static_cast<unsigned char>(text_[pos_++]);
      if (c == '\n') return true;
      if (c == '\r') continue;
      if (line.size() < kMaxLineChars) line.push_back(static_cast<char>(Fold(c)));
    }
    return false;  // bytes after the last LF are no line
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

TextScanner::TextScanner(std::string phrase) : phrase_(std::move(phrase)) {
  neverInLine_ = phrase_.find_first_of("\r\n") != std::string::npos;
}

bool TextScanner::FoundLineByLine(std::string_view text, bool wholeWords) const {
  LineReader reader(text);
  std::string line;
  while (reader.Next(line))
    if (PhraseFound(line, phrase_, wholeWords)) return true;
  return false;
}

bool TextScanner::FoundInLineAt(std::string_view text, size_t at, bool wholeWords, size_t& lineEnd) const {
  const char* data = text.data();
  const void* prev = at > 0 ? memrchr(data, '\n', at) : nullptr;
  const size_t lineStart = prev ? static_cast<size_t>(static_cast<const char*>(prev) - data) + 1 : 0;
  const void* next = std::memchr(data + at, '\n', text.size() - at);
  lineEnd = static_cast<size_t>(static_cast<const char*>(next) - data);  // callers stay before the last LF
  std::string line;
  LineReader reader(text.substr(lineStart, lineEnd + 1 - lineStart));
  reader.Next(line);
  return PhraseFound(line, phrase_, wholeWords);
}

size_t TextScanner::NextCandidate(const char* data, size_t from, size_t limit, bool& loneCr) const {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  const size_t m = phrase_.size();
  const auto* p = reinterpret_cast<const unsigned char*>(phrase_.data());
  auto matchesAt = [&](size_t c) {
    for (size_t j = 0; j < m; ++j)
      if (Fold(bytes[c + j]) != p[j]) return false;
    return true;
  };
  size_t i = from;
#if defined(__SSE2__)
  // Sixteen start positions at a time: the first and the last phrase byte must both match (the
  // letters compared with bit 5 set, which folds case), and no CR may stand without its LF.
  const unsigned char first = p[0];
  const unsigned char last = p[m - 1];
  const __m128i firstCase = _mm_set1_epi8(static_cast<char>(IsLetter(first) ? 0x20 : 0));
  const __m128i lastCase = _mm_set1_epi8(static_cast<char>(IsLetter(last) ? 0x20 : 0));
  const __m128i firstV = _mm_set1_epi8(static_cast<char>(first));
  const __m128i lastV = _mm_set1_epi8(static_cast<char>(last));
  const __m128i crV = _mm_set1_epi8('\r');
  const __m128i lfV = _mm_set1_epi8('\n');
  while (i + 15 + m <= limit && i + 16 <= limit) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + m - 1));
    const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 1));
    const __m128i eq = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, firstCase), firstV),
                                     _mm_cmpeq_epi8(_mm_or_si128(b, lastCase), lastV));
    const __m128i lone = _mm_andnot_si128(_mm_cmpeq_epi8(n, lfV), _mm_cmpeq_epi8(a, crV));
    const unsigned any = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(eq, lone)));
    if (any != 0) {
      if (_mm_movemask_epi8(lone) != 0) {
        loneCr = true;
        return std::string::npos;
      }
      unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(eq));
      while (mask != 0) {
        const size_t c = i + static_cast<size_t>(__builtin_ctz(mask));
        if (matchesAt(c)) return c;
        mask &= mask - 1;
      }
    }
    i += 16;
  }
#endif
  for (; i < limit; ++i) {
    if (bytes[i] == '\r' && bytes[i + 1] != '\n') {
      loneCr = true;
      return std::string::npos;
    }
    if (i + m <= limit && matchesAt(i)) return i;
  }
  return std::string::npos;
}

bool TextScanner::FoundInText(std::string_view text, bool wholeWords) const {
  if (neverInLine_ || text.empty()) return false;
  if (phrase_.empty()) return FoundLineByLine(text, wholeWords);
  const void* lastLfPtr = memrchr(text.data(), '\n', text.size());
  if (!lastLfPtr) return false;
  const size_t lastLf = static_cast<size_t>(static_cast<const char*>(lastLfPtr) - text.data());
  // Every raw match lies in one line; the line of each is judged as the reader would form it.
  // Lines without a raw match cannot hold the phrase unless a lone CR, dropped by the reader,
  // splits a match: then the rest of the text is read line by line.
  size_t pos = 0;
  while (pos <= lastLf) {
    bool loneCr = false;
    const size_t c = NextCandidate(text.data(), pos, lastLf, loneCr);
    if (loneCr) return FoundLineByLine(text.substr(pos), wholeWords);
    if (c == std::string::npos) return false;
    size_t lineEnd = 0;
    if (FoundInLineAt(text, c, wholeWords, lineEnd)) return true;
    pos = lineEnd + 1;
  }
  return false;
}

}  // namespace plumo::search
