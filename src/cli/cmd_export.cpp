// plumoctl export: writes the recipes of a menu to a recipe text file, as the export window does,
// or as UTF-8 text, schema.org JSON-LD or a printable HTML page.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "cli/command.h"
#include "cli/menu_lookup.h"
#include "cli/progress_bar.h"
#include "db/database.h"
#include "exchange/export_engine.h"
#include "exchange/export_formats.h"
#include "platform/file_ops.h"

namespace plumo::cli {
namespace {

// Runs in three stages: options and arguments are checked, the menu is found under a reader's
// lock, and WriteFormattedExport does the work while calling back for the existing-file choice,
// the progress and a stop request. Nothing is locked or written until the whole command line has
// been accepted. The result is then tested in a fixed order, cancelled, failed, texts missing,
// stopped, and the first that applies sets the exit status.
int RunExportCommand(Context& ctx) {
  std::string value, error;
  // Empty means the option was not given. That acts as cancel too, but the two differ in exit
  // status, so the default is not filled in here.
  std::optional<exchange::ExistingFile> ifExists;
  if (TakeOption(ctx.args, "--if-exists", value, error)) {
    if (value == "overwrite") ifExists = exchange::ExistingFile::Overwrite;
    else if (value == "append") ifExists = exchange::ExistingFile::Append;
    else if (value == "cancel") ifExists = exchange::ExistingFile::Cancel;
    else return UsageError(ctx, "--if-exists takes overwrite, append or cancel, not '" + value + "'");
  }
  // The error string is shared by the TakeOption calls, so it is tested after each one, whatever
  // the call returned.
  if (!error.empty()) return UsageError(ctx, error);
  exchange::ExportFormat format = exchange::ExportFormat::Text;
  if (TakeOption(ctx.args, "--format", value, error) && !exchange::ExportFormatFromName(value, format))
    return UsageError(ctx, "--format takes text, json or html, not '" + value + "'");
  if (!error.empty()) return UsageError(ctx, error);
  exchange::ExportEncoding encoding = exchange::ExportEncoding::Cp437;
  // Kept apart from the value because cp437 is also the default: plain --format json must pass,
  // while --format json --encoding cp437 is refused.
  const bool encodingGiven = TakeOption(ctx.args, "--encoding", value, error);
  if (encodingGiven && !exchange::ExportEncodingFromName(value, encoding))
    return UsageError(ctx, "--encoding takes cp437 or utf-8, not '" + value + "'");
  if (!error.empty()) return UsageError(ctx, error);
  if (format != exchange::ExportFormat::Text && encodingGiven && encoding == exchange::ExportEncoding::Cp437)
    return UsageError(ctx, "json and html are always UTF-8");
  // The known options have been taken out of args by now, so a leading -- can only be an unknown
  // one. A file whose name starts that way can be given as ./--name.
  for (const auto& a : ctx.args)
    if (a.rfind("--", 0) == 0) return UsageError(ctx, "unknown option '" + a + "'");
  if (ctx.args.size() < 2) return UsageError(ctx, "a menu and a file are needed");
  if (ctx.args.size() > 2) return UsageError(ctx, "unexpected argument '" + ctx.args[2] + "'");
  const std::string& menuName = ctx.args[0];
  std::error_code ec;
  std::string file = std::filesystem::absolute(ctx.args[1], ec).lexically_normal().string();
  // When absolute fails it returns an empty path, so the argument is used as typed.
  if (ec) file = ctx.args[1];

  // The export only reads the database: a reader's lock, so that it works in a read-only folder
  // (it writes nothing there) and beside a running plumo.
  std::unique_ptr<db::ReadingDirectory> lock;
  if (int status = LockForReading(ctx, lock, true, EarlyStop::kBeforeTheWork)) return status;
  FoundMenu menu;
  if (!ResolveMenu(ctx.dir, menuName, menu, error)) return Fail(error);

  ProgressBar bar("exporting");
  // No permille is negative, so the first report is always drawn.
  int64_t last = -1;
  auto started = std::chrono::steady_clock::now();
  exchange::ExportResult r = exchange::WriteFormattedExport(
      *lock, menu.path, menuName, file, format, encoding,
      [&] { return ifExists.value_or(exchange::ExistingFile::Cancel); },
      [&](int64_t done, int64_t total) {
        // The bar is redrawn only when the permille changes: with 5000 recipes, 5 to 9 done all
        // give 1, so every fifth recipe draws. A total of 0 counts as complete and avoids dividing
        // by zero.
        int64_t permille = total > 0 ? done * 1000 / total : 1000;
        if (permille != last) {
          last = permille;
          bar.Update(done, total);
        }
      },
      [] { return StopRequestedByInterrupt(); });
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Ends the bar before any of the messages below is printed.
  bar.Finish();

  if (r.cancelled) {
    std::fprintf(stderr, "plumoctl: %s exists; nothing written%s\n", file.c_str(),
                 ifExists ? "" : " (--if-exists overwrite or append to write it)");
    // Leaving the file alone is what an explicit --if-exists cancel asked for, hence 0; without
    // the option the export did not happen, hence 1.
    return ifExists ? 0 : 1;
  }
  // A failed export says so and nothing else: the engine has removed a file it created.
  if (r.failure) return Fail(r.failure);
  // Recipes written without their text make a failed export too: no success line, the count and
  // the first titles on standard error.
  if (r.unreadableTexts > 0) {
    std::string titles;
    for (const auto& t : r.unreadableTitles) titles += (titles.empty() ? "'" : ", '") + t + "'";
    // The engine may hand over fewer titles than it counted; the dots show that the list goes on.
    if (r.unreadableTexts > static_cast<int32_t>(r.unreadableTitles.size())) titles += ", ...";
    // Returns before the test of r.stopped, so an interrupted export with missing texts reports
    // this failure and not the signal's status.
    return Fail(ctx.dir + db::kTextFile + ": " + std::to_string(r.unreadableTexts) +
                " recipes had no readable text and were written without it: " + titles + " (" + file + " holds " +
                std::to_string(r.exported) + " recipes)");
  }
  std::printf("%s: exported %d recipes of menu '%s'; %.2f s%s\n", file.c_str(), r.exported, menuName.c_str(),
              seconds, r.stopped ? " (stopped)" : "");
  // printf may only have filled a buffer; flushing here lets a full disk or closed output reach
  // the exit status. A stop still takes precedence over it.
  const bool printed = std::fflush(stdout) == 0;
  if (r.stopped) return StopExitStatus();
  return printed ? 0 : FailErrno("standard output");
}

// The help text states the defaults (text, cp437, cancel) and exit statuses that RunExportCommand
// sets in code, so a change to one needs the other.
const Command kExport{
    "export",
    "export MENU FILE [--if-exists overwrite|append|cancel] [--format text|json|html] [--encoding cp437|utf-8]",
    "write the recipes of a menu to a recipe text file (or JSON-LD, or an HTML page)",
    "  MENU is a menu's name or its file name (such as IMPORT.MNU).\n"
    "  --format text   the recipe text format, which the import reads back (the default)\n"
    "  --format json   schema.org Recipe JSON-LD, one array, UTF-8: web recipe managers read it, and\n"
    "                  plumoctl import gives back the same recipes\n"
    "  --format html   one printable UTF-8 page with a table of contents\n"
    "  --encoding E    the text format's encoding: cp437 (the default) or utf-8\n"
    "  --if-exists overwrite  an existing FILE is emptied first\n"
    "  --if-exists append     the recipes are added at the end of an existing FILE\n"
    "  --if-exists cancel     an existing FILE is left untouched (the default; without the option\n"
    "                         this counts as a failure, exit status 1)\n"
    "Ctrl-C (or SIGTERM, SIGHUP) stops after the recipe being written; the file holds whole recipes\n"
    "only, and the exit status is 128 + the signal (130, 143, 129).",
    RunExportCommand};
PLUMO_COMMAND(kExport);

}  // namespace
}  // namespace plumo::cli
