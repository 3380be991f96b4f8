// The maintenance commands' shared parts: lock and recovery, the menu look-up, the progress bar
// and the report of a failed operation.
#include "cli/maintenance_command.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "cli/menu_lookup.h"
#include "cli/progress_bar.h"
#include "db/categories.h"
#include "platform/output_guard.h"

namespace plumo::cli {

std::optional<std::string> FindMenuPath(const std::string& dir, const std::string& menu) {
  FoundMenu found;
  std::string error;
  if (!ResolveMenu(dir, menu, found, error)) {
    Fail(error);
    return std::nullopt;
  }
  return found.path;
}

std::string FoldCategory(const std::string& name) { return db::FoldLower(name); }

int RunMaintenance(Context& ctx, const char* label,
                   const std::function<int(const db::LockedDirectory& dir, const db::MaintenanceSettings& settings,
                                           db::MaintenanceResult& result)>& work) {
  std::unique_ptr<db::LockedDirectory> lock;
  if (int status = LockAndRecover(ctx, lock, EarlyStop::kBeforeTheWork)) return status;

  ProgressBar bar(label);
  // Ctrl-C, SIGTERM and SIGHUP (their handler in place since the lock) stop the operation as they
  // stop the other commands: before its change is decided, with the database as it was and the
  // temporaries removed.
  db::MaintenanceSettings settings;
  settings.progress = [&](int64_t done, int64_t total) { bar.Update(done, total); };
  settings.stopRequested = [] { return StopRequestedByInterrupt(); };
  db::MaintenanceResult result;
  int status = work(*lock, settings, result);
  bar.Finish();
  if (result.stopped) {
    std::fprintf(stderr, "plumoctl: stopped; the database is as it was before\n");
    return StopExitStatus();
  }
  if (result.failure) return Fail(result.failure);
  return status;
}

}  // namespace plumo::cli
