// plumoctl delete-menu: erases a menu file; its recipes stay in the database.
#include <unistd.h>

#include <cstdio>

#include "cli/command.h"
#include "cli/menu_lookup.h"
#include "db/menu_file.h"
#include "platform/file_ops.h"

namespace plumo::cli {
namespace {

// Turns the one argument into a menu path and erases that file. The lock comes first and is held
// until the return, so that the lookup and the deletion work on the same locked directory.
int RunDeleteMenu(Context& ctx) {
  if (ctx.args.empty()) return UsageError(ctx, "which menu?");
  if (ctx.args.size() > 1) return UsageError(ctx, "unexpected argument '" + ctx.args[1] + "'");
  std::unique_ptr<db::LockedDirectory> lock;
  if (int status = LockAndRecover(ctx, lock, EarlyStop::kBeforeTheWorkOnly)) return status;
  FoundMenu menu;
  std::string error;
  if (!ResolveMenu(ctx.dir, ctx.args[0], menu, error)) return Fail(error);
  // A Failure that tests true means the menu was not deleted; Fail turns it into the exit status.
  if (const platform::Failure f = db::DeleteMenuFile(*lock, menu.path)) return Fail(f);
  return 0;
}

const Command kDeleteMenu{
    "delete-menu",
    "delete-menu MENU",
    "delete a menu (not its recipes)",
    "MENU is a menu's name as stored in its header, or its file name. There is no confirmation.",
    RunDeleteMenu};
PLUMO_COMMAND(kDeleteMenu);

}  // namespace
}  // namespace plumo::cli
