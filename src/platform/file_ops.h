#pragma once
// POSIX forms of the DOS file services the engines rely on: in-place record writes, the advisory
// lock of a program directory, sorted directory scans. Whole-file replace: platform/atomic_file.h.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plumo::platform {

// fsync of a directory (after creating, renaming or removing a file in it).
bool SyncDirectory(const std::string& dir);

// Whole-file helpers. ReadWholeFile gives false when the file cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& out);
bool FileExists(const std::string& path);
int64_t FileSize(const std::string& path);  // -1 when missing

// A file descriptor closed on scope exit. Close keeps errno of an earlier failure when it succeeds.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  bool Close();
  // Closes the descriptor held (if any) and holds fd instead.
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }

 private:
  int fd_;
};

// Size of an open file; -1 (errno set) on failure.
int64_t SizeOf(int fd);

// write(2) of all bytes at the file position, going on after a signal; false (errno set) on failure.
bool WriteAll(int fd, const void* data, size_t size);
// pwrite of all bytes at offset; false on failure.
bool WriteAt(int fd, const void* data, size_t size, off_t offset);
// pread of up to size bytes at offset; the number read (short at end of file), -1 on failure.
ssize_t ReadAt(int fd, void* data, size_t size, off_t offset);

// Regular files of dir whose names do not start with '.', in ascending byte order of name.
std::vector<std::string> ListRegularFiles(const std::string& dir);

// The advisory lock "PLUMO.LCK" of a program directory (flock), held for the lifetime of the
// object. db::LockedDirectory builds the program's locking rule on it.
class DirLock {
 public:
  enum class Mode { kExclusive, kShared };
  // Creates PLUMO.LCK when missing and takes the exclusive lock. When another process holds it,
  // onWait is called once and the constructor blocks until free. held() tells the outcome.
  explicit DirLock(const std::string& dir, const std::function<void()>& onWait = {});
  // Opens PLUMO.LCK without locking it: created when missing if create is set; otherwise only an
  // existing one, read-write or else read-only. opened() tells the outcome (errno set when not).
  DirLock(const std::string& dir, bool create);
  ~DirLock();
  DirLock(const DirLock&) = delete;
  DirLock& operator=(const DirLock&) = delete;

  // Takes (or changes to) the lock in this mode without waiting: false with errno EWOULDBLOCK
  // while another holds a lock in the way. Changing a held lock's mode is not atomic.
  bool TryLock(Mode mode);
  // The same, waiting while another holds it.
  bool Lock(Mode mode);

  bool opened() const { return fd_ >= 0; }
  bool writable() const { return writable_; }
  bool held() const { return held_; }
  // The lock file's descriptor, for the holder's mark in it.
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  bool writable_ = false;
  bool held_ = false;
};

}  // namespace plumo::platform
