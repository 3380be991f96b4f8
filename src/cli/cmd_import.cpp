// plumoctl import: reads a recipe text file into the database, as the import window does.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "cli/command.h"
#include "cli/menu_lookup.h"
#include "cli/progress_bar.h"
#include "exchange/import_engine.h"
#include "platform/file_ops.h"
#include "platform/output_guard.h"

namespace plumo::cli {
namespace {

// Reads the options over the engine's default settings, tests the files they name, then locks the
// database and runs the import engine with callbacks for progress and stopping. Everything that
// can be refused from the arguments is refused before the lock is taken. Progress passes through
// PhaseBars, which gives each phase its own bar. Afterwards an engine error outranks a stop, and a
// stop outranks a failure to print the summary.
int RunImportCommand(Context& ctx);

const Command kImport{
    "import",
    "import FILE [--duplicates skip|import|log] [--duplicate-log PATH] [--invalid skip|log] [--invalid-log PATH]",
    "store the recipes of a recipe text file; they form the menu \"import\"",
    "  --duplicates skip    a recipe whose title is in the database is dropped (default)\n"
    "  --duplicates import  every valid recipe is stored, placed before equal titles\n"
    "  --duplicates log     duplicates are appended to the duplicate log\n"
    "  --duplicate-log PATH the duplicate log (default DUPLICAT.TXT in the database directory)\n"
    "  --invalid skip|log   blocks that are no valid recipe are dropped (default) or logged\n"
    "  --invalid-log PATH   the invalid log (default INVALID.TXT in the database directory)\n"
    "Ctrl-C (or SIGTERM, SIGHUP) stops after the block being read; what was stored until then is kept.\n"
    "Exit status: 0 done, 1 on an I/O failure, 2 on a usage error, 128 + the signal (130, 143, 129)\n"
    "when stopped.",
    RunImportCommand};
PLUMO_COMMAND(kImport);

// Makes the path absolute and folds "." and ".." by text alone, without following links. If the
// current directory cannot be had, the path stays as typed.
std::string FullPath(const std::string& path) {
  std::error_code ec;
  auto full = std::filesystem::absolute(path, ec);
  return ec ? path : full.lexically_normal().string();
}

// A log can be used when it exists and is writable, or its directory is.
bool LogUsable(const std::string& path) {
  // For an existing log only its own permission counts: a read-only file is refused even in a
  // writable directory.
  if (::access(path.c_str(), F_OK) == 0) return ::access(path.c_str(), W_OK) == 0;
  // A bare file name has no parent part, so the current directory is tested instead.
  std::string parent = std::filesystem::path(path).parent_path().string();
  return ::access(parent.empty() ? "." : parent.c_str(), W_OK) == 0;
}

// One terminal bar per phase, redrawn only when its figure moves.
class PhaseBars {
 public:
  void Update(exchange::ImportPhase phase, int64_t done, int64_t total) {
    // The test of bar_ is needed because phase_ starts as Counting: without it the first Counting
    // call would see no change of phase and use a null bar.
    if (!bar_ || phase != phase_) {
      if (bar_) bar_->Finish();
      phase_ = phase;
      const char* label = phase == exchange::ImportPhase::Counting ? "reading   "
                          : phase == exchange::ImportPhase::Blocks ? "importing "
                                                                   : "categories";
      bar_ = std::make_unique<ProgressBar>(label);
      // The new phase counts from its own start, so the old threshold must not hold back its first
      // draw.
      next_ = 0;
    }
    // The second test lets the final call through even below the threshold, so the bar can reach
    // its end.
    if (done < next_ && done < total) return;  // redraw once per thousandth
    // With a total of 5000 the step is 5: drawn at 0, then at 5; a jump to 12 draws and sets the
    // next threshold to 17. Small totals use a step of 1, since the division would give 0.
    next_ = done + (total > 1000 ? total / 1000 : 1);
    bar_->Update(done, total);
  }
  void Finish() {
    // There is no bar when the engine ended without reporting progress.
    if (bar_) bar_->Finish();
  }

 private:
  std::unique_ptr<ProgressBar> bar_;
  exchange::ImportPhase phase_ = exchange::ImportPhase::Counting;
  int64_t next_ = 0;
};

int RunImportCommand(Context& ctx) {
  const Command& self = kImport;
  // The defaults come first, so an option that is not given keeps the engine's own choice and log
  // paths.
  exchange::ImportSettings settings = exchange::DefaultImportSettings(ctx.dir);
  std::string value, error;
  if (TakeOption(ctx.args, "--duplicates", value, error)) {
    if (value == "skip") settings.duplicates = exchange::DuplicateHandling::Skip;
    else if (value == "import") settings.duplicates = exchange::DuplicateHandling::Import;
    else if (value == "log") settings.duplicates = exchange::DuplicateHandling::Log;
    else return UsageError(self, "--duplicates takes skip, import or log, not '" + value + "'");
  }
  // TakeOption also reports trouble through error, so it is tested after each call, before the
  // next one reuses the variable.
  if (!error.empty()) return UsageError(self, error);
  // A log path alone does not turn logging on; it counts only together with "--duplicates log".
  if (TakeOption(ctx.args, "--duplicate-log", value, error)) settings.duplicateLog = FullPath(value);
  if (!error.empty()) return UsageError(self, error);
  if (TakeOption(ctx.args, "--invalid", value, error)) {
    if (value == "skip") settings.invalid = exchange::InvalidHandling::Skip;
    else if (value == "log") settings.invalid = exchange::InvalidHandling::Log;
    else return UsageError(self, "--invalid takes skip or log, not '" + value + "'");
  }
  if (!error.empty()) return UsageError(self, error);
  if (TakeOption(ctx.args, "--invalid-log", value, error)) settings.invalidLog = FullPath(value);
  if (!error.empty()) return UsageError(self, error);
  if (ctx.args.empty()) return UsageError(self, "no recipe text file given");
  if (ctx.args.size() > 1) return UsageError(self, "unexpected argument '" + ctx.args[1] + "'");
  if (ctx.args[0].rfind("--", 0) == 0) return UsageError(self, "unknown option '" + ctx.args[0] + "'");
  settings.importFile = FullPath(ctx.args[0]);
  // For tests only: PLUMO_IMPORT_COMMIT_EVERY=N commits after every N stored recipes.
  if (const char* every = std::getenv("PLUMO_IMPORT_COMMIT_EVERY")) settings.commitEvery = std::atoi(every);

  // Unusable arguments leave everything untouched.
  if (::access(settings.importFile.c_str(), R_OK) != 0) return FailErrno(settings.importFile);
  // The log path is tested only when that log will be written, so an unusable default does not
  // stop a run that skips duplicates.
  if (settings.duplicates == exchange::DuplicateHandling::Log && !LogUsable(settings.duplicateLog))
    return FailErrno(settings.duplicateLog);
  if (settings.invalid == exchange::InvalidHandling::Log && !LogUsable(settings.invalidLog))
    return FailErrno(settings.invalidLog);
  // A log never lands on one of the database's files or on the file being imported.
  for (const auto& [used, log] : {std::pair{settings.duplicates == exchange::DuplicateHandling::Log, settings.duplicateLog},
                                  std::pair{settings.invalid == exchange::InvalidHandling::Log, settings.invalidLog}})
    if (std::string why = platform::RefuseOutputPath(ctx.dir, log, settings.importFile); used && !why.empty())
      return Fail(why);

  std::unique_ptr<db::LockedDirectory> lock;
  if (int status = LockAndRecover(ctx, lock)) return status;

  // From here an interrupt is something the engine polls for through stopRequested, which lets it
  // finish the current block first.
  InstallStopOnInterrupt();
  PhaseBars bars;
  exchange::ImportCallbacks callbacks;
  callbacks.progress = [&](exchange::ImportPhase phase, int64_t done, int64_t total) {
    bars.Update(phase, done, total);
  };
  callbacks.stopRequested = [] { return StopRequestedByInterrupt(); };

  auto started = std::chrono::steady_clock::now();
  exchange::ImportResult r = exchange::RunImport(*lock, settings, callbacks);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Ends the bar's line before any message or summary is printed.
  bars.Finish();

  // A failed run prints its error, then what it kept; never the summary of a success.
  if (!r.error.empty()) {
    // The status of Fail is not used: the second message, with the count of recipes kept, must
    // still follow.
    Fail(r.error);
    std::fprintf(stderr, "plumoctl: %s: the import failed; %d recipes stored before the failure are kept\n",
                 settings.importFile.c_str(), r.stored);
    return 1;
  }
  std::printf("%s: stored %d recipes; duplicates: %d skipped, %d logged; invalid blocks: %d skipped, %d logged; %.2f s%s\n",
              settings.importFile.c_str(), r.stored, r.duplicatesSkipped, r.duplicatesLogged, r.invalidSkipped,
              r.invalidLogged, seconds, r.stopped ? " (stopped)" : "");
  const bool printed = std::fflush(stdout) == 0;
  // The stop status comes before a failed flush, so a caller can still tell which signal ended the
  // run.
  if (r.stopped) return StopExitStatus();
  return printed ? 0 : FailErrno("standard output");
}

}  // namespace
}  // namespace plumo::cli
