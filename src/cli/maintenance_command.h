#pragma once
// What plumoctl's maintenance commands share: the lock and recovery before the work, the menu
// look-up, the progress bar, and the honest report of a failed operation.
#include <functional>
#include <optional>
#include <string>

#include "cli/command.h"
#include "db/maintenance.h"

namespace plumo::cli {

// The path of a menu by its header name or its file name (menu_lookup's rules); nothing, after
// printing the reason, when there is no such menu or the name is not unique.
std::optional<std::string> FindMenuPath(const std::string& dir, const std::string& menu);

// Locks the directory as a writing command does (LockAndRecover), then runs `work`, which looks
// up what it needs and calls the operation on the locked directory with the settings given (a
// progress bar under `label`). Returns the exit status: `work`'s own status, or 1 with
// "plumoctl: PATH: reason" when the operation failed.
int RunMaintenance(Context& ctx, const char* label,
                   const std::function<int(const db::LockedDirectory& dir, const db::MaintenanceSettings& settings,
                                           db::MaintenanceResult& result)>& work);

// Lower case as the maintenance window's category list holds names (A-Z only).
std::string FoldCategory(const std::string& name);

}  // namespace plumo::cli
