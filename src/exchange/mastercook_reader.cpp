// Reading MasterCook's text and XML exports.
#include "exchange/mastercook_reader.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "exchange/text_encoding.h"

namespace plumo::exchange {
namespace {

// Strips blanks, tabs and carriage returns at both ends; a line feed stays and ends the stripping.
std::string Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return std::string(s);
}

std::string Squeezed(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == ' ' || c == '\t') continue;
    out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  return out;
}

// The lines are views into `text`, which must outlive them. "a\r\nb\n" gives "a" and "b": the
// final line end adds no empty line, while empty lines in between are kept because they separate
// paragraphs and end the ingredients.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    from = end + 1;
  }
  return lines;
}

// "Categories    : Desserts          Cakes": names apart by two blanks or more.
void SplitColumns(std::string_view value, std::vector<std::string>& out) {
  size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && value[i] == ' ') ++i;
    // A single blank belongs to the name, so "Main Dish  Cakes" gives "Main Dish" and "Cakes".
    // Without a further gap the name runs to the end of the value.
    size_t end = value.find("  ", i);
    if (end == std::string_view::npos) end = value.size();
    std::string name = Trim(value.substr(i, end - i));
    if (!name.empty()) out.push_back(name);
    i = end;
  }
}

// The value of "Label : value" when the line starts with the label (blanks before the colon).
bool FieldValue(std::string_view line, std::string_view label, std::string& value) {
  if (line.substr(0, label.size()) != label) return false;
  std::string_view rest = line.substr(label.size());
  size_t colon = rest.find(':');
  // Only blanks may stand between label and colon, so the label "Source" does not match "Sources:
  // x". The first colon ends the label, and later ones stay in the value. On false, `value` is
  // left as it was.
  if (colon == std::string_view::npos || rest.substr(0, colon).find_first_not_of(' ') != std::string_view::npos) return false;
  value = Trim(rest.substr(colon + 1));
  return true;
}

// Leaves out empty parts together with their blanks: "1/2", "cup", "butter" and "softened" give
// "1/2 cup butter -- softened", and an item alone gives just the item.
std::string JoinIngredient(const std::string& amount, const std::string& unit, const std::string& item,
                           const std::string& preparation) {
  std::string line = amount;
  for (const std::string* part : {&unit, &item}) {
    if (part->empty()) continue;
    if (!line.empty()) line += ' ';
    line += *part;
  }
  if (!preparation.empty()) line += (line.empty() ? "-- " : " -- ") + preparation;
  return line;
}

// Both values give "Recipe by: A; source: B", and a source alone gives "Source: B". With neither,
// the field stays empty.
void AddSource(ForeignRecipe& r, const std::string& by, const std::string& source) {
  if (!by.empty()) r.source = "Recipe by: " + by;
  if (!source.empty()) r.source += (r.source.empty() ? "Source: " : "; source: ") + source;
}

// Takes one block whose first line is the header and reads it with a single index that only moves
// forward: title, fields, ingredients, then directions and what follows them. Each part starts
// where the one before it stopped, so the order of the loops matters. If the rule of dashes is
// missing, the field loop uses up the block and no ingredients or directions are read.
ForeignRecipe TextRecipe(const std::vector<std::string_view>& lines) {
  ForeignRecipe r;
  std::string by, source, value;
  size_t i = 1;  // after the header
  while (i < lines.size() && Trim(lines[i]).empty()) ++i;
  if (i < lines.size()) r.title = Trim(lines[i++]);
  // The fields, up to the ingredient table's rule of dashes.
  for (; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (line.rfind("--------", 0) == 0) {
      ++i;
      break;
    }
    if (FieldValue(line, "Recipe By", value)) by = value;
    else if (FieldValue(line, "Serving Size", value)) {
      // Another field can share this line, so the value is cut at the first double blank: "8
      // Preparation Time :0:00" gives "8". A size of 0 counts as not given.
      std::string servings = Trim(value.substr(0, value.find("  ")));
      if (!servings.empty() && servings != "0") r.yield = servings + " servings";
    } else if (FieldValue(line, "Categories", value)) {
      SplitColumns(value, r.categories);
    } else if (!r.categories.empty() && line.rfind("              ", 0) == 0 && !Trim(line).empty() &&
               line.find(':') == std::string_view::npos) {
      // The 14 leading blanks and the lack of a colon, tested above, tell such a line from the
      // next field.
      SplitColumns(line, r.categories);  // the categories go on below their label
    }
  }
  // Ingredients: amount (columns 1-8), measure (11-22), ingredient (25 on), to an empty line.
  for (; i < lines.size() && !Trim(lines[i]).empty(); ++i) {
    std::string_view line = lines[i];
    // The check on `from` is needed because substr throws when it starts past the end of a short
    // line.
    auto column = [&](size_t from, size_t n) { return from < line.size() ? Trim(line.substr(from, n)) : std::string(); };
    std::string amount = column(0, 8), unit = column(8, 14), item = column(22, std::string_view::npos);
    std::string preparation;
    // Only the first "--" splits the item, so later ones stay in the preparation. JoinIngredient
    // puts the separator back in one uniform spacing.
    if (size_t dashes = item.find("--"); dashes != std::string::npos) {
      preparation = Trim(std::string_view(item).substr(dashes + 2));
      item = Trim(std::string_view(item).substr(0, dashes));
    }
    r.ingredients.push_back(JoinIngredient(amount, unit, item, preparation));
  }
  // Directions: paragraphs apart by empty lines, up to the "- - - -" rule; then notes and the
  // source fields.
  std::string paragraph;
  // Until the rule has been seen, a line such as "Source: x" is ordinary text of the directions.
  bool afterRule = false;
  auto flush = [&] {
    if (!paragraph.empty()) r.directions.push_back(paragraph);
    paragraph.clear();
  };
  for (; i < lines.size(); ++i) {
    std::string line = Trim(lines[i]);
    if (line.rfind("- - - -", 0) == 0) {
      flush();
      afterRule = true;
      continue;
    }
    if (afterRule && (FieldValue(line, "Source", value) || FieldValue(line, "Copyright", value))) {
      // The value on the label's line, or on the line below it.
      if (value.empty() && i + 1 < lines.size() && lines[i + 1].rfind("  ", 0) == 0) value = Trim(lines[++i]);
      // The length check keeps a lone quotation mark from counting as both the opening and the
      // closing one.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      if (!value.empty()) source += (source.empty() ? "" : ", ") + value;
      continue;
    }
    if (line.empty()) {
      flush();
      continue;
    }
    if (afterRule && FieldValue(line, "NOTES", value)) line = "Notes: " + value;
    paragraph += (paragraph.empty() ? "" : " ") + line;
  }
  // The last paragraph may have no empty line after it, so it is closed here.
  flush();
  AddSource(r, by, source);
  return r;
}

// --- XML ---

// The document as a small tree of elements, built by expat.
struct Element {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;  // all text inside, children's included
  std::vector<std::unique_ptr<Element>> children;
  // Null only for the root. The children are separate heap objects, so this pointer holds while
  // the parent's list of children grows.
  Element* parent = nullptr;
};

// Expat's callbacks keep `at` on the innermost open element: Start adds a child and steps into it,
// End steps back out. The root is a nameless holder for the document's top element. As `at` points
// into the object itself, a builder must not be copied or moved once in use.
struct TreeBuilder {
  Element root;
  Element* at = &root;
  static void Start(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* b = static_cast<TreeBuilder*>(data);
    auto e = std::make_unique<Element>();
    e->name = name;
    // Expat passes names and values in turn, ended by a null pointer.
    for (size_t i = 0; attributes[i] && attributes[i + 1]; i += 2) e->attributes.emplace_back(attributes[i], attributes[i + 1]);
    e->parent = b->at;
    b->at->children.push_back(std::move(e));
    b->at = b->at->children.back().get();
  }
  static void End(void* data, const XML_Char*) {
    auto* b = static_cast<TreeBuilder*>(data);
    if (b->at->parent) b->at = b->at->parent;
  }
  // Expat may deliver one run of text in several calls, so each piece is appended. It goes to
  // every open element up to, but not including, the root, which makes the text of nested markup
  // part of its parent's in document order.
  static void Text(void* data, const XML_Char* text, int len) {
    auto* b = static_cast<TreeBuilder*>(data);
    for (Element* e = b->at; e != &b->root; e = e->parent) e->text.append(text, static_cast<size_t>(len));
  }
};

// Windows-1252, which expat does not know by itself.
int UnknownEncoding(void*, const XML_Char* name, XML_Encoding* info) {
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  // Refusing an encoding makes expat stop with an error, so the parse fails instead of misreading
  // the bytes.
  if (lower != "windows-1252" && lower != "cp1252") return XML_STATUS_ERROR;
  for (int b = 0; b < 256; ++b) {
    const char32_t c = Cp1252ToUnicode(static_cast<uint8_t>(b));
    // A byte whose lookup gives 0 becomes the replacement character; marking it invalid with -1
    // would make expat stop at that byte.
    info->map[b] = c == 0 ? 0xFFFD : static_cast<int>(c);
  }
  info->data = nullptr;
  // No converter is needed, since each byte stands for one whole character in the map.
  info->convert = nullptr;
  info->release = nullptr;
  return XML_STATUS_OK;
}

// A missing attribute and a blank one both give "", so callers need only one test.
std::string Prop(const Element& e, const char* name) {
  for (const auto& [key, value] : e.attributes)
    if (key == name) return Trim(value);
  return "";
}

std::string Content(const Element& e) { return Trim(e.text); }

bool Is(const Element& e, const char* name) { return e.name == name; }

// Paragraphs of a text that may hold line ends.
void AppendParagraphs(const std::string& text, std::vector<std::string>& out) {
  std::string paragraph;
  for (std::string_view line : Lines(text)) {
    std::string t = Trim(line);
    if (t.empty()) {
      if (!paragraph.empty()) out.push_back(paragraph);
      paragraph.clear();
      continue;
    }
    paragraph += (paragraph.empty() ? "" : " ") + t;
  }
  // Text that does not end in an empty line still has its last paragraph open here.
  if (!paragraph.empty()) out.push_back(paragraph);
}

// Looks at the direct children of the recipe element by name, in any order, and skips names it
// does not know. Yield and source are gathered first and set after the loop, because their final
// form depends on several elements.
ForeignRecipe XmlRecipe(const Element& rcp) {
  ForeignRecipe r;
  r.title = Prop(rcp, "name");
  std::string by = Prop(rcp, "author"), source, yield, servings;
  for (const auto& child : rcp.children) {
    const Element& n = *child;
    if (Is(n, "CatS")) {
      for (const auto& c : n.children)
        if (Is(*c, "CatT")) r.categories.push_back(Content(*c));
    } else if (Is(n, "Serv")) {
      servings = Prop(n, "qty");
    } else if (Is(n, "Yield")) {
      // The outer Trim removes the joining blank when quantity or unit is missing.
      yield = Trim(Prop(n, "qty") + " " + Prop(n, "unit"));
    } else if (Is(n, "IngR")) {
      std::string preparation;
      for (const auto& p : n.children)
        if (Is(*p, "IPrp")) preparation = Content(*p);
      r.ingredients.push_back(JoinIngredient(Prop(n, "qty"), Prop(n, "unit"), Prop(n, "name"), preparation));
    } else if (Is(n, "DirS")) {
      for (const auto& d : n.children)
        if (Is(*d, "DirT")) AppendParagraphs(Content(*d), r.directions);
    } else if (Is(n, "Note")) {
      std::vector<std::string> notes;
      AppendParagraphs(Content(n), notes);
      // Only the first paragraph of a note gets the label; the others follow as plain paragraphs.
      for (size_t k = 0; k < notes.size(); ++k) r.directions.push_back(k == 0 ? "Notes: " + notes[k] : notes[k]);
    } else if (Is(n, "Srce")) {
      source = Content(n);
    }
  }
  // A serving count wins over the yield wherever the two stand; with none, or with "0", the yield
  // is used, even if empty.
  r.yield = !servings.empty() && servings != "0" ? servings + " servings" : yield;
  AddSource(r, by, source);
  return r;
}

// Searches at any depth, so wrapper elements do not matter, but does not look inside a recipe for
// further ones.
void FindXmlRecipes(const Element& e, std::vector<ForeignRecipe>& out) {
  for (const auto& child : e.children) {
    if (Is(*child, "RcpE")) out.push_back(XmlRecipe(*child));
    else FindXmlRecipes(*child, out);
  }
}

}  // namespace

// Blanks and case are dropped before the search, so "*  Exported from  MasterCook  *" matches,
// also when indented or followed by more text.
bool IsMasterCookHeader(std::string_view line) {
  return Squeezed(line).find("*exportedfrommastercook") != std::string::npos;
}

bool HasMasterCookHeader(std::string_view bytes) {
  // Only the first 4096 bytes are searched, so a header that starts later, or is cut off there
  // before its last word, is not found.
  std::string_view head = bytes.substr(0, 4096);
  for (std::string_view line : Lines(head))
    if (IsMasterCookHeader(line)) return true;
  return false;
}

MasterCookRecipes ReadMasterCookText(std::string_view utf8) {
  MasterCookRecipes out;
  std::vector<std::string_view> lines = Lines(utf8);
  std::vector<std::string_view> block;
  // Runs one step past the last line so that the last block is closed by the same code as the
  // others.
  for (size_t i = 0; i <= lines.size(); ++i) {
    if (i == lines.size() || IsMasterCookHeader(lines[i])) {
      if (!block.empty()) out.recipes.push_back(TextRecipe(block));
      block.clear();
      if (i == lines.size()) break;
    }
    if (!block.empty() || IsMasterCookHeader(lines[i])) block.push_back(lines[i]);
  }
  if (out.recipes.empty()) out.error = "no \"* Exported from MasterCook *\" block";
  return out;
}

MasterCookRecipes ReadMasterCookXml(std::string_view xml) {
  MasterCookRecipes out;
  // Only the file's own bytes are read: expat loads no external entity or DTD without a handler.
  TreeBuilder tree;
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &tree);
  XML_SetElementHandler(parser, TreeBuilder::Start, TreeBuilder::End);
  XML_SetCharacterDataHandler(parser, TreeBuilder::Text);
  XML_SetUnknownEncodingHandler(parser, UnknownEncoding, nullptr);
  bool parsed = true;
  for (size_t at = 0; parsed;) {  // in pieces, as expat's lengths are int
    const size_t n = std::min<size_t>(xml.size() - at, 1 << 24);
    // The final flag goes with the piece that reaches the end: 40 MiB are passed as 16, 16 and 8.
    // Empty input still makes one final call of length 0, which expat reports as an error.
    parsed = XML_Parse(parser, xml.data() + at, static_cast<int>(n), at + n == xml.size()) == XML_STATUS_OK;
    at += n;
    if (at == xml.size()) break;
  }
  // The tree holds its own copies of names and text, so it outlives the parser.
  XML_ParserFree(parser);
  // What was read before an error still counts: a cut file keeps its whole recipes.
  FindXmlRecipes(tree.root, out.recipes);
  // An error is set only when no recipe was found; after a failed parse that still gave recipes,
  // `error` stays empty.
  if (out.recipes.empty()) out.error = parsed ? "no <RcpE> recipe in the XML" : "the XML does not parse";
  return out;
}

}  // namespace plumo::exchange
