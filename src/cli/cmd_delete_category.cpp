// plumoctl delete-category: takes a category out of every recipe and out of PLUMO.CAT, as the
// maintenance window's "delete" does.
#include <cstdio>
#include <string>

#include "cli/command.h"
#include "cli/text_in.h"
#include "cli/text_out.h"
#include "cli/maintenance_command.h"

namespace plumo::cli {
namespace {

int RunDeleteCategory(Context& ctx) {
  if (ctx.args.size() != 1) return UsageError(ctx, "one category is needed");
  const std::string category = FoldCategory(FromArgument(ctx.args[0]));
  return RunMaintenance(ctx, "deleting", [&](const db::LockedDirectory& dir, const db::MaintenanceSettings& settings, db::MaintenanceResult& r) {
    r = db::DeleteCategory(dir, category, settings);
    if (r.ok()) std::printf("deleted category '%s': %d records changed\n", ForOutput(category, false).c_str(), r.recordsChanged);
    return 0;
  });
}

const Command kDeleteCategory{
    "delete-category", "delete-category CATEGORY",
    "take a category out of every recipe of the index and of every menu, and out of PLUMO.CAT",
    "  CATEGORY is taken in lower case. There is no confirmation.", RunDeleteCategory};
PLUMO_COMMAND(kDeleteCategory);

}  // namespace
}  // namespace plumo::cli
