#include "search/search_engine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "db/menu_file.h"
#include "literal_search.h"
#include "search_test_util.h"
#include "support/locked.h"

namespace plumo::search {
namespace {

using testing::LiteralSearch;
using testing::MenuTitles;
using testing::ReadFile;
using testing::RecordBytes;
using testing::RunLiteralSearch;
using testing::TempDir;
using testing::WriteFile;

// A small database written straight into the files: records in the order added, texts as given.
class DatabaseBuilder {
 public:
  void Add(const std::string& title, const std::string& categories, const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    AddRaw(title, categories, text);
  }
  void AddRaw(const std::string& title, const std::string& categories, const std::string& text) {
    records_.push_back({title, categories, static_cast<int32_t>(texts_.size()), static_cast<int32_t>(text.size())});
    texts_ += text;
  }
  void Write(const std::string& dir) const {
    testing::WriteIndex(dir, records_);
    WriteFile(dir + "PLUMO.DRC", texts_);
  }
  // A record pointing wherever it is told, text or not (a gap, past the end, another's text).
  void AddPointer(const std::string& title, int32_t key, int32_t length) {
    records_.push_back({title, "", key, length});
  }
  // The records in another order, their texts where they were: the index order is then not the
  // order of the texts in PLUMO.DRC.
  template <class Rng>
  void ShuffleRecords(Rng& rng) {
    std::shuffle(records_.begin(), records_.end(), rng);
  }
  int32_t textSize() const { return static_cast<int32_t>(texts_.size()); }
  const std::vector<db::RecipeRecord>& records() const { return records_; }

 private:
  std::vector<db::RecipeRecord> records_;
  std::string texts_;
};

// Callbacks and histories keep their defaults; tests that need them set them on the result.
SearchSettings Fields(std::string title, std::string category, std::string anywhere, bool whole = false,
                      bool any = true) {
  SearchSettings s;
  s.title = std::move(title);
  s.category = std::move(category);
  s.anywhere = std::move(anywhere);
  s.wholeWords = whole;
  s.anyMatch = any;
  return s;
}

// The reference menu gets a name of its own so that it can't overwrite the result under test, and
// it is removed once its bytes are read. The values in the braces are matched by position, so
// their order must follow the members of LiteralSearch.
std::string LiteralMenu(const std::string& dir, const SearchSettings& s, int stopBefore = -1) {
  const std::string path = dir + "LITERAL.MNU";
  RunLiteralSearch(dir, path, {s.title, s.category, s.anywhere, s.wholeWords, s.anyMatch, stopBefore});
  std::string bytes = ReadFile(path);
  std::remove(path.c_str());
  return bytes;
}

// Takes a file's pages out of memory (written out first, so that they can go), as after a
// restart: the threads then read it from disk instead of taking the pages in memory.
void DropFromMemory(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0) << path;
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

class SearchEngineTest : public ::testing::Test {
 protected:
  std::vector<std::string> Search(const SearchSettings& s) {
    const SearchResult r = RunSearch(test_support::Recovered(dir_.path()), s);
    EXPECT_TRUE(r.ok()) << r.failure.Text();
    EXPECT_EQ(ReadFile(r.menuPath), LiteralMenu(dir_.path(), s)) << "differs from the designed algorithm";
    return MenuTitles(r.menuPath);
  }
  TempDir dir_;
  DatabaseBuilder db_;
};

using Titles = std::vector<std::string>;

TEST_F(SearchEngineTest, AllFieldsEmptyCopyTheWholeIndexInOrder) {
  db_.Add("Zucchini bread", "Bread", {"flour"});
  db_.Add("Apple pie", "Dessert", {"apples"});
  db_.Add("Mango lassi", "", {});
  db_.Write(dir_.path());
  const SearchResult r = RunSearch(test_support::Recovered(dir_.path()), Fields("", " ,, ", ""));
  ASSERT_TRUE(r.ok()) << r.failure.Text();
  EXPECT_EQ(r.matches, 3);
  std::string expected;
  const std::string scratch = dir_ / "HEADER.MNU";
  db::CreateMenuFile(test_support::LockedFor(scratch), scratch, "search");
  expected = ReadFile(scratch);
  for (const auto& rec : db_.records()) expected += RecordBytes(rec);
  EXPECT_EQ(ReadFile(r.menuPath), expected);
}

TEST_F(SearchEngineTest, TitleSoupWithAndWithoutWholeWords) {
  for (const char* t : {"Bean soup", "Soup, chicken", "Soup-of-the-day", "Soups", "Soupy soup", "Stew"})
    db_.Add(t, "", {"soup"});
  db_.Write(dir_.path());
  EXPECT_EQ(Search(Fields("soup", "", "")),
            (Titles{"Bean soup", "Soup, chicken", "Soup-of-the-day", "Soups", "Soupy soup"}));
  // "Soups" has an 's' after the word. "Soupy soup" fails as well, because only its first
  // occurrence, followed by 'y', is judged.
  EXPECT_EQ(Search(Fields("soup", "", "", true)), (Titles{"Bean soup", "Soup, chicken", "Soup-of-the-day"}));
}

TEST_F(SearchEngineTest, AllPhrasesAnywhereMayBeFoundInDifferentPlaces) {
  db_.Add("Egg nog", "Drinks", {"milk", "2 tbsp sugar"});  // egg in the title, sugar in the text
  db_.Add("Egg salad", "Salads", {"mayonnaise"});         // no sugar anywhere
  db_.Add("Flan", "Sugar free", {"4 eggs"});               // sugar in the categories, egg in the text
  db_.Add("Pancakes", "", {"1 egg", "1 tbsp sugar"});      // both in the text, on different lines
  db_.Add("Meringue", "", {"sugar"});
  db_.Write(dir_.path());
  EXPECT_EQ(Search(Fields("", "", "egg, sugar", false, false)), (Titles{"Egg nog", "Flan", "Pancakes"}));
  // "Flan" drops out: its only egg is in "4 eggs", which is not a whole word.
  EXPECT_EQ(Search(Fields("", "", "egg, sugar", true, false)), (Titles{"Egg nog", "Pancakes"}));
  EXPECT_EQ(Search(Fields("", "", "egg, sugar", false, true)),
            (Titles{"Egg nog", "Egg salad", "Flan", "Pancakes", "Meringue"}));
}

TEST_F(SearchEngineTest, AnyMatchTakesATitlePhraseOrACategoryPhrase) {
  db_.Add("Bean soup", "Vegetarian", {});
  db_.Add("Beef soup", "Beef", {});
  db_.Add("Stew", "Beef, Main dish", {});
  db_.Add("Stew", "Pork", {});
  db_.Write(dir_.path());
  // The second "Stew" is left out, having neither soup in its title nor beef in its categories.
  EXPECT_EQ(Search(Fields("soup", "beef", "")), (Titles{"Bean soup", "Beef soup", "Stew"}));
  // With any-match off both fields must agree, and only "Beef soup" has both.
  EXPECT_EQ(Search(Fields("soup", "beef", "", false, false)), (Titles{"Beef soup"}));
}

TEST_F(SearchEngineTest, OnlyTheCategoryFieldWithAnyMatchOff) {
  db_.Add("Goulash", "Main dish, Beef", {"paprika"});
  db_.Add("Lasagne", "Mains", {});
  db_.Add("Trifle", "Dessert", {"main"});
  db_.Write(dir_.path());
  // "Trifle" has "main" in its text alone, where the category field does not look. The blank title
  // and anywhere fields put no condition on the others.
  EXPECT_EQ(Search(Fields("", "main", "", false, false)), (Titles{"Goulash", "Lasagne"}));
  EXPECT_EQ(Search(Fields("", "main", "", true, false)), (Titles{"Goulash"}));
}

TEST_F(SearchEngineTest, CaseIsFoldedBothWaysAndTheFieldsComeBackLowerCase) {
  db_.Add("BEAN SOUP", "", {});
  db_.Add("bean soup", "", {});
  db_.Add("Pea stew", "", {"a SOUP spoon"});
  db_.Write(dir_.path());
  EXPECT_EQ(Search(Fields("Soup", "", "")), (Titles{"BEAN SOUP", "bean soup"}));
  EXPECT_EQ(Search(Fields("", "", "soup")), (Titles{"BEAN SOUP", "bean soup", "Pea stew"}));
  // The fields come back folded but not split: commas and inner spaces are kept, so the result can
  // be shown as it was typed apart from case.
  const SearchResult r = RunSearch(test_support::Recovered(dir_.path()), Fields("BeAn SOUP", "MAIN Dish", "X, Y"));
  EXPECT_EQ(r.title, "bean soup");
  EXPECT_EQ(r.category, "main dish");
  EXPECT_EQ(r.anywhere, "x, y");
}

TEST_F(SearchEngineTest, ASpaceBeforeTheCommaStaysInThePhrase) {
  db_.Add("Omelette", "", {"3 eggs"});
  db_.Add("Sponge", "", {"1 egg white"});
  db_.Add("Glaze", "", {"beaten egg"});  // at the end of its line: no space follows
  db_.Add("Egg roll", "", {});
  db_.Write(dir_.path());
  // The phrase is "egg " with its space. "3 eggs" has an 's' there and "beaten egg" ends, while "1
  // egg white" and the title "Egg roll" have the space.
  EXPECT_EQ(Search(Fields("", "", "egg ,flour")), (Titles{"Sponge", "Egg roll"}));
}

TEST_F(SearchEngineTest, TextsAreReadAsTheDatabaseReadsThem) {
  db_.AddRaw("Unfinished", "", "line\r\nsoup");         // an unfinished last line is no line
  db_.AddRaw("Lone CR", "", "so\rup\r\n");              // the CR is dropped
  db_.AddRaw("Lone LF", "", "so\nup\n");                // LF alone ends a line
  db_.AddRaw("Long", "", std::string(300, 'x') + " soup\r\n");  // past the 255th character
  db_.Add("Plain", "", {"soup"});
  db_.Write(dir_.path());
  // Dropping the CR joins "so" and "up" into the word, whereas the LF leaves them on separate
  // lines that are searched one by one.
  EXPECT_EQ(Search(Fields("", "", "soup")), (Titles{"Lone CR", "Plain"}));
}

TEST_F(SearchEngineTest, TextRangesOutsideTheTextFileReadWhatExists) {
  db_.Add("First", "", {"soup"});
  db_.Write(dir_.path());
  // The text file stays as written, 6 bytes long; only the index gets records whose ranges don't
  // fit it.
  std::vector<db::RecipeRecord> index = db_.records();
  index.push_back({"Past the end", "", 1000, 10});
  index.push_back({"Negative", "", -5, 10});
  index.push_back({"Overlong", "", 0, 1 << 30});
  index.push_back({"Negative length", "", 0, -1});
  testing::WriteIndex(dir_.path(), index);
  // "Overlong" starts at 0 and gets the 6 bytes that exist, so it finds the word. The other three
  // added records get no line containing it, and none of them makes the search fail.
  EXPECT_EQ(Search(Fields("", "", "soup")), (Titles{"First", "Overlong"}));
  // Without the text file, titles can still match and a search of the texts finds nothing; both
  // runs must still report success.
  std::remove((dir_ / "PLUMO.DRC").c_str());
  EXPECT_EQ(Search(Fields("first, soup", "", "")), (Titles{"First"}));
  EXPECT_EQ(Search(Fields("", "", "soup")), (Titles{}));
}

TEST_F(SearchEngineTest, RecordsWithOddBytesAreWrittenAsTheFormatWritesThem) {
  db_.Add("Soup", "", {});
  db_.Write(dir_.path());
  std::string idx = ReadFile(dir_ / "PLUMO.IDX");
  idx[0] = static_cast<char>(200);       // a length byte above 60 is clamped
  idx[40] = 'Q';                         // bytes after a title are not part of it
  idx += std::string(70, '\x01');        // a trailing partial record is no record
  WriteFile(dir_ / "PLUMO.IDX", idx);
  const SearchResult r = RunSearch(test_support::Recovered(dir_.path()), Fields("soup", "", ""));
  // The 70 bytes added at the end are too few for a record, so the count stays at 1.
  EXPECT_EQ(r.total, 1);
  EXPECT_EQ(ReadFile(r.menuPath), LiteralMenu(dir_.path(), Fields("soup", "", "")));
}

TEST_F(SearchEngineTest, AMissingOrEmptyIndexGivesAnEmptySearchMenu) {
  const SearchResult missing = RunSearch(test_support::Recovered(dir_.path()), Fields("soup", "", ""));
  ASSERT_TRUE(missing.ok()) << missing.failure.Text();
  EXPECT_EQ(missing.total, 0);
  EXPECT_EQ(ReadFile(missing.menuPath).size(), 130u);
  EXPECT_TRUE(db::IsMenuFile(missing.menuPath).has_value());
  WriteFile(dir_ / "PLUMO.IDX", "");
  EXPECT_EQ(Search(Fields("", "", "")), (Titles{}));
}

TEST_F(SearchEngineTest, EachRunReplacesTheMenuAndLeavesNoTemporaryFile) {
  db_.Add("Bean soup", "", {});
  db_.Add("Stew", "", {});
  db_.Write(dir_.path());
  EXPECT_EQ(Search(Fields("", "", "")).size(), 2u);
  // Two entries were written just before; a run that appended to the old menu would leave them in
  // front of this one.
  EXPECT_EQ(Search(Fields("stew", "", "")), (Titles{"Stew"}));
  struct stat st{};
  // A nonzero result from stat means here that the temporary file is gone.
  EXPECT_NE(stat((dir_ / kSearchTempFile).c_str(), &st), 0);
}

// A run killed halfway leaves its temporary file behind: it must not be listed as a menu.
TEST_F(SearchEngineTest, TheUnfinishedResultIsNeverAMenu) {
  for (int i = 0; i < 12000; ++i) db_.Add("Soup " + std::to_string(i), "", {});
  db_.Write(dir_.path());
  SearchSettings s = Fields("soup", "", "");
  int seen = 0;
  bool checked = false;
  s.onMatch = [&](const db::RecipeRecord&) {
    if (++seen != 11000) return;
    EXPECT_GT(ReadFile(dir_ / kSearchTempFile).size(), 130u) << "part of the result is on disk by now";
    EXPECT_FALSE(db::IsMenuFile(dir_ / kSearchTempFile).has_value());
    checked = true;
  };
  const SearchResult r = RunSearch(test_support::Recovered(dir_.path()), s);
  ASSERT_TRUE(r.ok()) << r.failure.Text();
  EXPECT_TRUE(checked);
  EXPECT_EQ(r.matches, 12000);
  EXPECT_TRUE(db::IsMenuFile(r.menuPath).has_value());
}

TEST_F(SearchEngineTest, AStopEndsTheRunBetweenRecordsAndKeepsThePartialResult) {
  for (const char* t : {"Soup a", "Stew", "Soup b", "Soup c"}) db_.Add(t, "", {});
  db_.Write(dir_.path());
  int asked = 0;
  const SearchSettings s = Fields("soup", "", "");
  const SearchResult r = RunSearch(test_support::Recovered(dir_.path()), s, {}, [&] { return ++asked > 3; });
  ASSERT_TRUE(r.ok()) << r.failure.Text();
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.examined, 3);
  EXPECT_EQ(MenuTitles(r.menuPath), (Titles{"Soup a", "Soup b"}));
  EXPECT_EQ(ReadFile(r.menuPath), LiteralMenu(dir_.path(), s, 3));
  const SearchResult first = RunSearch(test_support::Recovered(dir_.path()), s, {}, [] { return true; });
  EXPECT_TRUE(first.stopped);
  EXPECT_EQ(first.examined, 0);
  EXPECT_EQ(MenuTitles(first.menuPath), (Titles{}));
}

TEST_F(SearchEngineTest, ProgressCountsFromTwoSoTheBarEndsFull) {
  for (const char* t : {"A", "B", "C"}) db_.Add(t, "", {});
  db_.Write(dir_.path());
  std::vector<std::pair<int64_t, int64_t>> calls;
  RunSearch(test_support::Recovered(dir_.path()), Fields("", "", ""), [&](int64_t n, int64_t total) { calls.emplace_back(n, total); });
  // The number reported is the index plus two: 2, 3 and 4 for three records. The last call
  // therefore goes one past the total, and code that draws from it must allow for that.
  EXPECT_EQ(calls, (std::vector<std::pair<int64_t, int64_t>>{{2, 3}, {3, 3}, {4, 3}}));
}

// Texts read by threads in small pieces, from a file whose texts lie in another order than the
// index: stop and progress are asked from the calling thread only, the bar ends full, and a stop
// keeps the matches of the records tested at the front of the index.
TEST_F(SearchEngineTest, ThreadedScanCallsBackFromTheCallingThreadAndStopsOnAPrefix) {
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i)
    db_.Add("Recipe " + std::to_string(i), "", {"a line", i % 7 == 0 ? "with soup in it" : "without", "end"});
  db_.ShuffleRecords(rng);
  db_.Write(dir_.path());
  const ScanOptions scan{2, 512, 0};
  const std::thread::id caller = std::this_thread::get_id();
  const SearchSettings s = Fields("", "", "soup");

  std::vector<std::pair<int64_t, int64_t>> calls;
  bool otherThread = false;
  // The matches are written, and passed on, while the threads still test the rest of the index.
  std::vector<std::string> passed;
  SearchSettings passing = s;
  passing.onMatch = [&](const db::RecipeRecord& r) {
    otherThread |= std::this_thread::get_id() != caller;
    passed.push_back(r.title);
  };
  const SearchResult all = RunSearch(
      test_support::Recovered(dir_.path()), passing,
      [&](int64_t n, int64_t total) {
        otherThread |= std::this_thread::get_id() != caller;
        calls.emplace_back(n, total);
      },
      [&] {
        otherThread |= std::this_thread::get_id() != caller;
        return false;
      },
      scan);
  ASSERT_TRUE(all.ok()) << all.failure.Text();
  EXPECT_FALSE(otherThread);
  EXPECT_EQ(all.examined, 20000);
  EXPECT_EQ(all.matches, 2858);
  EXPECT_EQ(ReadFile(all.menuPath), LiteralMenu(dir_.path(), s));
  ASSERT_EQ(passed.size(), 2858u);
  EXPECT_EQ(passed, MenuTitles(all.menuPath)) << "passed on in the order of the menu";
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), (std::pair<int64_t, int64_t>{20001, 20000})) << "the bar ends full";
  EXPECT_TRUE(std::is_sorted(calls.begin(), calls.end()));

  // A stop at the first, second or fourth question; tried again (a busy machine can keep this
  // thread waiting until the threads are through) until one came while they ran.
  int partial = 0;
  for (int round = 0; round < 30 && (round < 3 || partial == 0); ++round) {
    const int after = round % 3 == 2 ? 3 : round % 3;
    int asked = 0;
    const SearchResult r =
        RunSearch(test_support::Recovered(dir_.path()), s, {}, [&] { return asked++ >= after; }, scan);
    ASSERT_TRUE(r.ok()) << r.failure.Text();
    if (!r.stopped) continue;  // the threads were through before the stop was asked
    partial += r.examined < 20000;
    EXPECT_EQ(ReadFile(r.menuPath), LiteralMenu(dir_.path(), s, r.examined)) << "stopped after " << r.examined;
  }
  EXPECT_GT(partial, 0) << "no stop came before the threads were through";
}

// The threads look at a title, a categories field or a text only where a phrase could be: a
// phrase only in the title or only in the categories is found as one in the text is, a phrase
// with a line end too (no text line holds it, a title may).
TEST_F(SearchEngineTest, ThreadedScanFindsAnywherePhrasesInTitlesAndCategories) {
  for (int i = 0; i < 300; ++i) {
    const int kind = i % 5;
    db_.AddRaw(kind == 1 ? "Soup " + std::to_string(i) : kind == 4 ? "Hot\nsoup" : "Dish " + std::to_string(i),
               kind == 2 ? "SOUPS" : "Mains", kind == 3 ? "a\r\nthin soup\r\n" : "a\r\nstew\r\n");
  }
  db_.Write(dir_.path());
  const ScanOptions scan{3, 300, 0};
  for (const std::string anywhere : {"soup", "t\nsoup", "soup, stew", "nothing"}) {
    for (const bool any : {true, false}) {
      const SearchSettings s = Fields("", "", anywhere, false, any);
      const SearchResult r = RunSearch(test_support::Recovered(dir_.path()), s, {}, {}, scan);
      ASSERT_TRUE(r.ok()) << r.failure.Text();
      EXPECT_EQ(ReadFile(r.menuPath), LiteralMenu(dir_.path(), s)) << "'" << anywhere << "' any " << any;
      if (anywhere == "soup") EXPECT_EQ(r.matches, 240) << "in a title, the categories, a text or a title again";
      if (anywhere == "t\nsoup") EXPECT_EQ(r.matches, 60) << "the titles with a line end";
    }
  }
}

TEST_F(SearchEngineTest, HistoryAdditionsOnlyForNewNonEmptyTitleAndAnywhereTexts) {
  db_.Write(dir_.path());
  SearchSettings s = Fields("Bean SOUP", "beef", "Egg");
  s.titleHistory = {"stew", "bean soup"};
  s.anywhereHistory = {"egg "};
  // "Bean SOUP" folds to "bean soup", which the history has. "egg" differs from the stored "egg "
  // by one space, so it counts as new and is offered in its folded form.
  const SearchResult r = RunSearch(test_support::Recovered(dir_.path()), s);
  EXPECT_FALSE(r.titleHistoryAddition.has_value()) << "already there once folded";
  EXPECT_EQ(r.anywhereHistoryAddition, std::optional<std::string>("egg"));
  const SearchResult empty = RunSearch(test_support::Recovered(dir_.path()), Fields("", "beef", ""));
  EXPECT_FALSE(empty.titleHistoryAddition.has_value());
  EXPECT_FALSE(empty.anywhereHistoryAddition.has_value());
  // The test for an empty field looks at the text and not at its phrases, so " , " is offered
  // although it searches for nothing.
  const SearchResult commas = RunSearch(test_support::Recovered(dir_.path()), Fields(" , ", "", ""));
  EXPECT_EQ(commas.titleHistoryAddition, std::optional<std::string>(" , ")) << "a field with no phrase";
}

TEST_F(SearchEngineTest, AFailedWriteIsReportedAndLeavesNoTemporaryFile) {
  db_.Add("Soup", "", {});
  db_.Write(dir_.path());
  ASSERT_EQ(mkdir((dir_ / "SEARCH.MNU").c_str(), 0755), 0);  // nothing can be renamed over it
  const SearchResult r = RunSearch(test_support::Recovered(dir_.path()), Fields("soup", "", ""));
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.failure.Text().find("SEARCH.MNU"), std::string::npos) << r.failure.Text();
  struct stat st{};
  EXPECT_NE(stat((dir_ / kSearchTempFile).c_str(), &st), 0);
}

// Generated databases full of near matches, and many fields and switch settings: the fast engine
// writes exactly the menu the designed algorithm writes, whether it reads the texts record by
// record or by threads in pieces.
TEST(SearchEquivalence, FastEngineEqualsTheDesignedAlgorithmOnGeneratedData) {
  const std::vector<std::string> words = {"soup", "Soups", "SOUPY", "egg", "eggs", "Egg", "sugar", "beef",
                                          "main", "Main dish", "so", "up", "pie", "x", "chicken noodle"};
  const std::vector<std::string> glue = {" ", " ", ", ", "-", "(", ")", ".", "", "\t", "\x82", "1", "_", "~", "'", "|"};
  const std::vector<std::string> breaks = {"\r\n", "\r\n", "\r\n", "\r", "\n", std::string(260, 'z')};
  std::mt19937 rng(42);
  auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
  auto phraseText = [&](int maxWords) {
    std::string s;
    const int n = static_cast<int>(rng() % (maxWords + 1));
    for (int i = 0; i < n; ++i) s += pick(words) + pick(glue);
    return s.substr(0, 60);
  };
  for (int database = 0; database < 4; ++database) {
    TempDir dir;
    DatabaseBuilder db;
    for (int i = 0; i < 150; ++i) {
      std::string text;
      const int parts = static_cast<int>(rng() % 30);
      for (int p = 0; p < parts; ++p) text += phraseText(3) + (rng() % 3 == 0 ? pick(breaks) : "");
      db.AddRaw(phraseText(4), phraseText(3), text);
    }
    // Records whose texts are another's, in a gap, cut by the end of the file or past it.
    for (int i = 0; i < 20; ++i) {
      const int32_t size = db.textSize();
      const int32_t key = static_cast<int32_t>(rng() % (size + 40)) - 20;
      db.AddPointer(phraseText(4), key, static_cast<int32_t>(rng() % 400) - 10);
    }
    if (database % 2 == 1) db.ShuffleRecords(rng);
    db.Write(dir.path());
    for (int run = 0; run < 150; ++run) {
      auto field = [&] {
        std::string f;
        const int phrases = static_cast<int>(rng() % 3);
        for (int p = 0; p < phrases; ++p) f += (p ? "," : "") + std::string(rng() % 2 ? " " : "") + pick(words) +
                                               (rng() % 4 == 0 ? " " : "");
        return f;
      };
      const bool useTitle = rng() % 3 == 0, useCat = rng() % 3 == 0, useAny = rng() % 2 == 0;
      const SearchSettings s = Fields(useTitle ? field() : "", useCat ? field() : "", useAny ? field() : "",
                                      rng() % 2 == 0, rng() % 2 == 0);
      const std::string literal = LiteralMenu(dir.path(), s);
      // Record by record through a mapping, and by threads reading pieces of a few hundred bytes
      // (now and then of a file out of memory).
      for (const ScanOptions& scan : {ScanOptions{}, ScanOptions{3, 1 + static_cast<int64_t>(rng() % 700), 0}}) {
        if (scan.threads != 0 && run % 10 == 0) DropFromMemory(dir.path() + "PLUMO.DRC");
        const SearchResult r = RunSearch(test_support::Recovered(dir.path()), s, {}, {}, scan);
        ASSERT_TRUE(r.ok()) << r.failure.Text();
        ASSERT_EQ(ReadFile(r.menuPath), literal)
            << "title '" << s.title << "' category '" << s.category << "' anywhere '" << s.anywhere
            << "' whole " << s.wholeWords << " any " << s.anyMatch << " pieces of " << scan.pieceBytes;
      }
    }
  }
}

}  // namespace
}  // namespace plumo::search
