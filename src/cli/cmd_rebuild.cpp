// plumoctl rebuild: the maintenance window's "rebuild database": PLUMO.DRC is compacted and every
// recipe gets a new key in the index and in every menu.
#include <cstdio>
#include <string>

#include "cli/command.h"
#include "cli/maintenance_command.h"
#include "db/database.h"

namespace plumo::cli {
namespace {

// Hands RunMaintenance a callback that runs the rebuild and words its outcome. Three outcomes are
// told apart: refused because the index does not account for the database, failed, and done. A
// refusal is reported completely here, while another failure stays in r for RunMaintenance.
int RunRebuild(Context& ctx) {
  const bool allDeleted = TakeFlag(ctx.args, "--all-deleted");
  if (!ctx.args.empty()) return UsageError(ctx, "unexpected argument '" + ctx.args[0] + "'");
  return RunMaintenance(ctx, "rebuilding", [&](const db::LockedDirectory& dir, const db::MaintenanceSettings& given, db::MaintenanceResult& r) {
    // The settings arrive as const, so the flag from the command line is put into a copy.
    db::MaintenanceSettings settings = given;
    settings.emptyIndexMeansAllDeleted = allDeleted;
    r = db::RebuildDatabase(dir, settings);
    if (r.refused) {
      // The hint about --all-deleted depends on the wording of the reason: it is added only when
      // the text contains " is empty while ". Whoever rewords that reason in the rebuild has to
      // change the search here too, or the hint silently disappears.
      std::fprintf(stderr,
                   "plumoctl: rebuild refused: %s\n"
                   "plumoctl: the index does not account for the database, and a rebuild keeps only what it "
                   "lists; nothing was changed\n"
                   "plumoctl: 'plumoctl salvage' builds the index again from the menus and the texts of %s%s\n",
                   r.failure.why.c_str(), db::kTextFile,
                   r.failure.why.find(" is empty while ") != std::string::npos
                       ? "; when every recipe was deleted on purpose, 'plumoctl rebuild --all-deleted' drops the texts"
                       : "");
      // Clearing the result keeps RunMaintenance from seeing the same failure again. It has to
      // come after the message, which still reads r.failure.why; the status 1 then carries the
      // refusal.
      r = {};  // reported here
      return 1;
    }
    // An index that cannot be read is a failure and not a refusal. This adds what it means for the
    // recipes and leaves r as it is, so the underlying error is still there for the caller.
    if (r.failure.path == ctx.dir + db::kIndexFile)
      std::fprintf(stderr, "plumoctl: rebuild refused: without a readable index it would drop every recipe; "
                           "nothing was changed\n");
    if (r.ok())
      std::printf("rebuilt the database: %d recipes, texts %lld -> %lld bytes, %d menus, %d entries dropped\n",
                  r.recipeCount, static_cast<long long>(r.textBytesBefore), static_cast<long long>(r.textBytesAfter),
                  r.menusChanged, r.menuEntriesRemoved);
    // Also reached after a failure: 0 says only that the callback has no status of its own, and
    // the failure travels in r.
    return 0;
  });
}

const Command kRebuild{
    "rebuild", "rebuild [--all-deleted]",
    "compact the recipe texts and give every recipe a new key in the index and every menu",
    "  PLUMO.CAT is not changed. The database is replaced in one step: an interrupted rebuild\n"
    "  leaves the old one.\n"
    "  A rebuild keeps only what the index lists, so it refuses, changing nothing, when the index\n"
    "  does not account for the database: a size that is not a whole number of records, titles out\n"
    "  of order, texts outside PLUMO.DRC or overlapping, a menu entry whose recipe the index lacks,\n"
    "  or an empty index beside texts. 'plumoctl salvage' builds such an index again.\n"
    "  --all-deleted  an empty index means every recipe was deleted on purpose: the texts go",
    RunRebuild};
PLUMO_COMMAND(kRebuild);

}  // namespace
}  // namespace plumo::cli
