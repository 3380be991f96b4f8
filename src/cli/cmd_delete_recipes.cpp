// plumoctl delete-recipes: the maintenance window's "delete rec": the recipes of a menu leave the
// index and every other menu, then the menu file is erased.
#include <cstdio>
#include <string>

#include "cli/command.h"
#include "cli/maintenance_command.h"

namespace plumo::cli {
namespace {

int RunDeleteRecipes(Context& ctx) {
  if (ctx.args.size() != 1) return UsageError(ctx, "one menu is needed");
  const std::string& menu = ctx.args[0];
  return RunMaintenance(ctx, "deleting", [&](const db::LockedDirectory& dir, const db::MaintenanceSettings& settings, db::MaintenanceResult& r) {
    auto path = FindMenuPath(ctx.dir, menu);
    if (!path) return 1;
    r = db::DeleteMenuRecipes(dir, *path, true, settings);
    if (r.ok())
      std::printf("deleted the recipes of menu '%s' (%d entries): %d left the index, %d entries left %d other "
                  "menus; %d recipes remain\n",
                  menu.c_str(), r.menuEntries, r.indexRecordsRemoved, r.menuEntriesRemoved, r.menusChanged,
                  r.recipeCount);
    return 0;
  });
}

const Command kDeleteRecipes{
    "delete-recipes", "delete-recipes MENU",
    "delete the recipes of a menu from the index and every other menu, then erase the menu",
    "  MENU is a menu's name or its file name (such as IMPORT.MNU). PLUMO.CAT is rebuilt; the\n"
    "  texts stay in PLUMO.DRC until the next rebuild. There is no confirmation.",
    RunDeleteRecipes};
PLUMO_COMMAND(kDeleteRecipes);

}  // namespace
}  // namespace plumo::cli
