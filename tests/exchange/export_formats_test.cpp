// The export in today's forms: UTF-8 text, schema.org JSON-LD and a printable HTML page. Each
// round trip (export, then import into an empty database) gives back the database byte for byte;
// the JSON holds to a JSON schema of the fields written; the page is looked at in a browser when
// one is installed.
#include "exchange/export_formats.h"

#include <gtest/gtest.h>
#include <gumbo.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "db/database.h"
#include "db/menu_file.h"
#include "exchange/exchange_fixtures.h"
#include "exchange/generator/recipe_generator.h"
#include "exchange/import_input.h"
#include "support/locked.h"

namespace plumo::exchange {
namespace {

using nlohmann::json;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

const std::string kFixtures = std::string(PLUMO_SOURCE_DIR) + "/tests/exchange/fixtures/";
const char* const kDbFiles[] = {"PLUMO.IDX", "PLUMO.DRC", "PLUMO.CAT", "IMPORT.MNU"};

void Import(const std::string& dir, const std::string& file) {
  std::vector<PreparedInput> inputs{PrepareImportInput(file)};
  ASSERT_EQ(inputs[0].failure.Text(), "");
  RunSources run = SourcesOf(inputs);
  ImportSettings s = DefaultImportSettings(dir);
  s.duplicates = DuplicateHandling::Import;
  s.sources = run.sources;
  ImportResult r = RunImport(test_support::Locked(dir), s);
  ASSERT_EQ(r.failure.Text(), "");
}

ExportResult Export(const std::string& dir, const std::string& file, ExportFormat format, ExportEncoding encoding,
                    ExistingFile ifExists = ExistingFile::Overwrite) {
  return WriteFormattedExport(test_support::Locked(dir), dir + "IMPORT.MNU", "import", file, format, encoding,
                              [&] { return ifExists; });
}

// A database of generated recipes (one and two columns, sections, odd lines) and of the fixtures
// with accents, fractions and degrees, all stored by one import.
void MakeSource(const TempDir& dir, const TempDir& files) {
  GeneratorOptions g;
  g.recipes = 200;
  g.seed = 22;
  std::string text = GenerateRecipeText(g) + ReadFile(kFixtures + "corpus_two.cp437.mmf");
  // Stored bytes that only JSON can carry as they are: control characters and the high half.
  text += "     Title: Odd \x01\x7F\xFF bytes\r\nCategories: , x,,y  \r\n\ttab\x02\r\n  \x80\xE1\xFE\r\n-----\r\n";
  WriteFile(files / "in.txt", text);
  ImportSettings s = DefaultImportSettings(dir.path());
  s.importFile = files / "in.txt";
  s.duplicates = DuplicateHandling::Import;
  ASSERT_EQ(RunImport(test_support::Locked(dir.path()), s).failure.Text(), "");
  ASSERT_GT(db::CountRecipes(dir.path()), 200);
}

TEST(ExportFormats, EachFormatRoundTripsByteForByte) {
  TempDir source, files;
  MakeSource(source, files);
  struct Case {
    const char* name;
    ExportFormat format;
    ExportEncoding encoding;
    const char* kind;
  } cases[] = {
      {"out.txt", ExportFormat::Text, ExportEncoding::Cp437, "recipe text"},
      {"out-utf8.txt", ExportFormat::Text, ExportEncoding::Utf8, "recipe text"},
      {"out.json", ExportFormat::Json, ExportEncoding::Utf8, "JSON-LD"},
  };
  for (const Case& c : cases) {
    ExportResult r = Export(source.path(), files / c.name, c.format, c.encoding);
    EXPECT_EQ(r.failure.Text(), "") << c.name;
    EXPECT_EQ(r.exported, db::CountRecipes(source.path())) << c.name;
    PreparedInput in = PrepareImportInput(files / c.name);
    EXPECT_EQ(InputKindName(in.kind), std::string(c.kind)) << c.name;
    EXPECT_EQ(in.replaced, 0) << c.name;
    TempDir back;
    Import(back.path(), files / c.name);
    for (const char* f : kDbFiles) {
      const std::string a = ReadFile(back / f), b = ReadFile(source / f);
      size_t at = 0;
      while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
      EXPECT_TRUE(a == b) << c.name << " " << f << " first difference at " << at << ": "
                          << a.substr(at > 40 ? at - 40 : 0, 80) << "\n---\n" << b.substr(at > 40 ? at - 40 : 0, 80);
    }
  }
  // The UTF-8 text is the code page 437 text, converted.
  EXPECT_EQ(ReadFile(files / "out-utf8.txt"), Cp437TextToUtf8(ReadFile(files / "out.txt")));
}

// A small validator of the schema's keywords (type, const, required, properties,
// additionalProperties, items, minLength): the path of the first value that breaks it, or "".
std::string Violation(const json& schema, const json& v, const std::string& at) {
  if (schema.contains("const") && v != schema["const"]) return at + ": not " + schema["const"].dump();
  if (schema.contains("type")) {
    const std::string t = schema["type"];
    const bool ok = (t == "object" && v.is_object()) || (t == "array" && v.is_array()) || (t == "string" && v.is_string());
    if (!ok) return at + ": not of type " + t;
  }
  if (schema.contains("minLength") && v.is_string() && v.get<std::string>().empty()) return at + ": empty";
  if (v.is_object()) {
    for (const auto& key : schema.value("required", json::array()))
      if (!v.contains(key.get<std::string>())) return at + ": no " + key.get<std::string>();
    const json properties = schema.value("properties", json::object());
    for (const auto& [key, value] : v.items()) {
      if (properties.contains(key)) {
        std::string why = Violation(properties[key], value, at + "." + key);
        if (!why.empty()) return why;
      } else if (schema.value("additionalProperties", true) == false) {
        return at + ": unknown " + key;
      }
    }
  }
  if (v.is_array() && schema.contains("items"))
    for (size_t i = 0; i < v.size(); ++i) {
      std::string why = Violation(schema["items"], v[i], at + "[" + std::to_string(i) + "]");
      if (!why.empty()) return why;
    }
  return "";
}

TEST(ExportFormats, JsonHoldsToItsSchemaAndReadsAsRecipes) {
  const json schema = json::parse(ReadFile(kFixtures + "recipe_export.schema.json"));
  // The validator catches what it is meant to.
  EXPECT_NE(Violation(schema, json::parse(R"([{"@type": "Recipe"}])"), "$"), "");
  EXPECT_NE(Violation(schema["items"]["properties"]["recipeInstructions"], json::parse(R"([{"@type": "HowToStep", "text": ""}])"), "$"), "");

  TempDir source, files;
  MakeSource(source, files);
  ASSERT_EQ(Export(source.path(), files / "out.json", ExportFormat::Json, ExportEncoding::Utf8).failure.Text(), "");
  const json doc = json::parse(ReadFile(files / "out.json"));
  EXPECT_EQ(Violation(schema, doc, "$"), "");
  ASSERT_EQ(doc.size(), static_cast<size_t>(db::CountRecipes(source.path())));
  // What a web recipe manager reads: the fixture's corpus recipe, with its ingredients in words.
  const json* salmon = nullptr;
  for (const json& r : doc)
    if (r["name"] == "BAKED DILLED SALMON ON RICE") salmon = &r;
  ASSERT_NE(salmon, nullptr);
  EXPECT_EQ((*salmon)["recipeCategory"], json::array({"Fish"}));
  EXPECT_EQ((*salmon)["recipeYield"], "4 servings");
  EXPECT_EQ((*salmon)["recipeIngredient"][0], "1 medium Onion, Chopped");
  EXPECT_EQ((*salmon)["recipeIngredient"][3], "1/2 pound Mushrooms, Sliced");
  EXPECT_EQ((*salmon)["recipeIngredient"][6], "Salt And Pepper To Taste");
  EXPECT_NE((*salmon)["recipeInstructions"][0]["text"].get<std::string>().find("Saute\xC3\xA9 onion"), std::string::npos);
  EXPECT_NE((*salmon)["recipeInstructions"][0]["text"].get<std::string>().find("350\xC2\xB0" "F"), std::string::npos);
  // Without the publisher's mark, the same file is read field by field, as any page's data.
  json plain = doc;
  for (json& r : plain) r.erase("sdPublisher");
  WriteFile(files / "plain.json", plain.dump());
  PreparedInput in = PrepareImportInput(files / "plain.json");
  EXPECT_EQ(in.recipes, static_cast<int32_t>(doc.size()));
}

TEST(ExportFormats, AppendAndCancelAndTheHtmlPage) {
  TempDir source, files;
  MakeSource(source, files);
  // A JSON or HTML file is one document: append rewrites it; cancel leaves it.
  WriteFile(files / "x.json", "old");
  EXPECT_TRUE(Export(source.path(), files / "x.json", ExportFormat::Json, ExportEncoding::Utf8, ExistingFile::Cancel).cancelled);
  EXPECT_EQ(ReadFile(files / "x.json"), "old");
  Export(source.path(), files / "x.json", ExportFormat::Json, ExportEncoding::Utf8, ExistingFile::Append);
  EXPECT_FALSE(json::parse(ReadFile(files / "x.json"), nullptr, false).is_discarded());
  // UTF-8 text appends as the text does.
  WriteFile(files / "x.txt", "old\r\n");
  Export(source.path(), files / "x.txt", ExportFormat::Text, ExportEncoding::Utf8, ExistingFile::Append);
  EXPECT_EQ(ReadFile(files / "x.txt").substr(0, 5), "old\r\n");
  // The page: a table of contents linking every recipe's section, each with its title,
  // categories and text.
  ASSERT_EQ(Export(source.path(), files / "menu.html", ExportFormat::Html, ExportEncoding::Utf8).failure.Text(), "");
  const std::string page = ReadFile(files / "menu.html");
  GumboOutput* out = gumbo_parse(page.c_str());
  int links = 0, sections = 0, pres = 0;
  std::vector<const GumboNode*> stack{out->root};
  while (!stack.empty()) {
    const GumboNode* n = stack.back();
    stack.pop_back();
    if (n->type != GUMBO_NODE_ELEMENT) continue;
    if (n->v.element.tag == GUMBO_TAG_A) ++links;
    if (n->v.element.tag == GUMBO_TAG_SECTION) ++sections;
    if (n->v.element.tag == GUMBO_TAG_PRE) ++pres;
    for (unsigned i = 0; i < n->v.element.children.length; ++i) stack.push_back(static_cast<const GumboNode*>(n->v.element.children.data[i]));
  }
  gumbo_destroy_output(&kGumboDefaultOptions, out);
  const int count = db::CountRecipes(source.path());
  EXPECT_EQ(links, count);
  EXPECT_EQ(sections, count);
  EXPECT_EQ(pres, count);
  EXPECT_NE(page.find("<h2>BAKED DILLED SALMON ON RICE</h2>\n<p class=\"categories\">Fish</p>"), std::string::npos);
  EXPECT_NE(page.find("Saute\xC3\xA9 onion"), std::string::npos);
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
}

// The page as a browser shows it: headless Chromium takes a screenshot (in the snapshots folder,
// to look at) of a page that is not blank. Skipped without Chromium.
TEST(ExportFormats, HtmlPageInABrowser) {
  const char* chromium = ::access("/usr/bin/chromium", X_OK) == 0 ? "/usr/bin/chromium" : nullptr;
  if (!chromium) GTEST_SKIP() << "no chromium";
  TempDir source, files, profile;
  MakeSource(source, files);
  ASSERT_EQ(Export(source.path(), files / "menu.html", ExportFormat::Html, ExportEncoding::Utf8).failure.Text(), "");
  const std::string shot = std::string(PLUMO_SNAPSHOT_DIR) + "/export_menu_html.png";
  ::unlink(shot.c_str());
  std::vector<std::string> args = {chromium, "--headless", "--disable-gpu", "--no-first-run",
                                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                   "--user-data-dir=" + profile.path(), "--window-size=1000,1400",
                                   "--screenshot=" + shot, "file://" + files / "menu.html"};
  if (::geteuid() == 0) args.insert(args.begin() + 1, "--no-sandbox");
  testing::ToolRun r = testing::RunTool(args);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string png = ReadFile(shot);
  ASSERT_GT(png.size(), 10000u) << "a blank page makes a small picture";
  EXPECT_EQ(png.substr(1, 3), "PNG");
}

}  // namespace
}  // namespace plumo::exchange
