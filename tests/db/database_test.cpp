/*
 * Exercises the title search, index writes, recipe text storage and category files against real
 * files in temporary directories, so tests share no state. Calls that may write take the directory
 * wrapped in test_support::Locked, while plain reads take its path. Most expectations are worked
 * out by hand from the bytes on disk. The search is also compared with a literal copy of its
 * design, first on fixed cases and then on generated indexes. A recipe's text is reached through
 * its offset and length, which an append returns and a record carries.
 */
#include "db/database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <random>

#include "db/categories.h"
#include "db_test_util.h"
#include "support/locked.h"

namespace plumo::db {
namespace {

using namespace testing;  // the helpers of db_test_util.h

// The title search exactly as designed: single records, coarse steps of 50, then fine.
TitlePosition LiteralFindTitlePosition(const std::vector<RecipeRecord>& index, const std::string& title) {
  const int size = static_cast<int>(index.size());
  int i = 0, start = 0;
  // After the loop, start is 0 or the last probed multiple of 50 whose title is not greater than
  // the wanted one. With 51 records titled T0000, T0002 and so on to T0100, T0099 is less than
  // record 50 and leaves start at 0, while T0101 leaves it at 50.
  for (;;) {
    start = i;
    i += 50;
    if (i >= size) break;
    if (title < index[static_cast<size_t>(i)].title) break;
  }
  // The walk only goes forward from start, so equal titles before start are not seen. If records
  // 45 to 54 are equal to the title, start is 50 and the walk stops there at once, giving 50 and
  // not 45.
  int pos = start;
  while (pos < size && title > index[static_cast<size_t>(pos)].title) ++pos;
  // A title above all others ends with pos equal to size, so the bound has to be tested before the
  // record is read.
  return {pos, pos < size && index[static_cast<size_t>(pos)].title == title};
}

// The running number becomes the text offset, which keeps records with equal titles distinct. The
// titles must come in sorted already, as nothing here sorts them.
std::vector<RecipeRecord> Titles(const std::vector<std::string>& titles) {
  std::vector<RecipeRecord> index;
  int32_t key = 0;
  for (const auto& t : titles) index.push_back(Rec(t, key++));
  return index;
}

// Zero padding makes byte order agree with number order up to 9999: T0099 sorts before T0100,
// whereas T99 would sort after T100.
std::string Numbered(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "T%04d", i);
  return buf;
}

// A missing index and an existing empty one must give the same answers: no recipes, and position 0
// without a duplicate.
TEST(FindTitlePosition, EmptyOrMissingIndex) {
  TempDir dir;
  EXPECT_EQ(CountRecipes(dir.path()), 0);
  TitlePosition p = FindTitlePosition(dir.path(), "Soup");
  EXPECT_EQ(p.position, 0);
  EXPECT_FALSE(p.duplicate);
  EXPECT_FALSE(Exists(dir / kIndexFile)) << "a search creates nothing";
  ASSERT_EQ(EnsureIndexExists(test_support::Locked(dir.path())).Text(), "");
  EXPECT_EQ(CountRecipes(dir.path()), 0);
  p = FindTitlePosition(dir.path(), "Soup");
  EXPECT_EQ(p.position, 0);
  EXPECT_FALSE(p.duplicate);
}

TEST(FindTitlePosition, DesignedCases) {
  // Record k carries the number 2k, so each odd number is a title that falls between two records
  // or after the last.
  std::vector<std::string> sixty;
  for (int i = 0; i < 60; ++i) sixty.push_back(Numbered(i * 2));
  // Equal titles from record 45 to record 54 straddle the block start 50.
  std::vector<std::string> straddle;
  // The three runs are in byte order as built: T0000 to T0044, then ten times T9999, then U55 to
  // U69, since T sorts before U.
  for (int i = 0; i < 45; ++i) straddle.push_back(Numbered(i));
  for (int i = 45; i < 55; ++i) straddle.push_back("T9999");
  for (int i = 55; i < 70; ++i) straddle.push_back("U" + std::to_string(i));
  // With these titles an odd number 2k+1 belongs at position k+1: 61 follows record 30 (T0060) and
  // gets 31, and 151 follows record 75 and gets 76.
  auto upTo = [](int n) {
    std::vector<std::string> t;
    for (int i = 0; i < n; ++i) t.push_back(Numbered(i * 2));
    return t;
  };
  struct Case {
    const char* what;
    std::vector<std::string> titles;
    std::string title;
    TitlePosition expected;
  } cases[] = {
      {"one record, smaller", {"b"}, "a", {0, false}},
      {"duplicate", {"a", "b", "c"}, "b", {1, true}},
      {"differs only in case, upper sorts first", {"Apple", "apple"}, "APPLE", {0, false}},
      {"lower case after upper", {"Apple", "Zebra"}, "apple", {2, false}},
      {"shorter prefix first", {"Pie", "Pies"}, "Pie ", {1, false}},
      {"above all", sixty, "Z", {60, false}},
      {"50 records, between two blocks", upTo(50), Numbered(61), {31, false}},
      {"51 records, after block start 50", upTo(51), Numbered(101), {51, false}},
      {"51 records, just below block start 50", upTo(51), Numbered(99), {50, false}},
      {"100 records, between 50 and 100", upTo(100), Numbered(151), {76, false}},
      {"100 records, before 50", upTo(100), Numbered(3), {2, false}},
      {"100 records, equal to record 50", upTo(100), Numbered(100), {50, true}},
      // The last block start not greater is 50, so the new record goes before those from 50 on.
      {"equal titles straddle 50", straddle, "T9999", {50, true}},
  };
  // The literal search is held to the hand-written positions as well, because the generated test
  // below relies on it as its reference.
  for (const auto& c : cases) {
    TempDir dir;
    auto index = Titles(c.titles);
    WriteRecords(dir / kIndexFile, index);
    TitlePosition onFile = FindTitlePosition(dir.path(), c.title);
    TitlePosition inMemory = FindTitlePosition(index, c.title);
    TitlePosition literal = LiteralFindTitlePosition(index, c.title);
    EXPECT_EQ(onFile.position, c.expected.position) << c.what;
    EXPECT_EQ(onFile.duplicate, c.expected.duplicate) << c.what;
    EXPECT_EQ(literal.position, c.expected.position) << c.what << " (literal)";
    EXPECT_EQ(inMemory.position, c.expected.position) << c.what << " (in memory)";
    EXPECT_EQ(inMemory.duplicate, c.expected.duplicate) << c.what << " (in memory)";
  }
}

TEST(FindTitlePosition, MatchesTheLiteralSearchOnGeneratedIndexes) {
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    // Sizes run from 0 to 399, so a round may have an empty index, one below the first step of 50,
    // or one with up to seven block starts.
    int n = static_cast<int>(rng() % 400);
    std::vector<std::string> titles;
    // Few distinct titles make long runs of duplicates across block starts.
    int alphabet = 1 + static_cast<int>(rng() % 30);
    // Each letter occurs alone or with an x, so there are at most two titles per letter, 60 in
    // all, for up to 399 records.
    for (int i = 0; i < n; ++i) titles.push_back(std::string(1, static_cast<char>('A' + rng() % alphabet)) +
                                                 (rng() % 3 ? "" : "x"));
    // Both searches skip blocks by comparing titles, which finds the right place only in a sorted
    // index.
    std::sort(titles.begin(), titles.end());
    auto index = Titles(titles);
    TempDir dir;
    WriteRecords(dir / kIndexFile, index);
    for (int q = 0; q < 30; ++q) {
      // The extra letter lies one past the greatest that the index can hold, so some queries
      // belong after the last record. With an alphabet of 3 the records use A to C and a query may
      // use D.
      std::string title = std::string(1, static_cast<char>('A' + rng() % (alphabet + 1))) + (rng() % 2 ? "" : "x");
      TitlePosition want = LiteralFindTitlePosition(index, title);
      TitlePosition got = FindTitlePosition(index, title);
      ASSERT_EQ(got.position, want.position) << "n " << n << " title " << title;
      ASSERT_EQ(got.duplicate, want.duplicate) << "n " << n << " title " << title;
      // The file search is tried on six of the 30 queries in a round; the search in memory is
      // tried on all of them.
      if (q % 5 == 0) {
        TitlePosition file = FindTitlePosition(dir.path(), title);
        ASSERT_EQ(file.position, want.position) << "file, n " << n << " title " << title;
        ASSERT_EQ(file.duplicate, want.duplicate);
      }
    }
  }
}

TEST(InsertIndexRecord, InsertsAcrossCopyBlocksAndLeavesNoTemporaryFile) {
  // 1,000 records are 130,000 bytes: the copies before and after span several 49,152-byte blocks.
  std::vector<RecipeRecord> index;
  for (int i = 0; i < 1000; ++i) index.push_back(Rec(Numbered(i * 2), i * 10, 10, "Cat"));
  // Positions 0 and 1000 leave nothing to copy on one side, and 1 and 999 leave a single record.
  // The 377 records before position 377 take 49,010 bytes, just under one block.
  for (int32_t position : {0, 1, 377, 500, 999, 1000}) {
    TempDir dir;
    WriteRecords(dir / kIndexFile, index);
    // The title New sorts before all the T titles, yet it must land wherever the position says.
    // The insert does not look for the place itself, so the caller has to bring the position from
    // a title search.
    RecipeRecord added = Rec("New", 99999, 3, "x");
    ASSERT_EQ(InsertIndexRecord(test_support::Locked(dir.path()), added, position).Text(), "");
    auto expected = index;
    expected.insert(expected.begin() + position, added);
    EXPECT_EQ(ReadIndex(dir.path()), expected) << "position " << position;
    EXPECT_FALSE(Exists(dir / kIndexTempFile));
  }
}

TEST(InsertIndexRecord, MissingIndexAndOutOfRangePositions) {
  TempDir dir;
  ASSERT_EQ(InsertIndexRecord(test_support::Locked(dir.path()), Rec("b", 1), 5).Text(), "");  // no index yet: clamped to 0
  // A negative position means the front and one past the end means the end, so b, a and c inserted
  // at 5, -3 and 99 come out as a, b, c.
  ASSERT_EQ(InsertIndexRecord(test_support::Locked(dir.path()), Rec("a", 2), -3).Text(), "");
  ASSERT_EQ(InsertIndexRecord(test_support::Locked(dir.path()), Rec("c", 3), 99).Text(), "");
  auto index = ReadIndex(dir.path());
  ASSERT_EQ(index.size(), 3u);
  EXPECT_EQ(index[0].title, "a");
  EXPECT_EQ(index[1].title, "b");
  EXPECT_EQ(index[2].title, "c");
}

TEST(InsertIndexRecord, DropsATornTrailingRecord) {
  TempDir dir;
  std::string bytes = testing::RecordsBytes({Rec("a", 1), Rec("c", 2)});
  // Two records of 130 bytes and 40 stray bytes make 300, which counts as two recipes. After the
  // insert the file must be exactly 390 bytes, so the stray bytes were not carried along behind
  // the last record.
  WriteFile(dir / kIndexFile, bytes + std::string(40, 'z'));
  EXPECT_EQ(CountRecipes(dir.path()), 2);
  ASSERT_EQ(InsertIndexRecord(test_support::Locked(dir.path()), Rec("b", 3), 1).Text(), "");
  EXPECT_EQ(ReadFile(dir / kIndexFile).size(), 3u * kRecordSize);
  EXPECT_EQ(ReadIndex(dir.path())[1].title, "b");
}

TEST(InsertIndexRecord, FailureLeavesTheIndexAlone) {
  TempDir dir;
  WriteRecords(dir / kIndexFile, {Rec("a", 1)});
  // A directory where the temporary file should go makes its creation fail.
  std::filesystem::create_directory(dir / kIndexTempFile);
  // The failure has to name the temporary file, the one that could not be created, and not the
  // index. The index still has its one record because the new contents never got as far as
  // replacing it.
  const platform::Failure failed = InsertIndexRecord(test_support::Locked(dir.path()), Rec("b", 2), 1);
  EXPECT_TRUE(failed);
  EXPECT_EQ(failed.path, dir / kIndexTempFile) << failed.Text();
  EXPECT_EQ(ReadIndex(dir.path()).size(), 1u);
}

TEST(WriteIndex, ReplacesTheWholeIndex) {
  TempDir dir;
  WriteRecords(dir / kIndexFile, {Rec("old", 1)});
  std::vector<RecipeRecord> index = {Rec("a", 5), Rec("b", 6)};
  ASSERT_EQ(WriteIndex(test_support::Locked(dir.path()), index).Text(), "");
  EXPECT_EQ(ReadIndex(dir.path()), index);
  EXPECT_FALSE(Exists(dir / kIndexTempFile));
}

TEST(RecipeText, AppendThenReadRoundTrips) {
  TempDir dir;
  // Every line is stored with CR LF, the empty one too: 5 + 2 + 7 = 14 bytes. That puts the next
  // text at offset 14, and its 3 bytes bring the file to 17.
  TextPlace first = AppendRecipeText(test_support::Locked(dir.path()), {"one", "", "three"});
  EXPECT_EQ(first.textOffset, 0);
  EXPECT_EQ(first.textLength, 14);
  TextPlace second;
  ASSERT_EQ(AppendRecipeText(test_support::Locked(dir.path()), {"x"}, second).Text(), "");
  EXPECT_EQ(second.textOffset, 14);
  EXPECT_EQ(second.textLength, 3);
  EXPECT_EQ(ReadFile(dir / kTextFile), "one\r\n\r\nthree\r\nx\r\n");
  EXPECT_EQ(ReadRecipeText(dir.path(), Rec("t", first.textOffset, first.textLength)),
            (std::vector<std::string>{"one", "", "three"}));
  EXPECT_EQ(ReadRecipeText(dir.path(), Rec("t", second.textOffset, second.textLength)),
            (std::vector<std::string>{"x"}));
  TextPlace empty = AppendRecipeText(test_support::Locked(dir.path()), {});
  EXPECT_EQ(empty.textOffset, 17);
  EXPECT_EQ(empty.textLength, 0);
  // Two empty texts and the text after them still get three different keys.
  TextPlace empty2 = AppendRecipeText(test_support::Locked(dir.path()), {});
  TextPlace after = AppendRecipeText(test_support::Locked(dir.path()), {"y"});
  // The offset serves as the recipe's key. An empty text has no bytes of its own, so appending at
  // an unchanged end of file would give 17 again and two recipes would share a key.
  EXPECT_NE(empty2.textOffset, empty.textOffset);
  EXPECT_NE(after.textOffset, empty2.textOffset);
  EXPECT_EQ(after.textLength, 3);
  EXPECT_TRUE(ReadRecipeText(dir.path(), Rec("t", empty2.textOffset, empty2.textLength)).empty());
  EXPECT_EQ(ReadRecipeText(dir.path(), Rec("t", after.textOffset, after.textLength)),
            (std::vector<std::string>{"y"}));
}

// A line counts only once its LF is there, so the b after the last line end is dropped. CR is
// removed wherever it stands, and characters past 255 are discarded rather than carried into
// another line.
TEST(RecipeText, LineRules) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"no last CR LF", "a\r\nb", {"a"}},
      {"lone CR removed", "a\rb\r\n\r\r\n", {"ab", ""}},
      {"lone LF ends lines", "a\nb\n\nc\r\n", {"a", "b", "", "c"}},
      {"NUL and Ctrl-Z kept", std::string("a\0\x1a" "b\r\n", 6), {std::string("a\0\x1a" "b", 4)}},
      {"long line cut to 255", std::string(300, 'x') + "\r\nend\r\n", {std::string(255, 'x'), "end"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // With HEAD in front the text starts at offset 4, so a read that ignored the offset would
    // return HEADa where a is expected.
    WriteFile(dir / kTextFile, "HEAD" + c.bytes + "TAIL");
    auto lines = ReadRecipeText(dir.path(), Rec("t", 4, static_cast<int32_t>(c.bytes.size())));
    EXPECT_EQ(lines, c.lines) << c.what;
    EXPECT_EQ(SplitTextLines(c.bytes.data(), c.bytes.size()), c.lines) << c.what;
  }
}

// The file holds 6 bytes. A negative offset or length, or an offset at or past the end, gives no
// lines instead of an error.
TEST(RecipeText, RangesOutsideTheFileReadWhatExists) {
  TempDir dir;
  WriteFile(dir / kTextFile, "a\r\nb\r\n");
  struct Case {
    int32_t offset, length;
    std::vector<std::string> lines;
  } cases[] = {
      {0, 6, {"a", "b"}},
      {3, 1000000000, {"b"}},  // runs past the end: no billion-byte buffer, what exists is read
      {6, 10, {}},
      {100, 10, {}},
      {-5, 10, {}},
      {0, -1, {}},
      {0, 0, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReadRecipeText(dir.path(), Rec("t", c.offset, c.length)), c.lines)
        << "offset " << c.offset << " length " << c.length;
  TempDir none;
  std::string bytes;
  // Only the byte read tells a missing file from an empty text, by returning false; the line read
  // gives no lines for both.
  EXPECT_FALSE(ReadRecipeBytes(none.path(), Rec("t", 0, 10), bytes));
  EXPECT_TRUE(ReadRecipeText(none.path(), Rec("t", 0, 10)).empty());
}

TEST(RecipeText, TextsOf64KibAndMoreAreReadWhole) {
  TempDir dir;
  std::vector<std::string> lines;
  // Each line takes 62 bytes with its CR LF, 124,000 in all. The letter changes from line to line,
  // so a lost or repeated stretch shows up in the comparison.
  for (int i = 0; i < 2000; ++i) lines.push_back(std::string(60, static_cast<char>('a' + i % 26)));
  TextPlace place = AppendRecipeText(test_support::Locked(dir.path()), lines);
  ASSERT_GT(place.textLength, 65536);
  EXPECT_EQ(ReadRecipeText(dir.path(), Rec("t", place.textOffset, place.textLength)), lines);
}

TEST(RecipeText, NoKeyPast32Bits) {
  // A sparse text file just below 2 GiB: the next text would not fit a 32-bit offset and length.
  TempDir dir;
  { std::ofstream(dir / kTextFile, std::ios::binary); }
  std::filesystem::resize_file(dir / kTextFile, INT32_MAX - 10);
  TextPlace place;
  EXPECT_EQ(AppendRecipeText(test_support::Locked(dir.path()), {"tiny"}, place).Text(), "");  // 6 bytes still fit
  EXPECT_EQ(place.textOffset, INT32_MAX - 10);
  // The file now ends at INT32_MAX - 4 and this text needs 10 bytes, which would take its end to
  // INT32_MAX + 6. The refusal must come before anything is written, as the unchanged size below
  // shows.
  const platform::Failure refused = AppendRecipeText(test_support::Locked(dir.path()), {"too long"}, place);
  EXPECT_EQ(refused.error, EFBIG);
  EXPECT_EQ(refused.path, dir / kTextFile);
  EXPECT_EQ(std::filesystem::file_size(dir / kTextFile), static_cast<uintmax_t>(INT32_MAX) - 4);
  EXPECT_EQ(ReadRecipeText(dir.path(), Rec("t", INT32_MAX - 10, 6)), (std::vector<std::string>{"tiny"}));
}

TEST(RebuildCategoryFile, WritesFoldedUniqueNamesDescending) {
  TempDir dir;
  // Names are folded to lower case, lose leading but not trailing spaces, and are skipped when
  // empty. The second record therefore gives veg, main with its trailing space, and soup, of which
  // only main is new.
  WriteRecords(dir / kIndexFile, {Rec("a", 0, 0, "Soup, Veg"), Rec("b", 1, 0, "  veg,,Main ,soup"),
                                  Rec("c", 2, 0, ""), Rec("d", 3, 0, "Zed,\x82t\xC9")});
  std::vector<std::pair<int64_t, int64_t>> calls;
  ASSERT_EQ(RebuildCategoryFile(test_support::Locked(dir.path()), [&](int64_t done, int64_t total) {
              calls.emplace_back(done, total);
            }).Text(),
            "");
  // Descending byte order: bytes from 128 up come after ASCII.
  EXPECT_EQ(ReadFile(dir / kCategoryFile), "\x82t\xC9\r\nzed\r\nveg\r\nsoup\r\nmain \r\n");
  // Progress is reported once per record, after it is counted, and the record without categories
  // counts too.
  EXPECT_EQ(calls, (std::vector<std::pair<int64_t, int64_t>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
  EXPECT_FALSE(Exists(dir / kCategoryTempFile));

  CategoryList list;
  list.names = {"stale"};
  // Loading discards what the list held. It yields the names in reverse file order, so the
  // descending file comes out ascending.
  LoadCategoryList(test_support::Locked(dir.path()), list);
  EXPECT_EQ(list.names, (std::deque<std::string>{"main ", "soup", "veg", "zed", "\x82t\xC9"}));
}

TEST(RebuildCategoryFile, WithoutIndexWritesAnEmptyFile) {
  TempDir dir;
  WriteFile(dir / kCategoryFile, "old\r\n");
  // A missing index counts as one without records, so the old names must go rather than stay
  // behind.
  ASSERT_EQ(RebuildCategoryFile(test_support::Locked(dir.path())).Text(), "");
  EXPECT_EQ(ReadFile(dir / kCategoryFile), "");
}

TEST(LoadCategoryList, NamesOnceMissingFileCreated) {
  TempDir dir;
  CategoryList list;
  LoadCategoryList(test_support::Locked(dir.path()), list);
  EXPECT_TRUE(list.names.empty());
  EXPECT_TRUE(Exists(dir / kCategoryFile));

  // The result is the file reversed, not sorted: last stands before Soup although S is the smaller
  // byte. A repeated name keeps its first place, so veg ends up at the back. Loading does not fold
  // case, and a last name without a line end is still taken, unlike a last line of recipe text.
  WriteFile(dir / kCategoryFile, "veg\r\nsoup\r\nveg\r\nSoup\nlast");
  LoadCategoryList(test_support::Locked(dir.path()), list);
  EXPECT_EQ(list.names, (std::deque<std::string>{"last", "Soup", "soup", "veg"}));

  // The 45 characters past the limit are dropped and must not turn up as a second name.
  WriteFile(dir / kCategoryFile, std::string(300, 'q') + "\r\n");
  LoadCategoryList(test_support::Locked(dir.path()), list);
  ASSERT_EQ(list.names.size(), 1u);
  EXPECT_EQ(list.names[0].size(), 255u);
}

}  // namespace
}  // namespace plumo::db
