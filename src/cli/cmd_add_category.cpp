// plumoctl add-category: every recipe of a menu gets a category, as the maintenance window's
// "add categ" does.
#include <cstdio>
#include <string>

#include "cli/command.h"
#include "cli/maintenance_command.h"

namespace plumo::cli {
namespace {

int RunAddCategory(Context& ctx);

const Command kAddCategory{
    "add-category", "add-category CATEGORY MENU",
    "give every recipe of a menu a category, in the index and in every menu",
    "  CATEGORY is taken in lower case; a recipe that has it already (in any case) is left alone.\n"
    "  MENU is a menu's name or its file name (such as IMPORT.MNU).\n"
    "  PLUMO.CAT is not changed.",
    RunAddCategory};
PLUMO_COMMAND(kAddCategory);

int RunAddCategory(Context& ctx) {
  if (ctx.args.size() != 2) return UsageError(kAddCategory, "a category and a menu are needed");
  const std::string category = FoldCategory(ctx.args[0]);
  const std::string& menu = ctx.args[1];
  return RunMaintenance(ctx, "adding", [&](const db::MaintenanceSettings& settings, db::MaintenanceResult& r) {
    auto path = FindMenuPath(ctx.dir, menu);
    if (!path) return 1;
    r = db::AddCategoryToMenu(ctx.dir, category, *path, settings);
    if (r.ok)
      std::printf("added category '%s' to the %d entries of menu '%s': %d records changed\n", category.c_str(),
                  r.menuEntries, menu.c_str(), r.recordsChanged);
    return 0;
  });
}

}  // namespace
}  // namespace plumo::cli
