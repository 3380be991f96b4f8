// plumoctl check: reports every place where the database and its menus break their invariants.
// It only reads, under a shared lock where it can take one (so that a running import's temporary
// files are not taken for faults), and never recovers: it sees what a killed run left behind.
#include <cstdio>
#include <memory>

#include "cli/command.h"
#include "cli/menu_lookup.h"
#include "db/database_check.h"

namespace plumo::cli {
namespace {

int RunCheck(Context& ctx) {
  if (!ctx.args.empty()) return UsageError(ctx, "unexpected argument '" + ctx.args[0] + "'");
  std::unique_ptr<db::ReadingDirectory> lock;
  if (int status = LockForReading(ctx, lock, false)) return status;
  db::CheckReport report = db::CheckDatabase(ctx.dir);
  for (const auto& v : report.violations) std::printf("%s\n", v.c_str());
  for (const auto& e : report.ioErrors) std::fprintf(stderr, "plumoctl: %s\n", e.c_str());
  std::printf("check: %lld recipes, %lld menus (%lld entries, %lld not in the index), %zu violations%s\n",
              static_cast<long long>(report.recipes), static_cast<long long>(report.menus),
              static_cast<long long>(report.menuEntries), static_cast<long long>(report.entriesNotInIndex),
              report.violations.size(), report.ioErrors.empty() ? "" : ", some files could not be read");
  if (report.salvageWouldHelp)
    std::printf("check: the index does not account for the database; 'plumoctl salvage' builds it again from "
                "the menus and the texts of PLUMO.DRC\n");
  return report.violations.empty() && report.ioErrors.empty() ? 0 : 1;
}

const Command kCheck{
    "check",
    "check",
    "report every violation of the database's invariants, then a summary",
    "Tests PLUMO.IDX (size, title order, field lengths, text ranges inside PLUMO.DRC, texts ending\n"
    "in CR LF, unique keys), PLUMO.CAT (lower case, each name once), the menus (field lengths)\n"
    "and the directory (no file tagged 3menu3, no temporary file left behind); every menu entry\n"
    "must be the key of an index record, its text range inside PLUMO.DRC. When the index does not\n"
    "account for the database, a last line says that 'plumoctl salvage' would help. One violation\n"
    "a line on\n"
    "standard output, records and entries numbered from 1 as 'list' numbers them. Changes nothing.\n"
    "Exit status: 0 when all is well, 1 on a violation or a file that cannot be read, 2 on a\n"
    "usage error.",
    RunCheck};
PLUMO_COMMAND(kCheck);

}  // namespace
}  // namespace plumo::cli
