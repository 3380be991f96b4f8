// plumoctl history: the steps undo and redo can take, newest first.
#include <cstdio>
#include <ctime>
#include <memory>

#include "cli/command.h"
#include "cli/menu_lookup.h"
#include "cli/text_out.h"
#include "db/undo.h"

namespace plumo::cli {
namespace {

// Checks the arguments, takes a read lock, fetches the undo steps and prints a row for each in the
// order the list arrives, then a total. A usage error returns before the lock is taken. The lock
// sits in a local, so it is still held while the rows are printed.
int RunHistory(Context& ctx) {
  const bool raw = TakeFlag(ctx.args, "--raw");
  if (!ctx.args.empty()) return UsageError(ctx, "unexpected argument '" + ctx.args[0] + "'");
  std::unique_ptr<db::ReadingDirectory> lock;
  if (int status = LockForReading(ctx, lock)) return status;
  const auto steps = db::ListUndoSteps(ctx.dir);
  int64_t bytes = 0;
  for (const auto& s : steps) {
    // Stays "?" when localtime_r cannot convert the stored time, so the row still gets a value in
    // this column.
    char when[32] = "?";
    const time_t t = static_cast<time_t>(s.when);
    struct tm local{};
    if (localtime_r(&t, &local)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    // A negative count means the number is not known; 0 is a real count and prints as 0.
    const std::string recipes = s.recipes < 0 ? "?" : std::to_string(s.recipes);
    std::printf("%4lld  %-6s  %s  %7s  ", static_cast<long long>(s.number), s.undone ? "undone" : "done", when,
                recipes.c_str());
    WriteText(s.what, raw);
    std::fputc('\n', stdout);
    bytes += s.bytes;
  }
  // An empty list still gets this line, as "0 steps, 0.0 MB kept"; 1572864 bytes print as 1.5 MB.
  std::printf("%zu step%s, %.1f MB kept\n", steps.size(), steps.size() == 1 ? "" : "s",
              static_cast<double>(bytes) / (1024.0 * 1024.0));
  return 0;
}

const Command kHistory{"history", "history [--raw]", "list the changes undo can take back, newest first",
                       "One line a step: its number, whether it is undone (redo does it again), when it was made,\n"
                       "how many recipes it concerned and what it was. The last line says what the kept versions\n"
                       "take on the disk. Names in the steps are printed as UTF-8, decoded from the stored\n"
                       "code page 437; --raw prints the stored bytes.",
                       RunHistory};
PLUMO_COMMAND(kHistory);

}  // namespace
}  // namespace plumo::cli
