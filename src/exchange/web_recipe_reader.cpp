// Reading schema.org recipes from saved web pages and JSON files.
#include "exchange/web_recipe_reader.h"

#include <gumbo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "exchange/export_formats.h"
#include "exchange/text_encoding.h"

namespace plumo::exchange {
namespace {

using nlohmann::json;

// Changes only A to Z, whatever the locale. Bytes from 128 on pass through, so UTF-8 text stays
// intact.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return out;
}

// The type may be one string or an array of them, and one match in an array is enough. The
// comparison is case-sensitive, and an entry that is no string does not match.
bool HasType(const json& node, std::string_view type) {
  auto it = node.find("@type");
  if (it == node.end()) return false;
  auto is = [&](const json& t) {
    if (!t.is_string()) return false;
    std::string_view v = t.get_ref<const std::string&>();
    size_t slash = v.rfind('/');  // "http://schema.org/Recipe"
    if (slash != std::string_view::npos) v.remove_prefix(slash + 1);
    return v == type;
  };
  if (it->is_array()) return std::any_of(it->begin(), it->end(), is);
  return is(*it);
}

// A text value: a string, a number, or the name or text of an object; empty otherwise.
std::string TextOf(const json& v) {
  if (v.is_string()) return CleanText(v.get_ref<const std::string&>(), true);
  if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
  if (v.is_number()) {
    char buf[32];
    // %g keeps at most six significant digits and drops trailing zeros: 2.50 gives "2.5".
    std::snprintf(buf, sizeof buf, "%g", v.get<double>());
    return buf;
  }
  if (v.is_object()) {
    // "name" is tried before "text", and the first key present decides, even when its value gives
    // an empty text.
    for (const char* key : {"name", "text"})
      if (auto it = v.find(key); it != v.end()) return TextOf(*it);
  }
  return "";
}

// The pieces of text between the separators, each cleaned as CleanText does (as HTML or as plain
// text); empty pieces are left out.
void AppendPieces(std::string_view text, char separator, bool html, std::vector<std::string>& out) {
  size_t from = 0;
  // The loop still runs when from equals the size, which gives "a," a last empty piece that is
  // then dropped. After the final piece from is past the size, and that ends the loop.
  while (from <= text.size()) {
    size_t end = text.find(separator, from);
    if (end == std::string_view::npos) end = text.size();
    std::string piece = CleanText(text.substr(from, end - from), html);
    if (!piece.empty()) out.push_back(std::move(piece));
    from = end + 1;
  }
}

// Texts of a value that may be one text, a comma-separated list or an array of either.
void AppendList(const json* v, std::vector<std::string>& out, bool splitCommas) {
  if (!v) return;
  if (v->is_array()) {
    // Nested arrays are flattened into the same list, in their order.
    for (const json& e : *v) AppendList(&e, out, splitCommas);
    return;
  }
  std::string text = TextOf(*v);
  // Ingredients and authors come without splitting, so "1 onion, chopped" stays one entry.
  if (!splitCommas) {
    if (!text.empty()) out.push_back(text);
    return;
  }
  // TextOf has already cleaned a string as HTML, so the pieces are cleaned as plain text. Reading
  // them as HTML a second time could change characters that only look like markup.
  AppendPieces(text, ',', false, out);
}

// A missing key and a JSON null both give nullptr, so the callers' fallbacks cover both. The
// pointer leads into node and is valid only while that document lives unchanged.
const json* Field(const json& node, const char* key) {
  auto it = node.find(key);
  return it == node.end() || it->is_null() ? nullptr : &*it;
}

// Steps: a text (its lines, or its paragraphs when it is HTML), HowToStep, HowToSection (its name,
// then its steps), ItemList, or arrays of them.
void AppendSteps(const json& v, std::vector<std::string>& out) {
  if (v.is_array()) {
    for (const json& e : v) AppendSteps(e, out);
    return;
  }
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    // Paragraph breaks of the text: line ends, and HTML's paragraphs and line breaks.
    std::string marked;
    marked.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\n') {
        // The marker takes the place of the line end. AppendPieces splits on it below, so it must
        // be a character that recipe text does not normally use.
        marked += '\x01';
        continue;
      }
      if (s[i] == '<') {
        // Five characters are enough for the longest prefix tested, and substr shortens itself
        // near the end of the text. The marker goes in front of the tag and the tag stays:
        // "Mix<br>Bake" is split into "Mix" and "<br>Bake", and cleaning as HTML then deals with
        // the tag.
        std::string tag = Lower(std::string_view(s).substr(i, 5));
        if (tag.rfind("<br", 0) == 0 || tag.rfind("</p", 0) == 0 || tag.rfind("</li", 0) == 0) marked += '\x01';
      }
      marked += s[i];
    }
    AppendPieces(marked, '\x01', true, out);
    return;
  }
  if (!v.is_object()) return;
  if (HasType(v, "HowToSection") || HasType(v, "ItemList")) {
    if (const json* name = Field(v, "name")) {
      std::string text = TextOf(*name);
      // The colon marks the name as a heading among the steps: "Sauce" becomes "Sauce:", while
      // "Sauce:" stays as it is. The test for empty text must come first, because back() needs a
      // character.
      if (!text.empty()) out.push_back(text + (text.back() == ':' ? "" : ":"));
    }
    if (const json* items = Field(v, "itemListElement")) AppendSteps(*items, out);
    return;
  }
  // For any other object the text wins over the name, and nested items are followed only when both
  // are missing or null. The value goes through AppendSteps again, so a step text of several lines
  // gives several entries.
  const json* text = Field(v, "text");
  if (!text) text = Field(v, "name");
  if (text) AppendSteps(*text, out);
  else if (const json* items = Field(v, "itemListElement")) AppendSteps(*items, out);
}

std::string YieldOf(const json* v) {
  if (!v) return "";
  if (v->is_array()) {
    // ["4", "4 servings"]: the first that says more than a number, else the first.
    std::string first;
    for (const json& e : *v) {
      std::string t = TextOf(e);
      if (t.empty()) continue;
      if (first.empty()) first = t;
      // For "4" nothing is found outside digits, points and blanks, so it is only remembered. "4
      // servings" has an "s" and is returned at once. With "4" and "6" the answer is "4".
      if (t.find_first_not_of("0123456789. ") != std::string::npos) return t;
    }
    return first;
  }
  return TextOf(*v);
}

ForeignRecipe RecipeOf(const json& node, const std::string& pageUrl) {
  ForeignRecipe r;
  // A recipe this program exported comes back as it was stored.
  const json* publisher = Field(node, "sdPublisher");
  const json* name = Field(node, "name");
  const json* keywords = Field(node, "keywords");
  const json* text = Field(node, "text");
  const json* publisherName = publisher && publisher->is_object() ? Field(*publisher, "name") : nullptr;
  if (publisherName && publisherName->is_string() && publisherName->get_ref<const std::string&>() == kJsonPublisher &&
      name && name->is_string() &&
      keywords && keywords->is_string() && text && text->is_string()) {
    // These strings are copied without TextOf, so no cleaning touches their spacing or markup-like
    // characters. The other fields keep their defaults. If one of the required fields is missing
    // or no string, the recipe is read the ordinary way below.
    r.exact = true;
    r.title = name->get<std::string>();
    r.exactCategories = keywords->get<std::string>();
    r.exactText = text->get<std::string>();
    return r;
  }
  if (const json* name = Field(node, "name")) r.title = TextOf(*name);
  if (r.title.empty())
    if (const json* name = Field(node, "headline")) r.title = TextOf(*name);
  // Category, cuisine and keywords all go into one list in this order, and a word found in two of
  // them is entered twice.
  AppendList(Field(node, "recipeCategory"), r.categories, true);
  AppendList(Field(node, "recipeCuisine"), r.categories, true);
  AppendList(Field(node, "keywords"), r.categories, true);
  r.yield = YieldOf(Field(node, "recipeYield"));
  if (r.yield.empty()) r.yield = YieldOf(Field(node, "yield"));
  const json* ingredients = Field(node, "recipeIngredient");
  // This fallback needs the field to be missing or null, so an empty recipeIngredient array still
  // counts as present. The yield above falls back whenever its text comes out empty.
  if (!ingredients) ingredients = Field(node, "ingredients");
  AppendList(ingredients, r.ingredients, false);
  if (const json* steps = Field(node, "recipeInstructions")) AppendSteps(*steps, r.directions);

  std::string url;
  if (const json* u = Field(node, "url")) url = TextOf(*u);
  // The recipe's own url comes first, then the page's address. An @id serves last, and only when
  // it starts with "http", since an id may be a mere label inside the document.
  if (url.empty()) url = pageUrl;
  if (url.empty())
    if (const json* id = Field(node, "@id"); id && id->is_string() && id->get_ref<const std::string&>().rfind("http", 0) == 0)
      url = id->get<std::string>();
  std::vector<std::string> authors;
  AppendList(Field(node, "author"), authors, false);
  std::string author;
  for (const std::string& a : authors) author += (author.empty() ? "" : ", ") + a;
  if (!url.empty()) r.source = "Source: " + url;
  // With both parts the line reads "Source: ...; author: ...", and with an author alone "Author:
  // ...". Several authors are joined by commas.
  if (!author.empty()) r.source += (r.source.empty() ? "Author: " : "; author: ") + author;
  return r;
}

// Every Recipe in a JSON-LD value, in document order; a Recipe's own parts are not searched.
void FindRecipes(const json& v, const std::string& pageUrl, std::vector<ForeignRecipe>& out) {
  if (v.is_array()) {
    for (const json& e : v) FindRecipes(e, pageUrl, out);
  } else if (v.is_object()) {
    if (HasType(v, "Recipe")) {
      out.push_back(RecipeOf(v, pageUrl));
      return;
    }
    // Every key is followed, so no list of containers such as @graph is needed. Arrays keep their
    // order, while nlohmann::json visits an object's members sorted by key.
    for (const auto& [key, value] : v.items())
      if (value.is_object() || value.is_array()) FindRecipes(value, pageUrl, out);
  }
}

// The node must be an element, because v is a union. The result is null when the attribute is
// absent, and it belongs to the Gumbo tree, so it must be copied before the tree is destroyed.
const char* Attribute(const GumboNode* node, const char* name) {
  const GumboAttribute* a = gumbo_get_attribute(&node->v.element.attributes, name);
  return a ? a->value : nullptr;
}

struct PageParts {
  std::vector<std::string> scripts;  // JSON-LD texts
  std::string url;                   // canonical link or og:url
};

void Walk(const GumboNode* node, PageParts& parts) {
  if (node->type != GUMBO_NODE_ELEMENT) return;
  const GumboElement& e = node->v.element;
  if (e.tag == GUMBO_TAG_SCRIPT) {
    const char* type = Attribute(node, "type");
    // Searching for a part of the type also accepts "application/ld+json; charset=utf-8".
    if (type && Lower(type).find("ld+json") != std::string::npos) {
      std::string text;
      for (unsigned i = 0; i < e.children.length; ++i) {
        auto* child = static_cast<const GumboNode*>(e.children.data[i]);
        if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_CDATA || child->type == GUMBO_NODE_WHITESPACE)
          text += child->v.text.text;
      }
      parts.scripts.push_back(std::move(text));
    }
    return;
  }
  // The first address that is not empty wins, whether it comes from a canonical link or from
  // og:url.
  if (e.tag == GUMBO_TAG_LINK && parts.url.empty()) {
    const char* rel = Attribute(node, "rel");
    const char* href = Attribute(node, "href");
    if (rel && href && Lower(rel) == "canonical") parts.url = href;
  }
  if (e.tag == GUMBO_TAG_META && parts.url.empty()) {
    const char* property = Attribute(node, "property");
    const char* content = Attribute(node, "content");
    if (property && content && Lower(property) == "og:url") parts.url = content;
  }
  for (unsigned i = 0; i < e.children.length; ++i) Walk(static_cast<const GumboNode*>(e.children.data[i]), parts);
}

// The encoding a page names in its first 1024 bytes (a meta charset or http-equiv); when it names
// none, UTF-8 when its bytes are valid UTF-8, else Windows-1252, as browsers take it.
TextEncoding PageEncoding(std::string_view page) {
  // The byte order mark outranks any charset the page names.
  if (page.substr(0, 3) == "\xEF\xBB\xBF") return TextEncoding::Utf8;
  std::string head = Lower(page.substr(0, 1024));
  size_t at = head.find("charset");
  while (at != std::string::npos) {
    // Seven is the length of "charset". Skipping blanks, equals signs and quotes handles both
    // charset=utf-8 and charset="utf-8".
    size_t v = at + 7;
    while (v < head.size() && (head[v] == ' ' || head[v] == '=' || head[v] == '"' || head[v] == '\'')) ++v;
    size_t end = v;
    while (end < head.size() && (std::isalnum(static_cast<unsigned char>(head[end])) || head[end] == '-' || head[end] == '_')) ++end;
    std::string name = head.substr(v, end - v);
    if (name == "utf-8" || name == "utf8") return TextEncoding::Utf8;
    if (name == "windows-1252" || name == "iso-8859-1" || name == "latin1" || name == "us-ascii" || name == "iso-8859-15")
      return TextEncoding::Cp1252;
    // A name not listed above does not settle the question. The search goes on behind it, and
    // since end is at least at + 7 it always moves forward.
    at = head.find("charset", end);
  }
  return IsValidUtf8(page) ? TextEncoding::Utf8 : TextEncoding::Cp1252;
}

void ParseJsonLd(std::string_view text, const std::string& pageUrl, WebRecipes& out, bool& anyParsed) {
  // The last argument turns exceptions off, so a text that does not parse comes back as a
  // discarded value.
  json doc = json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded()) return;
  // The flag is only ever set, never cleared, so one script that parses is enough to change the
  // error message of the whole page.
  anyParsed = true;
  FindRecipes(doc, pageUrl, out.recipes);
}

}  // namespace

WebRecipes ReadWebPageRecipes(std::string_view page) {
  WebRecipes out;
  const TextEncoding encoding = PageEncoding(page);
  out.encoding = EncodingName(encoding);
  // Gumbo expects UTF-8, so the conversion comes first. Its tree can point into this buffer, which
  // therefore has to outlive the tree.
  std::string utf8 = ToUtf8(page, encoding);
  GumboOutput* parsed = gumbo_parse_with_options(&kGumboDefaultOptions, utf8.data(), utf8.size());
  PageParts parts;
  Walk(parsed->root, parts);
  // Walk has copied the scripts and the address into strings, so the tree can go before the JSON
  // is read.
  gumbo_destroy_output(&kGumboDefaultOptions, parsed);
  bool anyParsed = false;
  // The scripts are parsed only after the whole walk, so an address that stands after a script in
  // the page still reaches its recipes.
  for (const std::string& script : parts.scripts) ParseJsonLd(script, parts.url, out, anyParsed);
  if (out.recipes.empty())
    out.error = parts.scripts.empty() ? "no JSON-LD in the page"
                : anyParsed           ? "no schema.org Recipe in the page's JSON-LD"
                                      : "the page's JSON-LD does not parse";
  return out;
}

WebRecipes ReadJsonRecipes(std::string_view text) {
  WebRecipes out;
  const TextEncoding encoding = IsValidUtf8(text) ? TextEncoding::Utf8 : TextEncoding::Cp1252;
  out.encoding = EncodingName(encoding);
  // The byte order mark is itself valid UTF-8, so judging the encoding with it in place gives the
  // same answer as without it.
  std::string utf8 = ToUtf8(text.substr(0, 3) == "\xEF\xBB\xBF" ? text.substr(3) : text, encoding);
  bool anyParsed = false;
  // A JSON file has no page address, so a recipe's source rests on its own url or @id.
  ParseJsonLd(utf8, "", out, anyParsed);
  if (out.recipes.empty()) out.error = anyParsed ? "no schema.org Recipe in the JSON" : "the JSON does not parse";
  return out;
}

bool LooksLikeRecipeData(std::string_view bytes) {
  for (size_t at = bytes.find("Recipe"); at != std::string_view::npos; at = bytes.find("Recipe", at + 6)) {
    // "@type": "Recipe", "@type":["Recipe"], "http://schema.org/Recipe"
    size_t before = at;
    // Walks back over the punctuation between key and value. In "@type": "Recipe" it passes a
    // quote, a blank, a colon and a quote, and stops right behind @type, whose five characters are
    // then compared.
    while (before > 0 && (bytes[before - 1] == ' ' || bytes[before - 1] == '"' || bytes[before - 1] == '[' ||
                          bytes[before - 1] == '/' || bytes[before - 1] == ':'))
      --before;
    if (before >= 5 && bytes.substr(before - 5, 5) == "@type") return true;
    if (at >= 11 && bytes.substr(at - 11, 11) == "schema.org/") return true;
  }
  return false;
}

}  // namespace plumo::exchange
