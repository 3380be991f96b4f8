#pragma once
// The global maintenance operations: add or remove a category on the recipes of a menu, delete or
// rename a category everywhere, delete the recipes of a menu from the whole database, and rebuild
// the database (compact PLUMO.DRC, give every recipe a new key in the index and every menu).
//
// Each operation runs under its caller's LockedDirectory (db/locked_directory.h), which holds the
// directory lock and has recovered the directory; the operations themselves never lock.
// The results are those of the record-by-record algorithms byte for byte, but each file is read
// once and the recipe keys are looked up in hash tables. Every change is decided through the journal
// (db/journal.h), so a run killed at any instant leaves either the files before or the files
// after the operation. This engine neither draws nor polls input; an operation stops, before its
// change is decided, when the caller's stop callback asks it to (plumoctl on a signal, the window
// on its stop key or button).
#include <cstdint>
#include <functional>
#include <string>

#include "db/locked_directory.h"
#include "platform/failure.h"
#include "platform/progress.h"

namespace plumo::db {

struct MaintenanceSettings {
  platform::Progress progress;  // (done, all) as each operation's steps count them
  // Asked as the work goes (every few thousand records, before each file is written, and before
  // the change is decided): true stops the operation with the files as they were before it
  // (`stopped` in the result) and its temporaries removed. The window passes its stop key and
  // button.
  platform::StopRequested stopRequested;
  // RebuildDatabase: an empty index beside a text file that still holds bytes is taken as every
  // recipe deleted on purpose (its texts go), not as a lost index (refused).
  bool emptyIndexMeansAllDeleted = false;
};

// What an operation did, for the window that started it and for plumoctl.
struct MaintenanceResult {
  bool stopped = false;  // stopped when asked: nothing was changed
  // Set when the operation failed: the file and the errno; nothing was changed. When the files
  // cannot be trusted for this operation, `refused` is set and the failure's reason, naming the
  // file itself, says why ("PLUMO.IDX: record 3: ..."); nothing was changed either.
  platform::Failure failure;
  bool refused = false;
  bool ok() const { return !stopped && !failure; }

  // PLUMO.CAT changed: the category lists of the search and maintenance windows reload it.
  bool categoryListsChanged = false;
  int32_t recordsChanged = 0;       // records written with a new categories string
  int32_t menuEntries = 0;          // entries of the menu the operation worked from
  int32_t indexRecordsRemoved = 0;  // DeleteMenuRecipes
  int32_t menuEntriesRemoved = 0;   // DeleteMenuRecipes, RebuildDatabase: entries left out of other menus
  int32_t menusChanged = 0;         // menu files rewritten or changed in place
  int32_t recipeCount = 0;          // records of PLUMO.IDX afterwards
  int64_t textBytesBefore = 0;      // RebuildDatabase: size of PLUMO.DRC before and after
  int64_t textBytesAfter = 0;

  // SalvageIndex: where the records of the new index came from, and what was given up.
  int32_t keptFromIndex = 0;      // records of the old index kept
  int32_t foundInMenus = 0;       // records that only the menus still held
  int32_t recordsDropped = 0;     // records without a sound text of their own in PLUMO.DRC
  int32_t textsCut = 0;           // records whose text ran past the end of PLUMO.DRC, cut to whole lines
  bool indexChanged = false;      // PLUMO.IDX was written anew
};

// Every recipe of the menu at `menuPath` gets the category in the index and in every menu.
MaintenanceResult AddCategoryToMenu(const LockedDirectory& dir, const std::string& category,
                                    const std::string& menuPath, const MaintenanceSettings& settings = {});
// Every recipe of the menu at `menuPath` loses the category in the index and in every menu.
MaintenanceResult RemoveCategoryFromMenu(const LockedDirectory& dir, const std::string& category,
                                         const std::string& menuPath, const MaintenanceSettings& settings = {});
// The category leaves every recipe and PLUMO.CAT (rewritten through "CAT T.MNU").
MaintenanceResult DeleteCategory(const LockedDirectory& dir, const std::string& category,
                                 const MaintenanceSettings& settings = {});
// The category is renamed in every recipe (moved to the end, capitalised); PLUMO.CAT is rebuilt.
MaintenanceResult RenameCategory(const LockedDirectory& dir, const std::string& oldName, const std::string& newName,
                                 const MaintenanceSettings& settings = {});
// The recipes of the menu at `menuPath` leave the index and every other menu; PLUMO.CAT is
// rebuilt. With eraseMenuFile the menu file itself is deleted in the same step (the window's
// "delete rec" does so); its entry count is in the result either way.
MaintenanceResult DeleteMenuRecipes(const LockedDirectory& dir, const std::string& menuPath, bool eraseMenuFile,
                                    const MaintenanceSettings& settings = {});
// PLUMO.DRC is compacted to the texts of the index in index order and every recipe gets a new
// key in the index and every menu. An empty text is followed by a dead CR LF, so that no two
// recipes, and no recipe and the next text appended, share a key.
// A rebuild keeps only what the index lists, so it first makes sure that the index accounts for
// the database, and refuses (`refused` says why, nothing is changed) when it does not: a size that
// is not a whole number of records, titles out of order, a text range outside PLUMO.DRC, two text
// ranges that overlap, a menu entry whose key no index record has (a delete takes a recipe out of
// every menu, so such an entry means the index lost it), or an empty index beside texts. Such an
// index is damaged or lost: SalvageIndex builds it again.
MaintenanceResult RebuildDatabase(const LockedDirectory& dir, const MaintenanceSettings& settings = {});

// Builds PLUMO.IDX again from what still describes the recipes: the whole records of the old index
// and the entries of every menu (each a whole copy of its index record), each kept when its text
// is a sound run of lines inside PLUMO.DRC (a text that runs past the end is cut to its whole
// lines), one record per key (the copy seen most often; the index's first), none of them
// overlapping another, in title order (the old index's order among equal titles). Menu entries
// whose recipe could not be kept leave their menus, so that the index accounts for every menu
// again and a rebuild can run; PLUMO.CAT is made from the new index. One journaled step: a kill
// leaves the files before or after it. PLUMO.DRC is never changed.
MaintenanceResult SalvageIndex(const LockedDirectory& dir, const MaintenanceSettings& settings = {});

}  // namespace plumo::db
