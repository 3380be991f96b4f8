/*
 * Checks a search prefilter against slower, plainer code. The offsets from Find are compared with
 * a byte-by-byte search and then used for two opposite claims, both judged by TextScanner: a
 * stretch without a place holds no phrase, and a stretch that ProvesPhraseIn accepts does hold
 * one. Neither claim works in reverse, as a place may be just a lone CR and a refused proof says
 * nothing. Find runs over the whole buffer first; the later calls take its places with offsets
 * counted from the start of that same buffer.
 */
#include "search/text_prefilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "search/text_scanner.h"

namespace plumo::search {
namespace {

using Vectors = TextPrefilter::Vectors;

// Every offset where the folded bytes equal a phrase, and every CR without its LF: what Find
// must give, found the slow way.
std::vector<size_t> SlowPlaces(const std::string& text, const std::vector<std::string>& phrases) {
  std::vector<size_t> out;
  // Only the text is folded, so a phrase with a capital letter would match nowhere; the tests give
  // their phrases in lower case. Bytes from 128 on lie outside A to Z and stay as they are.
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (size_t i = 0; i < text.size(); ++i) {
    // A CR as the last byte counts as lone, since no LF follows it within the text.
    bool place = text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n');
    for (const auto& p : phrases) {
      // The length test keeps the comparison below inside the text: "soup" at offset 0 of "so"
      // would read past its end.
      if (p.empty() || i + p.size() > text.size()) continue;
      size_t j = 0;
      while (j < p.size() && fold(text[i + j]) == p[j]) ++j;
      // Collected with |= so that an offset enters the list once, however many phrases begin
      // there. The list is thus ascending and without repeats, and whole vectors can be compared.
      place |= j == p.size();
    }
    if (place) out.push_back(i);
  }
  return out;
}

std::vector<size_t> Places(const std::string& text, const std::vector<std::string>& phrases, Vectors v) {
  std::vector<size_t> out = {12345};  // Find clears what was there
  TextPrefilter(phrases, v).Find(text.data(), text.size(), out);
  return out;
}

struct PlaceCase {
  std::string name;
  std::string text;
  std::vector<std::string> phrases;
  std::vector<size_t> places;
};

TEST(TextPrefilter, FindsEveryFoldedOccurrenceAndEveryLoneCr) {
  // The phrase starts at 70000, past the first 65536 bytes, and the closing CR stands at 70000 + 4
  // + 100 = 70104.
  const std::string far = std::string(70000, 'x') + "Soup" + std::string(100, 'y') + "\r";
  const std::vector<PlaceCase> cases = {
      {"both cases", "Soup soup SOUP", {"soup"}, {0, 5, 10}},
      {"overlapping", "aaaa", {"aa"}, {0, 1, 2}},
      {"one byte", "a-b-", {"-"}, {1, 3}},
      {"no match", "chicken\r\n", {"soup"}, {}},
      {"lone CR", "so\rup\r\n", {"soup"}, {2}},
      {"CR at the end", "soup\r", {"x"}, {4}},
      {"CR CR LF", "a\r\r\n", {"x"}, {1}},
      {"phrase with CR or LF", "up\r\nup\r\n", {"up\r", "\nu"}, {0, 3, 4}},
      {"two phrases merged in order", "egg soup egg", {"egg", "soup"}, {0, 4, 9}},
      {"phrase longer than the text", "so", {"soup"}, {}},
      {"bytes from 128 are not folded", "\x90soup \x82SOUP", {"\x82soup"}, {6}},
      {"letters only fold", "@[`{", {"`{"}, {2}},
      {"across the 64 KiB blocks", far, {"soup"}, {70000, 70104}},
  };
  // No phrase below holds a '.', so padding adds no place and moves the expected ones by 64: {0,
  // 5, 10} becomes {64, 69, 74}. A CR that ended the text is still lone, now with a '.' after it.
  const std::string pad(64, '.');  // long enough for the vector passes
  for (const auto& c : cases) {
    std::vector<size_t> padded;
    for (size_t at : c.places) padded.push_back(at + pad.size());
    for (Vectors v : {Vectors::kWidest, Vectors::kSse2}) {
      const std::string how = v == Vectors::kSse2 ? " (16 bytes)" : "";
      EXPECT_EQ(Places(c.text, c.phrases, v), c.places) << c.name << how;
      EXPECT_EQ(Places(pad + c.text + pad, c.phrases, v), padded) << c.name << how << " (padded)";
    }
  }
  EXPECT_TRUE(TextPrefilter({"soup"}).usable());
  EXPECT_FALSE(TextPrefilter({"soup", ""}).usable()) << "an empty phrase is in every text";
}

// Long random texts of near matches and line ends of every kind, with their phrases at every
// alignment: the vector passes equal the slow search, and a stretch without a place holds no
// phrase for the line-by-line reading either.
TEST(TextPrefilter, EqualsTheSlowSearchAndMissesNoTextThatHoldsAPhrase) {
  const std::vector<std::string> pieces = {"soup", "SOUP", "Soupy", "so", "up", " ", ",", "egg", "EGG ",
                                           "\r\n", "\r\n", "\r", "\n", "\x82", "s", "p", std::string(37, 'a')};
  // The phrase of 40 a's needs two of the 37-byte pieces side by side; two of them give 74 - 40 +
  // 1 = 35 overlapping places.
  const std::vector<std::vector<std::string>> phraseSets = {{"soup"},  {"s"},           {"egg "},
                                                             {"p\r\ns"}, {"p", "so"},     {"soupy soup", "up"},
                                                             {std::string(40, 'a')}};
  // A fixed seed gives the same texts on every run, so a reported round can be repeated.
  std::mt19937 rng(11);
  for (int round = 0; round < 60; ++round) {
    std::string text;
    // Every tenth round is longer than two 64 KiB blocks (131072 bytes); the others stay below
    // 3000 before the last piece is added.
    const size_t length = round % 10 == 0 ? 140000 : rng() % 3000;
    while (text.size() < length) text += pieces[rng() % pieces.size()];
    for (const auto& phrases : phraseSets) {
      const std::vector<size_t> slow = SlowPlaces(text, phrases);
      for (Vectors v : {Vectors::kWidest, Vectors::kSse2})
        ASSERT_EQ(Places(text, phrases, v), slow) << "round " << round << " phrase " << phrases[0];
      for (int cut = 0; cut < 50; ++cut) {
        // The + 1 lets a stretch begin at the very end of the text, so empty stretches are tried
        // too.
        const size_t from = rng() % (text.size() + 1);
        const size_t to = std::min(text.size(), from + rng() % 400);
        // Stretches with a place claim nothing and are passed over. A lone CR has to count as a
        // place because the phrase may be read across it, though its bytes are not side by side.
        if (TextPrefilter::AnyIn(slow, from, to)) continue;
        for (const auto& p : phrases)
          for (bool whole : {false, true})
            ASSERT_FALSE(TextScanner(p).FoundInText(std::string_view(text).substr(from, to - from), whole))
                << "round " << round << " phrase '" << p << "' in [" << from << ", " << to << ")";
      }
    }
  }
}

// Whether some phrase is found without whole words by the line-by-line reading of the text.
bool AnyFound(std::string_view text, const std::vector<std::string>& phrases) {
  for (const auto& p : phrases)
    if (TextScanner(p).FoundInText(text, false)) return true;
  return false;
}

struct ProofCase {
  std::string name;
  std::string before, text, after;  // the text lies between the bytes of its neighbours
  std::vector<std::string> phrases;
  bool proved;
};

// The proof at the edges of a text and its lines; a proof is never given where the line-by-line
// reading finds nothing.
TEST(TextPrefilter, ProvesAPhraseOnlyWhereTheLineByLineReadingFindsIt) {
  // One more character fits up to 255: an added "s" ends at 255 and is proved, while the "s" of an
  // added "as" ends at 256 and is not.
  const std::string line254(254, 'a');
  const std::vector<ProofCase> cases = {
      {"on a whole line", "", "Soup\r\n", "", {"soup"}, true},
      {"LF line end", "x\n", "a soup b\n", "y", {"soup"}, true},
      {"in the unfinished last line", "", "one\nsoup", "\n", {"soup"}, false},
      {"across the text's end", "", "one\nsou", "p\n", {"soup"}, false},
      {"starts before the text", "so", "up\n", "", {"soup"}, false},
      {"phrase at the line's end, CR LF", "", "a\r\nsoup\r\nb", "", {"soup"}, true},
      {"ends at character 255", "", line254 + "s\n", "", {"s"}, true},
      {"ends past character 255", "", line254 + "as\n", "", {"s"}, false},
      {"cut line, found again on the next", "", line254 + "as\nsoup\n", "", {"s"}, false},
      {"lone CR before the phrase", "", "a\rb soup\n", "", {"soup"}, true},
      {"lone CR joins the phrase", "", "so\rup\n", "", {"soup"}, false},
      {"second of two phrases", "", "egg\n", "", {"soup", "egg"}, true},
      {"a longer phrase leaves it to the full test", "", line254 + "bcccccc\n", "", {"b", std::string(10, 'q')}, false},
      {"a short line bounds the longest phrase", "", line254 + "b\n", "", {"b", std::string(10, 'q')}, true},
      {"no place", "soup\n", "beef\n", "soup\n", {"soup"}, false},
  };
  for (const auto& c : cases) {
    const std::string all = c.before + c.text + c.after;
    const TextPrefilter prefilter(c.phrases);
    ASSERT_TRUE(prefilter.canProve()) << c.name;
    std::vector<size_t> places;
    // The places cover the neighbours as well. In "no place" they are 0 and 10 while the text is
    // [5, 10), so neither may count, not even the one exactly at its end.
    prefilter.Find(all.data(), all.size(), places);
    EXPECT_EQ(prefilter.ProvesPhraseIn(all.data(), places, c.before.size(), c.before.size() + c.text.size()),
              c.proved)
        << c.name;
    // Checked in one direction: "one\nsoup" holds the phrase's bytes and is still refused.
    if (c.proved) {
      EXPECT_TRUE(AnyFound(c.text, c.phrases)) << c.name;
    }
  }
  EXPECT_FALSE(TextPrefilter({"soup", "p\r\ns"}).canProve()) << "a phrase with a line end is in no line";
  EXPECT_FALSE(TextPrefilter({"soup", ""}).canProve());
}

// Random texts of near matches, line ends of every kind and long lines, cut anywhere.
TEST(TextPrefilter, ARandomProofAlwaysAgreesWithTheLineByLineReading) {
  // The runs of 60 and 200 bytes make lines longer than 255 characters when they meet, as 200 + 60
  // = 260.
  const std::vector<std::string> pieces = {"soup", "SOUP", "so", "up", " ", "\r\n", "\r", "\n", "\x82",
                                           "egg", std::string(60, 'a'), std::string(200, 'b')};
  const std::vector<std::vector<std::string>> phraseSets = {{"soup"}, {"s"}, {"egg", "up"}, {"a"}};
  std::mt19937 rng(5);
  int proved = 0;
  for (int round = 0; round < 40; ++round) {
    std::string text;
    const size_t length = rng() % 4000;
    while (text.size() < length) text += pieces[rng() % pieces.size()];
    for (const auto& phrases : phraseSets) {
      const TextPrefilter prefilter(phrases);
      std::vector<size_t> places;
      // One Find serves all the cuts, so a cut can split a phrase or a CR LF that the places were
      // computed from.
      prefilter.Find(text.data(), text.size(), places);
      for (int cut = 0; cut < 60; ++cut) {
        const size_t from = rng() % (text.size() + 1);
        const size_t to = std::min(text.size(), from + rng() % 600);
        if (!prefilter.ProvesPhraseIn(text.data(), places, from, to)) continue;
        // Counted because refused stretches are skipped: a prefilter that proved nothing would
        // otherwise pass.
        ++proved;
        ASSERT_TRUE(AnyFound(std::string_view(text).substr(from, to - from), phrases))
            << "round " << round << " phrase " << phrases[0] << " in [" << from << ", " << to << ")";
      }
    }
  }
  EXPECT_GT(proved, 100) << "the texts should give many proofs";
}

// From any hint, before, at or past the answer, the first offset at or after `from` is the one a
// binary search gives.
TEST(TextPrefilter, FirstFromGivesTheBinarySearchFromAnyHint) {
  std::vector<size_t> offsets;
  // The offsets run 0, 3, ... 60 and then jump to 163, ending at 217. Any `from` in 61 to 163 has
  // the answer 21, and from 218 on the answer is the list's size, 40.
  for (size_t i = 0; i < 40; ++i) offsets.push_back(i * 3 + (i > 20 ? 100 : 0));
  for (const std::vector<size_t>& list : {std::vector<size_t>{}, std::vector<size_t>{5}, offsets})
    for (size_t from = 0; from < 240; ++from) {
      const auto want = static_cast<size_t>(std::lower_bound(list.begin(), list.end(), from) - list.begin());
      // Hints go up to two past the list's size, so a hint beyond the end is covered even for the
      // empty list.
      for (size_t hint = 0; hint <= list.size() + 2; ++hint)
        ASSERT_EQ(TextPrefilter::FirstFrom(list, from, hint), want) << "from " << from << " hint " << hint;
    }
}

}  // namespace
}  // namespace plumo::search
