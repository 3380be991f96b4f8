// plumoctl show: one recipe of the index, printed as the printer prints it.
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/text_in.h"
#include "cli/menu_lookup.h"
#include "cli/text_out.h"
#include "db/database.h"
#include "platform/file_ops.h"
#include "platform/output_guard.h"

namespace plumo::cli {
namespace {

// Finds one recipe record in the index by number or exact title, then prints its title, categories
// and text on standard output. RunShow parses the arguments and keeps its reading lock object
// alive over both the index look-up and the text read, since the record found says which text to
// read. FindRecord tells a failed read (false) from a recipe that is not there (true with an empty
// optional), and RunShow checks the two in that order. IsNumber passes one to nine digits, so
// std::stol cannot overflow on what it accepts.
bool IsNumber(const std::string& s) {
  return !s.empty() && s.size() < 10 && s.find_first_not_of("0123456789") == std::string::npos;
}

// The record numbered `wanted` (from 1), else the first titled `wanted`. A number costs one read
// and a title a pass in blocks: the index is never held whole, whatever its size. False (errno
// set) on a read failure; a missing index holds no recipe.
bool FindRecord(const std::string& indexPath, const std::string& wanted, std::optional<db::RecipeRecord>& found) {
  found.reset();
  platform::Fd fd(platform::OpenRegularFile(indexPath, O_RDONLY));
  if (!fd.ok()) return errno == ENOENT;
  const int64_t size = platform::SizeOf(fd.get());
  if (size < 0) return false;
  // The division drops a partial record at the end of the file.
  const int64_t count = size / db::kRecordSize;
  uint8_t one[db::kRecordSize];
  if (IsNumber(wanted)) {
    const long n = std::stol(wanted);
    // A number outside the index is no error but falls through to the title search: with 500
    // records, "1000" can still find a recipe titled 1000.
    if (n >= 1 && n <= count) {
      // Numbers start at 1 and offsets at 0, so recipe 3 is read at 2 * kRecordSize.
      if (platform::ReadAt(fd.get(), one, sizeof one, static_cast<off_t>(n - 1) * db::kRecordSize) != db::kRecordSize)
        return false;
      found = db::RecipeRecord::Parse(one);
      return true;
    }
  }
  constexpr int64_t kBlockRecords = 4096;
  std::vector<uint8_t> block(static_cast<size_t>(kBlockRecords) * db::kRecordSize);
  for (int64_t first = 0; first < count; first += kBlockRecords) {
    // The last block is cut to what remains: 5000 records are read as 4096 and then 904.
    const int64_t want = std::min(kBlockRecords, count - first);
    const ssize_t got = platform::ReadAt(fd.get(), block.data(), static_cast<size_t>(want) * db::kRecordSize,
                                         static_cast<off_t>(first) * db::kRecordSize);
    if (got < 0) return false;
    // Counts whole records actually read, so stale bytes from the block before are never compared
    // after a short read.
    for (int64_t i = 0; i < got / db::kRecordSize; ++i) {
      const uint8_t* raw = block.data() + i * db::kRecordSize;
      if (db::RecordTitle(raw) == wanted) {
        found = db::RecipeRecord::Parse(raw);
        return true;
      }
    }
    if (got < static_cast<ssize_t>(want) * db::kRecordSize) break;  // shrank under us
  }
  return true;
}

int RunShow(Context& ctx) {
  // Taken out before the arguments are counted, so the flag may stand before or after the recipe.
  const bool raw = TakeFlag(ctx.args, "--raw");
  if (ctx.args.empty()) return UsageError(ctx, "which recipe?");
  if (ctx.args.size() > 1) return UsageError(ctx, "unexpected argument '" + ctx.args[1] + "'");
  const std::string wanted = FromArgument(ctx.args[0]);
  std::unique_ptr<db::ReadingDirectory> lock;
  if (int status = LockForReading(ctx, lock)) return status;
  std::string indexPath = ctx.dir + db::kIndexFile;
  std::optional<db::RecipeRecord> found;
  if (!FindRecord(indexPath, wanted, found)) return FailErrno(indexPath);
  if (!found) return Fail(indexPath + ": no recipe numbered or titled '" + ctx.args[0] + "'");
  const db::RecipeRecord* record = &*found;

  std::string text;
  bool read = db::ReadRecipeBytes(ctx.dir, *record, text);
  // Releasing the lock and printing may both change errno, so the value is kept for the report
  // after the output.
  int saved = errno;
  // Everything needed is in memory now; a slow reader of the output does not keep the lock held.
  lock.reset();
  std::string head =
      "     title: " + ForOutput(record->title, raw) + "\ncategories: " + ForOutput(record->categories, raw) + "\n";
  std::fwrite(head.data(), 1, head.size(), stdout);
  // The printer's rule: LF ends a line, CR is dropped, bytes after the last LF are not printed.
  std::string line;
  // For example, "a\r\nb" prints the line "a" and leaves "b" unprinted in `line`.
  for (char c : text) {
    if (c == '\n') {
      WriteText(line, raw);
      std::fputc('\n', stdout);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  // Output is buffered, so a write error such as a full disk may first show here; without the
  // check the command could exit with 0.
  if (std::fflush(stdout) != 0) return FailErrno("standard output");
  std::string textPath = ctx.dir + db::kTextFile;
  // Reported only now, so whatever complete lines `text` holds are printed before the failure.
  if (!read) {
    errno = saved;
    return FailErrno(textPath);
  }
  if (record->textLength > 0 && static_cast<int64_t>(text.size()) < record->textLength)
    return Fail(textPath + ": the text of '" + record->title + "' lies partly or wholly outside the file");
  return 0;
}

const Command kShow{
    "show",
    "show RECIPE [--raw]",
    "print one recipe: its title, its categories and its text",
    "RECIPE is a number in the index (from 1, as 'list' shows it) or an exact title (the first\n"
    "record with that title). A number within the index wins over a title made of digits.\n"
    "The lines are those of the printer: \"     title: \", \"categories: \", then the text, as UTF-8\n"
    "decoded from the stored code page 437; --raw prints the stored bytes.",
    RunShow};
PLUMO_COMMAND(kShow);

}  // namespace
}  // namespace plumo::cli
