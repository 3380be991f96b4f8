// plumoctl import: reads recipe files into the database, as the import window does: recipe text
// in code page 437, UTF-8 or Windows-1252, saved web pages and JSON-LD, MasterCook exports; files
// and folders, in one run.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/menu_lookup.h"
#include "cli/progress_bar.h"
#include "exchange/import_engine.h"
#include "exchange/import_input.h"
#include "platform/file_ops.h"
#include "platform/output_guard.h"

namespace plumo::cli {
namespace {

// Turns the command line into import settings, prepares each named file, runs the import under the
// directory lock and reports the outcome. The order matters: options, log paths and input files
// are checked before the lock is taken, so a refusal there happens before the import has begun.
// The prepared inputs are then used three times: for the sources handed to the engine, for the
// test that a log is not one of them, and for the line printed per file. The engine reports back
// through two callbacks, one driving the progress bars and one asking whether an interrupt came
// in.
std::string FullPath(const std::string& path) {
  std::error_code ec;
  auto full = std::filesystem::absolute(path, ec);
  // The path is tidied as text only: from /home/ann, "x/../soup.txt" becomes /home/ann/soup.txt,
  // and symbolic links are not resolved. When no absolute path can be made, the caller gets its
  // argument back unchanged.
  return ec ? path : full.lexically_normal().string();
}

// A log can be used when it exists and is writable, or its directory is.
bool LogUsable(const std::string& path) {
  // For an existing log only the file's own permission counts, even if its directory is read-only.
  // The callers report errno right after a false result, so the access call that decides has to be
  // the last one here.
  if (::access(path.c_str(), F_OK) == 0) return ::access(path.c_str(), W_OK) == 0;
  std::string parent = std::filesystem::path(path).parent_path().string();
  // A bare file name has an empty parent, which stands for the current directory; "/x/bad.txt"
  // tests "/x".
  return ::access(parent.empty() ? "." : parent.c_str(), W_OK) == 0;
}

// One terminal bar per phase, redrawn only when its figure moves.
class PhaseBars {
 public:
  // A new phase closes the bar of the one before and starts its own. Setting next_ back to 0 lets
  // the first figure of the new phase through, however far the last phase had counted.
  void Update(exchange::ImportPhase phase, int64_t done, int64_t total) {
    if (!bar_ || phase != phase_) {
      if (bar_) bar_->Finish();
      phase_ = phase;
      const char* label = phase == exchange::ImportPhase::Counting ? "reading   "
                          : phase == exchange::ImportPhase::Blocks ? "importing "
                                                                   : "categories";
      bar_ = std::make_unique<ProgressBar>(label);
      next_ = 0;
    }
    // With a total of 50000 the step is 50: 0 is drawn, 1 to 49 are passed over, 50 is drawn and
    // next_ becomes 100. Totals up to 1000 use a step of 1. A figure that reaches the total is
    // drawn even below next_, so the bar does not stop just short of its end.
    if (done < next_ && done < total) return;  // redraw once per thousandth
    next_ = done + (total > 1000 ? total / 1000 : 1);
    bar_->Update(done, total);
  }
  // Update closes a bar only when the phase changes, so the last one has to be closed here. An
  // import that never reported progress has no bar, and the call does nothing.
  void Finish() {
    if (bar_) bar_->Finish();
  }

 private:
  // Null until the first Update, which is why that call makes a bar even when its phase equals the
  // initial value of phase_.
  std::unique_ptr<ProgressBar> bar_;
  exchange::ImportPhase phase_ = exchange::ImportPhase::Counting;
  // The lowest figure that is drawn next.
  int64_t next_ = 0;
};

int RunImportCommand(Context& ctx) {
  exchange::ImportSettings settings = exchange::DefaultImportSettings(ctx.dir);
  std::string value, error;
  // The same pattern serves each option below: a bad value is refused at once, and error is looked
  // at whether or not the option was taken, so the first faulty option in this order is the one
  // reported.
  if (TakeOption(ctx.args, "--duplicates", value, error)) {
    if (value == "skip") settings.duplicates = exchange::DuplicateHandling::Skip;
    else if (value == "import") settings.duplicates = exchange::DuplicateHandling::Import;
    else if (value == "log") settings.duplicates = exchange::DuplicateHandling::Log;
    else return UsageError(ctx, "--duplicates takes skip, import or log, not '" + value + "'");
  }
  if (!error.empty()) return UsageError(ctx, error);
  if (TakeOption(ctx.args, "--duplicate-log", value, error)) settings.duplicateLog = FullPath(value);
  if (!error.empty()) return UsageError(ctx, error);
  if (TakeOption(ctx.args, "--invalid", value, error)) {
    if (value == "skip") settings.invalid = exchange::InvalidHandling::Skip;
    else if (value == "log") settings.invalid = exchange::InvalidHandling::Log;
    else return UsageError(ctx, "--invalid takes skip or log, not '" + value + "'");
  }
  if (!error.empty()) return UsageError(ctx, error);
  if (TakeOption(ctx.args, "--invalid-log", value, error)) settings.invalidLog = FullPath(value);
  if (!error.empty()) return UsageError(ctx, error);
  // Left unset without --encoding, which leaves the encoding of each file to be detected.
  std::optional<exchange::TextEncoding> encoding;
  if (TakeOption(ctx.args, "--encoding", value, error)) {
    encoding = exchange::EncodingFromName(value);
    if (!encoding) return UsageError(ctx, "--encoding takes cp437, utf-8 or cp1252, not '" + value + "'");
  }
  if (!error.empty()) return UsageError(ctx, error);
  // The options have been taken out by now, so what is left are paths, and a leftover starting
  // with "--" is an option nobody claimed. A file with such a name can still be given as
  // "./--name".
  if (ctx.args.empty()) return UsageError(ctx, "no recipe file given");
  for (const auto& a : ctx.args)
    if (a.rfind("--", 0) == 0) return UsageError(ctx, "unknown option '" + a + "'");
  std::vector<std::string> named;
  for (const auto& a : ctx.args) named.push_back(FullPath(a));
  // For tests only: PLUMO_IMPORT_COMMIT_EVERY=N commits after every N stored recipes.
  if (const char* every = std::getenv("PLUMO_IMPORT_COMMIT_EVERY")) settings.commitEvery = std::atoi(every);

  // Unusable arguments leave everything untouched.
  if (named.size() == 1 && ::access(named[0].c_str(), R_OK) != 0) return FailErrno(named[0]);
  // A log path is tested only when its handling is Log; a --duplicate-log given together with skip
  // is not looked at.
  if (settings.duplicates == exchange::DuplicateHandling::Log && !LogUsable(settings.duplicateLog))
    return FailErrno(settings.duplicateLog);
  if (settings.invalid == exchange::InvalidHandling::Log && !LogUsable(settings.invalidLog))
    return FailErrno(settings.invalidLog);

  // Every file's kind and encoding; a file that cannot be read is named and left out.
  exchange::ImportFileList listed = exchange::ListImportFiles(named, ctx.dir);
  // Counts files that could not be listed and, further down, those that could not be prepared. One
  // such file does not end the run, but it turns the final exit status into 1.
  int unreadable = static_cast<int>(listed.unreadable.size());
  for (const platform::Failure& f : listed.unreadable) Fail(f);
  std::vector<exchange::PreparedInput> inputs;
  for (const std::string& file : listed.files) {
    exchange::PreparedInput in = exchange::PrepareImportInput(file, encoding);
    // The failed input is still added to the list. It therefore counts in the "N files" of the
    // summary, and the loop that describes the inputs has to pass over it.
    if (in.failure) {
      Fail(in.failure);
      ++unreadable;
    }
    inputs.push_back(std::move(in));
  }
  exchange::RunSources run = exchange::SourcesOf(inputs);
  if (run.failure) return Fail(run.failure);
  // With no source left there are two cases: nothing was found, which needs a message of its own,
  // or files were found but failed, and those have been named already. Returning here also
  // guarantees that front() below has an element.
  if (run.sources.empty()) {
    if (unreadable == 0) return Fail((named.size() == 1 ? named[0] : std::string("the folders")) + ": no recipe files");
    return 1;
  }
  settings.importFile = run.sources.front().path;
  // A single recipe text file in code page 437 is read from its path, as it always was.
  if (run.sources.size() > 1 || run.sources.front().fd >= 0) settings.sources = run.sources;
  settings.files = run.files;
  // A log never lands on one of the database's files or on a file being imported.
  for (const auto& [used, log] : {std::pair{settings.duplicates == exchange::DuplicateHandling::Log, settings.duplicateLog},
                                  std::pair{settings.invalid == exchange::InvalidHandling::Log, settings.invalidLog}}) {
    if (!used) continue;
    for (const exchange::PreparedInput& in : inputs)
      if (const platform::Failure refused = platform::RefuseOutputPath(ctx.dir, log, in.path)) return Fail(refused);
  }

  // Taken only now, so the directory is not locked while the input files are being read and
  // examined.
  std::unique_ptr<db::LockedDirectory> lock;
  if (int status = LockAndRecover(ctx, lock, EarlyStop::kBeforeTheWork)) return status;

  // The progress callback holds a reference to this object, so it has to outlive the RunImport
  // call.
  PhaseBars bars;
  exchange::ImportCallbacks callbacks;
  callbacks.progress = [&](exchange::ImportPhase phase, int64_t done, int64_t total) {
    bars.Update(phase, done, total);
  };
  callbacks.stopRequested = [] { return StopRequestedByInterrupt(); };

  // A steady clock keeps the elapsed time right when the system time is set during a long import.
  auto started = std::chrono::steady_clock::now();
  exchange::ImportResult r = exchange::RunImport(*lock, settings, callbacks);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Closes the bar before the result lines are printed, for failed and stopped runs too.
  bars.Finish();

  for (const exchange::PreparedInput& in : inputs)
    if (!in.failure) std::printf("%s\n", exchange::DescribeInput(in).c_str());
  // One input is shown by its path, several by their number, such as "3 files".
  const std::string name = inputs.size() == 1 ? inputs[0].path : std::to_string(inputs.size()) + " files";
  // A failed run prints its error, then what it kept; never the summary of a success.
  if (r.failure) {
    // Standard output is buffered and standard error is not; without this flush the error could
    // appear above the file lines printed before it.
    std::fflush(stdout);
    Fail(r.failure);
    std::fprintf(stderr, "plumoctl: %s: the import failed; %d recipes stored before the failure are kept\n",
                 name.c_str(), r.stored);
    return 1;
  }
  std::printf("%s: stored %d recipes; duplicates: %d skipped, %d logged; invalid blocks: %d skipped, %d logged; %.2f s%s\n",
              name.c_str(), r.stored, r.duplicatesSkipped, r.duplicatesLogged, r.invalidSkipped,
              r.invalidLogged, seconds, r.stopped ? " (stopped)" : "");
  if (unreadable > 0) std::printf("%d files could not be read\n", unreadable);
  // The flush comes before the test for a stop, so an interrupted run also gets its summary out.
  // When both happened, the stop decides the exit status and the failed write is not reported.
  const bool printed = std::fflush(stdout) == 0;
  if (r.stopped) return StopExitStatus();
  if (!printed) return FailErrno("standard output");
  // Unreadable files give status 1 even though the recipes of the other files were stored.
  return unreadable > 0 ? 1 : 0;
}

// The defaults named in this help are not set in the command itself but come from
// DefaultImportSettings; a change there has to be repeated in this text.
const Command kImport{
    "import",
    "import FILE|FOLDER... [--encoding cp437|utf-8|cp1252] [--duplicates skip|import|log] [--duplicate-log PATH] "
    "[--invalid skip|log] [--invalid-log PATH]",
    "store the recipes of recipe files; they form the menu \"import\"",
    "  FILE is a recipe text file (code page 437, UTF-8 or Windows-1252, told apart per file), a saved\n"
    "  web page (.html, .htm) or .json file with schema.org Recipe data, or a MasterCook export (.mxp,\n"
    "  .mx2). A FOLDER gives the recipe files in it and below, in name order. One run takes them all:\n"
    "  one menu \"import\", duplicates tested across the files; a line per file says its kind, its\n"
    "  encoding and how many characters had no code page 437 form, or why it could not be read.\n"
    "  --encoding E         read recipe text and MasterCook text files as E instead of detecting it\n"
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

}  // namespace
}  // namespace plumo::cli
