#include "cli/maintenance_command.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "cli/progress_bar.h"
#include "db/categories.h"
#include "db/menu_file.h"
#include "db/recovery.h"
#include "platform/file_ops.h"

namespace plumo::cli {

std::optional<std::string> FindMenuPath(const std::string& dir, const std::string& menu) {
  std::optional<std::string> byName, byFile;
  db::ForEachMenuFile(dir, [&](const std::string& path, const db::MenuHeader& header) {
    if (!byName && header.name == menu) byName = path;
    if (!byFile && std::filesystem::path(path).filename().string() == menu) byFile = path;
  });
  return byName ? byName : byFile;
}

std::string FoldCategory(const std::string& name) { return db::FoldLower(name); }

int RunMaintenance(Context& ctx, const char* label,
                   const std::function<int(const db::MaintenanceSettings& settings, db::MaintenanceResult& result)>& work) {
  platform::DirLock lock(ctx.dir, [&] {
    std::fprintf(stderr, "plumoctl: waiting for another program working on %s ...\n", ctx.dir.c_str());
  });
  if (!lock.held()) return FailErrno(ctx.dir + "PLUMO.LCK");
  db::RecoverDirectory(ctx.dir);

  ProgressBar bar(label);
  db::MaintenanceSettings settings;
  settings.callerHoldsLock = true;
  settings.progress = [&](int64_t done, int64_t total) { bar.Update(done, total); };
  db::MaintenanceResult result;
  int status = work(settings, result);
  bar.Finish();
  if (!result.ok) return Fail(result.errorPath + ": " + std::strerror(result.error));
  return status;
}

}  // namespace plumo::cli
