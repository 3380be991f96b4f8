// plumoctl remove-category: every recipe of a menu loses a category, as the maintenance window's
// "remove categ" does.
#include <cstdio>
#include <string>

#include "cli/command.h"
#include "cli/text_in.h"
#include "cli/text_out.h"
#include "cli/maintenance_command.h"

namespace plumo::cli {
namespace {

// Brings the category into its stored form, then has RunMaintenance call back with the locked
// directory, where the menu is looked up and the category removed. Success is printed here; a
// failure is left in r.
int RunRemoveCategory(Context& ctx) {
  if (ctx.args.size() != 2) return UsageError(ctx, "a category and a menu are needed");
  // Converted and folded once, before the work, so the removal and the message use the same
  // spelling.
  const std::string category = FoldCategory(FromArgument(ctx.args[0]));
  const std::string& menu = ctx.args[1];
  return RunMaintenance(ctx, "removing", [&](const db::LockedDirectory& dir, const db::MaintenanceSettings& settings, db::MaintenanceResult& r) {
    // Looked up inside the callback, so the path is found while the directory is locked.
    auto path = FindMenuPath(ctx.dir, menu);
    if (!path) return 1;
    r = db::RemoveCategoryFromMenu(dir, category, *path, settings);
    // The category is converted back for the terminal, whereas the menu is shown just as it was
    // typed.
    if (r.ok())
      std::printf("removed category '%s' from the %d entries of menu '%s': %d records changed\n", ForOutput(category, false).c_str(),
                  r.menuEntries, menu.c_str(), r.recordsChanged);
    return 0;
  });
}

const Command kRemoveCategory{
    "remove-category", "remove-category CATEGORY MENU",
    "take a category from every recipe of a menu, in the index and in every menu",
    "  CATEGORY is taken in lower case; a recipe without it is left alone.\n"
    "  MENU is a menu's name or its file name (such as IMPORT.MNU).\n"
    "  PLUMO.CAT is not changed.",
    RunRemoveCategory};
PLUMO_COMMAND(kRemoveCategory);

}  // namespace
}  // namespace plumo::cli
