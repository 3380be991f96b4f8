// plumoctl new-menu: creates an empty menu, as "new" in the menus window does.
#include <cstdio>

#include "cli/command.h"
#include "cli/menu_lookup.h"
#include "db/menu_file.h"
#include "db/undo.h"

namespace plumo::cli {
namespace {

// Checks the name, locks the directory, picks a free file name, opens an undo step and creates the
// menu. The file name is chosen under the lock, so another holder of that lock cannot take it
// before the file is made.
int RunNewMenu(Context& ctx) {
  if (ctx.args.empty()) return UsageError(ctx, "which name?");
  if (ctx.args.size() > 1) return UsageError(ctx, "unexpected argument '" + ctx.args[1] + "' (quote a name with spaces)");
  const std::string& name = ctx.args[0];
  // An unusable name is refused before the lock and any recovery work.
  if (std::string problem = MenuNameProblem(name); !problem.empty()) return UsageError(ctx, problem);
  std::unique_ptr<db::LockedDirectory> lock;
  if (int status = LockAndRecover(ctx, lock, EarlyStop::kBeforeTheWorkOnly)) return status;
  std::string path = db::MakeMenuFileName(ctx.dir, name);
  // Opened before the file is created and kept in a local until the function returns, so the
  // creation falls within the step.
  db::UndoStep step(*lock, "new menu '" + name + "'", {db::NameInDir(ctx.dir, path)});
  if (const platform::Failure f = db::CreateMenuFile(*lock, path, name)) return Fail(f);
  // Drops the directory prefix, leaving the bare file name for a script to pick up.
  std::printf("%s\n", path.substr(ctx.dir.size()).c_str());
  return 0;
}

const Command kNewMenu{
    "new-menu",
    "new-menu NAME",
    "create an empty menu",
    "NAME: 1 to 56 printable characters, not all blank. The file name is made of the first 8\n"
    "characters allowed in file names and \".MNU\", or MENU2.MNU, MENU3.MNU ... when that exists\n"
    "or the name holds no such character.\n"
    "Prints the new menu's file name.",
    RunNewMenu};
PLUMO_COMMAND(kNewMenu);

}  // namespace
}  // namespace plumo::cli
