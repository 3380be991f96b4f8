// Splitting categories strings into names, comparing them without case, and the category file.
#include "db/categories.h"

#include <algorithm>

namespace plumo::db {

// Works byte by byte on a copy of the same length, so a position found in the result also fits the
// original string.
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
    // " Soup, ,Main Dish " gives "Soup" and "Main Dish ". Nothing is left to take only when the
    // skipped separators ran to the end.
    if (i > start) names.emplace_back(categories.substr(start, i - start));
  }
  return names;
}

void CategoryFileBuilder::AddFrom(std::string_view categories) {
  folded_.assign(categories);
  for (char& c : folded_)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const size_t n = folded_.size();
  size_t i = 0;
  while (i < n) {
    while (i < n && (folded_[i] == ' ' || folded_[i] == ',')) ++i;
    const size_t start = i;
    while (i < n && folded_[i] != ',') ++i;
    if (i == start) continue;
    const std::string_view name(folded_.data() + start, i - start);
    // The set must view the string in `names_`, not `folded_`, which the next record overwrites.
    if (seen_.find(name) == seen_.end()) seen_.insert(names_.emplace_back(name));
  }
}

void CategoryFileBuilder::Merge(const CategoryFileBuilder& other) {
  // Each missing name is copied into this builder's own `names_`, so no view into the other
  // builder is kept.
  for (std::string_view name : other.seen_)
    if (seen_.find(name) == seen_.end()) seen_.insert(names_.emplace_back(name));
}

std::string CategoryFileBuilder::FileBytes() const {
  std::vector<std::string_view> order(seen_.begin(), seen_.end());
  // The views compare bytes as unsigned, so names beginning with a byte above 127 come before
  // those beginning with a letter.
  std::sort(order.begin(), order.end(), [](std::string_view a, std::string_view b) { return b < a; });
  std::string out;
  for (std::string_view name : order) {
    out.append(name);
    out.append("\r\n");
  }
  return out;
}

}  // namespace plumo::db
