/*
 * Checks the building blocks of phrase search from the bottom up: which bytes bound a word, how a
 * typed field becomes phrases, when one phrase counts as found, and how a list of phrases combines
 * those answers. Most tests run a table of cases through one function and print the failing input.
 * The phrases looked for are already lower case, as the splitting step leaves them.
 */
#include "search/phrase_matcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plumo::search {
namespace {

// All 256 byte values are tried, so a table indexed by a signed or shortened code would show up
// here.
TEST(WordDelimiters, EveryPrintableNonAlphanumericAndNothingElse) {
  int count = 0;
  for (int c = 0; c < 256; ++c) {
    const bool printable = c >= 32 && c <= 126;
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    EXPECT_EQ(IsWordDelimiter(static_cast<unsigned char>(c)), printable && !alnum) << "code " << c;
    count += IsWordDelimiter(static_cast<unsigned char>(c));
  }
  // The codes 32 to 126 are 95 characters; less 10 digits and 52 letters, 33 remain.
  EXPECT_EQ(count, 33);
  EXPECT_FALSE(IsWordDelimiter('\t'));
  EXPECT_FALSE(IsWordDelimiter(0x82));  // CP437 letters count as word characters
}

struct SplitCase {
  std::string field;
  std::string folded;
  std::vector<std::string> phrases;
};

// Leading spaces and commas vanish from the phrases but stay in the folded field, so the two
// results are checked separately.
TEST(SplitPhrases, FoldsInPlaceAndSplitsAtCommas) {
  const std::vector<SplitCase> cases = {
      {"", "", {}},
      {" , ,, ", " , ,, ", {}},
      {"Chicken soup, rice", "chicken soup, rice", {"chicken soup", "rice"}},
      {"  EGG,sugar", "  egg,sugar", {"egg", "sugar"}},
      {"egg ,sugar", "egg ,sugar", {"egg ", "sugar"}},         // the space before a comma stays
      {"a  b  ,", "a  b  ,", {"a  b  "}},                      // inner and trailing spaces stay
      {",,Soup,,, ,Bean  ", ",,soup,,, ,bean  ", {"soup", "bean  "}},
      {"Crème BRÛLÉE", "crème brÛlÉe", {"crème brÛlÉe"}},       // only A-Z are folded
      {"x", "x", {"x"}},
  };
  for (const auto& c : cases) {
    // The split folds its argument, so it gets a copy and the case keeps its original text for the
    // messages.
    std::string field = c.field;
    EXPECT_EQ(SplitPhrases(field), c.phrases) << "field '" << c.field << "'";
    EXPECT_EQ(field, c.folded) << "field '" << c.field << "'";
  }
}

struct FoundCase {
  std::string text;
  std::string phrase;
  bool plain;  // without whole words
  bool whole;  // with whole words
};

// In "eggs, egg yolk" the phrase "egg " first occurs at 6 and ends at 10, where 'y' is no
// delimiter, so the whole-word test fails. A phrase with a comma, such as "dish, beef", can be
// tested only by calling the function directly, since splitting would cut it.
TEST(PhraseFound, SubstringAndFirstOccurrenceWholeWordRule) {
  const std::vector<FoundCase> cases = {
      {"soups", "soup", true, false},
      {"soup", "soup", true, true},
      {"soup, chicken", "soup", true, true},
      {"soup-of-the-day", "soup", true, true},
      {"chicken soup", "soup", true, true},
      {"soupy soup", "soup", true, false},  // only the first occurrence is judged
      {"a soupy soup", "soup", true, false},
      {"xsoup", "soup", true, false},
      {"(soup)", "soup", true, true},
      {"soup\tx", "soup", true, false},  // tab is a word character
      {"soup\x82", "soup", true, false},  // so are codes from 128 up
      {"main dish, beef", "main", true, true},
      {"main dish, beef", "dish, beef", true, true},
      {"egg ", "egg ", true, true},
      {"eggs, egg yolk", "egg ", true, false},  // whole words then judge the byte after the space
      {"egg, then", "egg ", false, false},      // a kept trailing space needs a space after the word
      {"egg", "egg ", false, false},
      {"beef", "soup", false, false},
      {"", "soup", false, false},
      {"soup1", "soup", true, false},
      {"1soup", "soup", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PhraseFound(c.text, c.phrase, false), c.plain) << "'" << c.phrase << "' in '" << c.text << "'";
    EXPECT_EQ(PhraseFound(c.text, c.phrase, true), c.whole) << "'" << c.phrase << "' in '" << c.text << "' whole";
  }
}

TEST(PhraseListTests, EmptyListsAndMixedLists) {
  const std::vector<std::string> none;
  const std::vector<std::string> eggSugar = {"egg", "sugar"};
  // With no phrases, "any" is false and "all" is true; callers have to treat a search with every
  // field blank as a case of its own.
  EXPECT_FALSE(AnyPhraseIn("egg and sugar", none, false));
  EXPECT_TRUE(AllPhrasesIn("egg and sugar", none, false));
  EXPECT_TRUE(AnyPhraseIn("an egg", eggSugar, false));
  EXPECT_FALSE(AllPhrasesIn("an egg", eggSugar, false));
  EXPECT_TRUE(AllPhrasesIn("sugar, egg", eggSugar, true));
  // "egg" is followed by 's' and "sugar" by 'y', so both fail as whole words while the plain
  // search below finds them.
  EXPECT_FALSE(AnyPhraseIn("eggs, sugary", eggSugar, true));
  EXPECT_TRUE(AnyPhraseIn("eggs, sugary", eggSugar, false));
}

}  // namespace
}  // namespace plumo::search
