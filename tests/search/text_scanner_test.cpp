/*
 * Checks TextScanner, which searches a whole text at once, against a slower reading that splits
 * the text into lines and tests each one. A table of hand-worked cases fixes the expected answers
 * for both plain and whole-word search, and the slow reading must give them too. The random test
 * has no expected answers of its own, so it relies on that agreement and only compares the two
 * readings.
 */
#include "search/text_scanner.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "db/categories.h"
#include "db/database.h"
#include "search/phrase_matcher.h"

namespace plumo::search {
namespace {

// The plain reading: split as the database reader does, fold each line, test each line.
bool LineByLine(const std::string& text, const std::string& phrase, bool whole) {
  // Only the line is folded here, so the phrase must already be in lower case, as all phrases
  // below are.
  for (const auto& line : db::SplitTextLines(text.data(), text.size()))
    if (PhraseFound(db::FoldLower(line), phrase, whole)) return true;
  return false;
}

struct ScanCase {
  std::string name;
  std::string text;
  std::string phrase;
  // Expected answer when the phrase may sit inside a longer word; `whole` is the answer when it
  // may not.
  bool plain;
  bool whole;
};

TEST(TextScanner, FollowsTheLinesAsTheReaderFormsThem) {
  const std::string longLine = std::string(251, 'x') + " SOUP more\r\n";
  // For whole words only the first occurrence in a line counts: "soupy soup" fails on "soupy",
  // while "soupy\r\nsoup" passes because the second line is judged afresh. The NUL case gives its
  // length, 8, since a plain literal would end at the first NUL.
  const std::vector<ScanCase> cases = {
      {"found", "Heat the SOUP.\r\n", "soup", true, true},
      {"inside a word", "Soups are good\r\n", "soup", true, false},
      {"later line is whole", "soupy\r\nsoup\r\n", "soup", true, true},
      {"first occurrence per line", "soupy soup\r\n", "soup", true, false},
      {"ends the line", "a soup\r\n", "soup", true, true},
      {"unfinished last line", "line\r\nsoup", "soup", false, false},
      {"no line end at all", "soup", "soup", false, false},
      {"never across lines", "so\r\nup\r\n", "soup", false, false},
      {"lone CR dropped", "so\rup\r\n", "soup", true, true},
      {"lone CR before the word", "x\rsoup\r\n", "soup", true, false},  // the line reads "xsoup"
      {"lone LF ends a line", "so\nup\n", "soup", false, false},
      {"CR CR LF", "soup\r\r\n", "soup", true, true},
      {"cut at 255", longLine, "soup", false, false},  // "soup" would end at character 256
      {"ends at 255", std::string(250, 'x') + " soupX\r\n", "soup", true, true},
      {"trailing space kept", "an egg\r\negg white\r\n", "egg ", true, false},
      {"trailing space, whole", "an egg\r\negg  white\r\n", "egg ", true, true},
      {"trailing space absent", "an egg\r\neggs\r\n", "egg ", false, false},
      {"phrase with LF", "a\nb\n", "a\nb", false, false},
      {"empty text", "", "soup", false, false},
      {"NUL bytes", std::string("\0soup\0\r\n", 8), "soup", true, false},
      {"CP437 letters are word characters", "\x82soup\r\n", "soup", true, false},
      {"long phrase", "a chicken noodle soup\r\n", "chicken noodle soup", true, true},
      {"phrase longer than the text", "soup\r\n", "soup of the day", false, false},
  };
  for (const auto& c : cases) {
    const TextScanner scanner(c.phrase);
    EXPECT_EQ(scanner.FoundInText(c.text, false), c.plain) << c.name;
    EXPECT_EQ(scanner.FoundInText(c.text, true), c.whole) << c.name << " (whole words)";
    // Testing the reference on the same rows keeps an error shared by both readings from passing
    // unnoticed.
    EXPECT_EQ(LineByLine(c.text, c.phrase, false), c.plain) << c.name << " (reference)";
    EXPECT_EQ(LineByLine(c.text, c.phrase, true), c.whole) << c.name << " (reference, whole words)";
  }
}

// Random texts built from pieces that make the scanner's cases meet: many near matches, both
// cases, delimiters, line ends of every kind, long lines, sixteen-byte block edges.
TEST(TextScanner, EqualsTheLineByLineReadingOnRandomTexts) {
  // Pieces join without separators, so "so" and "up" can form "soup". Seven runs of 40 letters
  // make 280 characters, past the cut at 255.
  const std::vector<std::string> pieces = {"soup", "SOUP", "Soupy", "so", "up", " ", " ", ",", "-", "x",
                                           "egg", "eggs", "EGG ", "\r\n", "\r\n", "\r", "\n", "\t",
                                           "\x82", "sugar", "s", "p", std::string(40, 'a'), std::string(1, '\0')};
  const std::vector<std::string> phrases = {"soup", "so", "s", "egg ", "soupy soup", "up\r", "p", "x x",
                                            "sugar", "eggs", "a soup", "aaaaaaaaaaaaaaaaaaaaaa"};
  // The fixed seed repeats the same texts on each run, so a failure can be reproduced.
  std::mt19937 rng(7);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // Gives 0 to 39 pieces; 0 tests the empty text.
    const int n = static_cast<int>(rng() % 40);
    for (int i = 0; i < n; ++i) text += pieces[rng() % pieces.size()];
    for (const auto& p : phrases) {
      const TextScanner scanner(p);
      for (bool whole : {false, true}) {
        ASSERT_EQ(scanner.FoundInText(text, whole), LineByLine(text, p, whole))
            << "phrase '" << p << "' whole " << whole << " text of " << text.size() << " bytes";
      }
    }
  }
}

}  // namespace
}  // namespace plumo::search
