#pragma once
// Category syntax: splitting a categories string into names, and ASCII case folding.
#include <string>
#include <string_view>
#include <vector>

namespace plumo::db {

// Folds A-Z to a-z; every other byte is kept.
std::string FoldLower(std::string_view s);

// Splits by the category syntax: skip runs of spaces and commas, then take everything up to the
// next comma as one name (inner and trailing spaces kept). Empty names are dropped. No folding.
std::vector<std::string> SplitCategories(std::string_view categories);

}  // namespace plumo::db
