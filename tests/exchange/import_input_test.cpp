// The import's edge: encodings told apart and converted to code page 437, other formats (saved
// web pages, JSON-LD, MasterCook exports) made recipe text, and runs over several files and
// folders. A code page 437 file is stored byte for byte as the import always stored it.
#include "exchange/import_input.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db/database.h"
#include "db/menu_file.h"
#include "exchange/exchange_fixtures.h"
#include "exchange/foreign_recipe.h"
#include "exchange/text_encoding.h"
#include "support/corpus.h"
#include "support/locked.h"
#include "support/small_disk.h"

namespace plumo::exchange {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

const std::string kFixtures = std::string(PLUMO_SOURCE_DIR) + "/tests/exchange/fixtures/";
const char* const kDbFiles[] = {"PLUMO.IDX", "PLUMO.DRC", "PLUMO.CAT", "IMPORT.MNU"};

// Imports the files as plumoctl and the import window do: each prepared, then one run.
ImportResult ImportFiles(const std::string& dir, const std::vector<std::string>& paths,
                         std::optional<TextEncoding> encoding = std::nullopt,
                         DuplicateHandling duplicates = DuplicateHandling::Skip,
                         std::vector<PreparedInput>* prepared = nullptr) {
  ImportFileList listed = ListImportFiles(paths);
  std::vector<PreparedInput> inputs;
  for (const std::string& f : listed.files) inputs.push_back(PrepareImportInput(f, encoding));
  RunSources run = SourcesOf(inputs);
  EXPECT_EQ(run.failure.Text(), "");
  ImportSettings s = DefaultImportSettings(dir);
  s.duplicates = duplicates;
  s.sources = run.sources;
  ImportResult r;
  if (!s.sources.empty()) r = RunImport(test_support::Locked(dir), s);
  if (prepared) *prepared = std::move(inputs);
  return r;
}

// Converted files in a row share one source of the run; the run still counts every file.
TEST(RunSources, ConvertedFilesInARowShareASourceAndAreCounted) {
  std::vector<PreparedInput> inputs;
  for (const char* f : {"web_graph.html", "web_array.html"}) inputs.push_back(PrepareImportInput(kFixtures + f));
  const RunSources run = SourcesOf(inputs);
  EXPECT_EQ(run.failure.Text(), "");
  EXPECT_EQ(run.sources.size(), 1u);
  EXPECT_EQ(run.files, 2);
}

// The stored text of every recipe of the "import" menu, as "title|categories|text".
std::vector<std::string> Stored(const std::string& dir) {
  std::vector<std::string> out;
  const std::string drc = ReadFile(dir + "PLUMO.DRC");
  for (const db::RecipeRecord& r : db::ReadMenuEntries(dir + "IMPORT.MNU"))
    out.push_back(r.title + "|" + r.categories + "|" + drc.substr(r.textOffset, r.textLength));
  return out;
}

struct DetectCase {
  const char* name;
  std::string bytes;
  TextEncoding expected;
};

const std::vector<DetectCase>& DetectCases() {
  static const std::vector<DetectCase> cases = {
      {"plain ASCII", "Title: Soup\r\n", TextEncoding::Cp437},
      {"UTF-8", "Saut\xC3\xA9 at 350\xC2\xB0" "F", TextEncoding::Utf8},
      {"UTF-8 byte order mark only", "\xEF\xBB\xBFTitle: x", TextEncoding::Utf8},
      {"cp437 accent and degree", "Saut\x82 at 350\xF8" "F, add \xAB cup", TextEncoding::Cp437},
      {"cp437 line drawing", "  \xC4\xC4\xC4\xC4\xC4\xC4\r\n", TextEncoding::Cp437},
      {"cp1252 accent and degree", "Saut\xE9 at 350\xB0" "F, add \xBD cup", TextEncoding::Cp1252},
      {"cp1252 curly quotes and apostrophe", "\x93Good\x94 food, don\x92t stir", TextEncoding::Cp1252},
      {"cp1252 dash between numbers", "bake 3\x96" "5 minutes", TextEncoding::Cp1252},
      {"Latin-1 letters", "cr\xE8me br\xFBl\xE9" "e", TextEncoding::Cp1252},
      {"broken UTF-8 is not UTF-8", "caf\xC3 au lait \xE9t\xE9", TextEncoding::Cp1252},
      {"overlong UTF-8 is not UTF-8", "a\xC0\xAF" "b", TextEncoding::Cp437},
      // Each of these is told by the bytes just around a high one, at the ends or in runs.
      {"a degree after a number and a blank", "350 \xB0", TextEncoding::Cp1252},
      {"high bytes first and last", "\xE9t\xE9", TextEncoding::Cp1252},
      {"a UTF-8 sequence cut off by the end", "caf\xC3\xA9 caf\xC3", TextEncoding::Cp437},
      {"four-byte UTF-8", "cake \xF0\x9F\x8D\xB0 slice", TextEncoding::Utf8},
  };
  return cases;
}

TEST(Encoding, DetectsEachFileByItsBytes) {
  for (const DetectCase& c : DetectCases()) EXPECT_EQ(EncodingName(DetectEncoding(c.bytes)), EncodingName(c.expected)) << c.name;
}

// A file is read for its encoding a piece at a time: wherever the pieces are cut (inside a UTF-8
// sequence, the byte order mark, between a high byte and the bytes that judge it), the answer is
// the one for the whole.
TEST(Encoding, PiecesGiveTheAnswerOfTheWhole) {
  for (const DetectCase& c : DetectCases()) {
    const std::string_view all(c.bytes);
    for (size_t cut = 0; cut <= all.size(); ++cut) {
      EncodingDetector two;
      two.Feed(all.substr(0, cut));
      two.Feed(all.substr(cut));
      EXPECT_EQ(EncodingName(two.Finish()), EncodingName(c.expected)) << c.name << ", cut at " << cut;
    }
    EncodingDetector bytes;
    for (char b : all) bytes.Feed(std::string_view(&b, 1));
    EXPECT_EQ(EncodingName(bytes.Finish()), EncodingName(c.expected)) << c.name << ", byte by byte";
  }
}

// Stretches looked at apart, each with three bytes of the whole on either side, and their tallies
// joined: the answer for the whole, wherever the stretches begin and end.
TEST(Encoding, StretchesGiveTheAnswerOfTheWhole) {
  for (const DetectCase& c : DetectCases()) {
    const std::string_view all(c.bytes);
    for (size_t a = 0; a <= all.size(); ++a)
      for (size_t b = a; b <= all.size(); ++b) {
        EncodingTally tally;
        for (auto [from, to] : {std::pair{size_t{0}, a}, std::pair{a, b}, std::pair{b, all.size()}}) {
          const size_t start = from < 3 ? 0 : from - 3, end = std::min(all.size(), to + 3);
          tally.Add(TallyEncoding(all.substr(start, end - start), from - start, to - start));
        }
        EXPECT_EQ(EncodingName(DecideEncoding(all.substr(0, 3), tally)), EncodingName(c.expected))
            << c.name << ", stretches from " << a << " and " << b;
      }
  }
}

// A recipe text file larger than the pieces it is read in, told by bytes past the first piece.
// Telling a large file's encoding asks whether to stop between its pieces: stopped, the file is
// neither failed nor read on, and a run that is not asked to stop gets the answer.
TEST(Encoding, ReadingALargeFileForItsEncodingStopsWhenAsked) {
  TempDir tmp;
  const std::string path = tmp.path() + "large.txt";
  WriteFile(path, std::string((3 << 20) + 5, 'a') + "Saut\xC3\xA9\r\n");
  int asked = 0;
  PreparedInput stopped = PrepareImportInput(path, std::nullopt, [&] { return ++asked == 2; });
  EXPECT_TRUE(stopped.stopped);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(stopped.failure.Text(), "");
  EXPECT_FALSE(stopped.converted);
  asked = 0;
  PreparedInput whole = PrepareImportInput(path, std::nullopt, [&] { ++asked; return false; });
  EXPECT_FALSE(whole.stopped);
  EXPECT_GE(asked, 4);
  EXPECT_EQ(EncodingName(whole.encoding), EncodingName(TextEncoding::Utf8));
}

TEST(Encoding, ALargeFileIsToldByBytesPastItsStart) {
  TempDir tmp;
  struct Case {
    std::string tail;
    TextEncoding expected;
  } cases[] = {
      {"Saut\xC3\xA9 at 350\xC2\xB0" "F\r\n", TextEncoding::Utf8},
      {"Saut\xE9 at 350\xB0" "F, add \xBD cup\r\n", TextEncoding::Cp1252},
      {"", TextEncoding::Cp437},
  };
  for (const Case& c : cases) {
    const std::string path = tmp.path() + "large.txt";
    WriteFile(path, std::string((3 << 20) + 5, 'a') + c.tail);
    PreparedInput in = PrepareImportInput(path);
    EXPECT_EQ(in.failure.Text(), "");
    EXPECT_EQ(EncodingName(in.encoding), EncodingName(c.expected)) << c.tail;
    EXPECT_EQ(in.converted, c.expected != TextEncoding::Cp437);
  }
}

TEST(Encoding, ConvertsToCodePage437AndCountsWhatItReplaced) {
  struct Case {
    std::string utf8;
    std::string cp437;
    int64_t replaced;
  } cases[] = {
      {"caf\xC3\xA9 \xC3\xB1 \xC2\xB0 \xC2\xBD \xC2\xBC \xC3\x9F", "caf\x82 \xA4 \xF8 \xAB \xAC \xE1", 0},
      {"\xE2\x80\x9Cquoted\xE2\x80\x9D it\xE2\x80\x99s", "\"quoted\" it's", 3},
      {"3\xE2\x80\x93" "5 \xE2\x80\x94 wait\xE2\x80\xA6", "3-5 -- wait...", 3},
      {"\xE2\x85\x93 cup, \xC2\xBE cup", "1/3 cup, 3/4 cup", 2},
      {"\xC5\x81\xC3\xB3" "d\xC5\xBA, \xC5\x93uf, cr\xC3\xA8me", "L\xA2" "dz, oeuf, cr\x8Ame", 3},
      {"e\xCC\x81", "e", 1},  // a combining accent is dropped, its letter kept
      {"\xF0\x9F\x8D\xB0 cake", "? cake", 1},
      {"\xEF\xBB\xBFTitle", "Title", 0},  // the byte order mark
      {"line\r\nnext\x1A", "line\r\nnext\x1A", 0},  // line ends and Ctrl-Z as they are
  };
  for (const Case& c : cases) {
    int64_t replaced = 0;
    EXPECT_EQ(ToCp437(c.utf8, TextEncoding::Utf8, replaced), c.cp437) << c.utf8;
    EXPECT_EQ(replaced, c.replaced) << c.utf8;
  }
  int64_t replaced = 0;
  EXPECT_EQ(ToCp437("\x93" "caf\xE9\x94 \x80" "5 \x81", TextEncoding::Cp1252, replaced), "\"caf\x82\" EUR5 ?");
  EXPECT_EQ(replaced, 4);
  // Back out: code page 437 as UTF-8, line ends kept.
  EXPECT_EQ(Cp437TextToUtf8("caf\x82 350\xF8\r\n"), "caf\xC3\xA9 350\xC2\xB0\r\n");
  EXPECT_EQ(EncodingFromName("UTF8"), TextEncoding::Utf8);
  EXPECT_EQ(EncodingFromName("windows-1252"), TextEncoding::Cp1252);
  EXPECT_FALSE(EncodingFromName("ebcdic").has_value());
}

// Two recipes of the corpus, as they are and made UTF-8 and Windows-1252: the same stored bytes,
// found or forced; the code page 437 file is read from its path, unconverted.
TEST(ImportInput, UtfAndWindowsFilesStoreTheBytesOfTheCodePage437File) {
  TempDir original;
  ImportFiles(original.path(), {kFixtures + "corpus_two.cp437.mmf"});
  ASSERT_EQ(db::CountRecipes(original.path()), 2);
  const std::string drc = ReadFile(original / "PLUMO.DRC");
  EXPECT_NE(drc.find("Saute\x82 onion"), std::string::npos);
  EXPECT_NE(drc.find("350\xF8" "F."), std::string::npos);
  struct Case {
    const char* file;
    std::optional<TextEncoding> forced;
    TextEncoding expected;
  } cases[] = {
      {"corpus_two.cp437.mmf", std::nullopt, TextEncoding::Cp437},
      {"corpus_two.utf8.mmf", std::nullopt, TextEncoding::Utf8},
      {"corpus_two.cp1252.mmf", std::nullopt, TextEncoding::Cp1252},
      {"corpus_two.utf8.mmf", TextEncoding::Utf8, TextEncoding::Utf8},
      {"corpus_two.cp1252.mmf", TextEncoding::Cp1252, TextEncoding::Cp1252},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<PreparedInput> prepared;
    ImportFiles(dir.path(), {kFixtures + c.file}, c.forced, DuplicateHandling::Skip, &prepared);
    ASSERT_EQ(prepared.size(), 1u);
    EXPECT_EQ(EncodingName(prepared[0].encoding), EncodingName(c.expected)) << c.file;
    EXPECT_EQ(prepared[0].replaced, 0) << c.file;
    EXPECT_EQ(prepared[0].converted, c.expected != TextEncoding::Cp437) << c.file;
    for (const char* f : kDbFiles) EXPECT_EQ(ReadFile(dir / f), ReadFile(original / f)) << c.file << " " << f;
  }
  // Forcing the wrong encoding is obeyed: the accents come out as the other code page says.
  TempDir forced;
  ImportFiles(forced.path(), {kFixtures + "corpus_two.cp437.mmf"}, TextEncoding::Cp1252);
  EXPECT_NE(ReadFile(forced / "PLUMO.DRC").find("Saute' onion"), std::string::npos);
}

// Every file of the corpus is code page 437 to the detection, so the import reads it unconverted.
TEST(ImportInput, CorpusFilesAreReadAsTheyAre) {
  PLUMO_CORPUS_DIR_OR_SKIP(corpus);
  DIR* d = ::opendir(corpus.c_str());
  ASSERT_NE(d, nullptr);
  int files = 0;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name.size() < 4 || (name.substr(name.size() - 4) != ".mmf" && name.substr(name.size() - 4) != ".TXT")) continue;
    PreparedInput in = PrepareImportInput(corpus + "/" + name);
    EXPECT_EQ(in.failure.Text(), "");
    EXPECT_EQ(InputKindName(in.kind), std::string("recipe text")) << name;
    EXPECT_EQ(EncodingName(in.encoding), std::string("cp437")) << name;
    EXPECT_FALSE(in.converted) << name;
    ++files;
  }
  ::closedir(d);
  EXPECT_GT(files, 60);
}

// One run over several files gives the index, texts and categories of importing them one after
// the other (duplicates tested across files), and one "import" menu of them all. A file whose last
// block has no end line does not run on into the next file.
TEST(ImportInput, SeveralFilesAreOneRun) {
  TempDir files, one, each;
  WriteFile(files / "a.txt", "Title: B\r\nCategories: Soups\r\nb\r\n-----\r\nTitle: A\r\nCategories: x\r\na");
  WriteFile(files / "b.txt", "Categories: Cakes\r\nTitle: C\r\nc\r\n-----\r\nTitle: A\r\nCategories: y\r\na2\r\n-----\r\n");
  // UTF-8, so it is converted and shares a memory file with the web page after it.
  WriteFile(files / "c.txt", "Title: D\xC3\xA9\r\nCategories: z\r\nd \xE2\x80\x93 e\r\n-----\r\n");
  for (DuplicateHandling dup : {DuplicateHandling::Skip, DuplicateHandling::Import}) {
    TempDir one, each;
    std::vector<std::string> paths = {files / "a.txt", files / "b.txt", files / "c.txt", kFixtures + "recipe.json"};
    ImportResult r = ImportFiles(one.path(), paths, std::nullopt, dup);
    EXPECT_EQ(r.failure.Text(), "");
    std::vector<std::string> titles;
    for (const std::string& p : paths) {
      ImportResult single = ImportFiles(each.path(), {p}, std::nullopt, dup);
      EXPECT_EQ(single.failure.Text(), "");
      for (const db::RecipeRecord& rec : db::ReadMenuEntries(each / "IMPORT.MNU")) titles.push_back(rec.title);
    }
    for (const char* f : {"PLUMO.IDX", "PLUMO.DRC", "PLUMO.CAT"}) EXPECT_EQ(ReadFile(one / f), ReadFile(each / f)) << f;
    std::vector<std::string> menu;
    for (const db::RecipeRecord& rec : db::ReadMenuEntries(one / "IMPORT.MNU")) menu.push_back(rec.title);
    EXPECT_EQ(menu, titles);
    EXPECT_EQ(r.stored, dup == DuplicateHandling::Skip ? 5 : 6);
    EXPECT_EQ(r.duplicatesSkipped, dup == DuplicateHandling::Skip ? 1 : 0);
  }
}

// A folder gives the recipe files in it and below in name order; other files are left out and
// counted, hidden ones not even looked at.
TEST(ImportInput, FoldersGiveTheirRecipeFilesInNameOrder) {
  TempDir root;
  ::mkdir((root / "b").c_str(), 0700);
  ::mkdir((root / "b/sub").c_str(), 0700);
  ::mkdir((root / ".hidden").c_str(), 0700);
  const std::string recipe = "Title: T\r\nCategories: c\r\nt\r\n-----\r\n";
  WriteFile(root / "z.mmf", recipe);
  WriteFile(root / "a.txt", recipe);
  WriteFile(root / "b/sub/x.mmf", recipe);
  WriteFile(root / "b/page.html", ReadFile(kFixtures + "web_graph.html"));
  WriteFile(root / "b/notes.txt", "a shopping list");
  WriteFile(root / "b/other.html", "<html><body>no recipe</body></html>");
  WriteFile(root / ".hidden/y.mmf", recipe);
  WriteFile(root / ".z.mmf", recipe);
  ImportFileList listed = ListImportFiles({root.path(), root / "b/notes.txt", root / "missing"});
  std::vector<std::string> expected = {root / "a.txt", root / "b/page.html", root / "b/sub/x.mmf", root / "z.mmf",
                                       root / "b/notes.txt", root / "missing"};
  EXPECT_EQ(listed.files, expected);
  EXPECT_EQ(listed.skipped, 2);
  PreparedInput missing = PrepareImportInput(root / "missing");
  EXPECT_NE(missing.failure.Text().find(root / "missing"), std::string::npos);
  PreparedInput folder = PrepareImportInput(root / "b");
  EXPECT_NE(folder.failure.Text(), "");
  PreparedInput noRecipe = PrepareImportInput(root / "b/other.html");
  EXPECT_EQ(noRecipe.failure.Text(), root / "b/other.html" + ": no JSON-LD in the page");
}

// A walk of a large tree can be stopped, and never leaves the file system of its folder: "/"
// would otherwise read /proc, /sys and every mounted disk.
TEST(ImportInput, AFolderWalkStopsWhenAskedAndStaysOnItsFileSystem) {
  TempDir root;
  const std::string recipe = "Title: T\r\nCategories: c\r\nt\r\n-----\r\n";
  for (int i = 0; i < 20; ++i) WriteFile(root / ("r" + std::to_string(100 + i) + ".mmf"), recipe);
  int asked = 0;
  ImportFileList stopped = ListImportFiles({root.path()}, "", [&] { return ++asked > 5; });
  EXPECT_TRUE(stopped.stopped);
  EXPECT_LT(stopped.files.size(), 20u);
  ImportFileList whole = ListImportFiles({root.path()}, "", [] { return false; });
  EXPECT_FALSE(whole.stopped);
  EXPECT_EQ(whole.files.size(), 20u);

  ::mkdir((root / "mounted").c_str(), 0700);
  const std::optional<std::string> said = test_support::InOwnMounts([&]() -> std::string {
    if (!test_support::MountSmallDisk(root / "mounted", 1 << 20)) return test_support::kNoSmallDisk;
    WriteFile(root / "mounted/other.mmf", recipe);
    const ImportFileList listed = ListImportFiles({root.path()});
    std::string out = std::to_string(listed.files.size());
    // Named itself, the other file system's folder is walked.
    out += " " + std::to_string(ListImportFiles({root / "mounted"}).files.size());
    return out;
  });
  if (!said) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(*said, "20 1");
}

TEST(ForeignRecipe, IngredientLinesUseTheFormatsColumns) {
  struct Case {
    const char* line;
    std::vector<std::string> expected;
  } cases[] = {
      {"1 1/2 cups flour, sifted", {"  1 1/2 c  flour, sifted"}},
      {"2 Tablespoons butter", {"      2 T  butter"}},
      {"1 tsp. salt", {"      1 t  salt"}},
      {"2\xAB oz cheese", {"     2\xAB oz cheese"}},
      {"3-4 large eggs", {"    3-4 lg eggs"}},
      {"4 Salmon Fillets", {"      4    Salmon Fillets"}},
      {"200 g flour", {"    200    g flour"}},
      {"salt and pepper to taste", {"           salt and pepper to taste"}},
      {"2x the sauce", {"           2x the sauce"}},
      {"12345678 grains of rice", {"           12345678 grains of rice"}},
      {"1 can (15 oz) tomatoes", {"      1 cn (15 oz) tomatoes"}},
  };
  for (const Case& c : cases) EXPECT_EQ(IngredientLines(c.line), c.expected) << c.line;
  // A long item goes on, in the item's column, on lines of its own.
  std::vector<std::string> lines = IngredientLines("1 c " + std::string(100, 'x'));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "      1 c  " + std::string(68, 'x'));
  EXPECT_EQ(lines[1], "           -" + std::string(32, 'x'));
}

TEST(ForeignRecipe, BlockStoresTheTextExactly) {
  ForeignRecipe r;
  r.title = "A title longer than sixty characters, which the record cuts at sixty";
  r.categories = {"main dish", "Soups, hot", "MAIN DISH", std::string(50, 'k'), "Fish"};
  r.yield = "4";
  r.ingredients = {"1 cup water", "-----"};
  r.directions = {"Title: Boil. Categories: none.", "Then ----- serve\x1A"};
  r.source = "Source: https://x.example/";
  int64_t replaced = 0;
  TempDir files, dir;
  WriteFile(files / "in.txt", RecipeTextBlock(r, replaced) + RecipeTextBlock(r, replaced));
  ImportFiles(dir.path(), {files / "in.txt"}, std::nullopt, DuplicateHandling::Import);
  std::vector<std::string> stored = Stored(dir.path());
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0],
            "A title longer than sixty characters, which the record cuts |Main dish, Soups hot, Fish|"
            "     yield: 4\r\n\r\n    1 c  water\r\n         -----\r\n\r\nTitle: Boil. Categories: none.\r\n\r\n"
            "Then ----- serve\r\n\r\nSource: https://x.example/\r\n");
  EXPECT_EQ(stored[1], stored[0]);
}

// Saved pages and JSON-LD in the shapes pages use, pinned exactly. Ingredient lines are stored
// as those of an imported recipe text file: the import takes two blanks off the file's columns.
TEST(WebRecipes, PagesAndJsonBecomeStoredRecipes) {
  TempDir dir;
  std::vector<PreparedInput> prepared;
  ImportResult r = ImportFiles(dir.path(), {kFixtures + "web_graph.html", kFixtures + "web_array.html", kFixtures + "recipe.json"},
                               std::nullopt, DuplicateHandling::Skip, &prepared);
  EXPECT_EQ(r.failure.Text(), "");
  ASSERT_EQ(prepared.size(), 3u);
  EXPECT_EQ(DescribeInput(prepared[0]), kFixtures + "web_graph.html: web page, utf-8, 1 recipe, 6 characters replaced");
  EXPECT_EQ(DescribeInput(prepared[1]), kFixtures + "web_array.html: web page, cp1252, 2 recipes, 0 characters replaced");
  EXPECT_EQ(DescribeInput(prepared[2]), kFixtures + "recipe.json: JSON-LD, utf-8, 1 recipe, 0 characters replaced");
  std::vector<std::string> stored = Stored(dir.path());
  ASSERT_EQ(stored.size(), 4u);
  EXPECT_EQ(stored[0],
            "Grandma's Apple Pie|Dessert, Baking, American, Apple pie, Autumn|"
            "     yield: 8 slices\r\n"
            "\r\n"
            "  2 \xAB c  flour\r\n"
            "    1 t  salt\r\n"
            "    3 T  sugar\r\n"
            "    6 lg apples, peeled & sliced\r\n"
            "  1/3 c  butter\r\n"
            "         a pinch of cinnamon\r\n"
            "\r\n"
            "Crust:\r\n"
            "\r\n"
            "Mix the flour and salt. Cut in the butter until the mixture looks like coarse\r\n"
            "crumbs, then add water a spoonful at a time until it holds together...\r\n"
            "\r\n"
            "Filling:\r\n"
            "\r\n"
            "Toss the apples with the sugar and cinnamon.\r\n"
            "\r\n"
            "Fill the crust and bake at 180 \xF8" "C - about 45 minutes - until \"golden\".\r\n"
            "\r\n"
            "Source: https://kitchen.example/recipes/apple-pie; author: Anne M\x81ller\r\n");
  // A Windows-1252 page (its meta says so), a top-level array, a yield of a number, steps as HTML.
  EXPECT_EQ(stored[1],
            "Cr\x8Ame Br\x96l\x82" "e||     yield: 6\r\n\r\n  500    ml cream\r\n    5    egg yolks\r\n"
            "  100    g sugar\r\n\r\nHeat the cream.\r\n\r\nWhisk the yolks with the sugar & pour the cream over.\r\n"
            "\r\nSource: https://desserts.example/creme-brulee\r\n");
  EXPECT_EQ(stored[2],
            "Plain Toast|Breakfast, Quick|     yield: 2 slices\r\n\r\n    2 sl bread\r\n\r\nToast the bread.\r\n"
            "\r\nButter it.\r\n");
  EXPECT_EQ(stored[3],
            "Lemonade|Drinks|     yield: 1 pitcher\r\n\r\n    1 c  sugar\r\n    1 c  lemon juice\r\n"
            "    5 c  water\r\n\r\nStir the sugar into the juice until it dissolves, then add the water.\r\n\r\n"
            "Author: Sam, Kim\r\n");
}

TEST(WebRecipes, WhatIsNoRecipeIsNamed) {
  struct Case {
    const char* name;
    const char* bytes;
    const char* error;
  } cases[] = {
      {"p.html", "<html><script type=\"application/ld+json\">{\"@type\": \"Recipe\", </script></html>",
       "the page's JSON-LD does not parse"},
      {"p.html", "<script type=\"application/ld+json\">{\"@type\": \"Article\"}</script>",
       "no schema.org Recipe in the page's JSON-LD"},
      {"p.json", "[1, 2", "the JSON does not parse"},
      {"p.json", "{\"@graph\": [{\"@type\": \"Person\"}]}", "no schema.org Recipe in the JSON"},
  };
  for (const Case& c : cases) {
    TempDir files;
    WriteFile(files / c.name, c.bytes);
    PreparedInput in = PrepareImportInput(files / c.name);
    EXPECT_EQ(in.failure.Text(), files / c.name + ": " + c.error);
  }
}

// MasterCook's text and XML exports of one recipe store the same bytes.
TEST(MasterCook, TextAndXmlExportsStoreTheSameRecipe) {
  const std::string expected =
      "Barley Mushroom Soup|Soups, Vegetarian|     yield: 6 servings\r\n\r\n"
      "  1/2 c  pearl barley -- rinsed\r\n    2 T  butter\r\n    1 lb mushrooms -- sliced\r\n"
      "    6 c  vegetable broth\r\n         salt and pepper\r\n\r\n"
      "Cook the barley in the broth for 45 minutes.\r\n\r\n"
      "Brown the mushrooms in the butter, add them to the soup and simmer for 15\r\nminutes more.\r\n\r\n"
      "Recipe by: Pat Jones; source: Soups of the Valley\r\n";
  for (const char* file : {"mastercook.mxp", "mastercook.mx2"}) {
    TempDir dir;
    std::vector<PreparedInput> prepared;
    ImportFiles(dir.path(), {kFixtures + file}, std::nullopt, DuplicateHandling::Skip, &prepared);
    ASSERT_EQ(prepared.size(), 1u);
    EXPECT_EQ(prepared[0].recipes, 1) << file;
    EXPECT_EQ(Stored(dir.path()), std::vector<std::string>{expected}) << file;
  }
}

// The XML export in the encodings its declaration names, and cut short.
TEST(MasterCook, XmlEncodingsAndACutFile) {
  struct Case {
    std::string bytes;
    std::string title;
    int32_t recipes;
  } cases[] = {
      {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><mx2><RcpE name=\"Cr\xE8me \x93" "Br\xFBl\xE9\x94\"/></mx2>",
       "Cr\x8Ame \"Br\x96l\x82\"", 1},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><mx2><RcpE name=\"Cr\xE8me\"/></mx2>", "Cr\x8Ame", 1},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><mx2><RcpE name=\"Cr\xC3\xA8me\"/></mx2>", "Cr\x8Ame", 1},
      {"<?xml version=\"1.0\"?><mx2><RcpE name=\"Whole\"></RcpE><RcpE name=\"Cut", "Whole", 1},
  };
  for (const Case& c : cases) {
    TempDir files, dir;
    WriteFile(files / "in.mx2", c.bytes);
    std::vector<PreparedInput> prepared;
    ImportFiles(dir.path(), {files / "in.mx2"}, std::nullopt, DuplicateHandling::Skip, &prepared);
    ASSERT_EQ(prepared.size(), 1u);
    EXPECT_EQ(prepared[0].recipes, c.recipes) << c.title;
    std::vector<std::string> stored = Stored(dir.path());
    ASSERT_EQ(stored.size(), 1u) << c.title;
    EXPECT_EQ(stored[0].substr(0, stored[0].find('|')), c.title);
  }
}

}  // namespace
}  // namespace plumo::exchange
