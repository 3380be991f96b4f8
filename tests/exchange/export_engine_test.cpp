#include "exchange/export_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "db/database.h"
#include "db/menu_file.h"
#include "exchange/exchange_fixtures.h"
#include "exchange/generator/recipe_generator.h"
#include "exchange/import_engine.h"
#include "support/corpus.h"
#include "support/locked.h"

namespace plumo::exchange {
namespace {

using testing::Exists;
using testing::LiteralLines;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// A database of the given texts (raw bytes, stored as they are) and a menu "m" holding them.
std::string MakeMenu(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& recipes) {
  std::string drc = ReadFile(dir / "PLUMO.DRC");
  // ReadFile reports an absent file as "<missing>", which must not end up as recipe text. It also
  // means that a comparison with "" in the tests below holds only for a file that exists and is
  // empty.
  if (drc == "<missing>") drc.clear();
  std::vector<db::RecipeRecord> records;
  for (const auto& [title, text] : recipes) {
    // The offset is the size of the text before this recipe is appended, so the record has to be
    // built first. With "one\r\n" and "two\r\n" in a fresh directory the records get offset 0,
    // length 5 and offset 5, length 5.
    records.push_back(db::RecipeRecord{title, "Cat", static_cast<int32_t>(drc.size()), static_cast<int32_t>(text.size())});
    drc += text;
  }
  WriteFile(dir / "PLUMO.DRC", drc);
  db::WriteIndex(test_support::Locked(dir.path()), records);
  const std::string menu = dir / "M.MNU";
  db::CreateMenuFile(test_support::LockedFor(menu), menu, "m");
  db::AppendMenuEntries(test_support::LockedFor(menu), menu, records);
  return menu;
}

ExportResult Export(const TempDir& dir, const std::string& menu, const std::string& file, ExistingFile choice,
                    int* asked = nullptr) {
  // The callback stands for the user's answer about an existing file. Counting its calls shows
  // whether the question was put at all; a null asked skips the counting.
  return WriteExportFile(test_support::Locked(dir.path()), menu, file, [&] {
    if (asked) ++*asked;
    return choice;
  });
}

TEST(ExportBlock, ExactText) {
  std::string out;
  AppendExportBlock(db::RecipeRecord{"Soup", "Soups, Quick", 0, 0}, "     yield: 4\r\n\r\n  water\r\n", out);
  // Each text line after the blanks the import takes off: one before the first, two before
  // every other.
  EXPECT_EQ(out,
            "---------- Recipe via Plumo v0.0\r\n\r\n     Title: Soup\r\nCategories: Soups, Quick\r\n"
            "      yield: 4\r\n  \r\n    water\r\n-----\r\n\r\n");
}

// The stored lines as the import gives them back from an exported line: the first loses one
// leading blank, every other up to two.
std::vector<std::string> AsImported(const std::string& lines) {
  std::vector<std::string> out = LiteralLines(lines);
  if (!out.empty() && out.back().empty() && !lines.empty()) out.pop_back();  // after the last CR LF
  for (size_t k = 0; k < out.size(); ++k)
    for (int n = 0; n < (k == 0 ? 1 : 2) && !out[k].empty() && out[k][0] == ' '; ++n) out[k].erase(0, 1);
  return out;
}

TEST(ExportBlock, TextLinesAsTheReadersSplitThem) {
  const std::string x254(254, 'x'), x253(253, 'x'), x255(255, 'x');
  struct Case {
    const char* name;
    std::string text;
    std::string lines;  // what follows the categories line, before "-----"
    bool whole;         // the import gives the text back as it is
  };
  const std::vector<Case> cases = {
      {"no final line feed: the last line is lost", "a\r\nb", " a\r\n", false},
      {"lone CR bytes dropped, lone LF ends a line", "a\rb\nc\r\n", " ab\r\n  c\r\n", false},
      {"empty text", "", "", true},
      {"blank lines and leading blanks", "\r\n  \r\n   a\r\n", " \r\n    \r\n     a\r\n", true},
      {"the blanks fit within 255", x254 + "\r\n" + x253 + "\r\n", " " + x254 + "\r\n  " + x253 + "\r\n", true},
      {"a line too long for its blanks goes without them", x255 + "\r\n" + x254 + "\r\n",
       x255 + "\r\n" + x254 + "\r\n", true},
      {"... unless the import would take its blanks or end the recipe there",
       "a\r\n " + x254 + "\r\n-----" + std::string(250, 'Z') + "\r\n",
       " a\r\n   " + x253.substr(0, 252) + "\r\n  -----" + std::string(248, 'Z') + "\r\n", false},
      {"line cut to 255", std::string(300, 'x') + "\r\n", x255 + "\r\n", false},
      {"CR bytes do not count toward the 255", std::string(255, 'y') + "\r\r\r\n", std::string(255, 'y') + "\r\n",
       true},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendExportBlock(db::RecipeRecord{"T", "C", 0, 0}, c.text, out);
    const std::string head = "---------- Recipe via Plumo v0.0\r\n\r\n     Title: T\r\nCategories: C\r\n";
    EXPECT_EQ(out, head + c.lines + "-----\r\n\r\n") << c.name;
    // The text as the database's text reader gives it, when the import can give it back.
    std::vector<std::string> stored = db::SplitTextLines(c.text.data(), c.text.size());
    for (std::string& l : stored) l.erase(std::remove(l.begin(), l.end(), '\r'), l.end());
    if (c.whole) EXPECT_EQ(AsImported(c.lines), stored) << c.name;
  }
}

TEST(ExportFile, EmptyMenuWritesNothing) {
  TempDir dir;
  const std::string menu = MakeMenu(dir, {});
  // The result "" below shows that the new file is created, though empty. With nothing to write,
  // Overwrite still empties an old file and Append leaves its bytes as they were.
  EXPECT_EQ(Export(dir, menu, dir / "new.txt", ExistingFile::Cancel).exported, 0);
  EXPECT_EQ(ReadFile(dir / "new.txt"), "");
  WriteFile(dir / "old.txt", "old bytes\r\n");
  Export(dir, menu, dir / "old.txt", ExistingFile::Overwrite);
  EXPECT_EQ(ReadFile(dir / "old.txt"), "");
  WriteFile(dir / "app.txt", "old bytes\r\n");
  Export(dir, menu, dir / "app.txt", ExistingFile::Append);
  EXPECT_EQ(ReadFile(dir / "app.txt"), "old bytes\r\n");
}

TEST(ExportFile, ExistingFileChoices) {
  TempDir dir;
  const std::string menu = MakeMenu(dir, {{"A", "one\r\n"}, {"B", "two\r\n"}});
  std::string blocks;
  AppendExportBlock(db::RecipeRecord{"A", "Cat", 0, 0}, "one\r\n", blocks);
  AppendExportBlock(db::RecipeRecord{"B", "Cat", 0, 0}, "two\r\n", blocks);

  int asked = 0;
  ExportResult r = Export(dir, menu, dir / "out.txt", ExistingFile::Cancel, &asked);
  EXPECT_EQ(asked, 0);  // a new file: no question
  EXPECT_EQ(r.exported, 2);
  EXPECT_EQ(ReadFile(dir / "out.txt"), blocks);

  r = Export(dir, menu, dir / "out.txt", ExistingFile::Append, &asked);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(ReadFile(dir / "out.txt"), blocks + blocks);

  // The counter runs on across the calls: one question for Append, one for this Cancel and one for
  // Overwrite make the 3 expected at the end.
  r = Export(dir, menu, dir / "out.txt", ExistingFile::Cancel, &asked);
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(r.exported, 0);
  EXPECT_EQ(ReadFile(dir / "out.txt"), blocks + blocks);

  r = Export(dir, menu, dir / "out.txt", ExistingFile::Overwrite, &asked);
  EXPECT_EQ(ReadFile(dir / "out.txt"), blocks);
  EXPECT_EQ(asked, 3);
}

TEST(ExportFile, StopProgressAndBar) {
  TempDir dir;
  const std::string menu = MakeMenu(dir, {{"A", "1\r\n"}, {"B", "2\r\n"}, {"C", "3\r\n"}});
  std::vector<std::pair<int64_t, int64_t>> seen;
  // The file is new, so an empty callback can stand in for the existing-file choice. The stop
  // callback turns true once two progress reports have come in, so the third recipe is not
  // written.
  ExportResult r = WriteExportFile(test_support::Locked(
      dir.path()), menu, dir / "out.txt", {}, [&](int64_t d, int64_t t) { seen.push_back({d, t}); },
      [&] { return seen.size() == 2; });
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.exported, 2);
  // Whole blocks only; the total counts the header record too.
  EXPECT_EQ(seen, (std::vector<std::pair<int64_t, int64_t>>{{1, 4}, {2, 4}}));
  std::string two;
  AppendExportBlock(db::RecipeRecord{"A", "", 0, 0}, "1\r\n", two);
  // Blocks A and B are equally long because their titles and texts are. The sample block has an
  // empty categories value, so each real block is 3 bytes longer, 6 in total.
  EXPECT_EQ(ReadFile(dir / "out.txt").size(), 2 * two.size() + 6);  // "Cat" twice in the real blocks
}

TEST(ExportFile, DamagedRecordsAndLongTexts) {
  TempDir dir;
  const std::string big = std::string(70000, 'b') + "\r\n" + std::string(80000, 'c') + "\r\n";
  MakeMenu(dir, {{"Big", big}, {"Short", "s\r\n"}});
  // A record whose text runs past the end of PLUMO.DRC, and one with a negative offset.
  std::vector<db::RecipeRecord> entries = db::ReadMenuEntries(dir / "M.MNU");
  entries.push_back(db::RecipeRecord{"Past", "", entries[1].textOffset, 1000});
  entries.push_back(db::RecipeRecord{"Negative", "", -5, 10});
  db::CreateMenuFile(test_support::LockedFor(dir / "D.MNU"), dir / "D.MNU", "d");
  db::AppendMenuEntries(test_support::LockedFor(dir / "D.MNU"), dir / "D.MNU", entries);
  ExportResult r = Export(dir, dir / "D.MNU", dir / "out.txt", ExistingFile::Cancel);
  EXPECT_EQ(r.failure.Text(), "");
  EXPECT_EQ(r.exported, 4);
  std::string expected;
  AppendExportBlock(entries[0], big, expected);
  AppendExportBlock(entries[1], "s\r\n", expected);
  AppendExportBlock(entries[2], "s\r\n", expected);
  AppendExportBlock(entries[3], "", expected);
  EXPECT_EQ(ReadFile(dir / "out.txt"), expected);
  // The 70,000-byte line is cut to 255 like every line; nothing of the text is skipped.
  EXPECT_NE(expected.find(std::string(255, 'c') + "\r\n-----"), std::string::npos);
}

TEST(ExportFile, MissingMenuLeavesTheFileAlone) {
  TempDir dir;
  WriteFile(dir / "out.txt", "keep");
  ExportResult r = Export(dir, dir / "NONE.MNU", dir / "out.txt", ExistingFile::Overwrite);
  EXPECT_NE(r.failure.Text().find("NONE.MNU"), std::string::npos);
  EXPECT_EQ(ReadFile(dir / "out.txt"), "keep");
  r = Export(dir, dir / "NONE.MNU", dir / "new.txt", ExistingFile::Overwrite);
  EXPECT_FALSE(Exists(dir / "new.txt"));
}

// One recipe as stored: its record's title and categories and the bytes of its text.
struct Stored {
  std::string title, categories, text;
  bool operator==(const Stored&) const = default;
};

std::vector<Stored> StoredRecipes(const std::string& dir, const std::string& menu) {
  std::vector<Stored> out;
  for (const db::RecipeRecord& r : db::ReadMenuEntries(menu)) {
    Stored s{r.title, r.categories, {}};
    EXPECT_TRUE(db::ReadRecipeBytes(dir, r, s.text));
    out.push_back(std::move(s));
  }
  return out;
}

// Exports a menu of database a, imports the file into the empty database b and hands back the
// recipes of b's "import" menu; the number of invalid blocks is set (the empty line after the
// last end line is one).
std::vector<Stored> ExportAndImport(const TempDir& a, const std::string& menu, const TempDir& b,
                                    const std::string& file, int32_t& invalid) {
  ExportResult r = Export(a, menu, file, ExistingFile::Cancel);
  EXPECT_EQ(r.failure.Text(), "");
  ImportSettings s = DefaultImportSettings(b.path());
  s.importFile = file;
  s.duplicates = DuplicateHandling::Import;
  s.invalid = InvalidHandling::Log;
  ImportResult back = RunImport(test_support::Locked(b.path()), s);
  EXPECT_EQ(back.failure.Text(), "");
  EXPECT_EQ(back.stored, r.exported);
  invalid = back.invalidLogged;
  return StoredRecipes(b.path(), b / "IMPORT.MNU");
}

void ExpectSameRecipes(const std::vector<Stored>& again, const std::vector<Stored>& original) {
  ASSERT_EQ(again.size(), original.size());
  for (size_t i = 0; i < original.size(); ++i) {
    EXPECT_EQ(again[i].title, original[i].title) << i;
    EXPECT_EQ(again[i].categories, original[i].categories) << original[i].title;
    EXPECT_EQ(again[i].text, original[i].text) << original[i].title;
  }
}

// Export, then import into a fresh database: the same recipes, byte for byte.
TEST(ExportRoundTrip, ImportReadsTheExportBack) {
  TempDir a, b, files;
  GeneratorOptions o;
  o.recipes = 300;
  o.seed = 21;
  o.duplicatePermille = 0;
  WriteFile(files / "in.txt", GenerateRecipeText(o));
  ImportSettings s = DefaultImportSettings(a.path());
  s.importFile = files / "in.txt";
  s.duplicates = DuplicateHandling::Import;
  RunImport(test_support::Locked(a.path()), s);
  const std::vector<Stored> original = StoredRecipes(a.path(), a / "IMPORT.MNU");
  ASSERT_GT(original.size(), 250u);
  int32_t invalid = 0;
  ExpectSameRecipes(ExportAndImport(a, a / "IMPORT.MNU", b, files / "out.txt", invalid), original);
  EXPECT_EQ(invalid, 1);  // the empty line after the last end line
}

// The line shapes the import changes or acts on, inside recipe texts: leading blanks, lines
// that end a recipe ("-----" and "MMMMM" forms), "Title:" and "Categories:" inside the text, a
// recipe stored from a line that began with blanks before an end line's shape.
TEST(ExportRoundTrip, LineShapesTheImportActsOnComeBackAsStored) {
  TempDir a, b, files;
  WriteFile(files / "in.txt",
            "Title: Cinnamon rolls\r\nCategories: Breads\r\n"
            "   yield: 12\r\n"
            "  -----CINNAMON:====\r\n"
            "  -----\r\n"
            "  MMMMM\r\n"
            "  MMMMM-----\r\n"
            "    2 c  flour\r\n"
            "\r\n"
            "  Title: not a title\r\n"
            "  Categories: not categories\r\n"
            "  ----- five hyphens and a word\r\n"
            "     five blanks\r\n"
            "-----\r\n"
            "Categories: Soups\r\nTitle: First line blank\r\n"
            " \r\n"
            "\tTab\r\n"
            "MMMMM\r\n");
  ImportSettings s = DefaultImportSettings(a.path());
  s.importFile = files / "in.txt";
  s.duplicates = DuplicateHandling::Import;
  ASSERT_EQ(RunImport(test_support::Locked(a.path()), s).stored, 2);
  const std::vector<Stored> original = StoredRecipes(a.path(), a / "IMPORT.MNU");
  ASSERT_EQ(original.size(), 2u);
  EXPECT_EQ(original[0].text,
            "  yield: 12\r\n-----CINNAMON:====\r\n-----\r\nMMMMM\r\nMMMMM-----\r\n  2 c  flour\r\n\r\n"
            "Title: not a title\r\nCategories: not categories\r\n----- five hyphens and a word\r\n"
            "   five blanks\r\n");
  EXPECT_EQ(original[1].text, "\r\n\tTab\r\n");
  int32_t invalid = 0;
  ExpectSameRecipes(ExportAndImport(a, a / "IMPORT.MNU", b, files / "out.txt", invalid), original);
  EXPECT_EQ(invalid, 1);
  // And once more from the copy: the second export is the first one's bytes.
  TempDir c;
  ExportAndImport(b, b / "IMPORT.MNU", c, files / "again.txt", invalid);
  EXPECT_EQ(ReadFile(files / "again.txt"), ReadFile(files / "out.txt"));
}

// Every recipe of the real corpus: imported, exported as one menu, imported again into a fresh
// database, and the same titles, categories and text bytes in the same order.
TEST(ExportRoundTrip, EveryCorpusRecipeComesBackByteForByte) {
  PLUMO_CORPUS_DIR_OR_SKIP(corpus);
  TempDir a, b, files;
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(corpus))
    if (e.is_regular_file()) names.push_back(e.path().string());
  std::sort(names.begin(), names.end());
  ASSERT_FALSE(names.empty());
  std::vector<db::RecipeRecord> all;
  for (const std::string& n : names) {
    ImportSettings s = DefaultImportSettings(a.path());
    s.importFile = n;
    s.duplicates = DuplicateHandling::Import;
    EXPECT_EQ(RunImport(test_support::Locked(a.path()), s).failure.Text(), "") << n;
    for (const db::RecipeRecord& r : db::ReadMenuEntries(a / "IMPORT.MNU")) all.push_back(r);
  }
  const std::string menu = a / "ALL.MNU";
  db::CreateMenuFile(test_support::LockedFor(menu), menu, "all");
  db::AppendMenuEntries(test_support::LockedFor(menu), menu, all);
  const std::vector<Stored> original = StoredRecipes(a.path(), menu);
  ASSERT_GT(original.size(), 0u);
  int32_t invalid = 0;
  ExpectSameRecipes(ExportAndImport(a, menu, b, files / "out.txt", invalid), original);
  EXPECT_EQ(invalid, 1);
  std::printf("corpus round trip: %zu files, %zu recipes\n", names.size(), original.size());
}

}  // namespace
}  // namespace plumo::exchange
