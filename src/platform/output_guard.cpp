// Refusing an output path that is one of the program directory's own files or the input, and
// opening inputs without blocking.
#include "platform/output_guard.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <strings.h>

#include "platform/own_files.h"

namespace plumo::platform {
namespace {

bool IsMenuName(const std::string& name) {
  return name.size() > 4 && ::strcasecmp(name.c_str() + name.size() - 4, ".MNU") == 0;
}

// What the file of this name in the program directory is, "" when it is none of its own files.
std::string WhatIs(const std::string& name) {
  for (const auto& f : kOwnFiles)
    if (::strcasecmp(name.c_str(), f.name) == 0) return f.what;
  if (IsJournalTempName(name)) return "the temporary file";
  if (IsMenuName(name)) return "the menu file";
  return "";
}

std::string ParentOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Follows symbolic links of the last component (so a dangling link names the file it would create),
// then splits into the real directory and the last name. False when the directory cannot be resolved.
bool Resolve(std::string path, std::string& realDir, std::string& name) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    char target[PATH_MAX];
    ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0) break;
    target[n] = '\0';
    path = target[0] == '/' ? std::string(target) : ParentOf(path) + "/" + target;
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  auto slash = path.rfind('/');
  name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  char buf[PATH_MAX];
  if (!::realpath(dir.c_str(), buf)) return false;
  realDir = buf;
  return true;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

Failure RefuseOutputPath(const std::string& programDir, const std::string& path, const std::string& inputPath) {
  const std::string dir = programDir.empty() ? "." : programDir;
  const int saved = errno;
  std::string reason;
  auto refuse = [&](const std::string& what, const std::string& name) {
    reason = "is " + what + (name.empty() ? "" : " " + name);
  };

  struct stat out{};
  const bool exists = ::stat(path.c_str(), &out) == 0;
  std::string outDir, outName;
  const bool resolved = Resolve(path, outDir, outName);

  // The import file: the same inode, or (when neither exists yet) the same resolved place.
  if (!inputPath.empty()) {
    struct stat in{};
    std::string inDir, inName;
    if (exists && ::stat(inputPath.c_str(), &in) == 0 && SameFile(in, out)) refuse("the file being imported", "");
    else if (resolved && Resolve(inputPath, inDir, inName) && inDir == outDir && inName == outName)
      refuse("the file being imported", "");
  }

  // A file of the program directory by name (also one that does not exist yet).
  struct stat progDir{};
  if (reason.empty() && resolved && ::stat(dir.c_str(), &progDir) == 0) {
    struct stat parent{};
    if (::stat(outDir.c_str(), &parent) == 0 && SameFile(parent, progDir)) {
      std::string what = WhatIs(outName);
      if (!what.empty()) refuse(what, outName);
    }
    // Whatever lies in the undo folder is an old version of the database.
    struct stat undo{};
    if (reason.empty() && ::stat((dir + "/" + kUndoFolder).c_str(), &undo) == 0 && SameFile(parent, undo))
      refuse("in the undo folder", kUndoFolder);
  }

  // Any other spelling or hard link of one of its files: compare inodes with every file it holds.
  if (reason.empty() && exists) {
    if (DIR* d = ::opendir(dir.c_str())) {
      const int dfd = ::dirfd(d);
      while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string what = WhatIs(name);
        if (what.empty()) continue;
        struct stat st{};
        if (::fstatat(dfd, e->d_name, &st, 0) == 0 && SameFile(st, out)) {
          refuse(what, name);
          break;
        }
      }
      ::closedir(d);
    }
  }
  errno = saved;
  return Refusal(path, reason);
}

std::string ErrorText(int err) {
  if (err == kNotRegularFile) return "not a regular file";
  return std::strerror(err);
}

namespace {

int OpenWithoutWaiting(const std::string& path, int flags, bool devices) {
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) {
    // A FIFO without a reader refuses a non-blocking writer (ENXIO); a link refuses O_NOFOLLOW
    // (ELOOP). Both are files of the wrong kind, not failures of the disk.
    struct stat st{}, link{};
    const int saved = errno;
    if ((saved == ENXIO && ::stat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) ||
        (saved == ELOOP && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)))
      errno = kNotRegularFile;
    else
      errno = saved;
    return -1;
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  if (!S_ISREG(st.st_mode) && !(devices && S_ISCHR(st.st_mode))) {
    ::close(fd);
    errno = S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile;
    return -1;
  }
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

}  // namespace

int OpenRegularFile(const std::string& path, int flags) { return OpenWithoutWaiting(path, flags, false); }

int OpenOutputFile(const std::string& path, int flags) { return OpenWithoutWaiting(path, flags, true); }

int OpenDeviceWithoutWaiting(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

}  // namespace plumo::platform
