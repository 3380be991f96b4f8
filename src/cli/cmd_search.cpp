// plumoctl search: one search run, as the search window's start button makes it. Writes
// SEARCH.MNU and prints the matching titles, one a line, in index order.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/text_in.h"
#include "cli/progress_bar.h"
#include "cli/text_out.h"
#include "cli/menu_lookup.h"
#include "search/search_engine.h"

namespace plumo::cli {
namespace {

// Fills the search settings from the options, runs the search under the directory lock and prints
// the titles it collected. The lock is the writing kind, since a search also writes a menu file.
// Matches arrive through a callback while the bar is drawn and are kept until it is finished, so
// that titles and bar do not mix on a terminal.
int RunSearchCommand(Context& ctx) {
  search::SearchSettings settings;
  std::string error;
  // Pairs each option with the settings field it fills, so the three phrase options share one
  // piece of code. The fields are pointers into settings, which the loop changes directly.
  for (auto [name, field] : {std::pair{"--title", &settings.title}, std::pair{"--category", &settings.category},
                             std::pair{"--anywhere", &settings.anywhere}}) {
    // The result is not needed: a missing option is no error, and a faulty one shows in error.
    TakeOption(ctx.args, name, *field, error);
    if (!error.empty()) return UsageError(ctx, error);
    *field = FromArgument(*field);
  }
  settings.wholeWords = TakeFlag(ctx.args, "--whole-words");
  // The flag is turned round: without --all one matching phrase is enough.
  settings.anyMatch = !TakeFlag(ctx.args, "--all");
  const bool raw = TakeFlag(ctx.args, "--raw");
  // The flags have been taken out above, so anything left is refused before the directory is
  // locked.
  if (!ctx.args.empty()) return UsageError(ctx, "unexpected argument " + ctx.args.front());

  std::unique_ptr<db::LockedDirectory> lock;
  if (int status = LockAndRecover(ctx, lock, EarlyStop::kByTheWork)) return status;

  std::vector<std::string> titles;
  // Only the title is kept from each matching record, so memory grows with the number of matches
  // and not with their texts.
  settings.onMatch = [&titles](const db::RecipeRecord& r) { titles.push_back(r.title); };
  ProgressBar bar("search");
  // The bar gets one less than the reported figure: recipe 1 of 200 is drawn as 0 of 200, and
  // recipe 200 as 199. The second callback lets an interrupt end the run.
  const search::SearchResult result = search::RunSearch(
      *lock, settings, [&bar](int64_t done, int64_t total) { bar.Update(done - 1, total); },
      [] { return StopRequestedByInterrupt(); });
  bar.Finish();
  if (!result.ok()) return Fail(result.failure);

  // Also reached by a stopped search, whose matches so far are printed before the note about the
  // stop.
  for (const auto& t : titles) {
    WriteText(t, raw);
    std::fputc('\n', stdout);
  }
  // Sends the buffered titles out first, so the note on standard error does not overtake them.
  std::fflush(stdout);
  if (result.stopped) {
    std::fprintf(stderr, "plumoctl: search stopped after %d of %d recipes; %s holds the %d matches so far\n",
                 result.examined, result.total, result.menuPath.c_str(), result.matches);
    // Makes the exit status tell an interrupted search from a complete one, which returns 0 even
    // with no match.
    return StopExitStatus();
  }
  return 0;
}

const Command kSearch{
    "search",
    "search [--title T] [--category C] [--anywhere A] [--whole-words] [--all] [--raw]",
    "find recipes by phrases in titles, categories or anywhere; writes SEARCH.MNU",
    "Each field holds phrases separated by commas; case does not matter.\n"
    "  --title T        phrases to find in the titles\n"
    "  --category C     phrases to find in the categories\n"
    "  --anywhere A     phrases to find in the title, the categories or the text\n"
    "  --whole-words    a phrase must stand as whole words\n"
    "  --all            every phrase must be found (default: any one suffices)\n"
    "  --raw            titles as stored (default: UTF-8, decoded from code page 437)\n"
    "With no phrase at all every recipe matches. Ctrl-C (or SIGTERM, SIGHUP) stops between recipes;\n"
    "SEARCH.MNU then holds the matches found so far and the exit code is 128 + the signal (130, 143,\n"
    "129).",
    RunSearchCommand};
PLUMO_COMMAND(kSearch);

}  // namespace
}  // namespace plumo::cli
