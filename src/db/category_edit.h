#pragma once
// The three edits the maintenance operations make to a record's categories string: add a name,
// remove a name, rename a name. Names are found in the string folded to lower case, by the
// category syntax; the program writes lists as names joined by ", ", each added name beginning
// with an upper-case letter. Pure string work: no files.
#include <cstddef>
#include <string>
#include <string_view>

#include "db/recipe_record.h"

namespace plumo::db {

// Where the first name equal to `name` (byte for byte, trailing spaces count) starts in the
// categories string folded to lower case; npos when it is not among them.
size_t FindCategoryName(std::string_view categories, std::string_view name);

// The name with its first character raised when it is a to z.
std::string CapitalizedName(std::string_view name);

// When the name is not present: appends it capitalised ("old, Name", or "Name" alone on an empty
// string), cut to 60 characters.
void AddCategoryName(std::string& categories, std::string_view name);
// When present: cuts the name and the spaces and commas after it, then trailing commas and spaces.
void RemoveCategoryName(std::string& categories, std::string_view name);
// When the old name is present: removes it and appends the new one capitalised (without testing
// whether it is there already), cut to 60 characters.
void RenameCategoryName(std::string& categories, std::string_view oldName, std::string_view newName);

inline void AddCategoryName(RecipeRecord& record, std::string_view name) { AddCategoryName(record.categories, name); }
inline void RemoveCategoryName(RecipeRecord& record, std::string_view name) {
  RemoveCategoryName(record.categories, name);
}
inline void RenameCategoryName(RecipeRecord& record, std::string_view oldName, std::string_view newName) {
  RenameCategoryName(record.categories, oldName, newName);
}

}  // namespace plumo::db
