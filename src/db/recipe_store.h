#pragma once
// Storing what the recipe window's editor holds: a new recipe appended to a menu and inserted in
// the index, or an edited recipe written over every copy of its old key. Each store appends the
// text to PLUMO.DRC (dead bytes until referred to), writes the new index (and for a new recipe the
// new menu) completely under temporary names, then decides the whole change through the journal
// (db/journal.h): a kill at any instant leaves the database as it was before or after the store.
// This engine neither draws nor polls input; it
// runs under the caller's LockedDirectory (db/locked_directory.h).
#include <cstdint>
#include <string>
#include <vector>

#include "db/locked_directory.h"
#include "db/recipe_record.h"
#include "platform/failure.h"
#include "platform/own_files.h"

namespace plumo::db {

// The temporary name of the rewritten index (the menu rewrites' "TEMP 1.MNU").
inline constexpr const char* kRecipeIndexTemp = platform::kRewriteTempFile;

struct RecipeStoreResult {
  platform::Failure failure;  // set when the store failed: the file and the errno; nothing stored
  bool ok() const { return !failure; }
  RecipeRecord record;    // the record stored
  int32_t menuEntries = 0;   // StoreNewRecipe: entries of the menu afterwards
  int32_t copiesChanged = 0; // StoreEditedRecipe: menu entries that took the new record
  int32_t menusChanged = 0;  // StoreEditedRecipe: menu files written
  int32_t recipeCount = 0;   // records of PLUMO.IDX afterwards
};

// The record of the editor's lines, without its text place: the title from line 1 and the
// categories from line 2, each from its 13th character and cut to 60.
RecipeRecord RecordFromLines(const std::vector<std::string>& lines);
// The text of the editor's lines: lines 3 to the last.
std::vector<std::string> TextOfLines(const std::vector<std::string>& lines);

// A new recipe: its text appended, the record appended to the menu at menuPath (a menu file of
// the program directory) and inserted in PLUMO.IDX before the first record whose title is greater
// than or equal to its own.
RecipeStoreResult StoreNewRecipe(const LockedDirectory& dir, const std::string& menuPath,
                                 const std::vector<std::string>& lines);

// An edit of entry `entry` (from 1) of the menu at menuPath: its text appended (a new key), the
// new record written over every entry of every menu that carries the old key, and PLUMO.IDX
// rewritten without the old key's records and with the new record before the first record whose
// title is greater than its own (after equal titles).
RecipeStoreResult StoreEditedRecipe(const LockedDirectory& dir, const std::string& menuPath, int32_t entry,
                                    const std::vector<std::string>& lines);

}  // namespace plumo::db
