// plumoctl rename-category: renames a category in every recipe, as the maintenance window's
// "rename" does.
#include <cstdio>
#include <string>

#include "cli/command.h"
#include "cli/text_in.h"
#include "cli/text_out.h"
#include "cli/maintenance_command.h"

namespace plumo::cli {
namespace {

// Converts both names, settles the cases with nothing to rename, and otherwise runs the rename
// inside RunMaintenance, printing the count of changed records on success. A failure stays in r
// for RunMaintenance.
int RunRenameCategory(Context& ctx) {
  if (ctx.args.size() != 2) return UsageError(ctx, "the old and the new name are needed");
  // Only the old name is folded; the new one keeps its capitals.
  const std::string oldName = FoldCategory(FromArgument(ctx.args[0]));
  const std::string newName = FromArgument(ctx.args[1]);
  // Compares the folded old name with the new one as typed: "Soup" to "soup" ends here, while
  // "soup" to "Soup" differs and goes on. This is a success and returns without RunMaintenance
  // being called.
  if (newName.empty() || newName == oldName) {
    std::printf("category '%s' left as it is\n", ForOutput(oldName, false).c_str());
    return 0;
  }
  return RunMaintenance(ctx, "renaming", [&](const db::LockedDirectory& dir, const db::MaintenanceSettings& settings, db::MaintenanceResult& r) {
    r = db::RenameCategory(dir, oldName, newName, settings);
    if (r.ok())
      std::printf("renamed category '%s' to '%s': %d records changed\n", ForOutput(oldName, false).c_str(),
                  ForOutput(newName, false).c_str(),
                  r.recordsChanged);
    return 0;
  });
}

const Command kRenameCategory{
    "rename-category", "rename-category OLD NEW",
    "rename a category in every recipe of the index and of every menu; PLUMO.CAT is rebuilt",
    "  OLD is taken in lower case; NEW is used as typed, with its first letter raised in the\n"
    "  recipes, and moves to the end of each categories line. A NEW that is empty or equal to\n"
    "  OLD changes nothing.",
    RunRenameCategory};
PLUMO_COMMAND(kRenameCategory);

}  // namespace
}  // namespace plumo::cli
