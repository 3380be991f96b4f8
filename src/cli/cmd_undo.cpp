// plumoctl undo, redo: take back the last change to the database, or do it again.
#include <cstdio>
#include <memory>

#include "cli/command.h"
#include "cli/menu_lookup.h"
#include "cli/text_out.h"
#include "db/undo.h"

namespace plumo::cli {
namespace {

// Takes back or repeats one step of the database's change history and prints what the step was.
// Both commands run through Take, which differs between them only in the engine call and the words
// printed. It locks the directory for writing first, and the lock lasts until Take returns.
std::string Recipes(int64_t n) {
  // A negative count means no count is shown; 1 gives " (1 recipe)" and 0 gives " (0 recipes)".
  if (n < 0) return "";
  return " (" + std::to_string(n) + (n == 1 ? " recipe)" : " recipes)");
}

int Take(Context& ctx, bool back) {
  if (!ctx.args.empty()) return UsageError(ctx, "unexpected argument '" + ctx.args[0] + "'");
  std::unique_ptr<db::LockedDirectory> lock;
  // With this stop mode a signal is answered up to the start of the step; after that the signals'
  // earlier actions are back in place.
  if (int status = LockAndRecover(ctx, lock, EarlyStop::kBeforeTheWorkOnly)) return status;
  const db::UndoResult r = back ? db::UndoLastStep(*lock) : db::RedoNextStep(*lock);
  // An empty history is told apart from a failed step, but both exit with 1.
  if (r.nothing) return Fail(back ? "nothing to undo" : "nothing to redo");
  if (r.failure) return Fail(r.failure);
  std::printf("%s %s%s\n", back ? "undone:" : "redone:", ForOutput(r.step.what, false).c_str(),
              Recipes(r.step.recipes).c_str());
  return 0;
}

int RunUndo(Context& ctx) { return Take(ctx, true); }
int RunRedo(Context& ctx) { return Take(ctx, false); }

const Command kUndo{"undo", "undo", "take back the last change to the database",
                    "Takes back the newest step not yet undone: an import, a saved or new recipe, a change to a\n"
                    "menu, a new, renamed or deleted menu, a maintenance operation, a search's menu. The steps\n"
                    "are the same for plumo and plumoctl; 'plumoctl history' lists them.",
                    RunUndo};
const Command kRedo{"redo", "redo", "do the last undone change again",
                    "Does the oldest undone step again. Whatever new is written after an undo ends the steps that\n"
                    "can be done again.",
                    RunRedo};
// Registration runs while static objects are initialised, before main() looks at the table.
PLUMO_COMMAND(kUndo);
PLUMO_COMMAND(kRedo);

}  // namespace
}  // namespace plumo::cli
