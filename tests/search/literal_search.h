#pragma once
// The search exactly as designed, written plainly to check the fast engine against: linked phrase
// lists copied per recipe, records read one at a time, texts read line by line only when needed,
// SEARCH.MNU created and appended to entry by entry.
#include <string>

namespace plumo::search::testing {

struct LiteralSearch {
  std::string title;
  std::string category;
  std::string anywhere;
  bool wholeWords = false;
  bool anyMatch = true;
  int stopBeforeRecord = -1;  // the stop test holds before this record (0-based); -1: never
};

// Reads the database of `dir` and writes the result menu to `menuPath`.
void RunLiteralSearch(const std::string& dir, const std::string& menuPath, LiteralSearch fields);

}  // namespace plumo::search::testing
