// plumoctl rename-menu: gives a menu a new name and a file name made from it, as "rename" in the
// menus window does.
#include <cstdio>

#include "cli/command.h"
#include "cli/menu_lookup.h"
#include "db/menu_file.h"

namespace plumo::cli {
namespace {

// Checks the arguments and the new name, then locks the directory, finds the menu, makes a file
// name from the new name and renames. Lookup, choice of name and rename share one lock, so the
// path found is still the right one when the file is moved.
int RunRenameMenu(Context& ctx) {
  // The message depends on how many arguments there are: none asks for the menu, one asks for the
  // new name.
  if (ctx.args.size() < 2) return UsageError(ctx, ctx.args.empty() ? "which menu?" : "which new name?");
  if (ctx.args.size() > 2) return UsageError(ctx, "unexpected argument '" + ctx.args[2] + "' (quote a name with spaces)");
  const std::string& name = ctx.args[1];
  // Tests only the new name; the old one merely has to match an existing menu.
  if (std::string problem = MenuNameProblem(name); !problem.empty()) return UsageError(ctx, problem);
  std::unique_ptr<db::LockedDirectory> lock;
  if (int status = LockAndRecover(ctx, lock, EarlyStop::kBeforeTheWorkOnly)) return status;
  FoundMenu menu;
  std::string error;
  if (!ResolveMenu(ctx.dir, ctx.args[0], menu, error)) return Fail(error);
  // Chosen while the old file is still in place, so even a change of capitals alone can end in a
  // numbered file name.
  std::string path = db::MakeMenuFileName(ctx.dir, name);
  if (const platform::Failure f = db::RenameMenuFile(*lock, menu.path, path, name)) return Fail(f);
  // The new name may differ from what the user expects, so the file name actually used is printed.
  std::printf("%s\n", path.substr(ctx.dir.size()).c_str());
  return 0;
}

const Command kRenameMenu{
    "rename-menu",
    "rename-menu MENU NAME",
    "rename a menu; its file is renamed after the new name",
    "MENU is a menu's name as stored in its header, or its file name. NAME: 1 to 56 printable\n"
    "characters, not all blank. The old file still exists when the new file name is made, so a\n"
    "name giving the same file name moves the menu to MENU2.MNU (or the next free number).\n"
    "The entries stay as they are. Prints the new file name.",
    RunRenameMenu};
PLUMO_COMMAND(kRenameMenu);

}  // namespace
}  // namespace plumo::cli
