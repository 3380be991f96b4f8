// plumoctl list: the titles of the index or of one menu, numbered from 1.
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "cli/command.h"
#include "cli/menu_lookup.h"
#include "cli/text_out.h"
#include "db/database.h"
#include "db/recipe_record.h"
#include "platform/file_ops.h"
#include "platform/output_guard.h"

namespace plumo::cli {
namespace {

int RunList(Context& ctx) {
  const bool raw = TakeFlag(ctx.args, "--raw");
  if (ctx.args.size() > 1) return UsageError(ctx, "unexpected argument '" + ctx.args[1] + "'");
  std::unique_ptr<db::ReadingDirectory> lock;
  if (int status = LockForReading(ctx, lock)) return status;
  std::string path = ctx.dir + db::kIndexFile;
  int first = 0;
  if (!ctx.args.empty()) {
    FoundMenu menu;
    std::string error;
    if (!ResolveMenu(ctx.dir, ctx.args[0], menu, error)) return Fail(error);
    path = menu.path;
    first = 1;
  }
  // Streamed in blocks of records, so that a huge index costs no more memory than a small one;
  // the lock is held until the last block is read. A trailing partial record is no entry.
  platform::Fd in(platform::OpenRegularFile(path, O_RDONLY));
  if (!in.ok()) {
    if (first == 0 && errno == ENOENT) return 0;  // no index: no recipes
    return FailErrno(path);
  }
  constexpr size_t kBlockRecords = 8192;
  std::vector<uint8_t> block(kBlockRecords * db::kRecordSize);
  size_t number = 0;
  for (off_t at = static_cast<off_t>(first) * db::kRecordSize;;) {
    const ssize_t n = platform::ReadAt(in.get(), block.data(), block.size(), at);
    if (n < 0) return FailErrno(path);
    const size_t records = static_cast<size_t>(n) / db::kRecordSize;
    for (size_t i = 0; i < records; ++i) {
      std::printf("%zu\t", ++number);
      WriteText(db::RecordTitle(block.data() + i * db::kRecordSize), raw);  // any bytes, NUL too
      std::fputc('\n', stdout);
    }
    if (records < kBlockRecords) break;
    at += static_cast<off_t>(records * db::kRecordSize);
  }
  return std::fflush(stdout) == 0 ? 0 : FailErrno("standard output");
}

const Command kList{
    "list",
    "list [MENU] [--raw]",
    "list the titles of the index, or of a menu, with their numbers",
    "One title a line: its number (from 1), a tab, the title. MENU is a menu's name as stored in\n"
    "its header, or its file name.\n"
    "Titles are printed as UTF-8, decoded from the stored code page 437; --raw prints the stored bytes.",
    RunList};
PLUMO_COMMAND(kList);

}  // namespace
}  // namespace plumo::cli
