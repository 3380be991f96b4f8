// The file window's drives: the root, the home directory and the sample recipes.
#include "platform/drive_list.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "platform/program_dir.h"

namespace plumo::platform {

namespace {
bool IsDirectory(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

std::string SamplesDir(const std::string& executableDir) {
  if (executableDir.empty()) return "";
  std::string base = executableDir;
  if (base.back() != '/') base += '/';
  // The first directory found wins, the installed place before the build's. From "/usr/bin/" the
  // first candidate normalises to "/usr/share/plumo/samples/", keeping the final slash that
  // Drive::path needs.
  for (const char* below : {"../share/plumo/samples/", "samples/"}) {
    const std::string dir = std::filesystem::path(base + below).lexically_normal().string();
    if (IsDirectory(dir)) return dir;
  }
  return "";
}

std::vector<Drive> DriveList() {
  std::vector<Drive> drives{{"/", "/"}};
  const char* home = std::getenv("HOME");
  // An unset, empty or relative HOME gives no "~" entry.
  if (home && *home == '/' && IsDirectory(home)) {
    std::string path = home;
    if (path.back() != '/') path += '/';
    drives.push_back({"~", path});
  }
  // Looked up once, on the first call, and kept, even when empty; the directory test is repeated
  // on each call, so a folder removed later drops out.
  static const std::string samples = SamplesDir(ExecutableDir());
  if (!samples.empty() && IsDirectory(samples)) drives.push_back({"samples", samples});
  return drives;
}

}  // namespace plumo::platform
