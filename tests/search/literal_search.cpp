/*
 * Runs a recipe search the slow, direct way and writes the matches to a menu file. The three
 * fields are folded to lower case and cut into phrases, and lists of pointers to those phrases are
 * built once per run. Records are then taken in index order, judged against the lists, and
 * appended to the menu as soon as they match, so the menu keeps the order of the index. The phrase
 * vectors own the strings and must outlive the lists.
 */
#include "literal_search.h"

#include <forward_list>
#include <vector>

#include "db/categories.h"
#include "db/database.h"
#include "db/menu_file.h"
#include "support/locked.h"

namespace plumo::search::testing {
namespace {

// The separators of whole words, character by character as listed.
const std::string kWordDelimiters = " ,./?;:'\"()!@#$%^&*{}[]-+=_|\\`~<>";

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

// The field folded in place, then cut into phrases at the commas.
std::vector<std::string> SplitPhrases(std::string& field) {
  // The caller's string is changed too, so callers pass a copy they can spare.
  field = Lower(field);
  std::vector<std::string> phrases;
  size_t i = 0;
  // Spaces are skipped only at the start of a phrase: "egg ,sugar" gives "egg " and "sugar", while
  // " , ,, " gives none.
  while (i < field.size()) {
    while (i < field.size() && (field[i] == ' ' || field[i] == ',')) ++i;
    std::string phrase;
    while (i < field.size() && field[i] != ',') phrase += field[i++];
    if (!phrase.empty()) phrases.push_back(phrase);
  }
  return phrases;
}

bool IsDelimiter(char c) { return kWordDelimiters.find(c) != std::string::npos; }

// A plain search for the first occurrence; with whole words only that one is judged.
bool PhraseFound(const std::string& text, const std::string& phrase, bool whole) {
  size_t at = std::string::npos;
  // Adding on the left keeps the unsigned sizes from wrapping when the phrase is longer than the
  // text.
  for (size_t i = 0; i + phrase.size() <= text.size(); ++i) {
    if (text.compare(i, phrase.size(), phrase) == 0) {
      at = i;
      break;
    }
  }
  if (at == std::string::npos) return false;
  if (!whole) return true;
  // "soupy soup" with "soup": at is 0 and end is 4, where 'y' is no delimiter, so the answer is
  // false although a separate word follows.
  const size_t end = at + phrase.size();
  return (at == 0 || IsDelimiter(text[at - 1])) && (end == text.size() || IsDelimiter(text[end]));
}

// A phrase list: nodes pointing at phrase strings owned elsewhere.
using PhraseList = std::forward_list<const std::string*>;

PhraseList MakeList(const std::vector<std::string>& phrases) {
  PhraseList list;
  auto tail = list.before_begin();
  for (const auto& p : phrases) tail = list.insert_after(tail, &p);
  return list;
}

// An empty list gives false here but true in AllIn, so a blank field neither satisfies an
// any-search nor blocks an all-search.
bool AnyIn(const std::string& text, const PhraseList& list, bool whole) {
  for (const std::string* p : list)
    if (PhraseFound(text, *p, whole)) return true;
  return false;
}

bool AllIn(const std::string& text, const PhraseList& list, bool whole) {
  for (const std::string* p : list)
    if (!PhraseFound(text, *p, whole)) return false;
  return true;
}

bool AnyAnywhere(const std::string& dir, const db::RecipeRecord& r, const PhraseList& list, bool whole) {
  // Without phrases the text would be read for nothing.
  if (list.empty()) return false;
  if (AnyIn(Lower(r.title), list, whole)) return true;
  if (AnyIn(Lower(r.categories), list, whole)) return true;
  for (const auto& line : db::ReadRecipeText(dir, r))
    if (AnyIn(Lower(line), list, whole)) return true;
  return false;
}

void RemoveFound(PhraseList& work, const std::string& text, bool whole) {
  work.remove_if([&](const std::string* p) { return PhraseFound(text, *p, whole); });
}

bool AllAnywhere(const std::string& dir, const db::RecipeRecord& r, const PhraseList& list, bool whole) {
  // Found phrases are struck from this copy, so each may turn up in a different place; the
  // caller's list stays whole for the next record.
  PhraseList work(list);  // a shallow copy: new nodes, shared strings
  RemoveFound(work, Lower(r.title), whole);
  RemoveFound(work, Lower(r.categories), whole);
  if (!work.empty()) {
    for (const auto& line : db::ReadRecipeText(dir, r)) {
      RemoveFound(work, Lower(line), whole);
      if (work.empty()) break;
    }
  }
  return work.empty();
}

}  // namespace

void RunLiteralSearch(const std::string& dir, const std::string& menuPath, LiteralSearch f) {
  const std::vector<std::string> titleP = SplitPhrases(f.title);
  const std::vector<std::string> catP = SplitPhrases(f.category);
  const std::vector<std::string> anyP = SplitPhrases(f.anywhere);
  const PhraseList titles = MakeList(titleP), cats = MakeList(catP), anywhere = MakeList(anyP);
  // Needed for any-searches, where three empty lists would otherwise match no record.
  const bool everything = titles.empty() && cats.empty() && anywhere.empty();
  db::CreateMenuFile(test_support::LockedFor(menuPath), menuPath, "search");
  const int32_t total = db::CountRecipes(dir);
  for (int32_t i = 0; i < total; ++i) {
    // The default of -1 never equals i, so the loop then runs to the end.
    if (i == f.stopBeforeRecord) break;
    db::RecipeRecord r;
    db::ReadIndexRecord(dir, i, r);
    bool match;
    if (everything) {
      match = true;
    } else if (f.anyMatch) {
      match = AnyIn(Lower(r.title), titles, f.wholeWords) ||
              AnyIn(Lower(r.categories), cats, f.wholeWords) ||
              AnyAnywhere(dir, r, anywhere, f.wholeWords);
    } else {
      match = AllIn(Lower(r.title), titles, f.wholeWords) &&
              AllIn(Lower(r.categories), cats, f.wholeWords) &&
              AllAnywhere(dir, r, anywhere, f.wholeWords);
    }
    if (match) db::AppendMenuEntry(test_support::LockedFor(menuPath), menuPath, r);
  }
}

}  // namespace plumo::search::testing
