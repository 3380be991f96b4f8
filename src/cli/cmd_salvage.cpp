// plumoctl salvage: builds a lost or damaged PLUMO.IDX again from the records that the menus
// still hold and the texts of PLUMO.DRC, so that the database can be used and rebuilt again.
#include <cstdio>
#include <string>

#include "cli/command.h"
#include "cli/maintenance_command.h"
#include "db/database.h"

namespace plumo::cli {
namespace {

// Runs the salvage inside RunMaintenance and turns its counts into one line. There are three ways
// out: a failure, a database that needed no change, and a repaired one. Each returns 0 from the
// callback, because a failure is passed on in r and not in the status.
int RunSalvage(Context& ctx) {
  if (!ctx.args.empty()) return UsageError(ctx, "unexpected argument '" + ctx.args[0] + "'");
  return RunMaintenance(ctx, "salvaging", [&](const db::LockedDirectory& dir, const db::MaintenanceSettings& settings, db::MaintenanceResult& r) {
    r = db::SalvageIndex(dir, settings);
    // Leaves before the counts are read, so a failed run prints no line that looks like a success.
    if (!r.ok()) return 0;
    // Both tests are needed: an index that was already right can still go with menus that lost
    // entries, and such a run gets the full summary below.
    if (!r.indexChanged && r.menusChanged == 0) {
      std::printf("salvage: the index accounts for the database (%d recipes); nothing was changed\n", r.recipeCount);
      return 0;
    }
    // The total comes first, then where the recipes came from. The last two figures belong
    // together: "5 entries left 2 menus" means that five entries were removed, spread over two
    // menu files.
    std::printf("salvaged the index: %d recipes (%d kept from %s, %d found in the menus only), %d records dropped, "
                "%d texts cut short, %d entries left %d menus\n",
                r.recipeCount, r.keptFromIndex, db::kIndexFile, r.foundInMenus, r.recordsDropped, r.textsCut,
                r.menuEntriesRemoved, r.menusChanged);
    return 0;
  });
}

const Command kSalvage{
    "salvage", "salvage",
    "build a lost or damaged index again from the menus and the texts of PLUMO.DRC",
    "  Every whole record of PLUMO.IDX and every menu entry (a whole copy of its index record) is\n"
    "  kept when its text is a sound run of lines in PLUMO.DRC; a text that runs past the end of\n"
    "  the file is cut to its whole lines. One record per recipe key, none overlapping another, in\n"
    "  title order. Menu entries whose recipe could not be kept leave their menus; PLUMO.CAT is\n"
    "  made from the new index; PLUMO.DRC is not changed. Recipes that no menu held and that the\n"
    "  index lost cannot come back. The change is made in one step: an interrupted salvage leaves\n"
    "  the files as they were.",
    RunSalvage};
PLUMO_COMMAND(kSalvage);

}  // namespace
}  // namespace plumo::cli
