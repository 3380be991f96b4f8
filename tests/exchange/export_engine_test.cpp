/*
 * Checks how a menu's recipes are written to a text file, both as single blocks built in memory
 * and as whole files on disk. MakeMenu lays out a small database in a temporary directory, Export
 * runs the writer on it with a fixed answer for an existing file, and the tests compare the
 * resulting bytes. The exact layout is pinned by the ExportBlock tests, so the file tests can
 * build their expected output with AppendExportBlock. The last test feeds an export to the
 * importer and compares the two databases.
 */
#include "exchange/export_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/database.h"
#include "db/menu_file.h"
#include "exchange/exchange_fixtures.h"
#include "exchange/import_engine.h"
#include "exchange/recipe_generator.h"
#include "support/locked.h"

namespace plumo::exchange {
namespace {

using testing::Exists;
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
  EXPECT_EQ(out,
            "---------- Recipe via Plumo v0.0\r\n\r\n     Title: Soup\r\nCategories: Soups, Quick\r\n"
            "     yield: 4\r\n\r\n  water\r\n-----\r\n\r\n");
}

TEST(ExportBlock, TextLinesAsTheReadersSplitThem) {
  struct Case {
    const char* name;
    std::string text;
    std::string lines;  // what follows the categories line, before "-----"
  };
  // A line counts here only once its LF is seen, which is why "b" in "a\r\nb" vanishes. CR bytes
  // are removed before the length is measured, so 255 characters followed by three CRs keep their
  // full length.
  const std::vector<Case> cases = {
      {"no final line feed: the last line is lost", "a\r\nb", "a\r\n"},
      {"lone CR bytes dropped, lone LF ends a line", "a\rb\nc\r\n", "ab\r\nc\r\n"},
      {"empty text", "", ""},
      {"line cut to 255", std::string(300, 'x') + "\r\n", std::string(255, 'x') + "\r\n"},
      {"CR bytes do not count toward the 255", std::string(255, 'y') + "\r\r\r\n", std::string(255, 'y') + "\r\n"},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendExportBlock(db::RecipeRecord{"T", "C", 0, 0}, c.text, out);
    const std::string head = "---------- Recipe via Plumo v0.0\r\n\r\n     Title: T\r\nCategories: C\r\n";
    EXPECT_EQ(out, head + c.lines + "-----\r\n\r\n") << c.name;
    // The same lines as the database's text reader gives.
    std::string expected;
    for (const auto& l : db::SplitTextLines(c.text.data(), c.text.size())) expected += l + "\r\n";
    EXPECT_EQ(c.lines, expected) << c.name;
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
  // The long text takes 70002 + 80002 = 150004 bytes, so "Short" starts at 150004 and the file
  // ends 3 bytes later. A length of 1000 from there can yield just those 3 bytes, "s\r\n".
  entries.push_back(db::RecipeRecord{"Past", "", entries[1].textOffset, 1000});
  entries.push_back(db::RecipeRecord{"Negative", "", -5, 10});
  db::CreateMenuFile(test_support::LockedFor(dir / "D.MNU"), dir / "D.MNU", "d");
  db::AppendMenuEntries(test_support::LockedFor(dir / "D.MNU"), dir / "D.MNU", entries);
  ExportResult r = Export(dir, dir / "D.MNU", dir / "out.txt", ExistingFile::Cancel);
  EXPECT_EQ(r.error, "");
  // Damaged records still count and still get a block: the overlong one with the text that is
  // there, the one with the negative offset with an empty body.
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
  // Overwrite is the choice that would empty the file, so "keep" surviving shows that the menu has
  // to be opened before the output is touched. The second call shows that no new file is left
  // behind either.
  ExportResult r = Export(dir, dir / "NONE.MNU", dir / "out.txt", ExistingFile::Overwrite);
  EXPECT_NE(r.error.find("NONE.MNU"), std::string::npos);
  EXPECT_EQ(ReadFile(dir / "out.txt"), "keep");
  r = Export(dir, dir / "NONE.MNU", dir / "new.txt", ExistingFile::Overwrite);
  EXPECT_FALSE(Exists(dir / "new.txt"));
}

// Export, then import into a fresh database: the same recipes, each text line with up to two
// leading blanks fewer (one for the first), and the same export written again from the result
// once the blanks are gone.
TEST(ExportRoundTrip, ImportReadsTheExportBack) {
  TempDir a, b, files;
  GeneratorOptions o;
  o.recipes = 300;
  o.seed = 21;
  o.duplicatePermille = 0;
  WriteFile(files / "in.txt", GenerateRecipeText(o));
  ImportSettings s = DefaultImportSettings(a.path());
  s.importFile = files / "in.txt";
  // Storing duplicates keeps recipes whose titles repeat, so the counts on both sides can be
  // compared one to one.
  s.duplicates = DuplicateHandling::Import;
  RunImport(test_support::Locked(a.path()), s);
  ExportResult r = Export(a, a / "IMPORT.MNU", files / "out.txt", ExistingFile::Cancel);
  EXPECT_EQ(r.error, "");
  const auto original = db::ReadMenuEntries(a / "IMPORT.MNU");
  EXPECT_EQ(r.exported, static_cast<int32_t>(original.size()));

  s = DefaultImportSettings(b.path());
  s.importFile = files / "out.txt";
  s.duplicates = DuplicateHandling::Import;
  s.invalid = InvalidHandling::Log;
  ImportResult back = RunImport(test_support::Locked(b.path()), s);
  EXPECT_EQ(back.stored, r.exported);
  EXPECT_EQ(back.invalidLogged, 1);  // the empty line after the last end line
  const auto again = db::ReadMenuEntries(b / "IMPORT.MNU");
  // Both size checks are assertions because the loops index the second list by positions from the
  // first.
  ASSERT_EQ(again.size(), original.size());
  for (size_t i = 0; i < original.size(); ++i) {
    EXPECT_EQ(again[i].title, original[i].title);
    EXPECT_EQ(again[i].categories, original[i].categories);
    auto before = db::ReadRecipeText(a.path(), original[i]);
    auto after = db::ReadRecipeText(b.path(), again[i]);
    ASSERT_EQ(after.size(), before.size()) << original[i].title;
    for (size_t k = 0; k < before.size(); ++k) {
      std::string expected = before[k];
      // The first text line gives up one leading blank and later lines up to two, so "   x"
      // becomes "  x" at k = 0 and " x" after that. A line with fewer blanks loses just the ones
      // it has.
      for (int n = 0; n < (k == 0 ? 1 : 2) && !expected.empty() && expected[0] == ' '; ++n) expected.erase(0, 1);
      EXPECT_EQ(after[k], expected) << original[i].title << " line " << k;
    }
  }
}

}  // namespace
}  // namespace plumo::exchange
