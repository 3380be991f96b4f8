#include "platform/program_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <optional>

namespace plumo::platform {
namespace {

std::optional<std::string>& Override() {
  static std::optional<std::string> dir;
  return dir;
}

std::string WithSlash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

bool IsDirectory(const char* path) {
  struct stat st{};
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string ExecutableDir() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  std::string path(buf, static_cast<size_t>(n));
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

const std::string& ProgramDir() {
  auto& dir = Override();
  if (!dir) {
    const char* home = std::getenv("PLUMO_HOME");
    if (home && *home && IsDirectory(home))
      dir = WithSlash(home);
    else
      dir = ExecutableDir();
  }
  return *dir;
}

void SetProgramDir(const std::string& dir) { Override() = WithSlash(dir); }

}  // namespace plumo::platform
