// plumoctl menus: every menu of the directory with its file and its number of entries.
#include <cstdio>

#include "cli/command.h"
#include "cli/menu_lookup.h"
#include "cli/text_out.h"
#include "db/menu_file.h"

namespace plumo::cli {
namespace {

// Under a read lock, visits each menu file of the directory and prints a tab-separated line for
// it, built from its header and its size. The entries themselves are not read.
int RunMenus(Context& ctx) {
  const bool raw = TakeFlag(ctx.args, "--raw");
  if (!ctx.args.empty()) return UsageError(ctx, "unexpected argument '" + ctx.args[0] + "'");
  std::unique_ptr<db::ReadingDirectory> lock;
  if (int status = LockForReading(ctx, lock)) return status;
  db::ForEachMenuFile(ctx.dir, [&](const std::string& path, const db::MenuHeader& header) {
    int64_t size = platform::FileSize(path);
    // The header takes up one record, so a file five records long has 4 entries. The division
    // drops a partial record at the end, and a file shorter than one record gives 0 instead of -1.
    long long entries = size >= db::kRecordSize ? size / db::kRecordSize - 1 : 0;
    std::string line = ForOutput(header.name, raw) + "\t" + path.substr(ctx.dir.size()) + "\t" + std::to_string(entries) + "\n";
    // Written by length, so a zero byte in a raw name does not cut the line short.
    std::fwrite(line.data(), 1, line.size(), stdout);
  });
  return std::fflush(stdout) == 0 ? 0 : FailErrno("standard output");
}

const Command kMenus{
    "menus",
    "menus [--raw]",
    "list the menus: name, file name, number of entries",
    "One menu a line, in the order the menus window lists them: its name, a tab, its file name, a\n"
    "tab, its number of entries.\n"
    "Names are printed as UTF-8, decoded from the stored code page 437; --raw prints the stored bytes.",
    RunMenus};
PLUMO_COMMAND(kMenus);

}  // namespace
}  // namespace plumo::cli
