// plumoctl add-category: every recipe of a menu gets a category, as the maintenance window's
// "add categ" does.
#include <cstdio>
#include <string>

#include "cli/command.h"
#include "cli/text_in.h"
#include "cli/text_out.h"
#include "cli/maintenance_command.h"
#include "db/database.h"
#include "platform/file_ops.h"

namespace plumo::cli {
namespace {

// Whether PLUMO.CAT holds the name as one of its lines.
bool Listed(const std::string& dir, const std::string& name) {
  std::string bytes;
  if (!platform::ReadWholeFile(dir + db::kCategoryFile, bytes)) return false;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t lf = bytes.find('\n', pos);
    size_t end = lf == std::string::npos ? bytes.size() : lf;
    std::string_view line(bytes.data() + pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line == name) return true;
    pos = end + 1;
  }
  return false;
}

int RunAddCategory(Context& ctx) {
  if (ctx.args.size() != 2) return UsageError(ctx, "a category and a menu are needed");
  const std::string category = FoldCategory(FromArgument(ctx.args[0]));
  // A name the categories syntax cannot hold as one name would never be found again, and every
  // run would append it once more.
  if (category.empty() || category.front() == ' ' || category.find(',') != std::string::npos)
    return UsageError(ctx, "CATEGORY must be one category name: not empty, no comma, no leading space");
  const std::string& menu = ctx.args[1];
  return RunMaintenance(ctx, "adding", [&](const db::LockedDirectory& dir, const db::MaintenanceSettings& settings, db::MaintenanceResult& r) {
    auto path = FindMenuPath(ctx.dir, menu);
    if (!path) return 1;
    r = db::AddCategoryToMenu(dir, category, *path, settings);
    if (!r.ok()) return 0;
    std::printf("added category '%s' to the %d entries of menu '%s': %d records changed\n", ForOutput(category, false).c_str(),
                r.menuEntries, menu.c_str(), r.recordsChanged);
    if (r.recordsChanged > 0 && !Listed(ctx.dir, category))
      std::fprintf(stderr,
                   "plumoctl: note: PLUMO.CAT does not list '%s'; the windows' category lists show it once "
                   "PLUMO.CAT is rebuilt\n",
                   ForOutput(category, false).c_str());
    return 0;
  });
}

const Command kAddCategory{
    "add-category", "add-category CATEGORY MENU",
    "give every recipe of a menu a category, in the index and in every menu",
    "  CATEGORY is taken in lower case; a recipe that has it already (in any case) is left alone.\n"
    "  MENU is a menu's name or its file name (such as IMPORT.MNU).\n"
    "  PLUMO.CAT is not changed: a category it does not list yet shows in the windows' category\n"
    "  lists once PLUMO.CAT is rebuilt (by an import, rename-category or delete-recipes).",
    RunAddCategory};
PLUMO_COMMAND(kAddCategory);

}  // namespace
}  // namespace plumo::cli
