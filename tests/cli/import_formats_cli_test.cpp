// plumoctl import of several files and folders, of any encoding and of other formats: one run, a
// line per file, a line per file that could not be read, --encoding.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "cli/plumoctl_run.h"
#include "db/database.h"
#include "db/menu_file.h"
#include "exchange/exchange_fixtures.h"

namespace plumo::cli {
namespace {

using namespace exchange::testing;  // temporary folders, files, program runs

// Imports recipe text, web pages and JSON in several encodings, and exports them again, through
// the plumoctl program. The per-file lines show which format and encoding were taken and how many
// characters had to be replaced; the database files show what became of the text. The export test
// further down relies on this fixture path and on the search helper below, and closes the circle
// by importing its own JSON into a second directory.
const std::string kFixtures = std::string(PLUMO_SOURCE_DIR) + "/tests/exchange/fixtures/";

// EXPECT_TRUE on this shows only true or false, so callers add the searched output to the failure
// message.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ImportFormatsCommand, FilesAndFoldersAreOneRunWithALinePerFile) {
  TempDir dir, files;
  ::mkdir((files / "pages").c_str(), 0700);
  WriteFile(files / "pages/pie.html", ReadFile(kFixtures + "web_graph.html"));
  WriteFile(files / "pages/more.html", ReadFile(kFixtures + "web_array.html"));
  WriteFile(files / "pages/list.txt", "eggs, milk");
  ToolRun r = Ctl(dir.path(), {"import", kFixtures + "corpus_two.utf8.mmf", files / "pages", files / "missing.mmf",
                               kFixtures + "corpus_two.cp437.mmf"});
  EXPECT_EQ(r.status, 1) << r.err;  // one file could not be read
  EXPECT_TRUE(Has(r.out, kFixtures + "corpus_two.utf8.mmf: recipe text, utf-8, 0 characters replaced\n")) << r.out;
  EXPECT_TRUE(Has(r.out, files / "pages/more.html: web page, cp1252, 2 recipes, 0 characters replaced\n")) << r.out;
  EXPECT_TRUE(Has(r.out, files / "pages/pie.html: web page, utf-8, 1 recipe, 6 characters replaced\n")) << r.out;
  EXPECT_TRUE(Has(r.out, kFixtures + "corpus_two.cp437.mmf: recipe text, cp437, 0 characters replaced\n")) << r.out;
  // The two corpus files hold the same 2 recipes in different encodings: 2 + 2 + 1 = 5 are stored
  // and the second copy makes 2 duplicates. They match only because both are converted to one
  // encoding before they are compared.
  EXPECT_TRUE(Has(r.out, "5 files: stored 5 recipes; duplicates: 2 skipped")) << r.out;
  EXPECT_TRUE(Has(r.out, "1 files could not be read")) << r.out;
  EXPECT_TRUE(Has(r.err, files / "missing.mmf: No such file or directory")) << r.err;
  EXPECT_EQ(db::ReadMenuEntries(dir / "IMPORT.MNU").size(), 5u);
  // The missing file makes the status 1, yet what the readable files gave is stored as a sound
  // database.
  EXPECT_EQ(Ctl(dir.path(), {"check"}).status, 0);
}

TEST(ImportFormatsCommand, EncodingCanBeForcedAndIsChecked) {
  TempDir dir, files;
  // In cp1252 E9 is an accented e, and 93 and 94 are curly quotes.
  WriteFile(files / "in.txt", "Title: Caf\xE9\r\nCategories: x\r\n\x93quoted\x94\r\n-----\r\n");
  ToolRun r = Ctl(dir.path(), {"import", files / "in.txt", "--encoding", "cp1252"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Code page 437 has the accented e (82) but no curly quotes, so just the two quotes count as
  // replaced and become plain ones.
  EXPECT_TRUE(Has(r.out, files / "in.txt: recipe text, cp1252, 2 characters replaced\n")) << r.out;
  EXPECT_EQ(ReadFile(dir / "PLUMO.DRC"), "\"quoted\"\r\n");
  EXPECT_EQ(db::ReadIndex(dir.path()).at(0).title, "Caf\x82");
  r = Ctl(dir.path(), {"import", files / "in.txt", "--encoding", "ebcdic"});
  EXPECT_EQ(r.status, 2);
  TempDir empty;
  r = Ctl(dir.path(), {"import", empty.path()});
  // A folder without recipe files is a failed run (1), not a usage error (2) like the unknown
  // encoding above.
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.err, "no recipe files")) << r.err;
}

}  // namespace
}  // namespace plumo::cli

namespace plumo::cli {
namespace {

// plumoctl export --format and --encoding, and the JSON read back by plumoctl import.
TEST(ExportFormatsCommand, FormatsAndEncodingsAndTheJsonReadBack) {
  TempDir dir, files, back;
  ASSERT_EQ(Ctl(dir.path(), {"import", kFixtures + "corpus_two.cp437.mmf", kFixtures + "web_graph.html"}).status, 0);
  for (const char* format : {"json", "html"}) {
    // The second word, "import", is an argument of export here, not the command.
    ToolRun r = Ctl(dir.path(), {"export", "import", files / (std::string("out.") + format), "--format", format});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "exported 3 recipes")) << r.out;
  }
  EXPECT_EQ(Ctl(dir.path(), {"export", "import", files / "out.txt", "--encoding", "utf-8"}).status, 0);
  // C3 A9 is the accented e in UTF-8, so the stored code page 437 text was converted on the way
  // out.
  EXPECT_TRUE(Has(ReadFile(files / "out.txt"), "Saute\xC3\xA9 onion"));
  ToolRun r = Ctl(back.path(), {"import", files / "out.json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "out.json: JSON-LD, utf-8, 3 recipes, 0 characters replaced")) << r.out;
  // Equal bytes mean that the JSON kept titles, categories, texts and their order; a changed text
  // length would already shift the offsets in PLUMO.IDX.
  for (const char* f : {"PLUMO.IDX", "PLUMO.DRC", "PLUMO.CAT", "IMPORT.MNU"}) EXPECT_EQ(ReadFile(back / f), ReadFile(dir / f)) << f;
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"export", "import", files / "x", "--format", "pdf"}, "text, json or html"},
      {{"export", "import", files / "x", "--encoding", "ebcdic"}, "cp437 or utf-8"},
      {{"export", "import", files / "x", "--format", "json", "--encoding", "cp437"}, "always UTF-8"},
  };
  for (const Case& c : cases) {
    ToolRun u = Ctl(dir.path(), c.args);
    EXPECT_EQ(u.status, 2);
    EXPECT_TRUE(Has(u.err, c.says)) << u.err;
  }
}

}  // namespace
}  // namespace plumo::cli
