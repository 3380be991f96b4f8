// Landlock rules and a private /tmp for a monkey run.
#include "monkey/lib/confine.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace plumo::monkey {

bool RestrictWritesTo(const std::vector<std::string>& dirs) {
  const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (abi < 1) return false;
  uint64_t write = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR |
                   LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR |
                   LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
                   LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO |
                   LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
#ifdef LANDLOCK_ACCESS_FS_REFER
  if (abi >= 2) write |= LANDLOCK_ACCESS_FS_REFER;
#endif
#ifdef LANDLOCK_ACCESS_FS_TRUNCATE
  if (abi >= 3) write |= LANDLOCK_ACCESS_FS_TRUNCATE;
#endif
  landlock_ruleset_attr attr{};
  attr.handled_access_fs = write;
  const int ruleset = static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0));
  if (ruleset < 0) return false;
  bool ok = true;
  for (const auto& d : dirs) {
    landlock_path_beneath_attr beneath{};
    beneath.allowed_access = write;
    // A directory that cannot be opened here (one under the real /tmp, hidden by the monkey's
    // own /tmp) needs no rule: nothing can write into it from this process.
    beneath.parent_fd = ::open(d.c_str(), O_PATH | O_CLOEXEC);
    if (beneath.parent_fd < 0) continue;
    if (::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0) != 0) ok = false;
    ::close(beneath.parent_fd);
  }
  // /dev/null stays writable for the programs the monkey starts.
  landlock_path_beneath_attr null{};
  null.allowed_access = LANDLOCK_ACCESS_FS_WRITE_FILE;
  null.parent_fd = ::open("/dev/null", O_PATH | O_CLOEXEC);
  if (null.parent_fd >= 0) {
    ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &null, 0);
    ::close(null.parent_fd);
  }
  ok = ok && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
       ::syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
  ::close(ruleset);
  return ok;
}

bool FixTheScene(const std::string& dir) {
  if (::unshare(CLONE_NEWNS) != 0) return false;
  // Opened in the new namespace: a bind mount takes its source from the namespace's own mounts.
  const int fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            ::mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") == 0;
  if (ok) {
    const std::string source = "/proc/self/fd/" + std::to_string(fd);
    std::string target = kFixedDir;
    target.pop_back();
    ok = ::mkdir(target.c_str(), 0755) == 0 && ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
    if (!ok) ::umount2("/tmp", MNT_DETACH);
  }
  ::close(fd);
  return ok;
}

}  // namespace plumo::monkey
