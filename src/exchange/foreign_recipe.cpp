// A recipe of another program or a web page, turned into a block of the recipe text format.
#include "exchange/foreign_recipe.h"

#include <gumbo.h>

#include <algorithm>
#include <cstring>

#include "exchange/export_engine.h"
#include "exchange/text_encoding.h"

namespace plumo::exchange {
namespace {

constexpr size_t kFieldChars = 60;  // title and categories of a record

// Code page 437 of UTF-8 text.
// Code page 437 of UTF-8 text made one line (no control character, such as a Ctrl-Z, gets through).
std::string Cp437(std::string_view utf8, int64_t& replaced);

void CollectText(const GumboNode* node, std::string& out) {
  if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
    out += node->v.text.text;
    return;
  }
  if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) return;
  const GumboTag tag = node->v.element.tag;
  if (tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE) return;
  const bool block = tag == GUMBO_TAG_BR || tag == GUMBO_TAG_P || tag == GUMBO_TAG_LI || tag == GUMBO_TAG_DIV;
  if (block) out += ' ';
  const GumboVector& children = node->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) CollectText(static_cast<const GumboNode*>(children.data[i]), out);
  if (block) out += ' ';
}

// Words of a cp437 text wrapped to `width` columns.
std::vector<std::string> Wrap(std::string_view text, size_t width) {
  std::vector<std::string> lines;
  std::string line;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    size_t end = text.find(' ', i);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(i, end - i);
    i = end;
    if (word.empty()) continue;
    while (word.size() > width) {  // a word longer than a line is cut
      if (!line.empty()) lines.push_back(std::move(line)), line.clear();
      lines.emplace_back(word.substr(0, width));
      word.remove_prefix(width);
    }
    if (!line.empty() && line.size() + 1 + word.size() > width) lines.push_back(std::move(line)), line.clear();
    if (!line.empty()) line += ' ';
    line.append(word);
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

struct Unit {
  const char* word;
  const char* abbreviation;
};
// Words for units, in the singular, and the format's abbreviation of each.
constexpr Unit kUnits[] = {
    {"teaspoon", "t"},   {"tsp", "t"},        {"t", "t"},     {"ts", "ts"},    {"tablespoon", "T"}, {"tbsp", "T"},
    {"tbs", "T"},        {"tbl", "T"},        {"tb", "tb"},   {"T", "T"},      {"cup", "c"},        {"c", "c"},
    {"pint", "pt"},      {"pt", "pt"},        {"quart", "qt"}, {"qt", "qt"},   {"gallon", "ga"},    {"gal", "ga"},
    {"ga", "ga"},        {"fluid ounce", "fl"}, {"fl oz", "fl"}, {"fl", "fl"}, {"ounce", "oz"},     {"oz", "oz"},
    {"pound", "lb"},     {"lb", "lb"},        {"can", "cn"},  {"cn", "cn"},    {"each", "ea"},      {"ea", "ea"},
    {"small", "sm"},     {"sm", "sm"},        {"medium", "md"}, {"md", "md"},  {"large", "lg"},     {"lg", "lg"},
    {"pinch", "pn"},     {"pn", "pn"},        {"drop", "dr"}, {"dr", "dr"},    {"dash", "ds"},      {"ds", "ds"},
    {"carton", "ct"},    {"ct", "ct"},        {"bunch", "bn"}, {"bn", "bn"},   {"slice", "sl"},     {"sl", "sl"},
    {"package", "pk"},   {"pkg", "pk"},       {"pk", "pk"},   {"x", "x"},
};

bool IsAmountChar(char c) {
  const auto b = static_cast<uint8_t>(c);
  return (c >= '0' && c <= '9') || c == '/' || c == '.' || c == '-' || b == 0xAB || b == 0xAC;  // cp437 ½ ¼
}

// The unit at the start of `rest` (a word, its plural, with or without a period), its length in n.
const char* MatchUnit(std::string_view rest, size_t& n) {
  for (const Unit& u : kUnits) {
    const size_t len = std::strlen(u.word);
    if (rest.size() < len || rest.substr(0, len) != u.word) continue;
    // Case matters for one letter only (t and T); longer words in any first-letter case are
    // matched below.
    size_t end = len;
    if (len > 2 && rest.size() > end && (rest[end] == 's' || rest[end] == 'S')) ++end;
    else if (len > 2 && rest.size() > end + 1 && rest.substr(end, 2) == "es") end += 2;
    else if (len <= 3 && rest.size() > end && rest[end] == 's' && std::strcmp(u.word, "t") != 0 && std::strcmp(u.word, "T") != 0) ++end;
    if (rest.size() > end && rest[end] == '.') ++end;
    if (rest.size() > end && rest[end] != ' ') continue;
    n = end;
    return u.abbreviation;
  }
  return nullptr;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return out;
}

}  // namespace

namespace {
std::string Cp437(std::string_view utf8, int64_t& replaced) {
  return ToCp437(CleanText(utf8, false), TextEncoding::Utf8, replaced);
}
}  // namespace

std::string CleanText(std::string_view text, bool html) {
  std::string raw;
  if (html && text.find_first_of("<&") != std::string_view::npos) {
    GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, text.data(), text.size());
    CollectText(out->root, raw);
    gumbo_destroy_output(&kGumboDefaultOptions, out);
  } else {
    raw.assign(text);
  }
  std::string clean;
  clean.reserve(raw.size());
  bool blank = true;  // drops leading blanks
  for (size_t i = 0; i < raw.size(); ++i) {
    const auto b = static_cast<uint8_t>(raw[i]);
    // ASCII controls and the no-break space (UTF-8 C2 A0) count as blanks.
    const bool space = b <= 32 || b == 127 || (b == 0xC2 && i + 1 < raw.size() && static_cast<uint8_t>(raw[i + 1]) == 0xA0);
    if (space) {
      if (b == 0xC2) ++i;
      if (!blank) clean += ' ';
      blank = true;
      continue;
    }
    clean += raw[i];
    blank = false;
  }
  while (!clean.empty() && clean.back() == ' ') clean.pop_back();
  return clean;
}

std::vector<std::string> IngredientLines(std::string_view line) {
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  std::string amount, unit;
  std::string_view item = line;
  // The amount: words of digits, fractions and ranges ("1 1/2", "2-3", "1½").
  size_t at = 0;
  while (at < line.size() && IsAmountChar(line[at])) {
    size_t end = at;
    while (end < line.size() && IsAmountChar(line[end])) ++end;
    if (end < line.size() && line[end] != ' ') break;  // "2x", "3rd": not an amount
    const std::string_view word = line.substr(at, end - at);
    if (word.find_first_of("0123456789\xAB\xAC") == std::string_view::npos) break;  // "-----" 
    if (!amount.empty()) amount += ' ';
    amount.append(line.substr(at, end - at));
    at = end;
    while (at < line.size() && line[at] == ' ') ++at;
  }
  if (!amount.empty() && amount.size() <= 7) {
    std::string_view rest = line.substr(at);
    size_t n = 0;
    const char* abbreviation = MatchUnit(rest, n);
    if (!abbreviation && !rest.empty()) {  // "Cups", "Tablespoons": any case beyond one letter
      std::string lower = Lower(rest.substr(0, std::min<size_t>(rest.size(), 16)));
      if (const char* a = MatchUnit(lower, n); a && n > 2) abbreviation = a;
    }
    if (abbreviation) {
      unit = abbreviation;
      rest.remove_prefix(n);
      while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    }
    item = rest;
  } else {
    amount.clear();
  }
  std::string head(7 - amount.size(), ' ');
  head += amount;
  head += ' ';
  head += unit;
  head.append(2 - unit.size(), ' ');
  head += ' ';
  std::vector<std::string> lines;
  const size_t width = kRecipeTextColumns - head.size();
  std::vector<std::string> pieces = Wrap(item, width - 1);
  if (pieces.empty()) pieces.emplace_back();
  for (size_t i = 0; i < pieces.size(); ++i)
    lines.push_back(i == 0 ? head + pieces[i] : std::string(head.size(), ' ') + "-" + pieces[i]);
  return lines;
}

std::string RecipeTextBlock(const ForeignRecipe& recipe, int64_t& replaced) {
  if (recipe.exact) {
    // What no stored recipe holds cannot come in either: a line end in a title or categories, a
    // Ctrl-Z (which would end the file) anywhere.
    auto field = [&](std::string_view utf8) {
      std::string cp = ToCp437(utf8, TextEncoding::Utf8, replaced);
      for (char& c : cp)
        if (c == '\r' || c == '\n' || c == '\x1A') c = ' ';
      return cp;
    };
    db::RecipeRecord record;
    record.title = field(recipe.title);
    record.categories = field(recipe.exactCategories);
    std::string text = ToCp437(recipe.exactText, TextEncoding::Utf8, replaced);
    text.erase(std::remove(text.begin(), text.end(), '\x1A'), text.end());
    std::string block;
    AppendExportBlock(record, text, block);
    block.resize(block.size() - 2);  // the empty line after the end line would be a block of its own
    return block;
  }
  std::vector<std::string> text;
  text.push_back("     yield: " + Cp437(recipe.yield, replaced));
  text.emplace_back();
  // Ingredient lines go in as a recipe text file has them: the import takes up to two blanks off
  // their front, so they are stored as the ingredients of any imported file are.
  std::vector<bool> asInFile(text.size(), false);
  for (const std::string& ingredient : recipe.ingredients) {
    std::string cp = Cp437(ingredient, replaced);
    if (cp.empty()) continue;
    for (std::string& l : IngredientLines(cp)) {
      text.push_back(std::move(l));
      asInFile.push_back(true);
    }
  }
  for (const std::string& paragraph : recipe.directions) {
    std::vector<std::string> lines = Wrap(Cp437(paragraph, replaced), kRecipeTextColumns);
    if (lines.empty()) continue;
    text.emplace_back();
    for (std::string& l : lines) text.push_back(std::move(l));
  }
  if (!recipe.source.empty()) {
    text.emplace_back();
    for (std::string& l : Wrap(Cp437(recipe.source, replaced), kRecipeTextColumns)) text.push_back(std::move(l));
  }

  std::string title = Cp437(recipe.title, replaced).substr(0, kFieldChars);
  std::string categories;
  std::vector<std::string> seen;
  for (const std::string& name : recipe.categories) {
    std::string cp = Cp437(name, replaced);
    std::replace(cp.begin(), cp.end(), ',', ' ');
    cp = CleanText(cp, false);
    if (cp.empty()) continue;
    if (cp[0] >= 'a' && cp[0] <= 'z') cp[0] = static_cast<char>(cp[0] - 32);
    std::string key = Lower(cp);
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
    const size_t need = categories.empty() ? cp.size() : categories.size() + 2 + cp.size();
    if (need > kFieldChars) continue;  // a shorter name later may still fit
    if (!categories.empty()) categories += ", ";
    categories += cp;
    seen.push_back(std::move(key));
  }

  // The import takes one leading blank off the first text line and up to two off every other, so
  // each gets them here; no text line can then be taken for an end line.
  std::string block;
  block += "     Title: " + title + "\r\n";
  block += "Categories: " + categories + "\r\n";
  for (size_t i = 0; i < text.size(); ++i) {
    if (i >= asInFile.size() || !asInFile[i]) block += i == 0 ? " " : "  ";
    block += text[i].substr(0, 253);
    block += "\r\n";
  }
  block += "-----\r\n";
  return block;
}

}  // namespace plumo::exchange
