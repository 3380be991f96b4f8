// plumoctl show: one recipe of the index, printed as the printer prints it.
#include <cerrno>
#include <cstdio>
#include <string>

#include "cli/command.h"
#include "cli/menu_lookup.h"
#include "db/database.h"

namespace plumo::cli {
namespace {

int RunShow(Context& ctx);

const Command kShow{
    "show",
    "show RECIPE",
    "print one recipe: its title, its categories and its text",
    "RECIPE is a number in the index (from 1, as 'list' shows it) or an exact title (the first\n"
    "record with that title). A number within the index wins over a title made of digits.\n"
    "The lines are those of the printer: \"     title: \", \"categories: \", then the text.",
    RunShow};
PLUMO_COMMAND(kShow);

bool IsNumber(const std::string& s) {
  return !s.empty() && s.size() < 10 && s.find_first_not_of("0123456789") == std::string::npos;
}

int RunShow(Context& ctx) {
  if (ctx.args.empty()) return UsageError(kShow, "which recipe?");
  if (ctx.args.size() > 1) return UsageError(kShow, "unexpected argument '" + ctx.args[1] + "'");
  const std::string& wanted = ctx.args[0];
  std::unique_ptr<db::ReadingDirectory> lock;
  if (int status = LockForReading(ctx, lock)) return status;
  std::string indexPath = ctx.dir + db::kIndexFile;
  std::vector<db::RecipeRecord> index;
  if (!ReadRecordFile(indexPath, 0, true, index)) return FailErrno(indexPath);
  const db::RecipeRecord* record = nullptr;
  if (IsNumber(wanted)) {
    long n = std::stol(wanted);
    if (n >= 1 && static_cast<size_t>(n) <= index.size()) record = &index[static_cast<size_t>(n - 1)];
  }
  for (size_t i = 0; !record && i < index.size(); ++i)
    if (index[i].title == wanted) record = &index[i];
  if (!record) return Fail(indexPath + ": no recipe numbered or titled '" + wanted + "'");

  std::string text;
  bool read = db::ReadRecipeBytes(ctx.dir, *record, text);
  int saved = errno;
  lock.reset();
  std::string head = "     title: " + record->title + "\ncategories: " + record->categories + "\n";
  std::fwrite(head.data(), 1, head.size(), stdout);
  // The printer's rule: LF ends a line, CR is dropped, bytes after the last LF are not printed.
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      line += '\n';
      std::fwrite(line.data(), 1, line.size(), stdout);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  if (std::fflush(stdout) != 0) return FailErrno("standard output");
  std::string textPath = ctx.dir + db::kTextFile;
  if (!read) {
    errno = saved;
    return FailErrno(textPath);
  }
  if (record->textLength > 0 && static_cast<int64_t>(text.size()) < record->textLength)
    return Fail(textPath + ": the text of '" + record->title + "' lies partly or wholly outside the file");
  return 0;
}

}  // namespace
}  // namespace plumo::cli
