#include "exchange/import_engine.h"

#include <dirent.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "db/database.h"
#include "db/menu_file.h"
#include "db/undo.h"
#include "exchange/exchange_fixtures.h"
#include "exchange/generator/recipe_generator.h"
#include "support/corpus.h"
#include "support/locked.h"

namespace plumo::exchange {
namespace {

using testing::Exists;
using testing::LiteralImport;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// The last two are logs that a run may not create. A log absent on both sides reads the same on
// both, so the comparison still holds, while a log on one side alone shows up as a difference.
const char* const kDbFiles[] = {"PLUMO.IDX", "PLUMO.DRC", "IMPORT.MNU", "PLUMO.CAT", "DUPLICAT.TXT", "INVALID.TXT"};

// Paths not set here, such as those of the two logs, keep the values DefaultImportSettings gives
// them. Both handlings default to Skip, so a test that names neither looks for its bad blocks in
// the skipped counts.
ImportSettings Settings(const std::string& dir, const std::string& file, DuplicateHandling d = DuplicateHandling::Skip,
                        InvalidHandling i = InvalidHandling::Skip) {
  ImportSettings s = DefaultImportSettings(dir);
  s.importFile = file;
  s.duplicates = d;
  s.invalid = i;
  return s;
}

// Titles come in index order, so comparing the list checks the sort position of each recipe as
// well as its presence.
std::vector<std::string> Titles(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& r : db::ReadIndex(dir)) out.push_back(r.title);
  return out;
}

std::vector<std::string> MenuTitles(const std::string& dir) {
  std::vector<std::string> out;
  // The directory and the file name are joined as they stand; no separator is added here.
  for (const auto& r : db::ReadMenuEntries(dir + db::kImportMenuFile)) out.push_back(r.title);
  return out;
}

// Returns the stored bytes with their CR LF pairs, so the tests can check line ends and not just
// the words.
std::string Text(const std::string& dir, const db::RecipeRecord& r) {
  std::string out;
  db::ReadRecipeBytes(dir, r, out);
  return out;
}

// Runs the fast engine in one directory and the literal run in another, from the same starting
// database, and compares every file they leave.
void ExpectSameAsLiteral(const std::string& importText, const std::string& seedText, DuplicateHandling d,
                         InvalidHandling i, const std::string& label) {
  TempDir fast, literal, files;
  WriteFile(files / "in.txt", importText);
  if (!seedText.empty()) {
    WriteFile(files / "seed.txt", seedText);
    LiteralImport(fast.path(), Settings(fast.path(), files / "seed.txt", DuplicateHandling::Import));
    LiteralImport(literal.path(), Settings(literal.path(), files / "seed.txt", DuplicateHandling::Import));
  }
  // The fast engine once as it runs, once reading its file in pieces of a few lines.
  TempDir pieces;
  for (const char* name : kDbFiles)
    if (Exists(fast / name)) WriteFile(pieces / name, ReadFile(fast / name));
  ImportResult r = RunImport(test_support::Locked(fast.path()), Settings(fast.path(), files / "in.txt", d, i));
  EXPECT_EQ(r.failure.Text(), "") << label;
  ImportSettings inPieces = Settings(pieces.path(), files / "in.txt", d, i);
  inPieces.readPiece = 61;
  EXPECT_EQ(RunImport(test_support::Locked(pieces.path()), inPieces).failure.Text(), "") << label;
  LiteralImport(literal.path(), Settings(literal.path(), files / "in.txt", d, i));
  for (const char* name : kDbFiles) {
    EXPECT_TRUE(ReadFile(fast / name) == ReadFile(literal / name)) << label << ": " << name << " differs";
    EXPECT_TRUE(ReadFile(pieces / name) == ReadFile(literal / name)) << label << ", in pieces: " << name << " differs";
  }
  EXPECT_FALSE(Exists(fast / "T PLUMO.IDX")) << label;
  EXPECT_FALSE(Exists(fast / "T LOG.MNU")) << label;
}

TEST(ImportEquivalence, EveryHandlingMatchesTheLiteralRun) {
  GeneratorOptions seed;
  seed.recipes = 70;
  seed.seed = 11;
  GeneratorOptions in;
  in.recipes = 150;
  in.seed = 12;
  in.duplicatePermille = 200;
  const std::string seedText = GenerateRecipeText(seed);
  // Appending the seed's own text makes its 70 recipes arrive a second time, so titles already in
  // the database occur next to titles repeated within the import file.
  const std::string inText = GenerateRecipeText(in) + GenerateRecipeText(seed);  // also duplicates of the seed
  // Three duplicate handlings times two invalid handlings give six runs, each in fresh
  // directories.
  for (auto d : {DuplicateHandling::Skip, DuplicateHandling::Import, DuplicateHandling::Log})
    for (auto i : {InvalidHandling::Skip, InvalidHandling::Log})
      ExpectSameAsLiteral(inText, seedText, d, i,
                          "duplicates " + std::to_string(static_cast<int>(d)) + " invalid " +
                              std::to_string(static_cast<int>(i)));
}

// Few distinct titles: long runs of equal titles straddle the multiples of 50 where the coarse
// step of the title search stops, so new records land inside the runs.
TEST(ImportEquivalence, ManyEqualTitles) {
  GeneratorOptions o;
  o.recipes = 220;
  o.seed = 3;
  // With 220 recipes on three titles, at least one title has 74 or more, so its run is longer than
  // the 50-record step.
  o.titlePool = 3;
  o.oddities = false;
  const std::string text = GenerateRecipeText(o);
  // The text serves as its own seed, so the new records meet runs of their own title that are
  // already stored. The next call starts empty, and the runs grow during the import itself.
  ExpectSameAsLiteral(text, text, DuplicateHandling::Import, InvalidHandling::Skip, "equal titles, import");
  ExpectSameAsLiteral(text, "", DuplicateHandling::Log, InvalidHandling::Log, "equal titles, log");
}

// Titles that agree in their first 16 or 31 bytes, differ only in length or by trailing NUL
// bytes, and lengths around 31 and 32: the in-memory search orders them as the file search does.
TEST(ImportEquivalence, TitlesAlikeInTheirLeadingBytes) {
  const std::string p31(31, 'k'), p16 = "Sixteen chars ab";
  // Title values are cut to 60 characters on reading. The 16-byte prefix with 45 z's has 61
  // characters and shrinks to the same title as the one with 44, and so does the one ending in
  // "y". The titles with NUL bytes need an explicit length, since a plain literal would stop at
  // the first NUL.
  const std::vector<std::string> titles = {
      p31, p31 + "a", p31 + "b", p31 + "ab", p31 + "a", p31.substr(0, 30), p31.substr(0, 30) + "l",
      p31 + std::string(1, '\0'), p31 + std::string(2, '\0'), "ab", std::string("ab\0", 3),
      std::string("ab\0\0", 4), "ab", p16, p16 + "x", p16 + "w", p16 + "x", p16 + std::string(45, 'z'),
      p16 + std::string(44, 'z'), p16 + std::string(44, 'z') + "y", p31 + "b", "", "", p16};
  auto recipes = [](const std::vector<std::string>& list) {
    std::string text;
    // The single blank after "Title:" is the character the reader drops, so the title arrives
    // whole, and an empty string gives an empty title.
    for (const auto& t : list) text += "Title: " + t + "\r\nCategories: c\r\nline\r\n-----\r\n";
    return text;
  };
  // The seed shares prefixes with the list and has exact matches such as "ab" and the empty title,
  // so duplicates turn up against stored records too.
  const std::string seed = recipes({p31 + "a", "ab", p16 + "x", std::string(60, 'k'), ""});
  for (DuplicateHandling d : {DuplicateHandling::Skip, DuplicateHandling::Import, DuplicateHandling::Log}) {
    ExpectSameAsLiteral(recipes(titles), seed, d, InvalidHandling::Skip, "alike titles " + std::to_string(int(d)));
    ExpectSameAsLiteral(recipes(titles), "", d, InvalidHandling::Skip, "alike titles, empty database");
  }
}

// An index that breaks the title order (a damaged database) still gets the designed positions.
TEST(ImportEquivalence, UnsortedIndex) {
  TempDir fast, literal, files;
  std::vector<db::RecipeRecord> recs;
  // Steps of seven through the alphabet give a0, h1, o2, v3, c4 and so on, which breaks the order
  // at the fifth record. A binary search on such an index lands where its own probes lead, so the
  // two runs agree only if they probe the same records. The records have no text, so no text file
  // is needed.
  for (int k = 0; k < 130; ++k)
    recs.push_back(db::RecipeRecord{std::string(1, static_cast<char>('a' + (k * 7) % 26)) + std::to_string(k), "c", 0, 0});
  db::WriteIndex(test_support::Locked(fast.path()), recs);
  db::WriteIndex(test_support::Locked(literal.path()), recs);
  GeneratorOptions o;
  o.recipes = 120;
  o.seed = 5;
  WriteFile(files / "in.txt", GenerateRecipeText(o));
  RunImport(test_support::Locked(fast.path()), Settings(fast.path(), files / "in.txt", DuplicateHandling::Import));
  LiteralImport(literal.path(), Settings(literal.path(), files / "in.txt", DuplicateHandling::Import));
  // The index shows at which position each new record went in, and the menu shows what the run
  // recorded.
  EXPECT_TRUE(ReadFile(fast / "PLUMO.IDX") == ReadFile(literal / "PLUMO.IDX"));
  EXPECT_TRUE(ReadFile(fast / "IMPORT.MNU") == ReadFile(literal / "IMPORT.MNU"));
}

// The undefined bytes after a title in an existing record are copied as they are.
TEST(ImportEquivalence, ExistingRecordsKeepTheirBytes) {
  TempDir dir, files;
  db::RecordBytes raw = db::RecipeRecord{"Zz", "c", 0, 0}.Bytes();
  // Decoding the record and encoding it again would lose this byte, because it is not part of the
  // title value. The test therefore fails if the engine rebuilds old records instead of copying
  // them.
  raw[10] = 0x55;  // beyond the title's two characters
  WriteFile(dir / "PLUMO.IDX", std::string(reinterpret_cast<const char*>(raw.data()), raw.size()));
  WriteFile(files / "in.txt", "Title: Aa\r\nCategories: c\r\nx\r\n-----\r\n");
  RunImport(test_support::Locked(dir.path()), Settings(dir.path(), files / "in.txt"));
  std::string idx = ReadFile(dir / "PLUMO.IDX");
  // Two records of 130 bytes each. "Aa" sorts before "Zz", so the old record had to move to offset
  // 130.
  ASSERT_EQ(idx.size(), 260u);
  EXPECT_EQ(idx.substr(130), std::string(reinterpret_cast<const char*>(raw.data()), raw.size()));
}

// One import file and the state it must leave in an empty database. The invalid count is compared
// with the skipped counter, as these runs use the default handling.
struct EdgeCase {
  const char* name;
  std::string file;
  std::vector<std::string> titles;  // index after the run
  std::vector<std::string> texts;   // texts of the stored recipes, in index order
  int invalid;
};

TEST(ImportEdgeCases, BlocksAndTheirText) {
  const std::string l300(300, 'w');
  const std::vector<EdgeCase> cases = {
      {"title and categories then the end line: no body, invalid",
       "     Title: A\r\nCategories: c\r\n-----\r\n", {}, {}, 1},
      {"a single empty text line is stored", "Title: A\r\nCategories: c\r\n\r\n-----\r\n", {"A"}, {"\r\n"}, 0},
      {"no space after the colon", "Title:Apple\r\nCategories: c\r\nx\r\n-----\r\n", {"pple"}, {"x\r\n"}, 0},
      {"six hyphens and five plus a word after a blank are text",
       "Title: A\r\nCategories: c\r\nx\r\n------\r\n----- word\r\n-----end\r\n", {"A"},
       {"x\r\n------\r\n----- word\r\n"}, 0},
      {"MMMMM ends a block, the MM header and section lines do not",
       "MMMMM----- Recipe via Plumo generator\r\n Title: A\r\n Categories: c\r\n body\r\nMMMMM-----SAUCE-----\r\n"
       "  s\r\nMMMMM\r\nTitle: B\r\nCategories: d\r\ny\r\n",
       {"A", "B"}, {"body\r\nMMMMM-----SAUCE-----\r\ns\r\n", "y\r\n"}, 0},
      {"LF-only file", "Title: A\nCategories: c\n  x\n   y\n-----\n\n", {"A"}, {" x\r\n y\r\n"}, 1},
      {"long line stored at 255", "Title: A\r\nCategories: c\r\n" + l300 + "\r\n-----\r\n", {"A"},
       {std::string(255, 'w') + "\r\n"}, 0},
      {"two equal titles, duplicates skipped: the second is a duplicate",
       "Title: A\r\nCategories: c\r\n1\r\n-----\r\nTitle: A\r\nCategories: d\r\n2\r\n-----\r\n", {"A"}, {"1\r\n"}, 0},
      {"no categories line and no title line are invalid",
       "Title: A\r\nx\r\ny\r\n-----\r\nCategories: c\r\nx\r\ny\r\n-----\r\n", {}, {}, 2},
      {"lower-case title: is no title", "      title: A\r\nCategories: c\r\nx\r\n-----\r\n", {}, {}, 1},
      {"empty file: no block at all", "", {}, {}, 0},
      {"ctrl-z ends the file", "Title: A\r\nCategories: c\r\nx\r\n\x1a" "-----\r\nTitle: B\r\n", {"A"}, {"x\r\n"}, 0},
  };
  for (const auto& c : cases) {
    TempDir dir, files;
    WriteFile(files / "in.txt", c.file);
    ImportResult r = RunImport(test_support::Locked(dir.path()), Settings(dir.path(), files / "in.txt"));
    EXPECT_EQ(r.failure.Text(), "") << c.name;
    EXPECT_EQ(Titles(dir.path()), c.titles) << c.name;
    std::vector<std::string> texts;
    for (const auto& rec : db::ReadIndex(dir.path())) texts.push_back(Text(dir.path(), rec));
    EXPECT_EQ(texts, c.texts) << c.name;
    EXPECT_EQ(r.invalidSkipped, c.invalid) << c.name;
    EXPECT_EQ(MenuTitles(dir.path()), c.titles) << c.name;
  }
}

// A file read in pieces at once, each from a line start (counting) or a block start (blocks),
// gives the run what one reader gives: the same files, counts and progress, wherever the pieces
// are cut: inside CR LF, after a lone CR, at end lines that are title lines when no title came
// yet, around a Ctrl-Z and long lines.
TEST(ImportEdgeCases, PiecesReadAtOnceGiveWhatOneReaderGives) {
  const std::string l300(300, 'w');
  GeneratorOptions o;
  o.recipes = 40;
  o.seed = 9;
  const std::vector<std::pair<const char*, std::string>> files = {
      {"generated", GenerateRecipeText(o)},
      {"CR only and mixed line ends",
       "Title: A\rCategories: c\rx\r-----\rTitle: B\r\nCategories: d\n\ry\r\r\n-----\n\rTitle: C\nCategories: e\nz\n"},
      {"end lines that may be title or categories lines",
       "-----Title: A\r\nCategories: c\r\nx\r\n-----Title: B\r\n-----\r\nTitle: C\r\n-----Categories: d\r\ny\r\n"
       "-----Categories: e\r\n-----\r\nTitle: D\r\nCategories: f\r\nw\r\nMMMMM\r\n-----\r\n-----Title:EE\r\nCategories: g\r\n"
       "v\r\n-----\r\n-----Categories:hh\r\nTitle: F\r\nt\r\n-----\r\n"},
      {"long lines and end lines longer than 255",
       "Title: A\r\nCategories: c\r\n" + l300 + "\r\n-----" + l300 + "\r\nTitle: B\r\nCategories: c\r\n"
       "v\r\n-----" + std::string(250, 'x') + "Title: Z\r\nTitle: C\r\nCategories: c\r\nu\r\n-----\r\n"},
      {"ctrl-z inside a line after many blocks",
       GenerateRecipeText(o) + "Title: Last\r\nCategories: c\r\nx\x1a-----\r\n" + GenerateRecipeText(o)},
      {"ctrl-z at a line start", "Title: A\r\nCategories: c\r\nx\r\n-----\r\n\x1aTitle: B\r\nCategories: c\r\ny\r\n"},
  };
  for (const auto& file : files) {
    const char* name = file.first;
    const std::string& text = file.second;
    struct Run {
      std::map<ImportPhase, std::vector<std::pair<int64_t, int64_t>>> progress;
      ImportResult result;
      std::map<std::string, std::string> files;
    };
    auto run = [&](int64_t piece) {
      TempDir dir, in;
      WriteFile(in / "in.txt", text);
      Run out;
      ImportSettings s = Settings(dir.path(), in / "in.txt", DuplicateHandling::Log, InvalidHandling::Log);
      s.readPiece = piece;
      ImportCallbacks cb;
      cb.progress = [&](ImportPhase p, int64_t done, int64_t total) { out.progress[p].push_back({done, total}); };
      out.result = RunImport(test_support::Locked(dir.path()), s, cb);
      for (const char* f : kDbFiles) out.files[f] = Exists(dir / f) ? ReadFile(dir / f) : "(none)";
      return out;
    };
    const Run whole = run(0);
    EXPECT_EQ(whole.result.failure.Text(), "") << name;
    for (int64_t piece : {1, 2, 3, 7, 64, 1000}) {
      const Run cut = run(piece);
      const std::string label = std::string(name) + ", pieces of " + std::to_string(piece);
      EXPECT_EQ(cut.result.failure.Text(), "") << label;
      EXPECT_EQ(cut.result.stored, whole.result.stored) << label;
      EXPECT_EQ(cut.result.duplicatesLogged, whole.result.duplicatesLogged) << label;
      EXPECT_EQ(cut.result.invalidLogged, whole.result.invalidLogged) << label;
      EXPECT_EQ(cut.result.lines, whole.result.lines) << label;
      EXPECT_TRUE(cut.progress == whole.progress) << label;
      for (const auto& [db, bytes] : whole.files) EXPECT_TRUE(cut.files.at(db) == bytes) << label << ": " << db;
    }
  }
}

TEST(ImportEdgeCases, LogsReceiveRawBlocks) {
  TempDir dir, files;
  const std::string l300(300, 'q');
  // The third line has 2 blanks and 300 letters. The cut to 255 counts the blanks, which leaves
  // the 253 letters expected in the log.
  const std::string dupBlock = "Title: A\r\nCategories: other\r\n  " + l300 + "\r\nMMMMM\r\n";
  const std::string tail = "\r\n \r\n";  // blank lines after the last end line: an invalid block
  WriteFile(files / "in.txt", "Title: A\r\nCategories: c\r\nx\r\n-----\r\n" + dupBlock + tail);
  ImportResult r = RunImport(test_support::Locked(dir.path()),
                             Settings(dir.path(), files / "in.txt", DuplicateHandling::Log, InvalidHandling::Log));
  EXPECT_EQ(r.stored, 1);
  EXPECT_EQ(r.duplicatesLogged, 1);
  EXPECT_EQ(r.invalidLogged, 1);
  // Raw lines, cut to 255, end line included, each ended by CR LF.
  EXPECT_EQ(ReadFile(dir / "DUPLICAT.TXT"), "Title: A\r\nCategories: other\r\n  " + std::string(253, 'q') + "\r\nMMMMM\r\n");
  EXPECT_EQ(ReadFile(dir / "INVALID.TXT"), "\r\n \r\n");

  // The duplicate and invalid blocks come in file order when both settings name one file, even
  // when they spell it differently.
  ImportSettings s = Settings(dir.path(), files / "in.txt", DuplicateHandling::Log, InvalidHandling::Log);
  s.duplicateLog = dir / "BOTH.TXT";
  s.invalidLog = dir / "./BOTH.TXT";
  // Title A is already stored by the first run, so both copies of the block are duplicates this
  // time. The junk blocks between them have no labels and are invalid.
  WriteFile(files / "in.txt", "junk 1\r\n-----\r\n" + dupBlock + "junk 2\r\n-----\r\n" + dupBlock);
  r = RunImport(test_support::Locked(dir.path()), s);
  // The second run logs elsewhere, so DUPLICAT.TXT still holds the single block from the first run
  // and can serve as the expected text. Matching this order takes one shared output for both
  // settings, although the two path strings differ.
  EXPECT_EQ(ReadFile(dir / "BOTH.TXT"),
            "junk 1\r\n-----\r\n" + ReadFile(dir / "DUPLICAT.TXT") + "junk 2\r\n-----\r\n" + ReadFile(dir / "DUPLICAT.TXT"));
  // Nothing logged: no log file is created.
  EXPECT_FALSE(Exists(dir / "UNUSED.TXT"));
}

TEST(ImportEdgeCases, ExportedFileReadsBackWithLeadingBlanksFewer) {
  TempDir dir, files;
  const std::string exported =
      "---------- Recipe via Plumo v0.0\r\n\r\n     Title: Soup\r\nCategories: Soups\r\n"
      "     yield: 4\r\n\r\n  2 c water\r\n   indented\r\n-----\r\n\r\n";
  WriteFile(files / "in.txt", exported);
  ImportResult r = RunImport(test_support::Locked(dir.path()), Settings(dir.path(), files / "in.txt", DuplicateHandling::Skip,
                                                  InvalidHandling::Log));
  EXPECT_EQ(r.stored, 1);
  auto index = db::ReadIndex(dir.path());
  ASSERT_EQ(index.size(), 1u);
  EXPECT_EQ(index[0].title, "Soup");
  EXPECT_EQ(index[0].categories, "Soups");
  // The yield line starts the body and goes from five blanks to four. The later lines lose two, so
  // "  2 c water" has none left and "   indented" keeps one. The header line with its ten hyphens
  // does not end the block.
  EXPECT_EQ(Text(dir.path(), index[0]), "    yield: 4\r\n\r\n2 c water\r\n indented\r\n");
  // The empty line after the last end line is an invalid block of its own.
  EXPECT_EQ(r.invalidLogged, 1);
  EXPECT_EQ(ReadFile(dir / "INVALID.TXT"), "\r\n");
}

TEST(ImportEdgeCases, TextsOf64KiBAndMoreAreStoredWhole) {
  TempDir dir, files;
  std::string body, expected;
  // A line has at most 243 characters without its blanks and 245 with them, so the 255 limit cuts
  // nothing. The stored text comes to 97891 bytes.
  for (int k = 0; k < 400; ++k) {
    std::string line = std::to_string(k) + std::string(240, 'v');
    body += "  " + line + "\r\n";
    expected += (k == 0 ? " " : "") + line + "\r\n";
  }
  WriteFile(files / "in.txt", "Title: Long\r\nCategories: c\r\n" + body + "-----\r\n");
  ImportResult r = RunImport(test_support::Locked(dir.path()), Settings(dir.path(), files / "in.txt"));
  ASSERT_EQ(r.stored, 1);
  auto index = db::ReadIndex(dir.path());
  ASSERT_EQ(index.size(), 1u);
  // Guards the test itself: with a shorter body it would pass without ever crossing 64 KiB.
  ASSERT_GT(expected.size(), 65536u);
  EXPECT_EQ(index[0].textLength, static_cast<int32_t>(expected.size()));
  EXPECT_TRUE(Text(dir.path(), index[0]) == expected);
}

TEST(ImportEdgeCases, DuplicateImportGoesBeforeEqualTitles) {
  TempDir dir, files;
  // B comes before A in the file, so the index order checked below comes from sorting and not from
  // arrival.
  WriteFile(files / "a.txt", "Title: B\r\nCategories: c\r\nold\r\n-----\r\nTitle: A\r\nCategories: c\r\nx\r\n-----\r\n");
  RunImport(test_support::Locked(dir.path()), Settings(dir.path(), files / "a.txt"));
  WriteFile(files / "b.txt", "Title: B\r\nCategories: c\r\nnew\r\n-----\r\n");
  RunImport(test_support::Locked(dir.path()), Settings(dir.path(), files / "b.txt", DuplicateHandling::Import));
  auto index = db::ReadIndex(dir.path());
  ASSERT_EQ(index.size(), 3u);
  // Titles alone cannot tell the two B recipes apart, so their texts are checked next: the newly
  // imported one stands first.
  EXPECT_EQ(Titles(dir.path()), (std::vector<std::string>{"A", "B", "B"}));
  EXPECT_EQ(Text(dir.path(), index[1]), "new\r\n");
  EXPECT_EQ(Text(dir.path(), index[2]), "old\r\n");
  // IMPORT.MNU holds the last run only.
  EXPECT_EQ(MenuTitles(dir.path()), std::vector<std::string>{"B"});
}

// The undo step of an import is named after the file in code page 437, the character set that
// plumo draws and plumoctl turns into UTF-8: a name from disk is converted, not taken byte for byte.
TEST(ImportRun, UndoStepNamesTheFileInCodePage437) {
  const struct {
    const char* file;  // on disk
    const char* what;  // the step's name
  } kCases[] = {
      {"plain.txt", "import of 'plain.txt'"},
      {"br\xC3\xBBl\xC3\xA9" "e.txt", "import of 'br\x96l\x82" "e.txt'"},  // UTF-8 "brûlée"
      {"caf\xE9.txt", "import of 'caf\x82.txt'"},                      // no UTF-8: Windows-1252
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir, files;
    WriteFile(files / c.file, "Title: A\r\nCategories: c\r\nx\r\n-----\r\n");
    ASSERT_EQ(RunImport(test_support::Locked(dir.path()), Settings(dir.path(), files / c.file)).stored, 1);
    const std::vector<db::UndoStepInfo> steps = db::ListUndoSteps(dir.path());
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front().what, c.what);
  }
  // A run of several files names the first and counts the others.
  for (const int files : {2, 3}) {
    TempDir dir, in;
    ImportSettings s = Settings(dir.path(), in / "f0.txt");
    for (int k = 0; k < files; ++k) {
      const std::string file = in / ("f" + std::to_string(k) + ".txt");
      WriteFile(file, "Title: R" + std::to_string(k) + "\r\nCategories: c\r\nx\r\n-----\r\n");
      s.sources.push_back({file});
    }
    ASSERT_EQ(RunImport(test_support::Locked(dir.path()), s).stored, files);
    const std::vector<db::UndoStepInfo> steps = db::ListUndoSteps(dir.path());
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front().what, files == 2 ? "import of 'f0.txt' and 1 more file" : "import of 'f0.txt' and 2 more files");
  }
  // Web pages in a row are read as one source: the files are counted all the same.
  TempDir dir, in;
  ImportSettings s = Settings(dir.path(), in / "a.json");
  WriteFile(in / "a.json", "x");
  s.sources.push_back({in / "a.json"});
  s.files = 2;
  RunImport(test_support::Locked(dir.path()), s);
  const std::vector<db::UndoStepInfo> steps = db::ListUndoSteps(dir.path());
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps.front().what, "import of 'a.json' and 1 more file");
}

TEST(ImportRun, StopKeepsWhatWasStored) {
  TempDir dir, files;
  std::string text;
  // Numbering from 1000 keeps the titles at four digits, so title order equals file order. The
  // category numbers repeat every seven recipes, so the first 30 recipes use all seven.
  for (int k = 0; k < 200; ++k)
    text += "Title: R" + std::to_string(1000 + k) + "\r\nCategories: Cat" + std::to_string(k % 7) + "\r\nx\r\n-----\r\n";
  WriteFile(files / "in.txt", text);
  int blocks = 0;
  ImportCallbacks cb;
  // Returns true on the 30th call only. Exactly 30 stored recipes mean that the question comes
  // after a block has been stored, and that the block just finished is kept.
  cb.stopRequested = [&] { return ++blocks == 30; };
  ImportResult r = RunImport(test_support::Locked(dir.path()), Settings(dir.path(), files / "in.txt"), cb);
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.stored, 30);
  EXPECT_EQ(db::CountRecipes(dir.path()), 30);
  EXPECT_EQ(db::ReadMenuEntries(dir / "IMPORT.MNU").size(), 30u);
  db::CategoryList cats;
  db::LoadCategoryList(test_support::Locked(dir.path()), cats);
  EXPECT_FALSE(cats.names.empty());
  // The category file is the one a rebuild makes of the stored recipes.
  std::string after = ReadFile(dir / "PLUMO.CAT");
  db::RebuildCategoryFile(test_support::Locked(dir.path()));
  EXPECT_EQ(ReadFile(dir / "PLUMO.CAT"), after);
}

// A caller that serves a desktop while the last writes go to the disk: it is called on its own
// thread, and every file is as a run without it leaves it.
TEST(ImportRun, WaitingOnTheLastWritesChangesNoFile) {
  TempDir with, without, files;
  std::string text;
  for (int k = 0; k < 500; ++k)
    text += "Title: R" + std::to_string(1000 + k) + "\r\nCategories: Cat" + std::to_string(k % 7) + "\r\nx\r\n-----\r\n";
  WriteFile(files / "in.txt", text);
  const std::thread::id caller = std::this_thread::get_id();
  int calls = 0, elsewhere = 0;
  ImportCallbacks cb;
  cb.waiting = [&] {
    ++calls;
    if (std::this_thread::get_id() != caller) ++elsewhere;
  };
  const ImportResult a = RunImport(test_support::Locked(with.path()), Settings(with.path(), files / "in.txt"), cb);
  const ImportResult b = RunImport(test_support::Locked(without.path()), Settings(without.path(), files / "in.txt"));
  EXPECT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a.stored, 500);
  EXPECT_GT(calls, 0);
  EXPECT_EQ(elsewhere, 0);
  for (const char* name : kDbFiles)
    EXPECT_TRUE(ReadFile(with / name) == ReadFile(without / name)) << name << " differs";
}

TEST(ImportRun, ProgressOfTheThreePhases) {
  TempDir dir, files;
  const std::string text = "Title: A\r\nCategories: x, y\r\n" + std::string(300, 'z') + "\r\n-----\r\nTitle: B\nCategories: y\nb\n";
  WriteFile(files / "in.txt", text);
  // Reports are grouped by phase, so each list keeps the order of its own calls; the order of the
  // phases among themselves is not checked.
  std::map<ImportPhase, std::vector<std::pair<int64_t, int64_t>>> seen;
  std::vector<int32_t> counts;
  ImportCallbacks cb;
  cb.progress = [&](ImportPhase p, int64_t done, int64_t total) { seen[p].push_back({done, total}); };
  cb.recipeCount = [&](int32_t n) { counts.push_back(n); };
  RunImport(test_support::Locked(dir.path()), Settings(dir.path(), files / "in.txt"), cb);
  // The text has 362 bytes, yet the counting pass ends at 320. The line of 300 letters counts as
  // 255 + 2, and each line ended by a lone LF counts two bytes for its end.
  const int64_t size = static_cast<int64_t>(text.size());
  // Counting pass: after every line, line length (cut to 255) + 2, of the file's size.
  EXPECT_EQ(seen[ImportPhase::Counting],
            (std::vector<std::pair<int64_t, int64_t>>{{10, size}, {28, size}, {285, size}, {292, size}, {302, size},
                                                      {317, size}, {320, size}}));
  // Block loop: lines read so far of the counted lines, after every block.
  EXPECT_EQ(seen[ImportPhase::Blocks], (std::vector<std::pair<int64_t, int64_t>>{{4, 7}, {7, 7}}));
  EXPECT_EQ(seen[ImportPhase::Categories], (std::vector<std::pair<int64_t, int64_t>>{{1, 2}, {2, 2}}));
  // The count is reported once before any recipe is stored and then after each one.
  EXPECT_EQ(counts, (std::vector<int32_t>{0, 1, 2}));
}

TEST(ImportRun, EmptyFileAndMissingFile) {
  TempDir dir, files;
  WriteFile(files / "empty.txt", "");
  std::vector<std::pair<int64_t, int64_t>> blocks;
  ImportCallbacks cb;
  cb.progress = [&](ImportPhase p, int64_t d, int64_t t) {
    if (p == ImportPhase::Blocks) blocks.push_back({d, t});
  };
  ImportResult r = RunImport(test_support::Locked(dir.path()), Settings(dir.path(), files / "empty.txt", DuplicateHandling::Skip,
                                                  InvalidHandling::Log), cb);
  EXPECT_EQ(r.failure.Text(), "");
  EXPECT_TRUE(blocks.empty());
  EXPECT_FALSE(Exists(dir / "INVALID.TXT"));
  EXPECT_EQ(ReadFile(dir / "IMPORT.MNU").size(), 130u);
  EXPECT_EQ(ReadFile(dir / "PLUMO.IDX"), "");

  TempDir other;
  r = RunImport(test_support::Locked(other.path()), Settings(other.path(), files / "missing.txt"));
  EXPECT_NE(r.failure.Text().find("missing.txt"), std::string::npos);
  EXPECT_FALSE(Exists(other / "PLUMO.IDX"));
  EXPECT_FALSE(Exists(other / "IMPORT.MNU"));
}

// Keys and lengths are 32-bit: a text that would end past 2 GiB is refused, and what was stored
// before stays consistent.
TEST(ImportRun, TextFileFullAt2GiB) {
  TempDir dir, files;
  const int64_t nearlyFull = 2147483647LL - 20;
  {
    FILE* f = std::fopen((dir / "PLUMO.DRC").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(::ftruncate(::fileno(f), nearlyFull), 0);  // sparse: takes no room on the disk
    std::fclose(f);
  }
  WriteFile(files / "in.txt", "Title: A\r\nCategories: c\r\nshort\r\n-----\r\nTitle: B\r\nCategories: c\r\n" +
                                  std::string(40, 'x') + "\r\n-----\r\n");
  ImportResult r = RunImport(test_support::Locked(dir.path()), Settings(dir.path(), files / "in.txt"));
  EXPECT_NE(r.failure.Text().find("PLUMO.DRC: full"), std::string::npos) << r.failure.Text();
  EXPECT_EQ(r.stored, 1);
  auto index = db::ReadIndex(dir.path());
  ASSERT_EQ(index.size(), 1u);
  EXPECT_EQ(index[0].textOffset, nearlyFull);
  EXPECT_EQ(index[0].textLength, 7);
  EXPECT_EQ(Text(dir.path(), index[0]), "short\r\n");
}

TEST(ImportRun, BadBytesDoNotCrash) {
  TempDir dir, files;
  std::string nasty = "Title: " + std::string(2, '\0') + "\r\nCategories: \xff\r\n" + std::string(1, '\0') + "\r\n-----\r\n";
  nasty += std::string(2 << 20, 'x');  // a 2 MB line without end
  nasty += "\rTitle: B\rCategories: c\r" + std::string(1 << 20, '\0');
  WriteFile(files / "in.txt", nasty);
  ImportResult r = RunImport(test_support::Locked(dir.path()), Settings(dir.path(), files / "in.txt", DuplicateHandling::Skip,
                                                  InvalidHandling::Log));
  EXPECT_EQ(r.failure.Text(), "");
  EXPECT_EQ(r.stored, 2);
  auto index = db::ReadIndex(dir.path());
  ASSERT_EQ(index.size(), 2u);
  EXPECT_EQ(index[0].title, std::string("\0\0", 2));
}

TEST(ImportRun, CorpusFilesImport) {
  PLUMO_CORPUS_DIR_OR_SKIP(corpus);
  // The shared corpus itself has more than 60 files and over 10,000 recipes; another folder
  // named by PLUMO_CORPUS_DIR needs only some.
  const bool sharedCorpus = corpus == PLUMO_CORPUS_DIR;
  TempDir dir;
  std::vector<std::string> names;
  if (DIR* d = ::opendir(corpus.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 4 && (n.substr(n.size() - 4) == ".mmf" || n.substr(n.size() - 4) == ".TXT")) names.push_back(n);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  ASSERT_FALSE(names.empty()) << "no .mmf or .TXT files in " << corpus;
  if (sharedCorpus) ASSERT_GE(names.size(), 60u);
  int32_t stored = 0;
  for (const auto& n : names) {
    ImportResult r = RunImport(test_support::Locked(dir.path()), Settings(dir.path(), corpus + "/" + n,
                                                    DuplicateHandling::Import));
    EXPECT_EQ(r.failure.Text(), "") << n;
    stored += r.stored;
  }
  EXPECT_EQ(db::CountRecipes(dir.path()), stored);
  // Most of the corpus' recipes close with an end line this reader knows.
  EXPECT_GT(stored, sharedCorpus ? 10000 : 0);
  std::printf("corpus: %zu files, %d recipes stored\n", names.size(), stored);
  auto titles = Titles(dir.path());
  EXPECT_TRUE(std::is_sorted(titles.begin(), titles.end()));
}

}  // namespace
}  // namespace plumo::exchange
