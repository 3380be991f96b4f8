#pragma once
// Menu files: record 0 is a header (menu name in the title field, tag in the categories field),
// records 1..n are copies of index records. Only files tagged "2menu2" are menus.
// This engine neither draws nor polls input and takes no lock: the writers take the caller's
// LockedDirectory (db/locked_directory.h); their paths are files of that directory.
// Writers return the failure (the file and the errno, or why they refused) of one that failed.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/locked_directory.h"
#include "db/recipe_record.h"
#include "platform/failure.h"
#include "platform/own_files.h"

namespace plumo::db {

inline constexpr const char* kMenuTag = "2menu2";
inline constexpr const char* kRebuiltMenuTag = "3menu3";
using platform::kImportMenuFile;
using platform::kMenuTempFile;
using platform::kSearchMenuFile;
inline constexpr const char* kSearchMenuName = "search";
inline constexpr const char* kImportMenuName = "import";
inline constexpr const char* kMenuExtension = ".MNU";

struct MenuHeader {
  std::string name;
  std::string tag;
};

// The header when the file at `path` is a menu (tag "2menu2"), else nothing.
std::optional<MenuHeader> IsMenuFile(const std::string& path);

// Calls action(full path, header) for every menu file of the directory: regular files whose
// names do not start with '.', in ascending byte order of their names. The database files are
// never menus, even when the first recipe's categories read "2menu2": renaming or erasing such a
// "menu" would lose the index.
void ForEachMenuFile(const std::string& dir,
                     const std::function<void(const std::string& path, const MenuHeader& header)>& action);

// The entries of a menu file (records from 1 on; a trailing partial record is ignored).
std::vector<RecipeRecord> ReadMenuEntries(const std::string& path);

// The 130 bytes of a menu header: name cut to 60, the tag, eight zero bytes.
RecordBytes MenuHeaderBytes(const std::string& name, const std::string& tag = kMenuTag);

// Creates or empties the file and writes the header: name cut to 60, tag "2menu2", zeros. A file
// it created is removed again when the header cannot be written.
platform::Failure CreateMenuFile(const LockedDirectory& dir, const std::string& path, const std::string& name);

// Writes a new header over record 0 (the entries stay as they are).
platform::Failure WriteMenuHeader(const LockedDirectory& dir, const std::string& path, const std::string& name,
                                  const std::string& tag = kMenuTag);

// Appends one entry after the last whole record of a menu file.
platform::Failure AppendMenuEntry(const LockedDirectory& dir, const std::string& path, const RecipeRecord& record);
// Appends many entries in one write.
platform::Failure AppendMenuEntries(const LockedDirectory& dir, const std::string& path,
                                    const std::vector<RecipeRecord>& records);

// Applies `change` to every entry with this key in every menu (and in PLUMO.IDX, from its
// record 0, when withIndex), writing each changed record in place.
platform::Failure UpdateEntriesByKey(const LockedDirectory& dir, int32_t key,
                                     const std::function<void(RecipeRecord&)>& change, bool withIndex);

// Rewrites the menu (or the index) at `path` through "TEMP M.MNU" without the recipes whose keys
// are entries of the menu at `dropMenuPath`; headers tagged "2menu2" are kept.
platform::Failure FilterMenuFile(const LockedDirectory& dir, const std::string& path, const std::string& dropMenuPath);

// Renames the menu file at path to newPath (made by MakeMenuFileName while the old file exists)
// and writes the new name into its header; the directory is synced. The failure names the old
// file when the rename fails, the new one when its header cannot be written.
platform::Failure RenameMenuFile(const LockedDirectory& dir, const std::string& path, const std::string& newPath,
                                 const std::string& name);
// Removes a menu file (not its recipes) and syncs the directory.
platform::Failure DeleteMenuFile(const LockedDirectory& dir, const std::string& path);

// Rewrites of one menu file made by the menu and recipe windows, one pass each, each through
// "TEMP 1.MNU" renamed over the file. Entries count from 1; record 0 is the header.
enum class CopyResult { kCopied, kAlreadyThere, kFailed };
// Inserts entry so that it becomes record p (after the last record when the file has fewer),
// unless an entry with its key is there. On kFailed, `failure` (when given) says why.
CopyResult InsertMenuEntry(const LockedDirectory& dir, const std::string& path, int position, const RecipeRecord& entry,
                           platform::Failure* failure = nullptr);
// Moves record o (from 1) so that it becomes record n; n is clamped into 1..count. Nothing is
// written when they agree.
platform::Failure MoveMenuEntry(const LockedDirectory& dir, const std::string& path, int o, int n);
// Drops record i (from 1); refused ("no entry i") when there is no such entry.
platform::Failure RemoveMenuEntry(const LockedDirectory& dir, const std::string& path, int i);
// Record i of a menu file (0 the header); false when it does not exist.
bool ReadMenuRecord(const std::string& path, int i, RecipeRecord& out);
// Entries of a menu file: its whole records minus the header; 0 when it cannot be read.
int32_t CountMenuEntries(const std::string& path);

// The full path of a new menu file for this name: up to 8 allowed characters + ".MNU", or
// MENU2.MNU, MENU3.MNU ... while that name exists or is IMPORT.MNU or SEARCH.MNU (in any case),
// which the import and the search write over. A stem that is empty or starts with '.' would
// make a file the directory scans never see, so it too goes to MENU2.MNU, MENU3.MNU ...
std::string MakeMenuFileName(const std::string& dir, const std::string& menuName);
// The name of a file of the program directory (dir ends in '/'), from its full path; empty when
// it lies elsewhere.
std::string NameInDir(const std::string& dir, const std::string& path);
// PLUMO.IDX, PLUMO.DRC and PLUMO.CAT.
bool IsDatabaseFileName(const std::string& name);
// Whether a character may stand in a file name made from a menu name.
bool IsMenuFileNameChar(unsigned char c);

}  // namespace plumo::db
