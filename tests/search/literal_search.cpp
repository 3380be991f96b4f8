#include "literal_search.h"

#include <forward_list>
#include <vector>

#include "db/categories.h"
#include "db/database.h"
#include "db/menu_file.h"
#include "search/phrase_matcher.h"

namespace plumo::search::testing {
namespace {

// A phrase list: nodes pointing at phrase strings owned elsewhere.
using PhraseList = std::forward_list<const std::string*>;

PhraseList MakeList(const std::vector<std::string>& phrases) {
  PhraseList list;
  auto tail = list.before_begin();
  for (const auto& p : phrases) tail = list.insert_after(tail, &p);
  return list;
}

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
  if (list.empty()) return false;
  if (AnyIn(db::FoldLower(r.title), list, whole)) return true;
  if (AnyIn(db::FoldLower(r.categories), list, whole)) return true;
  for (const auto& line : db::ReadRecipeText(dir, r))
    if (AnyIn(db::FoldLower(line), list, whole)) return true;
  return false;
}

void RemoveFound(PhraseList& work, const std::string& text, bool whole) {
  work.remove_if([&](const std::string* p) { return PhraseFound(text, *p, whole); });
}

bool AllAnywhere(const std::string& dir, const db::RecipeRecord& r, const PhraseList& list, bool whole) {
  PhraseList work(list);  // a shallow copy: new nodes, shared strings
  RemoveFound(work, db::FoldLower(r.title), whole);
  RemoveFound(work, db::FoldLower(r.categories), whole);
  if (!work.empty()) {
    for (const auto& line : db::ReadRecipeText(dir, r)) {
      RemoveFound(work, db::FoldLower(line), whole);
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
  const bool everything = titles.empty() && cats.empty() && anywhere.empty();
  db::CreateMenuFile(menuPath, "search");
  const int32_t total = db::CountRecipes(dir);
  for (int32_t i = 0; i < total; ++i) {
    if (i == f.stopBeforeRecord) break;
    db::RecipeRecord r;
    db::ReadIndexRecord(dir, i, r);
    bool match;
    if (everything) {
      match = true;
    } else if (f.anyMatch) {
      match = AnyIn(db::FoldLower(r.title), titles, f.wholeWords) ||
              AnyIn(db::FoldLower(r.categories), cats, f.wholeWords) ||
              AnyAnywhere(dir, r, anywhere, f.wholeWords);
    } else {
      match = AllIn(db::FoldLower(r.title), titles, f.wholeWords) &&
              AllIn(db::FoldLower(r.categories), cats, f.wholeWords) &&
              AllAnywhere(dir, r, anywhere, f.wholeWords);
    }
    if (match) db::AppendMenuEntry(menuPath, r);
  }
}

}  // namespace plumo::search::testing
