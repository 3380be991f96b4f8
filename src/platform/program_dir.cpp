// Choosing the program directory.
#include "platform/program_dir.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// A relative directory made absolute against the current one: the file window changes the current
// directory, and every file of the program must stay where it was found.
std::string Absolute(const std::string& dir) {
  if (dir.empty() || dir[0] == '/') return dir;
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return dir;
  std::string base(cwd);
  if (base.empty() || base.back() != '/') base += '/';
  return dir == "." || dir == "./" ? base : base + dir;
}

bool IsDirectory(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir -p with mode 0700 for each directory it makes; true when path is a directory at the end.
bool MakeDirectories(const std::string& path) {
  if (IsDirectory(path)) return true;
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    const std::string part = path.substr(0, i);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return IsDirectory(path);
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

std::string DataHomeDir(const char* xdgDataHome, const char* home) {
  // A relative $XDG_DATA_HOME is ignored, as XDG directories must be absolute.
  if (xdgDataHome && xdgDataHome[0] == '/') return WithSlash(xdgDataHome) + "plumo/";
  if (home && home[0] == '/') return WithSlash(home) + ".local/share/plumo/";
  return "";
}

std::string ChooseProgramDir(const ProgramDirInputs& in) {
  if (in.plumoHome && *in.plumoHome && IsDirectory(in.plumoHome)) return WithSlash(Absolute(in.plumoHome));
  if (in.executableDirWritable) return in.executableDir;
  const std::string data = DataHomeDir(in.xdgDataHome, in.home);
  if (!data.empty() && MakeDirectories(data.substr(0, data.size() - 1))) return data;
  return in.executableDir;
}

const std::string& ProgramDir() {
  auto& dir = Override();
  if (!dir) {
    ProgramDirInputs in;
    in.plumoHome = std::getenv("PLUMO_HOME");
    in.executableDir = ExecutableDir();
    in.executableDirWritable = ::access(in.executableDir.c_str(), W_OK) == 0;
    in.xdgDataHome = std::getenv("XDG_DATA_HOME");
    in.home = std::getenv("HOME");
    if (!in.home || in.home[0] != '/') {
      const passwd* pw = ::getpwuid(::getuid());
      if (pw && pw->pw_dir) in.home = pw->pw_dir;
    }
    dir = ChooseProgramDir(in);
  }
  return *dir;
}

void SetProgramDir(const std::string& dir) { Override() = WithSlash(Absolute(dir)); }

}  // namespace plumo::platform
