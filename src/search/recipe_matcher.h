#pragma once
// Matching one recipe against the three phrase lists of a search (title, category, anywhere)
// under the two switches whole words and any match. The recipe's text is asked for only when the
// title and the categories leave the answer open, and scanned only as far as needed.
// Works on memory only; it neither reads files, draws nor polls input.
#include <string>
#include <string_view>
#include <vector>

#include "search/phrase_matcher.h"
#include "search/text_scanner.h"

namespace plumo::search {

struct PhraseLists {
  std::vector<std::string> title;
  std::vector<std::string> category;
  std::vector<std::string> anywhere;
};

class RecipeMatcher {
 public:
  RecipeMatcher(const PhraseLists& lists, bool wholeWords, bool anyMatch);

  // All three lists empty: every recipe matches.
  bool MatchesEverything() const { return everything_; }
  bool UsesText() const { return !anywhere_.empty(); }
  // Only anywhere phrases: a recipe that holds none of them in its title, categories or text
  // does not match.
  bool OnlyAnywhere() const { return titlePhrases_.empty() && categoryPhrases_.empty() && !anywhere_.empty(); }
  // Only anywhere phrases, whole words off, and any match or a single phrase: a recipe whose
  // text holds one of the phrases on one of its lines matches, whatever else it holds.
  bool OnePhraseInTextDecides() const { return OnlyAnywhere() && !wholeWords_ && (anyMatch_ || anywhere_.size() == 1); }

  // title and categories as stored (any case); text() gives the raw text bytes of the recipe and
  // is called at most once, only when the answer depends on the text.
  template <class TextFn>
  bool Matches(std::string_view title, std::string_view categories, TextFn&& text) const {
    if (everything_) return true;
    Folded t(title), c(categories);
    if (anyMatch_) {
      return AnyIn(t.view(), titlePhrases_) || AnyIn(c.view(), categoryPhrases_) ||
             AnyAnywhere(t.view(), c.view(), text);
    }
    return AllIn(t.view(), titlePhrases_) && AllIn(c.view(), categoryPhrases_) &&
           AllAnywhere(t.view(), c.view(), text);
  }

 private:
  // A lower-case copy of a record field, on the stack for the usual lengths.
  class Folded {
   public:
    explicit Folded(std::string_view s);
    Folded(const Folded&) = delete;
    Folded& operator=(const Folded&) = delete;
    std::string_view view() const { return view_; }

   private:
    char small_[64];
    std::string large_;
    std::string_view view_;
  };

  bool AnyIn(std::string_view text, const std::vector<std::string>& phrases) const;
  bool AllIn(std::string_view text, const std::vector<std::string>& phrases) const;

  template <class TextFn>
  bool AnyAnywhere(std::string_view title, std::string_view categories, TextFn& text) const {
    if (anywhere_.empty()) return false;
    for (const auto& s : anywhere_)
      if (search::PhraseFound(title, s.phrase(), wholeWords_) ||
          search::PhraseFound(categories, s.phrase(), wholeWords_))
        return true;
    const std::string_view body = text();
    for (const auto& s : anywhere_)
      if (s.FoundInText(body, wholeWords_)) return true;
    return false;
  }

  template <class TextFn>
  bool AllAnywhere(std::string_view title, std::string_view categories, TextFn& text) const {
    bool haveText = false;
    std::string_view body;
    for (const auto& s : anywhere_) {
      if (search::PhraseFound(title, s.phrase(), wholeWords_) ||
          search::PhraseFound(categories, s.phrase(), wholeWords_))
        continue;
      if (!haveText) {
        body = text();
        haveText = true;
      }
      if (!s.FoundInText(body, wholeWords_)) return false;
    }
    return true;
  }

  std::vector<std::string> titlePhrases_;
  std::vector<std::string> categoryPhrases_;
  std::vector<TextScanner> anywhere_;
  bool wholeWords_;
  bool anyMatch_;
  bool everything_;
};

}  // namespace plumo::search
