#pragma once
// Category syntax: splitting a categories string into names, ASCII case folding, and the
// category file PLUMO.CAT made from the records.
#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace plumo::db {

// Folds A-Z to a-z; every other byte is kept.
std::string FoldLower(std::string_view s);

// Splits by the category syntax: skip runs of spaces and commas, then take everything up to the
// next comma as one name (inner and trailing spaces kept). Empty names are dropped. No folding.
std::vector<std::string> SplitCategories(std::string_view categories);

// The one builder of PLUMO.CAT: every category name of the records added (folded to lower case,
// split by the category syntax) once, in descending byte order, each line ended by CR LF. The
// import, the rebuild of PLUMO.CAT and the maintenance operations all write its bytes.
class CategoryFileBuilder {
 public:
  // The categories field of one record.
  void AddFrom(std::string_view categories);
  // Every name another builder holds.
  void Merge(const CategoryFileBuilder& other);
  // The names in descending byte order, each followed by CR LF.
  std::string FileBytes() const;
  size_t size() const { return seen_.size(); }

 private:
  std::string folded_;            // room reused for each record's folded field
  std::deque<std::string> names_;  // never moves a name: `seen_` holds views of them
  std::unordered_set<std::string_view> seen_;
};

}  // namespace plumo::db
