#pragma once
// The database files in a program directory: PLUMO.IDX (sorted index of RecipeRecords),
// PLUMO.DRC (recipe texts end to end, lines ended by CR LF) and PLUMO.CAT (category names).
// Every operation takes the program directory (ending in '/') and opens and closes its files.
// This engine neither draws nor polls input.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "db/recipe_record.h"
#include "platform/progress.h"

namespace plumo::db {

inline constexpr const char* kIndexFile = "PLUMO.IDX";
inline constexpr const char* kTextFile = "PLUMO.DRC";
inline constexpr const char* kCategoryFile = "PLUMO.CAT";
inline constexpr const char* kIndexTempFile = "T PLUMO.IDX";

// Category names in list order: names.front() is the list's first node.
struct CategoryList {
  std::deque<std::string> names;
};

struct TitlePosition {
  int32_t position = 0;
  bool duplicate = false;
};

struct TextPlace {
  int32_t textOffset = 0;
  int32_t textLength = 0;
};

int32_t CountRecipes(const std::string& dir);

// Record `position` of the index; false when it does not exist.
bool ReadIndexRecord(const std::string& dir, int32_t position, RecipeRecord& out);
// The whole index in order (a trailing partial record is ignored).
std::vector<RecipeRecord> ReadIndex(const std::string& dir);

// Lines of a recipe text: LF ends a line, CR is dropped, an unfinished last line is dropped,
// lines are cut to 255 characters. A range outside PLUMO.DRC reads what exists.
std::vector<std::string> ReadRecipeText(const std::string& dir, const RecipeRecord& record);
// Splits raw text bytes the same way (for callers that read the bytes themselves).
std::vector<std::string> SplitTextLines(const char* data, size_t size);

// Appends the lines, each followed by CR LF, to PLUMO.DRC (created when missing).
TextPlace AppendRecipeText(const std::string& dir, const std::vector<std::string>& lines);

// Where a record with this title is inserted (coarse steps of 50, then fine), and whether a
// record with exactly this title is there.
TitlePosition FindTitlePosition(const std::string& dir, const std::string& title);
// The same search over an index held in memory; gives the same answer as on the file.
TitlePosition FindTitlePosition(const std::vector<RecipeRecord>& index, const std::string& title);

// Inserts the record at `position`, rewriting the index through "T PLUMO.IDX".
void InsertIndexRecord(const std::string& dir, const RecipeRecord& record, int32_t position);

// Creates PLUMO.IDX empty when missing.
void EnsureIndexExists(const std::string& dir);

// Rewrites PLUMO.CAT from the index: every category name (lower case) once, in descending byte
// order. Reports (records done, record count) after each record when progress is given.
void RebuildCategoryFile(const std::string& dir, const platform::Progress& progress = {});

// Loads PLUMO.CAT (created empty when missing); each new name goes to the front of the list.
void LoadCategoryList(const std::string& dir, CategoryList& list);

}  // namespace plumo::db
