// Where in a stretch of raw text a phrase could be found, in one vector pass.
#include "search/text_prefilter.h"

#include <algorithm>
#include <cstring>

#include "search/text_scanner.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PLUMO_X86 1
#endif

namespace plumo::search {

namespace {

inline unsigned char Fold(unsigned char c) { return static_cast<unsigned>(c - 'A') < 26u ? c + 32 : c; }

inline bool IsLetter(unsigned char c) { return c >= 'a' && c <= 'z'; }

// How often a (folded) byte turns up in recipe texts, roughly: the pass compares the two rarest
// bytes of a phrase, so that few places need a closer look.
int Commonness(unsigned char c) {
  static const char kLetters[] = "etaoinsrhldcumfpgwybvkxjqz";  // most common first
  if (c == ' ') return 300;
  if (IsLetter(c)) {
    const char* at = std::find(kLetters, kLetters + 26, static_cast<char>(c));
    return 250 - static_cast<int>(at - kLetters) * 8;
  }
  if (c == '\r' || c == '\n') return 200;
  if (c >= '0' && c <= '9') return 120;
  if (c == ',' || c == '.') return 150;
  if (c >= 128) return 10;
  return 60;
}

// Whether the folded bytes at `data` equal the phrase.
inline bool FoldedEqual(const unsigned char* data, const std::string& phrase) {
  const auto* p = reinterpret_cast<const unsigned char*>(phrase.data());
  for (size_t j = 0; j < phrase.size(); ++j)
    if (Fold(data[j]) != p[j]) return false;
  return true;
}

// Texts are searched in blocks of this many start offsets, so that every pass over a block finds
// it in the cache.
constexpr size_t kBlock = 64 * 1024;

#if PLUMO_X86
// Start offsets [from, to) of one block, 32 at a time: both rare bytes must match (letters with
// bit 5 set, which folds case); the few that do are compared in full.
__attribute__((target("avx2"))) size_t FindPhraseAvx2(const unsigned char* data, size_t from, size_t to,
                                                       size_t size, const std::string& phrase, size_t r1,
                                                       size_t r2, std::vector<size_t>& out) {
  const size_t m = phrase.size();
  const auto b1 = static_cast<unsigned char>(phrase[r1]), b2 = static_cast<unsigned char>(phrase[r2]);
  const __m256i case1 = _mm256_set1_epi8(static_cast<char>(IsLetter(b1) ? 0x20 : 0));
  const __m256i case2 = _mm256_set1_epi8(static_cast<char>(IsLetter(b2) ? 0x20 : 0));
  const __m256i v1 = _mm256_set1_epi8(static_cast<char>(b1));
  const __m256i v2 = _mm256_set1_epi8(static_cast<char>(b2));
  size_t s = from;
  for (; s + 32 <= to && s + 31 + m <= size; s += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + s + r1));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + s + r2));
    const __m256i eq = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a, case1), v1),
                                        _mm256_cmpeq_epi8(_mm256_or_si256(b, case2), v2));
    auto mask = static_cast<uint32_t>(_mm256_movemask_epi8(eq));
    while (mask != 0) {
      const size_t c = s + static_cast<size_t>(__builtin_ctz(mask));
      if (FoldedEqual(data + c, phrase)) out.push_back(c);
      mask &= mask - 1;
    }
  }
  return s;
}

// CRs not followed by LF among offsets [from, to), 32 at a time.
__attribute__((target("avx2"))) size_t FindLoneCrAvx2(const unsigned char* data, size_t from, size_t to,
                                                       size_t size, std::vector<size_t>& out) {
  const __m256i cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n');
  size_t p = from;
  for (; p + 32 <= to && p + 33 <= size; p += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p));
    const __m256i crs = _mm256_cmpeq_epi8(a, cr);
    if (_mm256_testz_si256(crs, crs)) continue;
    const __m256i n = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p + 1));
    auto mask = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_andnot_si256(_mm256_cmpeq_epi8(n, lf), crs)));
    while (mask != 0) {
      out.push_back(p + static_cast<size_t>(__builtin_ctz(mask)));
      mask &= mask - 1;
    }
  }
  return p;
}

bool HaveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}
#endif

// The same, sixteen at a time (SSE2 is every x86-64's).
size_t FindPhraseSse2(const unsigned char* data, size_t from, size_t to, size_t size, const std::string& phrase,
                      size_t r1, size_t r2, std::vector<size_t>& out) {
  size_t s = from;
#if defined(__SSE2__)
  const size_t m = phrase.size();
  const auto b1 = static_cast<unsigned char>(phrase[r1]), b2 = static_cast<unsigned char>(phrase[r2]);
  const __m128i case1 = _mm_set1_epi8(static_cast<char>(IsLetter(b1) ? 0x20 : 0));
  const __m128i case2 = _mm_set1_epi8(static_cast<char>(IsLetter(b2) ? 0x20 : 0));
  const __m128i v1 = _mm_set1_epi8(static_cast<char>(b1));
  const __m128i v2 = _mm_set1_epi8(static_cast<char>(b2));
  for (; s + 16 <= to && s + 15 + m <= size; s += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + s + r1));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + s + r2));
    const __m128i eq = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, case1), v1),
                                     _mm_cmpeq_epi8(_mm_or_si128(b, case2), v2));
    auto mask = static_cast<uint32_t>(_mm_movemask_epi8(eq));
    while (mask != 0) {
      const size_t c = s + static_cast<size_t>(__builtin_ctz(mask));
      if (FoldedEqual(data + c, phrase)) out.push_back(c);
      mask &= mask - 1;
    }
  }
#endif
  return s;
}

size_t FindLoneCrSse2(const unsigned char* data, size_t from, size_t to, size_t size, std::vector<size_t>& out) {
  size_t p = from;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  for (; p + 16 <= to && p + 17 <= size; p += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
    const __m128i crs = _mm_cmpeq_epi8(a, cr);
    if (_mm_movemask_epi8(crs) == 0) continue;
    const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p + 1));
    auto mask = static_cast<uint32_t>(_mm_movemask_epi8(_mm_andnot_si128(_mm_cmpeq_epi8(n, lf), crs)));
    while (mask != 0) {
      out.push_back(p + static_cast<size_t>(__builtin_ctz(mask)));
      mask &= mask - 1;
    }
  }
#endif
  return p;
}

void FindLoneCr(bool avx2, const unsigned char* data, size_t from, size_t to, size_t size,
                std::vector<size_t>& out) {
#if PLUMO_X86
  size_t p = avx2 ? FindLoneCrAvx2(data, from, to, size, out) : FindLoneCrSse2(data, from, to, size, out);
#else
  (void)avx2;
  size_t p = FindLoneCrSse2(data, from, to, size, out);
#endif
  for (; p < to; ++p)
    if (data[p] == '\r' && (p + 1 == size || data[p + 1] != '\n')) out.push_back(p);
}

}  // namespace

TextPrefilter::TextPrefilter(const std::vector<std::string>& phrases, Vectors vectors) {
#if PLUMO_X86
  avx2_ = vectors == Vectors::kWidest && HaveAvx2();
#else
  (void)vectors;
#endif
  for (const std::string& p : phrases) {
    if (p.empty()) {
      usable_ = false;
      continue;
    }
    if (p.find_first_of("\r\n") != std::string::npos) canProve_ = false;
    longest_ = std::max(longest_, p.size());
    Needle n;
    n.phrase = p;
    // The rarest byte, then the rarest at another offset (the same one for a one-byte phrase).
    auto rarity = [&](size_t i) { return Commonness(Fold(static_cast<unsigned char>(p[i]))); };
    for (size_t i = 1; i < p.size(); ++i)
      if (rarity(i) < rarity(n.rare1)) n.rare1 = i;
    n.rare2 = n.rare1;
    for (size_t i = 0; i < p.size(); ++i)
      if (i != n.rare1 && (n.rare2 == n.rare1 || rarity(i) < rarity(n.rare2))) n.rare2 = i;
    needles_.push_back(std::move(n));
  }
}

void TextPrefilter::Find(const char* text, size_t size, std::vector<size_t>& offsets) const {
  offsets.clear();
  const auto* data = reinterpret_cast<const unsigned char*>(text);
  for (size_t from = 0; from < size; from += kBlock) {
    const size_t to = std::min(size, from + kBlock);
    const size_t sorted = offsets.size();
    FindLoneCr(avx2_, data, from, to, size, offsets);
    for (const Needle& n : needles_) {
      const size_t m = n.phrase.size();
      if (m > size) continue;
      const size_t last = std::min(to, size - m + 1);  // the starts of this block that fit
      if (from >= last) continue;
      const size_t mark = offsets.size();
#if PLUMO_X86
      size_t s = avx2_ ? FindPhraseAvx2(data, from, last, size, n.phrase, n.rare1, n.rare2, offsets)
                            : FindPhraseSse2(data, from, last, size, n.phrase, n.rare1, n.rare2, offsets);
#else
      size_t s = FindPhraseSse2(data, from, last, size, n.phrase, n.rare1, n.rare2, offsets);
#endif
      for (; s < last; ++s)
        if (FoldedEqual(data + s, n.phrase)) offsets.push_back(s);
      // Each pass gives ascending offsets: merged with what the block has so far.
      if (mark > sorted && mark < offsets.size())
        std::inplace_merge(offsets.begin() + static_cast<std::ptrdiff_t>(sorted),
                           offsets.begin() + static_cast<std::ptrdiff_t>(mark), offsets.end());
    }
  }
}

bool TextPrefilter::AnyIn(const std::vector<size_t>& offsets, size_t from, size_t to) {
  const auto it = std::lower_bound(offsets.begin(), offsets.end(), from);
  return it != offsets.end() && *it < to;
}

size_t TextPrefilter::FirstFrom(const std::vector<size_t>& offsets, size_t from, size_t hint) {
  const size_t n = offsets.size();
  if (hint <= n && (hint == 0 || offsets[hint - 1] < from)) {
    for (int step = 0; step < 8; ++step, ++hint)
      if (hint == n || offsets[hint] >= from) return hint;
    return static_cast<size_t>(std::lower_bound(offsets.begin() + static_cast<std::ptrdiff_t>(hint), offsets.end(), from) -
                               offsets.begin());
  }
  return static_cast<size_t>(std::lower_bound(offsets.begin(), offsets.end(), from) - offsets.begin());
}

bool TextPrefilter::ProvesPhraseIn(const char* data, const std::vector<size_t>& offsets, size_t first, size_t from,
                                   size_t to) const {
  auto it = offsets.begin() + static_cast<std::ptrdiff_t>(first);
  // A lone CR is a place too, and no phrase starts with CR. A CR the reader drops only shortens
  // the line before the phrase, so it cannot undo the proof.
  while (it != offsets.end() && *it < to && data[*it] == '\r') ++it;
  if (it == offsets.end() || *it >= to) return false;
  const size_t at = *it;
  // The phrase holds no LF, so an LF after its start ends the line that holds all of it.
  const void* end = std::memchr(data + at, '\n', to - at);
  if (end == nullptr) return false;  // in the unfinished last line, or past the text's end
  const size_t lineEnd = static_cast<size_t>(static_cast<const char*>(end) - data);
  const void* prev = at > from ? memrchr(data + from, '\n', at - from) : nullptr;
  const size_t lineStart = prev ? static_cast<size_t>(static_cast<const char*>(prev) - data) + 1 : from;
  return std::min(lineEnd, at + longest_) - lineStart <= kMaxLineChars;
}

}  // namespace plumo::search
