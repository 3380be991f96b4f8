#pragma once
// The program directory's own files, named once: the database files, the fixed menus, the lock,
// the journal, the desktop file and every temporary name the operations write. The writers take
// their names from here, and so do recovery (which removes the temporaries), check (which reports
// them) and the output guard (which never lets an output land on any of them).
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace plumo::platform {

inline constexpr const char* kIndexFile = "PLUMO.IDX";
inline constexpr const char* kTextFile = "PLUMO.DRC";
inline constexpr const char* kCategoryFile = "PLUMO.CAT";
inline constexpr const char* kImportMenuFile = "IMPORT.MNU";
inline constexpr const char* kSearchMenuFile = "SEARCH.MNU";
inline constexpr const char* kLockFile = "PLUMO.LCK";
inline constexpr const char* kJournalFile = "PLUMO.JNL";
inline constexpr const char* kDesktopFile = "PLUMO.DSK";
// An import's committed batches not yet in the index (db/import_additions.h).
inline constexpr const char* kImportAdditionsFile = "PLUMO.ADD";
// The undo folder: the steps and the old versions of the files they replaced (db/undo.h).
inline constexpr const char* kUndoFolder = "PLUMO.UND";

// Temporaries: each exists only while its operation runs, so one found at start is an unfinished
// copy whose original is intact.
inline constexpr const char* kIndexTempFile = "T PLUMO.IDX";     // an inserted record, an import's batch
inline constexpr const char* kBlockLogTempFile = "T LOG.MNU";    // an import's block log
inline constexpr const char* kNewIndexTempFile = "TEMP I.MNU";   // a rebuild's index
inline constexpr const char* kNewTextTempFile = "TEMP D.MNU";    // a rebuild's texts
inline constexpr const char* kMenuTempFile = "TEMP M.MNU";       // a menu filtered by key
inline constexpr const char* kCategoryTempFile = "CAT T.MNU";    // PLUMO.CAT written anew
inline constexpr const char* kRewriteTempFile = "TEMP 1.MNU";    // a menu rewritten, a stored recipe's index
inline constexpr const char* kSearchTempFile = "T SEARCH.MNU";   // a search's menu
inline constexpr const char* kDesktopTempFile = "T PLUMO.DSK";   // the desktop file at quit
// Exists while an import runs: the length PLUMO.DRC had when it started, in decimal. A killed
// import's texts after that length that no record points at are cut away by the next start
// (recovery reads it before it removes the temporaries).
inline constexpr const char* kImportMarkFile = "T PLUMO.DRC";
inline constexpr const char* kUndoCopyTempFile = "TEMP U.MNU";   // a file given a copy of its own

// Temporary names of journaled rewrites: "TEMP M1.MNU", "TEMP M2.MNU", ... (a space can never be
// part of a menu's file name, so these never meet a real menu).
std::string JournalTempName(int number);
// Whether a file name is a journaled operation's temporary ("TEMP M<digits>.MNU").
bool IsJournalTempName(std::string_view name);

// The fixed temporary names, in the order above. (Tables without heap: the program counts its
// heap from start to exit.)
inline constexpr std::array<const char*, 11> kTemporaryFileNames = {
    kIndexTempFile, kBlockLogTempFile, kNewIndexTempFile, kNewTextTempFile, kMenuTempFile,
    kCategoryTempFile, kRewriteTempFile, kSearchTempFile, kDesktopTempFile, kImportMarkFile,
    kUndoCopyTempFile};
inline constexpr const std::array<const char*, 11>& TemporaryFileNames() { return kTemporaryFileNames; }

// What an own file is, in the words of the output guard's refusals.
struct OwnFile {
  const char* name;
  const char* what;  // "the database file", "the temporary file", ...
};
// Every fixed name above but the two fixed menus (which are menu files like any other).
inline constexpr std::array<OwnFile, 19> kOwnFiles = {{
    {kIndexFile, "the database file"},
    {kTextFile, "the database file"},
    {kCategoryFile, "the database file"},
    {kLockFile, "the lock file"},
    {kJournalFile, "the journal"},
    {kImportAdditionsFile, "the import's batches"},
    {kDesktopFile, "the settings file"},
    {kUndoFolder, "the undo folder"},
    {kIndexTempFile, "the temporary file"},
    {kBlockLogTempFile, "the temporary file"},
    {kNewIndexTempFile, "the temporary file"},
    {kNewTextTempFile, "the temporary file"},
    {kMenuTempFile, "the temporary file"},
    {kCategoryTempFile, "the temporary file"},
    {kRewriteTempFile, "the temporary file"},
    {kSearchTempFile, "the temporary file"},
    {kDesktopTempFile, "the temporary file"},
    {kImportMarkFile, "the temporary file"},
    {kUndoCopyTempFile, "the temporary file"},
}};
// A fixed temporary name or a journaled one (exact case, as the program writes them).
bool IsTemporaryFileName(std::string_view name);

// The temporaries present in dir, whatever kind of directory entry holds the name (a FIFO, a
// link, a dangling link, a directory), in ascending byte order.
std::vector<std::string> ListTemporaries(const std::string& dir);
// Removes them: each entry is unlinked, never opened (a directory stays). Gives how many went;
// the directory is synced when any did.
int RemoveTemporaries(const std::string& dir);

}  // namespace plumo::platform
