// plumoctl list: the titles of the index or of one menu, numbered from 1.
#include <cstdio>

#include "cli/command.h"
#include "cli/menu_lookup.h"
#include "cli/text_out.h"
#include "db/database.h"

namespace plumo::cli {
namespace {

int RunList(Context& ctx);

const Command kList{
    "list",
    "list [MENU] [--raw]",
    "list the titles of the index, or of a menu, with their numbers",
    "One title a line: its number (from 1), a tab, the title. MENU is a menu's name as stored in\n"
    "its header, or its file name.\n"
    "Titles are printed as UTF-8, decoded from the stored code page 437; --raw prints the stored bytes.",
    RunList};
PLUMO_COMMAND(kList);

int RunList(Context& ctx) {
  const bool raw = TakeFlag(ctx.args, "--raw");
  if (ctx.args.size() > 1) return UsageError(kList, "unexpected argument '" + ctx.args[1] + "'");
  std::unique_ptr<db::ReadingDirectory> lock;
  // A non-zero status from the lock step is returned as the exit code, before the index or a menu
  // is opened.
  if (int status = LockForReading(ctx, lock)) return status;
  std::string path = ctx.dir + db::kIndexFile;
  int first = 0;
  if (!ctx.args.empty()) {
    FoundMenu menu;
    std::string error;
    if (!ResolveMenu(ctx.dir, ctx.args[0], menu, error)) return Fail(error);
    path = menu.path;
    // Record 0 of a menu file is its header, so the titles of a menu start at record 1, while
    // those of the index start at record 0. The number printed below counts titles, not records:
    // record 1 of a menu is printed as 1.
    first = 1;
  }
  std::vector<db::RecipeRecord> records;
  if (!ReadRecordFile(path, first, first == 0, records)) return FailErrno(path);
  // The records are in memory by now, so the lock is not kept while printing, which can block for
  // as long as the reader of a pipe pauses.
  lock.reset();
  for (size_t i = 0; i < records.size(); ++i) {
    std::printf("%zu\t", i + 1);
    WriteText(records[i].title, raw);  // any bytes, NUL too
    std::fputc('\n', stdout);
  }
  return std::fflush(stdout) == 0 ? 0 : FailErrno("standard output");
}

}  // namespace
}  // namespace plumo::cli
