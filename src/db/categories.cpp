#include "db/categories.h"

namespace plumo::db {

std::string FoldLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::vector<std::string> SplitCategories(std::string_view categories) {
  std::vector<std::string> names;
  size_t i = 0;
  const size_t n = categories.size();
  while (i < n) {
    while (i < n && (categories[i] == ' ' || categories[i] == ',')) ++i;
    size_t start = i;
    while (i < n && categories[i] != ',') ++i;
    if (i > start) names.emplace_back(categories.substr(start, i - start));
  }
  return names;
}

}  // namespace plumo::db
