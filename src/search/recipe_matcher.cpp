// One recipe matched against the title, category and anywhere phrases.
#include "search/recipe_matcher.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plumo::search {

RecipeMatcher::RecipeMatcher(const PhraseLists& lists, bool wholeWords, bool anyMatch)
    : titlePhrases_(lists.title),
      categoryPhrases_(lists.category),
      wholeWords_(wholeWords),
      anyMatch_(anyMatch),
      everything_(lists.title.empty() && lists.category.empty() && lists.anywhere.empty()) {
  anywhere_.reserve(lists.anywhere.size());
  for (const auto& p : lists.anywhere) anywhere_.emplace_back(p);
}

RecipeMatcher::Folded::Folded(std::string_view s) {
  char* out = small_;
  if (s.size() > sizeof small_) {
    large_.resize(s.size());
    out = large_.data();
  }
  size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: A-Z (and only they) get bit 5 set.
  const __m128i below = _mm_set1_epi8('A' - 1);
  const __m128i above = _mm_set1_epi8('Z' + 1);
  const __m128i bit5 = _mm_set1_epi8(0x20);
  for (; i + 16 <= s.size(); i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
    // Signed compares: bytes from 128 up are negative, below 'A', and stay as they are.
    const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(v, below), _mm_cmplt_epi8(v, above));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(v, _mm_and_si128(upper, bit5)));
  }
#endif
  for (; i < s.size(); ++i) {
    const char c = s[i];
    out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  }
  view_ = std::string_view(out, s.size());
}

bool RecipeMatcher::AnyIn(std::string_view text, const std::vector<std::string>& phrases) const {
  return AnyPhraseIn(text, phrases, wholeWords_);
}

bool RecipeMatcher::AllIn(std::string_view text, const std::vector<std::string>& phrases) const {
  return AllPhrasesIn(text, phrases, wholeWords_);
}

}  // namespace plumo::search
