// plumoctl rebuild: the maintenance window's "rebuild database": PLUMO.DRC is compacted and every
// recipe gets a new key in the index and in every menu.
#include <cstdio>
#include <string>

#include "cli/command.h"
#include "cli/maintenance_command.h"
#include "db/database.h"

namespace plumo::cli {
namespace {

int RunRebuild(Context& ctx);

const Command kRebuild{
    "rebuild", "rebuild",
    "compact the recipe texts and give every recipe a new key in the index and every menu",
    "  Menu entries whose recipe is no longer in the index are dropped. PLUMO.CAT is not changed.\n"
    "  The database is replaced in one step: an interrupted rebuild leaves the old one.",
    RunRebuild};
PLUMO_COMMAND(kRebuild);

int RunRebuild(Context& ctx) {
  if (!ctx.args.empty()) return UsageError(kRebuild, "unexpected argument '" + ctx.args[0] + "'");
  // The callback runs inside RunMaintenance, after the lock is taken and recovery is done, and
  // returns before RunMaintenance does, so capturing ctx by reference is enough.
  return RunMaintenance(ctx, "rebuilding", [&](const db::LockedDirectory& dir, const db::MaintenanceSettings& settings, db::MaintenanceResult& r) {
    r = db::RebuildDatabase(dir, settings);
    // This line only adds what a failure on the index means. The path and the system's error text
    // follow from RunMaintenance, which reports any result whose ok is false.
    if (!r.ok && r.errorPath == ctx.dir + db::kIndexFile)
      std::fprintf(stderr, "plumoctl: rebuild refused: without a readable index it would drop every recipe; "
                           "nothing was changed\n");
    if (r.ok)
      std::printf("rebuilt the database: %d recipes, texts %lld -> %lld bytes, %d menus, %d entries dropped\n",
                  r.recipeCount, static_cast<long long>(r.textBytesBefore), static_cast<long long>(r.textBytesAfter),
                  r.menusChanged, r.menuEntriesRemoved);
    // The 0 becomes the exit code only when r.ok is true; otherwise RunMaintenance ignores it and
    // returns 1.
    return 0;
  });
}

}  // namespace
}  // namespace plumo::cli
