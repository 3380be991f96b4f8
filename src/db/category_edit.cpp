// Adding, removing and renaming one name in a record's categories string.
#include "db/category_edit.h"

#include "db/categories.h"

namespace plumo::db {
namespace {

bool IsSeparator(char c) { return c == ' ' || c == ','; }

void AppendName(std::string& categories, std::string_view name) {
  if (!categories.empty()) categories += ", ";
  categories += CapitalizedName(name);
  // The limit applies to the whole string, so the new name loses its end first: after 55 old
  // characters, ", Dessert" leaves only ", Des".
  if (categories.size() > static_cast<size_t>(kFieldCapacity)) categories.resize(kFieldCapacity);
}

// Cuts the name found at `pos` and the separators after it, then the separators at the end.
void CutNameAt(std::string& categories, size_t pos, size_t length) {
  // Cutting "Main" from "Soup, Main, Fish" moves `end` from 10 to 12 and leaves "Soup, Fish".
  // Cutting "Fish" leaves "Soup, Main, ", whose end is then trimmed.
  size_t end = pos + length;
  while (end < categories.size() && IsSeparator(categories[end])) ++end;
  categories.erase(pos, end - pos);
  while (!categories.empty() && IsSeparator(categories.back())) categories.pop_back();
}

}  // namespace

size_t FindCategoryName(std::string_view categories, std::string_view name) {
  // Only the categories are folded, so `name` must come in lower case to match. Folding keeps the
  // length, so the returned position is valid in the caller's unfolded string.
  const std::string folded = FoldLower(categories);
  const size_t n = folded.size();
  size_t i = 0;
  while (i < n) {
    while (i < n && IsSeparator(folded[i])) ++i;
    const size_t start = i;
    while (i < n && folded[i] != ',') ++i;
    if (i > start && std::string_view(folded).substr(start, i - start) == name) return start;
  }
  return std::string::npos;
}

std::string CapitalizedName(std::string_view name) {
  std::string out(name);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

void AddCategoryName(std::string& categories, std::string_view name) {
  if (FindCategoryName(categories, name) != std::string::npos) return;
  AppendName(categories, name);
}

void RemoveCategoryName(std::string& categories, std::string_view name) {
  const size_t pos = FindCategoryName(categories, name);
  // A match covers the whole name, so its size is the length to cut. Only the first match goes; a
  // repeat stays.
  if (pos != std::string::npos) CutNameAt(categories, pos, name.size());
}

void RenameCategoryName(std::string& categories, std::string_view oldName, std::string_view newName) {
  const size_t pos = FindCategoryName(categories, oldName);
  if (pos == std::string::npos) return;
  // Cutting first frees room under the 60 limit and moves the renamed entry to the end: renaming
  // "soup" to "stew" turns "Soup, Fish" into "Fish, Stew".
  CutNameAt(categories, pos, oldName.size());
  AppendName(categories, newName);
}

}  // namespace plumo::db
