/*
 * Checks how one recipe is judged from its title, categories and text, and that the text is
 * fetched only when it can change the answer. The matcher gets the text through a callback, so the
 * tests can count the fetches. Phrase lists are made with the real splitting function, which gives
 * them the same folding and spacing as a typed field.
 */
#include "search/recipe_matcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/phrase_matcher.h"

namespace plumo::search {
namespace {

// The strings are taken by value because splitting folds its argument in place and so needs a
// variable it may change.
PhraseLists Lists(std::string title, std::string category, std::string anywhere) {
  PhraseLists lists;
  lists.title = SplitPhrases(title);
  lists.category = SplitPhrases(category);
  lists.anywhere = SplitPhrases(anywhere);
  return lists;
}

struct LazyCase {
  std::string name;
  PhraseLists lists;
  bool anyMatch;
  std::string title, categories, text;
  bool matches;
  bool readsText;
};

// The text is asked for only when the title and the categories leave the answer open.
TEST(RecipeMatcher, ReadsTheTextOnlyWhenTheAnswerDependsOnIt) {
  const std::string text = "2 eggs\r\n1 cup sugar\r\n";
  // In the case split over title and text, "egg" is found in "Egg pie" and "sugar" is still open,
  // so the text is read. With "egg, pie" the title and the categories settle both phrases and the
  // text is left alone. The field " , " holds no phrase, so the search has no conditions and takes
  // the recipe.
  const std::vector<LazyCase> cases = {
      {"any: title decides", Lists("soup", "", "sugar"), true, "Soup", "", text, true, false},
      {"any: category decides", Lists("", "dessert", "sugar"), true, "Pie", "Dessert", text, true, false},
      {"any: anywhere in title", Lists("", "", "pie, sugar"), true, "Pie", "", text, true, false},
      {"any: anywhere in categories", Lists("", "", "sugar"), true, "Pie", "Sugar free", text, true, false},
      {"any: only the text", Lists("", "", "sugar"), true, "Pie", "Dessert", text, true, true},
      {"any: nowhere", Lists("", "", "salt"), true, "Pie", "Dessert", text, false, true},
      {"all: title fails first", Lists("soup", "", "sugar"), false, "Pie", "", text, false, false},
      {"all: category fails", Lists("", "main", "sugar"), false, "Pie", "Dessert", text, false, false},
      {"all: split over title and text", Lists("", "", "egg, sugar"), false, "Egg pie", "", text, true, true},
      {"all: title and categories suffice", Lists("", "", "egg, pie"), false, "Egg", "Pie", text, true, false},
      {"all: one missing", Lists("", "", "egg, salt"), false, "Egg pie", "", text, false, true},
      {"all: no anywhere phrases", Lists("pie", "", ""), false, "Pie", "", text, true, false},
      {"everything", Lists(" , ", "", ""), true, "Pie", "", text, true, false},
  };
  for (const auto& c : cases) {
    const RecipeMatcher matcher(c.lists, false, c.anyMatch);
    // A count instead of a flag also catches a text fetched twice for one recipe.
    int reads = 0;
    const bool got = matcher.Matches(c.title, c.categories, [&] {
      ++reads;
      // The view points into the case itself, which outlives the call.
      return std::string_view(c.text);
    });
    EXPECT_EQ(got, c.matches) << c.name;
    EXPECT_EQ(reads, c.readsText ? 1 : 0) << c.name;
  }
}

TEST(RecipeMatcher, CategoryPhrasesMatchTheWholeCategoriesString) {
  const RecipeMatcher plain(Lists("", "main", ""), false, true);
  const RecipeMatcher whole(Lists("", "main", ""), true, true);
  // "dish beef" is not found in "Main dish, Beef": the categories are searched as one string and
  // the comma between the names counts.
  const RecipeMatcher acrossNames(Lists("", "dish beef", ""), false, true);
  auto noText = [] { return std::string_view(); };
  EXPECT_TRUE(plain.Matches("Stew", "Main dish, Beef", noText));
  EXPECT_TRUE(whole.Matches("Stew", "Main dish, Beef", noText));
  EXPECT_TRUE(plain.Matches("Stew", "Mains", noText));
  // The 's' after "main" is no delimiter, so "Mains" passes only the plain matcher.
  EXPECT_FALSE(whole.Matches("Stew", "Mains", noText));
  EXPECT_FALSE(acrossNames.Matches("Stew", "Main dish, Beef", noText));
}

}  // namespace
}  // namespace plumo::search
