// Record writes in place, the advisory lock of a program directory, sorted directory scans.
#include "platform/file_ops.h"
#include "platform/output_guard.h"
#include "platform/own_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace plumo::platform {
namespace {

bool SyncPath(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  // close may overwrite errno, and the caller needs the one from fsync.
  int saved = errno;
  ::close(fd);
  errno = saved;
  return ok;
}

}  // namespace

bool Fd::Close() {
  if (fd_ < 0) return true;
  int saved = errno;
  bool ok = ::close(fd_) == 0;
  if (ok) errno = saved;
  // The descriptor is given up even when close fails, so the destructor can't close a number that
  // has since been reused.
  fd_ = -1;
  return ok;
}

int64_t SizeOf(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool SyncDirectory(const std::string& dir) { return SyncPath(dir.empty() ? "." : dir, O_RDONLY | O_DIRECTORY); }

bool ReadWholeFile(const std::string& path, std::string& out) {
  out.clear();
  int fd = OpenRegularFile(path, O_RDONLY);  // a FIFO or device is refused, never waited on
  if (fd < 0) return false;
  auto fail = [&] {
    int saved = errno;
    ::close(fd);
    out.clear();
    errno = saved;
    return false;
  };
  struct stat st{};
  if (::fstat(fd, &st) != 0) return fail();
  // Read straight into a buffer of the size the file has, then on for as long as it grows. The
  // buffer is never grown for the look past its end: a large file would be copied once more.
  size_t size = st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
  out.resize(size);
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::read(fd, out.data() + done, out.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail();
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  if (done == out.size()) {
    char block[1 << 16];
    for (;;) {
      ssize_t n = ::read(fd, block, sizeof block);
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail();
      }
      if (n == 0) break;
      out.append(block, static_cast<size_t>(n));
      done += static_cast<size_t>(n);
    }
  }
  out.resize(done);
  ::close(fd);
  return true;
}

bool FileExists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

int64_t FileSize(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteAt(int fd, const void* data, size_t size, off_t offset) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::pwrite(fd, p, size, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Without this a write that makes no progress would loop forever; errno is set because pwrite
    // reported no error.
    if (n == 0) {
      errno = EIO;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

ssize_t ReadAt(int fd, void* data, size_t size, off_t offset) {
  char* p = static_cast<char*>(data);
  size_t done = 0;
  while (done < size) {
    // Short reads are continued from where they stopped, so a result below size means the end of
    // the file was reached.
    ssize_t n = ::pread(fd, p + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

std::vector<std::string> ListRegularFiles(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return names;
  int dfd = ::dirfd(d);
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    bool regular = e->d_type == DT_REG;
    // Some file systems don't report a type, and a link has to be judged by its target. The flags
    // of 0 follow links, so a link to a regular file is listed and a dangling one is not.
    if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      struct stat st{};
      regular = ::fstatat(dfd, e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
    }
    if (regular) names.emplace_back(e->d_name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());  // char_traits<char> compares as unsigned bytes
  return names;
}

namespace {

std::string LockPath(const std::string& dir) {
  std::string path = dir;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + kLockFile;
}

// flock, going on after a signal.
int Flock(int fd, int operation) {
  int r;
  do r = ::flock(fd, operation);
  while (r != 0 && errno == EINTR);
  return r;
}

}  // namespace

DirLock::DirLock(const std::string& dir, const std::function<void()>& onWait) : DirLock(dir, true) {
  // The errno test comes last because only a lock held elsewhere is worth waiting for; other
  // failures leave held() false.
  if (!opened() || TryLock(Mode::kExclusive) || errno != EWOULDBLOCK) return;
  if (onWait) onWait();
  Lock(Mode::kExclusive);
}

DirLock::DirLock(const std::string& dir, bool create) {
  const std::string path = LockPath(dir);
  // Never through a link: a planted PLUMO.LCK link would have the holder's mark written into (and
  // emptied out of) whatever file it names. Such a lock file is refused as no regular file.
  fd_ = OpenRegularFile(path, O_RDWR | O_NOFOLLOW | (create ? O_CREAT : 0));
  writable_ = fd_ >= 0;
  if (fd_ < 0 && !create && errno != kNotRegularFile) fd_ = OpenRegularFile(path, O_RDONLY | O_NOFOLLOW);
}

bool DirLock::TryLock(Mode mode) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  // A failed mode change also clears held_, since flock may drop the old lock before it tries for
  // the new one.
  held_ = Flock(fd_, (mode == Mode::kExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
  return held_;
}

bool DirLock::Lock(Mode mode) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  held_ = Flock(fd_, mode == Mode::kExclusive ? LOCK_EX : LOCK_SH) == 0;
  return held_;
}

DirLock::~DirLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the descriptor releases the lock
}

}  // namespace plumo::platform
