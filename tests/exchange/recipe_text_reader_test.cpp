/*
 * Checks how recipe text is cut into lines, how a line is classed and how lines are gathered into
 * blocks. The same bytes go through a reader over a string, a reader over a file descriptor and a
 * counter that gives only lengths, and the results must agree with each other and with
 * LiteralLines, the plain reference. Line classes depend on order, so a BlockState is carried from
 * one line to the next. Block reading pulls from one reader repeatedly, and each call goes on
 * where the last one ended.
 */
#include "exchange/recipe_text_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "exchange/exchange_fixtures.h"
#include "exchange/generator/recipe_generator.h"

namespace plumo::exchange {
namespace {

using testing::LiteralLines;
using testing::TempDir;

// Copies each view into a string of its own, so the result outlives the reader, which both callers
// destroy on return.
std::vector<std::string> ReadAll(RecipeTextReader& reader) {
  std::vector<std::string> out;
  std::string_view line;
  while (reader.Next(line)) out.emplace_back(line);
  return out;
}

std::vector<std::string> LinesOf(const std::string& bytes) {
  RecipeTextReader reader(bytes);
  return ReadAll(reader);
}

std::vector<std::string> LinesOfFile(const std::string& path, size_t chunk) {
  int fd = ::open(path.c_str(), O_RDONLY);
  std::vector<std::string> out;
  if (fd < 0) return out;
  // Seeking to the end returns the size but leaves the offset there, so it is set back to 0 before
  // the first line is read.
  RecipeTextReader reader(fd, static_cast<int64_t>(::lseek(fd, 0, SEEK_END)), chunk);
  ::lseek(fd, 0, SEEK_SET);
  out = ReadAll(reader);
  ::close(fd);
  return out;
}

// Line lengths as the counter gives them, feeding `chunk` bytes at a time.
std::vector<size_t> CountedLengths(const std::string& bytes, size_t chunk) {
  LineCounter counter;
  std::vector<size_t> out;
  auto onLine = [&](size_t n) { out.push_back(n); };
  // The last piece may be short: 5 bytes in chunks of 2 go in as 2, 2 and 1. A false from Feed
  // ends the loop early. Finish is called either way, since a last line without an end can only be
  // reported once the input is known to be over.
  for (size_t at = 0; at < bytes.size() && counter.Feed(bytes.data() + at, std::min(chunk, bytes.size() - at), onLine);)
    at += chunk;
  counter.Finish(onLine);
  return out;
}

std::vector<size_t> Lengths(const std::vector<std::string>& lines) {
  std::vector<size_t> out;
  for (const auto& l : lines) out.push_back(l.size());
  return out;
}

// The bytes are a std::string because one case holds a NUL, which needs an explicit length to get
// past the constructor.
struct LineCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

TEST(RecipeTextReader, LineEndsCtrlZAndLongLines) {
  const std::string l300(300, 'x');
  // CR LF is one end, but any other CR or LF is an end by itself: "a\r\r\nb" gives "a", an empty
  // line and "b". An end at the very end of the file starts no further line. The literals are
  // split after \x1a because a following a, b or c would be read as part of the hex escape.
  const std::vector<LineCase> cases = {
      {"empty file", "", {}},
      {"crlf", "a\r\nb\r\n", {"a", "b"}},
      {"lone cr", "a\rb\r", {"a", "b"}},
      {"lone lf", "a\nb\n", {"a", "b"}},
      {"lf then cr is two ends", "a\n\rb", {"a", "", "b"}},
      {"cr cr lf", "a\r\r\nb", {"a", "", "b"}},
      {"no final line end", "a\r\nb", {"a", "b"}},
      {"empty lines", "\r\n\r\n", {"", ""}},
      {"ctrl-z ends the file", "a\r\nb\x1a" "c\r\nd\r\n", {"a", "b"}},
      {"ctrl-z at a line start", "a\r\n\x1a" "b\r\n", {"a"}},
      {"ctrl-z first", "\x1a" "a\r\n", {}},
      {"nul bytes are characters", std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
      {"long line cut to 255, rest skipped", l300 + "\r\nnext\r\n", {std::string(255, 'x'), "next"}},
      {"long line without end", l300, {std::string(255, 'x')}},
      {"cp437 bytes kept", "caf\x82\r\n", {"caf\x82"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LinesOf(c.bytes), c.lines) << c.name;
    // The reference is held to the same table, since the file test below takes its output as the
    // expected lines.
    EXPECT_EQ(LiteralLines(c.bytes), c.lines) << "literal reader: " << c.name;
    // The counter must report the length after the cut, so 300 bytes count as 255. A chunk of 1
    // parts every CR from its LF.
    for (size_t chunk : {1, 2, 3, 64, 65, 1 << 16})
      EXPECT_EQ(CountedLengths(c.bytes, chunk), Lengths(c.lines)) << "counter: " << c.name << ", chunk " << chunk;
  }
}

// Chunk boundaries must not change a single line: a CR at the end of one chunk and its LF at the
// start of the next, lines longer than a chunk, a Ctrl-Z right after a boundary.
TEST(RecipeTextReader, FileReaderMatchesLiteralReaderAtEveryChunkSize) {
  TempDir dir;
  GeneratorOptions o;
  o.recipes = 60;
  o.seed = 7;
  o.ctrlZ = true;
  std::string text = GenerateRecipeText(o) + "after the ctrl-z\r\n";
  // The middle may fall inside a line, which then grows by the 700 bytes. That does no harm, as
  // the expected lines are taken from the finished text.
  text.insert(text.size() / 2, std::string(700, 'L') + "\r\n");
  testing::WriteFile(dir / "r.txt", text);
  const auto expected = LiteralLines(text);
  // Without this, an empty expectation would match the empty result LinesOfFile gives when the
  // file cannot be opened.
  ASSERT_GT(expected.size(), 500u);
  for (size_t chunk : {1, 2, 3, 5, 16, 17, 255, 256, 4096, 1 << 20}) {
    EXPECT_EQ(LinesOfFile(dir / "r.txt", chunk), expected) << "chunk " << chunk;
    EXPECT_EQ(CountedLengths(text, chunk), Lengths(expected)) << "counter, chunk " << chunk;
  }
  EXPECT_EQ(LinesOf(text), expected);
}

TEST(RecipeTextReader, HugeInputsWithoutLineEnds) {
  // A megabyte line and a file of NUL bytes with no line end at all read as single cut lines.
  std::string mega(1 << 20, 'm');
  auto lines = LinesOf(mega + "\r\nx");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(255, 'm'));
  EXPECT_EQ(lines[1], "x");
  lines = LinesOf(std::string(100000, '\0'));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), 255u);
}

TEST(LineKinds, EndLines) {
  struct Case {
    const char* line;
    bool end;
  };
  // An end line starts in the first column with five dashes or five capital Ms, and no dash or
  // space may follow anywhere after them. A tab or a word may, so "-----word" ends a block and
  // "-----word-" does not.
  const Case cases[] = {
      {"-----", true},
      {"-----word", true},
      {"-----\t", true},
      {"------", false},
      {"----- word", false},
      {"-----word-", false},
      {"----", false},
      {" -----", false},
      {"---------- Recipe via Plumo v0.0", false},
      {"MMMMM", true},
      {"MMMMMend", true},
      {"MMMMM----- Recipe via Plumo generator", false},
      {"MMMMM-----SAUCE-----", false},
      {"MMMMM ", false},
      {"MMMM", false},
      {"mmmmm", false},
      {"-----------------------------------------------------------------------------", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsEndLine(c.line), c.end) << c.line;
}

TEST(LineKinds, TitleAndCategoriesValuesAndOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<LineKind> kinds;
    std::string title, categories;
  };
  using K = LineKind;
  const std::string longTitle = "     Title: " + std::string(70, 't');
  // The character after the colon is dropped unseen, so "Title:Soup" gives "oup". Title and
  // categories may come in either order, and until both are found other lines, even a second
  // title, are Other. The next line is then BodyStart, even if it looks like a label, unless it is
  // an end line.
  const std::vector<Case> cases = {
      {"right-aligned labels",
       {"      Title: Soup", " Categories: Soups, Quick", "  Yield: 4", "text"},
       {K::Title, K::Categories, K::BodyStart, K::Other},
       "Soup",
       "Soups, Quick"},
      {"no space after the colon loses a character", {"Title:Soup", "Categories:Soups", "x"},
       {K::Title, K::Categories, K::BodyStart}, "oup", "oups"},
      {"labels at the line end give empty values", {"Title:", "Categories: ", "x"},
       {K::Title, K::Categories, K::BodyStart}, "", ""},
      {"lower case title is no title line", {"      title: Soup", "Categories: c", "x"},
       {K::Other, K::Categories, K::Other}, "", "c"},
      {"categories first, other lines between", {"Categories: c", "junk", "Title: t", "body"},
       {K::Categories, K::Other, K::Title, K::BodyStart}, "t", "c"},
      {"second title is ordinary", {"Title: a", "Title: b", "Categories: c", "Title: d"},
       {K::Title, K::Other, K::Categories, K::BodyStart}, "a", "c"},
      {"both labels in one line make a title line", {"Title: a Categories: b", "Categories: c"},
       {K::Title, K::Categories}, "a Categories: b", "c"},
      {"end line before the body", {"Title: a", "Categories: c", "-----"}, {K::Title, K::Categories, K::End}, "a",
       "c"},
      {"title cut to 60", {longTitle}, {K::Title}, std::string(60, 't'), ""},
  };
  for (const auto& c : cases) {
    // Each case needs a fresh state: it holds the values found so far, and they decide how the
    // next line is classed.
    BlockState state;
    std::vector<LineKind> kinds;
    for (const auto& l : c.lines) kinds.push_back(ClassifyLine(l, state));
    EXPECT_EQ(kinds, c.kinds) << c.name;
    EXPECT_EQ(state.title, c.title) << c.name;
    EXPECT_EQ(state.categories, c.categories) << c.name;
  }
}

TEST(Blocks, MarksTextAndLeadingSpaces) {
  const std::string file =
      "header\r\n     Title: T\r\nCategories: C\r\n   first\r\n   second\r\n one\r\n\r\n-----\r\n"
      "Title: U\r\nCategories: D\r\n";
  RecipeTextReader reader(file);
  ImportBlock block;
  int64_t lines = 0;
  ASSERT_TRUE(ReadBlock(reader, block, lines));
  EXPECT_TRUE(block.Valid());
  // Marks are line numbers counted from 1: the header is 1, the labels 2 and 3, the body starts at
  // 4 and the end line is 8.
  EXPECT_EQ(block.startMark, 4u);
  EXPECT_EQ(block.endMark, 8u);
  std::string text;
  AppendBlockText(block, text);
  // The body start loses one space, every later line up to two.
  EXPECT_EQ(text, "  first\r\n second\r\none\r\n\r\n");
  std::string raw;
  AppendBlockLines(block, raw);
  // Unlike the block's text, its raw lines keep the header, the labels, every leading space and
  // the end line.
  EXPECT_EQ(raw, file.substr(0, file.find("Title: U")));

  // The last block ends with the file: no end line, no body start, invalid.
  ASSERT_TRUE(ReadBlock(reader, block, lines));
  EXPECT_FALSE(block.Valid());
  EXPECT_EQ(block.endMark, 0u);
  // The count runs on over calls, 8 lines and then 2. ReadBlock returns true for an invalid block
  // too, and false once no lines are left.
  EXPECT_EQ(lines, 10);
  EXPECT_FALSE(ReadBlock(reader, block, lines));
}

}  // namespace
}  // namespace plumo::exchange
