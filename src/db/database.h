#pragma once
// The database files in a program directory: PLUMO.IDX (sorted index of RecipeRecords),
// PLUMO.DRC (recipe texts end to end, lines ended by CR LF) and PLUMO.CAT (category names).
// Every operation takes the program directory (ending in '/') and opens and closes its files.
// This engine neither draws nor polls input, and takes no lock: the operations that write take the
// caller's LockedDirectory (db/locked_directory.h), held around the whole operation.
// Writers return the failure (the file and the errno) of an I/O failure, none on success; the GUI
// ignores it where nothing is lost, plumoctl reports it.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "db/locked_directory.h"
#include "db/recipe_record.h"
#include "platform/failure.h"
#include "platform/own_files.h"
#include "platform/progress.h"

namespace plumo::db {

// The names are those of the one table of the program's own files (platform/own_files.h).
using platform::kCategoryFile;
using platform::kCategoryTempFile;
using platform::kIndexFile;
using platform::kIndexTempFile;
using platform::kTextFile;
using platform::kImportMarkFile;
inline constexpr int kCopyBlockSize = 49152;  // index copies move blocks of this size
inline constexpr int kMaxLineLength = 255;    // characters kept of a text line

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
// The raw bytes of a recipe text: what of [textOffset, textOffset + textLength) lies inside
// PLUMO.DRC, read whole whatever its length. False (errno set) when PLUMO.DRC cannot be read.
bool ReadRecipeBytes(const std::string& dir, const RecipeRecord& record, std::string& out);

// Appends the lines, each followed by CR LF, to PLUMO.DRC (created when missing). An empty text
// (no lines) gets length 0 and is followed by a dead CR LF, so that its offset, the recipe key,
// is never also the key of the next text.
TextPlace AppendRecipeText(const LockedDirectory& dir, const std::vector<std::string>& lines);
// The same, telling whether every byte was written. A text that would end past offset 2^31 - 1
// cannot be given a key: it is refused (EFBIG) and nothing is written.
platform::Failure AppendRecipeText(const LockedDirectory& dir, const std::vector<std::string>& lines, TextPlace& place);

// Where a record with this title is inserted (coarse steps of 50, then fine), and whether a
// record with exactly this title is there.
TitlePosition FindTitlePosition(const std::string& dir, const std::string& title);
// The same search over an index held in memory. The coarse step is a binary search over the
// block starts, so the answer equals the file search's whenever the index is sorted.
TitlePosition FindTitlePosition(const std::vector<RecipeRecord>& index, const std::string& title);

// Inserts the record at `position`, rewriting the index through "T PLUMO.IDX".
// A position outside 0..count is clamped; a trailing partial record is not copied.
platform::Failure InsertIndexRecord(const LockedDirectory& dir, const RecipeRecord& record, int32_t position);

// Replaces PLUMO.IDX as a whole with these records, through "T PLUMO.IDX" (for callers that keep
// the index in memory during a long run).
platform::Failure WriteIndex(const LockedDirectory& dir, const std::vector<RecipeRecord>& records);

// Creates PLUMO.IDX empty when missing.
platform::Failure EnsureIndexExists(const LockedDirectory& dir);

// Rewrites PLUMO.CAT from the index: every category name (lower case) once, in descending byte
// order. Reports (records done, record count) after each record when progress is given.
// The file is replaced through "CAT T.MNU", so a failure leaves the old one. Callers reload their
// category lists afterwards.
platform::Failure RebuildCategoryFile(const LockedDirectory& dir, const platform::Progress& progress = {});

// Loads PLUMO.CAT (created empty when missing); each new name goes to the front of the list.
// A line ends at LF; a CR before it is dropped; at most 255 characters of a line are taken.
void LoadCategoryList(const LockedDirectory& dir, CategoryList& list);

}  // namespace plumo::db
