#include "search/text_prefilter.h"

#include <gtest/gtest.h>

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
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (size_t i = 0; i < text.size(); ++i) {
    bool place = text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n');
    for (const auto& p : phrases) {
      if (p.empty() || i + p.size() > text.size()) continue;
      size_t j = 0;
      while (j < p.size() && fold(text[i + j]) == p[j]) ++j;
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
  const std::vector<std::vector<std::string>> phraseSets = {{"soup"},  {"s"},           {"egg "},
                                                             {"p\r\ns"}, {"p", "so"},     {"soupy soup", "up"},
                                                             {std::string(40, 'a')}};
  std::mt19937 rng(11);
  for (int round = 0; round < 60; ++round) {
    std::string text;
    const size_t length = round % 10 == 0 ? 140000 : rng() % 3000;
    while (text.size() < length) text += pieces[rng() % pieces.size()];
    for (const auto& phrases : phraseSets) {
      const std::vector<size_t> slow = SlowPlaces(text, phrases);
      for (Vectors v : {Vectors::kWidest, Vectors::kSse2})
        ASSERT_EQ(Places(text, phrases, v), slow) << "round " << round << " phrase " << phrases[0];
      for (int cut = 0; cut < 50; ++cut) {
        const size_t from = rng() % (text.size() + 1);
        const size_t to = std::min(text.size(), from + rng() % 400);
        if (TextPrefilter::AnyIn(slow, from, to)) continue;
        for (const auto& p : phrases)
          for (bool whole : {false, true})
            ASSERT_FALSE(TextScanner(p).FoundInText(std::string_view(text).substr(from, to - from), whole))
                << "round " << round << " phrase '" << p << "' in [" << from << ", " << to << ")";
      }
    }
  }
}

}  // namespace
}  // namespace plumo::search
