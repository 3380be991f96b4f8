// The menu and listing commands' shared parts: lock and recovery, finding a menu, new-name rules,
// reading record files.
#include "cli/menu_lookup.h"

#include <cerrno>
#include <cstdio>

#include "cli/progress_bar.h"
#include "platform/own_files.h"


namespace plumo::cli {

namespace {

// Whether a stop signal came before the work, and the work is not to answer it itself; the
// signals' own actions put back for a work that takes no stop.
bool StoppedBeforeTheWork(EarlyStop stop) {
  if (stop == EarlyStop::kByTheWork) return false;
  return stop == EarlyStop::kBeforeTheWorkOnly ? RestoreSignalsUnlessStopped() : StopRequestedByInterrupt();
}

int Stopped() {
  std::fprintf(stderr, "plumoctl: stopped; the database is as it was before\n");
  return StopExitStatus();
}

}  // namespace

int LockAndRecover(const Context& ctx, std::unique_ptr<db::LockedDirectory>& lock, EarlyStop stop) {
  // Before the wait: a signal while waiting or recovering is answered, never the end of a recovery
  // cut in the middle.
  InstallStopOnInterrupt();
  db::LockOptions options;
  if (stop != EarlyStop::kByTheWork) options.stopRequested = [] { return StopRequestedByInterrupt(); };
  options.wait = ctx.waitForLock ? db::LockWait::kAlways : db::LockWait::kUnlessPlumo;
  options.onWait = [&](bool plumoHolds) {
    if (plumoHolds)
      std::fprintf(stderr, "plumoctl: waiting until the running plumo leaves %s ...\n", ctx.dir.c_str());
    else
      std::fprintf(stderr, "plumoctl: waiting for another program working on %s ...\n", ctx.dir.c_str());
  };
  lock = std::make_unique<db::LockedDirectory>(ctx.dir, options);
  if (!lock->ok() && lock->status() != db::LockStatus::kStopped) return Fail(lock->error());
  if (StoppedBeforeTheWork(stop)) {
    lock.reset();
    return Stopped();
  }
  return 0;
}

int LockForReading(const Context& ctx, std::unique_ptr<db::ReadingDirectory>& lock, bool recover, EarlyStop stop) {
  InstallStopOnInterrupt();
  db::ReadLockOptions options;
  options.recover = recover;
  if (stop != EarlyStop::kByTheWork) options.stopRequested = [] { return StopRequestedByInterrupt(); };
  options.onWait = [&] {
    std::fprintf(stderr, "plumoctl: waiting for another program working on %s ...\n", ctx.dir.c_str());
  };
  lock = std::make_unique<db::ReadingDirectory>(ctx.dir, options);
  if (!lock->ok()) return Fail(lock->error());
  if (StoppedBeforeTheWork(stop)) {
    lock.reset();
    return Stopped();
  }
  return 0;
}

bool ResolveMenu(const std::string& dir, const std::string& menu, FoundMenu& found, std::string& error) {
  std::vector<FoundMenu> byName;
  std::vector<FoundMenu> byFile;
  // The fixed menus' file names are theirs: a menu whose name is spelt like one (a user's menu
  // named "IMPORT.MNU") never takes it over.
  const bool fixedFileName = menu == platform::kImportMenuFile || menu == platform::kSearchMenuFile;
  db::ForEachMenuFile(dir, [&](const std::string& path, const db::MenuHeader& header) {
    if (header.name == menu && !fixedFileName) byName.push_back({path, header});
    if (path.size() > dir.size() && path.compare(dir.size(), std::string::npos, menu) == 0)
      byFile.push_back({path, header});
  });
  if (byName.size() == 1) {
    found = byName[0];
    return true;
  }
  if (byName.size() > 1) {
    error = "more than one menu is named '" + menu + "' (";
    for (size_t i = 0; i < byName.size(); ++i)
      error += (i ? ", " : "") + byName[i].path.substr(dir.size());
    error += "); name it by its file name";
    // A file name given exactly still picks one of them.
    if (byFile.size() == 1) {
      found = byFile[0];
      return true;
    }
    return false;
  }
  if (byFile.size() == 1) {
    found = byFile[0];
    return true;
  }
  error = dir + menu + ": no menu of that name or file name";
  return false;
}

std::string MenuNameProblem(const std::string& name) {
  // An empty name also finds no character other than a space, so it is refused here too.
  if (name.find_first_not_of(' ') == std::string::npos) return "a menu name must not be blank";
  if (name.size() > kMaxMenuNameLength)
    return "a menu name has at most " + std::to_string(kMaxMenuNameLength) + " characters";
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (u < 32 || u > 126) return "a menu name holds only printable characters (codes 32 to 126)";
  }
  return "";
}

bool ReadRecordFile(const std::string& path, int first, bool missingIsEmpty, std::vector<db::RecipeRecord>& out) {
  out.clear();
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes)) return missingIsEmpty && errno == ENOENT;
  size_t count = bytes.size() / db::kRecordSize;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  // A `first` at or past the count gives no records and still returns true.
  for (size_t i = static_cast<size_t>(first); i < count; ++i)
    out.push_back(db::RecipeRecord::Parse(p + i * db::kRecordSize));
  return true;
}

}  // namespace plumo::cli
