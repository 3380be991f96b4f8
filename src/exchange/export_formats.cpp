// The export in UTF-8 text, JSON-LD and HTML, beside the recipe text file.
#include "exchange/export_formats.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <vector>

#include "db/database.h"
#include "db/menu_file.h"
#include "exchange/out_file.h"
#include "exchange/text_encoding.h"
#include "platform/file_ops.h"
#include "platform/output_guard.h"

namespace plumo::exchange {
namespace {

using nlohmann::json;

// The category names of a categories string, by the category syntax: runs of blanks and commas
// apart, a name up to the next comma (blanks at its end trimmed here for the reader).
std::vector<std::string> CategoryNames(std::string_view s) {
  std::vector<std::string> names;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == ',')) ++i;
    // With only separators left, i equals the size, find returns npos and the name comes out
    // empty, so the check below drops it. A blank inside a name does not part it: "Soups, Main
    // dish," gives "Soups" and "Main dish".
    size_t end = s.find(',', i);
    if (end == std::string_view::npos) end = s.size();
    std::string_view name = s.substr(i, end - i);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (!name.empty()) names.emplace_back(name);
    i = end;
  }
  return names;
}

// The lines are views into `text`, so they are valid only while its bytes stay in place. CR LF and
// a lone LF both end a line; "a\r\nb" gives just "a".
std::vector<std::string_view> TextLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t from = 0;
  while (from < text.size()) {
    size_t lf = text.find('\n', from);
    if (lf == std::string_view::npos) break;  // bytes after the last line feed form no line
    std::string_view line = text.substr(from, lf - from);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    from = lf + 1;
  }
  return lines;
}

struct Unit {
  const char* abbreviation;
  const char* word;
};
// Matched with case, since "t" and "T" are different units. "x" has an empty word: it is known as
// a unit but adds nothing to the result, whereas an abbreviation that is not here makes the whole
// line no ingredient.
constexpr Unit kUnitWords[] = {
    {"t", "teaspoon"}, {"ts", "teaspoon"}, {"T", "tablespoon"}, {"tb", "tablespoon"}, {"c", "cup"},
    {"pt", "pint"},    {"qt", "quart"},    {"ga", "gallon"},    {"fl", "fluid ounce"}, {"oz", "ounce"},
    {"lb", "pound"},   {"cn", "can"},      {"x", ""},           {"ea", "each"},        {"sm", "small"},
    {"md", "medium"},  {"lg", "large"},    {"pn", "pinch"},     {"dr", "drop"},        {"ds", "dash"},
    {"ct", "carton"},  {"bn", "bunch"},    {"sl", "slice"},     {"pk", "package"},
};

std::string Trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

// One ingredient in the format's columns ("  1 1/2 c  flour"): amount in 7, a blank, the unit in
// 2, a blank, the item. As words for a reader of the JSON ("1 1/2 cup flour"); false when the line
// is no such line.
bool IngredientOf(std::string_view line, std::string& out) {
  // The length test comes first because columns 7, 10 and 11 are read without further checks. A
  // blank in column 11 means the item does not start where the format puts it.
  if (line.size() < 12 || line[7] != ' ' || line[10] != ' ' || line[11] == ' ') return false;
  std::string_view amount = line.substr(0, 7);
  bool digit = false;
  for (char c : amount) {
    const auto b = static_cast<uint8_t>(c);
    // 0xAB and 0xAC are the one-half and one-quarter signs of code page 437, which count as
    // digits: an amount may consist of one of them alone.
    if ((c >= '0' && c <= '9') || b == 0xAB || b == 0xAC) digit = true;
    else if (c != ' ' && c != '/' && c != '.' && c != '-') return false;
  }
  std::string unit = Trimmed(line.substr(8, 2));
  const char* word = nullptr;
  if (!unit.empty()) {
    for (const Unit& u : kUnitWords)
      if (unit == u.abbreviation) word = u.word;
    if (!word) return false;
  }
  // A line without an amount passes only if its unit and amount columns are wholly blank, as in
  // eleven blanks and "salt". This and the next check keep out a unit standing alone and rows of
  // dashes or dots.
  if (!digit && !unit.empty()) return false;
  if (!digit && amount.find_first_not_of(' ') != std::string_view::npos) return false;
  out = Trimmed(amount);
  if (word && *word) out += (out.empty() ? "" : " ") + std::string(word);
  std::string_view item = line.substr(11);
  if (!item.empty() && item.front() == '-' && out.empty()) return false;  // a continued item
  out += (out.empty() ? "" : " ") + Trimmed(item);
  return true;
}

// The ingredients of a stored line: the import took two blanks off the file's line, whose
// columns are those above; a line may hold two ingredients, the second from column 42 on.
bool IngredientsOf(std::string_view stored, std::vector<std::string>& out) {
  out.clear();
  // Puts back the two blanks so that the column numbers hold: stored "1 1/2 c  flour" becomes "  1
  // 1/2 c  flour", with the unit at index 8 and the item at 11.
  const std::string file = "  " + std::string(stored);
  std::string one, two;
  // Index 41 is column 42. More than 52 characters leave the second half at least the 12 that an
  // ingredient needs, and index 40 must be the blank between the two columns.
  if (file.size() > 52 && file[40] == ' ' && IngredientOf(std::string_view(file).substr(41), two)) {
    std::string first = file.substr(0, 41);
    while (!first.empty() && first.back() == ' ') first.pop_back();
    // Both halves must parse. If the first does not, the line is tried again below as one
    // ingredient, so a long item that merely reaches past column 42 is not split.
    if (IngredientOf(first, one)) {
      out = {one, two};
      return true;
    }
  }
  // The second try is for a line whose columns already fit as stored, without the two blanks in
  // front.
  if (IngredientOf(file, one) || IngredientOf(stored, one)) {
    out = {one};
    return true;
  }
  return false;
}

// The yield, ingredients and directions a web manager reads, as found in the stored text.
void Fields(std::string_view text, std::string& yield, std::vector<std::string>& ingredients,
            std::vector<std::string>& steps) {
  std::string paragraph;
  // Ends the paragraph gathered so far as one step. It does nothing when there is none, so blank
  // lines in a row give no empty steps.
  auto flush = [&] {
    if (!paragraph.empty()) steps.push_back(Cp437ToJsonText(paragraph));
    paragraph.clear();
  };
  for (std::string_view line : TextLines(text)) {
    std::string t = Trimmed(line);
    std::string lower = t;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    std::vector<std::string> found;
    // Only the first yield with a value is taken; a later such line falls through and becomes
    // directions. The test uses the lower-case copy, the value comes from `t` and keeps its case.
    if (yield.empty() && (lower.rfind("yield:", 0) == 0 || lower.rfind("servings:", 0) == 0 || lower.rfind("serves:", 0) == 0)) {
      yield = Cp437ToJsonText(Trimmed(std::string_view(t).substr(t.find(':') + 1)));
    } else if (t.empty()) {
      flush();
    } else if (IngredientsOf(line, found)) {
      // Directions before an ingredient end here, so text on either side of an ingredient list
      // does not run together into one step.
      flush();
      for (const std::string& i : found) ingredients.push_back(Cp437ToJsonText(i));
    } else {
      if (!line.empty() && line.front() == ' ') flush();  // an indented line starts a paragraph
      paragraph += (paragraph.empty() ? "" : " ") + t;
    }
  }
  // The last paragraph often has no blank line after it and would be lost without this.
  flush();
}

std::string Html(std::string_view cp437) {
  // Converting before escaping works because every byte of a multi-byte UTF-8 character is 128 or
  // more and cannot be mistaken for one of the escaped characters. Line ends are dropped as
  // controls, so callers pass one line at a time and add the line feed themselves.
  std::string utf8 = Cp437TextToUtf8(cp437), out;
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': out += c; break;
      default:
        if (static_cast<uint8_t>(c) >= 32 && c != 127) out += c;  // no control character in a page
    }
  }
  return out;
}

// In print the contents and each recipe start on pages of their own. pre-wrap keeps the blanks
// that align the ingredient columns yet lets long lines wrap.
const char* const kPageStyle =
    "body{font-family:Georgia,serif;max-width:48em;margin:2em auto;padding:0 1em;color:#111}"
    "h1{font-size:1.8em;border-bottom:2px solid #333}nav ol{columns:2;column-gap:3em;font-size:.95em}"
    "section{border-top:1px solid #999;padding-top:.5em;margin-top:2em}h2{margin:.2em 0}"
    ".categories{font-style:italic;color:#444;margin:.2em 0 .8em}"
    "pre{font-family:'DejaVu Sans Mono',monospace;font-size:.85em;white-space:pre-wrap;margin:0}"
    "@media print{nav{page-break-after:always}section{page-break-before:always;border:0}"
    "a{color:inherit;text-decoration:none}body{margin:0;max-width:none}}";

}  // namespace

// Names match exactly, in lower case. `out` keeps its value when the name is unknown.
bool ExportFormatFromName(std::string_view name, ExportFormat& out) {
  if (name == "text") out = ExportFormat::Text;
  else if (name == "json") out = ExportFormat::Json;
  else if (name == "html") out = ExportFormat::Html;
  else return false;
  return true;
}

bool ExportEncodingFromName(std::string_view name, ExportEncoding& out) {
  if (name == "cp437") out = ExportEncoding::Cp437;
  else if (name == "utf-8" || name == "utf8") out = ExportEncoding::Utf8;
  else return false;
  return true;
}

std::string Cp437ToJsonText(std::string_view bytes) { return Cp437TextToUtf8(bytes); }

std::string RecipeJsonLd(const db::RecipeRecord& record, std::string_view text) {
  std::string yield;
  std::vector<std::string> ingredients, steps;
  Fields(text, yield, ingredients, steps);
  json r = json::object();
  r["@context"] = "https://schema.org";
  r["@type"] = "Recipe";
  r["name"] = Cp437ToJsonText(record.title);
  json categories = json::array();
  for (const std::string& name : CategoryNames(record.categories)) categories.push_back(Cp437ToJsonText(name));
  r["recipeCategory"] = categories;
  // The categories string goes in unsplit as well, because the names in recipeCategory have lost
  // their separators and the string could not be rebuilt from them.
  r["keywords"] = Cp437ToJsonText(record.categories);
  if (!yield.empty()) r["recipeYield"] = yield;
  r["recipeIngredient"] = ingredients;
  json instructions = json::array();
  // The inner braces are pairs with a string first, which the JSON library turns into an object,
  // so each step is appended as one object.
  for (const std::string& s : steps) instructions.push_back({{"@type", "HowToStep"}, {"text", s}});
  r["recipeInstructions"] = instructions;
  r["text"] = Cp437ToJsonText(text);
  r["sdPublisher"] = {{"@type", "SoftwareApplication"}, {"name", kJsonPublisher}};
  // Replacement of invalid bytes cannot happen (the text is UTF-8 by construction).
  return r.dump(2, ' ', false, json::error_handler_t::replace);
}

ExportResult WriteFormattedExport(const db::HeldDirectory& lockedDir, const std::string& menuPath,
                                  const std::string& menuName, const std::string& exportPath, ExportFormat format,
                                  ExportEncoding encoding, const std::function<ExistingFile()>& askIfExists,
                                  const platform::Progress& progress, const platform::StopRequested& stopRequested) {
  if (format == ExportFormat::Text && encoding == ExportEncoding::Cp437)
    return WriteExportFile(lockedDir, menuPath, exportPath, askIfExists, progress, stopRequested);
  const std::string& dir = lockedDir.path();
  ExportResult result;
  // Opened only to learn whether the menu can be read and to report why not: ReadMenuEntries
  // returns just a list.
  platform::Fd menu(platform::OpenRegularFile(menuPath, O_RDONLY));
  if (menu.get() < 0) {
    result.failure = platform::FailureOf(menuPath);
    return result;
  }
  menu.Close();
  const std::vector<db::RecipeRecord> records = db::ReadMenuEntries(menuPath);
  const int64_t total = static_cast<int64_t>(records.size()) + 1;  // records of the file, header included
  // Must come before OpenExportFile, so that a refused path is neither asked about nor opened.
  if ((result.failure = platform::RefuseOutputPath(dir, exportPath))) return result;
  OutFile out(4 << 20);
  bool created = false;
  std::string writing, replaced;
  // A JSON or HTML document is whole: appending to one would break it, so it is written anew.
  const bool mayAppend = format == ExportFormat::Text;
  // What it fills in steers the end of this function: a non-empty `replaced` calls for Sync and
  // CommitBeside, and `created` tells whether a failure removes `writing`.
  if (!OpenExportFile(exportPath, askIfExists, mayAppend, out, writing, replaced, created, result)) return result;

  platform::Fd drc(platform::OpenRegularFile(dir + db::kTextFile, O_RDONLY));
  // A text file that cannot be opened counts as empty and does not fail the export: the recipes
  // still go out with title and categories, and those that should have text are counted as
  // unreadable.
  const int64_t drcSize = drc.get() >= 0 ? platform::SizeOf(drc.get()) : 0;
  std::string doc, text, toc, body;
  if (format == ExportFormat::Json) doc = "[";
  for (const db::RecipeRecord& record : records) {
    if (result.stopped) break;
    // The text's bytes that lie inside PLUMO.DRC.
    text.clear();
    if (drc.get() >= 0 && record.textOffset >= 0 && record.textLength > 0 && record.textOffset < drcSize) {
      // Cuts the length to what the file holds: with 1000 bytes in the file, offset 900 and length
      // 300, 100 bytes are read and the recipe is exported with those.
      const int64_t length = std::min<int64_t>(record.textLength, drcSize - record.textOffset);
      text.resize(static_cast<size_t>(length));
      const ssize_t got = platform::ReadAt(drc.get(), text.data(), text.size(), record.textOffset);
      if (got < 0) {
        result.failure = platform::FailureOf(dir + db::kTextFile);
        break;
      }
      text.resize(static_cast<size_t>(got));
    }
    // A length of 0 is a recipe without text and is not counted. A negative length, or fewer bytes
    // than the record states, is. The titles kept are limited, the count is not.
    if (record.textLength < 0 || (record.textLength > 0 && static_cast<int64_t>(text.size()) < record.textLength)) {
      if (result.unreadableTitles.size() < ExportResult::kUnreadableTitlesKept) result.unreadableTitles.push_back(record.title);
      ++result.unreadableTexts;
    }
    // Counts recipes with unreadable text too. The number also places the commas in the JSON and
    // ties each contents link to its section, "#r3" to "r3".
    ++result.exported;
    const std::string n = std::to_string(result.exported);
    switch (format) {
      case ExportFormat::Text: {
        std::string block;
        AppendExportBlock(record, text, block);
        doc += Cp437TextToUtf8(block);
        break;
      }
      case ExportFormat::Json:
        doc += (result.exported == 1 ? "\n" : ",\n") + RecipeJsonLd(record, text);
        break;
      case ExportFormat::Html:
        toc += "<li><a href=\"#r" + n + "\">" + Html(record.title) + "</a></li>\n";
        body += "<section id=\"r" + n + "\">\n<h2>" + Html(record.title) + "</h2>\n<p class=\"categories\">" +
                Html(record.categories) + "</p>\n<pre>";
        for (std::string_view line : TextLines(text)) body += Html(line) + "\n";
        body += "</pre>\n</section>\n";
        break;
    }
    if (progress) progress(result.exported, total);
    // Asked after a recipe is complete, so a stopped export holds whole recipes, and the closing
    // text added below still makes it a well-formed document.
    if (stopRequested && stopRequested()) result.stopped = true;
  }
  // With no recipes this gives "[", a line feed and "]", a valid empty array.
  if (format == ExportFormat::Json) doc += "\n]\n";
  if (format == ExportFormat::Html) {
    const std::string heading = Html(menuName);
    // Put together only now because the contents stand before the recipes, while both grow in the
    // same loop.
    doc = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + heading +
          "</title>\n<style>" + kPageStyle + "</style>\n</head>\n<body>\n<h1>" + heading + "</h1>\n<nav>\n<ol>\n" + toc +
          "</ol>\n</nav>\n" + body + "</body>\n</html>\n";
  }
  if (!result.failure && !out.Write(doc)) result.failure = out.failure();
  // Sync comes before CommitBeside so that the old file is not replaced by one whose data has not
  // been flushed. Sync and Close run even after a failure, but the first failure is the one
  // reported.
  if (!replaced.empty() && !out.Sync() && !result.failure) result.failure = out.failure();
  if (!out.Close() && !result.failure) result.failure = out.failure();
  if (!result.failure && !replaced.empty() && !CommitBeside(writing, replaced))
    result.failure = platform::FailureOf(exportPath);
  // Removes an incomplete file only if this export created it; a file that was there before is not
  // deleted.
  if (created && result.failure) ::unlink(writing.c_str());
  return result;
}

}  // namespace plumo::exchange
