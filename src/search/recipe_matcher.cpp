/*
 * Prepares the phrase lists for matching and folds texts to lower case for the phrase tests, which
 * compare bytes exactly. everything_ is set only when all three lists are empty.
 */
#include "search/recipe_matcher.h"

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
  // Texts that fit use small_; only longer ones need large_ resized.
  if (s.size() > sizeof small_) {
    large_.resize(s.size());
    out = large_.data();
  }
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  }
  // The view points into this object's own buffer, so it must not outlive it.
  view_ = std::string_view(out, s.size());
}

bool RecipeMatcher::AnyIn(std::string_view text, const std::vector<std::string>& phrases) const {
  return AnyPhraseIn(text, phrases, wholeWords_);
}

bool RecipeMatcher::AllIn(std::string_view text, const std::vector<std::string>& phrases) const {
  return AllPhrasesIn(text, phrases, wholeWords_);
}

}  // namespace plumo::search
