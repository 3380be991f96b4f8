#include "db/locked_directory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "db/recovery.h"
#include "platform/output_guard.h"

namespace plumo::db {

namespace {

constexpr const char* kLockFile = "PLUMO.LCK";
// What the running plumo writes into the lock file while it holds it.
constexpr char kDesktopMark[] = "plumo ";

std::string WithSlash(const std::string& dir) {
  std::string path = dir;
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

// Whether the lock file carries the running plumo's mark. Read only while another process holds
// the lock, so the mark is that holder's own (every other holder clears it when it takes the lock).
bool MarkedByPlumo(int fd) {
  char buf[sizeof kDesktopMark - 1] = {};
  const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
  return n == static_cast<ssize_t>(sizeof buf) && std::memcmp(buf, kDesktopMark, sizeof buf) == 0;
}

// flock, going on after a signal.
int Flock(int fd, int operation) {
  int r;
  do r = ::flock(fd, operation);
  while (r != 0 && errno == EINTR);
  return r;
}

}  // namespace

LockedDirectory::LockedDirectory(const std::string& dir, const LockOptions& options)
    : path_(WithSlash(dir)), desktop_(options.desktop) {
  const std::string lockPath = path_ + kLockFile;
  fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    error_ = lockPath + ": " + platform::ErrorText(errno);
    return;
  }
  if (Flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) {
      error_ = lockPath + ": " + platform::ErrorText(errno);
      ::close(fd_);
      fd_ = -1;
      return;
    }
    busyByPlumo_ = MarkedByPlumo(fd_);
    if (options.wait == LockWait::kNever || (options.wait == LockWait::kUnlessPlumo && busyByPlumo_)) {
      status_ = LockStatus::kBusy;
      error_ = "the database in " + path_ +
               (busyByPlumo_ ? " is in use by a running plumo" : " is in use by another program");
      ::close(fd_);
      fd_ = -1;
      return;
    }
    if (options.onWait) options.onWait(busyByPlumo_);
    if (Flock(fd_, LOCK_EX) != 0) {
      error_ = lockPath + ": " + platform::ErrorText(errno);
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
  // The mark says who holds the lock now: the running plumo's, or none (a killed plumo's is stale).
  if (desktop_) {
    const std::string mark = std::string(kDesktopMark) + std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, mark.data(), mark.size(), 0) < 0) {
      // Without the mark a plumoctl command would wait for this plumo instead of ending at once;
      // the lock itself still holds.
    }
  } else if (MarkedByPlumo(fd_)) {
    (void)::ftruncate(fd_, 0);
  }
  status_ = LockStatus::kHeld;
  if (options.recover && !RecoverDirectory(path_, &error_)) status_ = LockStatus::kRecoveryFailed;
}

LockedDirectory::~LockedDirectory() {
  if (fd_ < 0) return;
  if (desktop_) (void)::ftruncate(fd_, 0);
  ::close(fd_);  // closing the descriptor releases the lock
}

ReadingDirectory::ReadingDirectory(const std::string& dir, const ReadLockOptions& options) : path_(WithSlash(dir)) {
  const std::string lockPath = path_ + kLockFile;
  // Readers never create the lock file; a read-only one still takes a shared lock.
  bool writable = true;
  fd_ = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) {
    writable = false;
    fd_ = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd_ < 0) return;  // no lock file, or none that can be opened: read without a lock
  if (writable && options.recover && Flock(fd_, LOCK_EX | LOCK_NB) == 0) {
    // Nobody else works here: finish what a killed run left, then let other readers in.
    if (MarkedByPlumo(fd_)) (void)::ftruncate(fd_, 0);
    if (!RecoverDirectory(path_, &error_)) return;
    if (Flock(fd_, LOCK_SH | LOCK_NB) == 0) return;
  } else if (Flock(fd_, LOCK_SH | LOCK_NB) == 0) {
    return;
  }
  if (errno == EWOULDBLOCK && !MarkedByPlumo(fd_)) {
    // A writing plumoctl command: wait for it to finish.
    if (options.onWait) options.onWait();
    if (Flock(fd_, LOCK_SH) == 0) return;
  }
  // A running plumo holds it for its whole run (or the lock cannot be taken): read anyway.
  ::close(fd_);
  fd_ = -1;
}

ReadingDirectory::~ReadingDirectory() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace plumo::db
