#include "db/locked_directory.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "db/recovery.h"
#include "platform/file_ops.h"
#include "platform/output_guard.h"
#include "platform/own_files.h"

namespace plumo::db {

namespace {

using platform::DirLock;

// What the running plumo writes into the lock file while it holds it.
constexpr char kDesktopMark[] = "plumo ";

std::string WithSlash(const std::string& dir) {
  std::string path = dir;
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

// Whether the lock file carries the running plumo's mark. Read only while another process holds
// the lock, so the mark is that holder's own (every other holder clears it when it takes the lock).
bool MarkedByPlumo(const DirLock& lock) {
  char buf[sizeof kDesktopMark - 1] = {};
  const ssize_t n = ::pread(lock.fd(), buf, sizeof buf, 0);
  return n == static_cast<ssize_t>(sizeof buf) && std::memcmp(buf, kDesktopMark, sizeof buf) == 0;
}

}  // namespace

LockedDirectory::LockedDirectory(const std::string& dir, const LockOptions& options)
    : path_(WithSlash(dir)), desktop_(options.desktop) {
  const std::string lockPath = path_ + platform::kLockFile;
  auto lock = std::make_unique<DirLock>(path_, /*create=*/true);
  if (!lock->opened()) {
    error_ = lockPath + ": " + platform::ErrorText(errno);
    return;
  }
  if (!lock->TryLock(DirLock::Mode::kExclusive)) {
    if (errno != EWOULDBLOCK) {
      error_ = lockPath + ": " + platform::ErrorText(errno);
      return;
    }
    busyByPlumo_ = MarkedByPlumo(*lock);
    if (options.wait == LockWait::kNever || (options.wait == LockWait::kUnlessPlumo && busyByPlumo_)) {
      status_ = LockStatus::kBusy;
      error_ = "the database in " + path_ +
               (busyByPlumo_ ? " is in use by a running plumo" : " is in use by another program");
      return;
    }
    if (options.onWait) options.onWait(busyByPlumo_);
    if (!lock->Lock(DirLock::Mode::kExclusive)) {
      error_ = lockPath + ": " + platform::ErrorText(errno);
      return;
    }
  }
  // The mark says who holds the lock now: the running plumo, or nobody in particular (a killed
  // plumo's mark is stale). Without the mark a plumoctl command would wait for this plumo instead
  // of ending at once; the lock itself holds either way.
  if (desktop_) {
    const std::string mark = std::string(kDesktopMark) + std::to_string(::getpid()) + "\n";
    if (::ftruncate(lock->fd(), 0) == 0) (void)::pwrite(lock->fd(), mark.data(), mark.size(), 0);
  } else if (MarkedByPlumo(*lock)) {
    (void)::ftruncate(lock->fd(), 0);
  }
  lock_ = std::move(lock);
  status_ = LockStatus::kHeld;
  if (options.recover && !RecoverDirectory(path_, &error_)) status_ = LockStatus::kRecoveryFailed;
}

LockedDirectory::~LockedDirectory() {
  if (lock_ && desktop_) (void)::ftruncate(lock_->fd(), 0);
  // The DirLock closes the lock file, which releases the lock.
}

ReadingDirectory::ReadingDirectory(const std::string& dir, const ReadLockOptions& options) : path_(WithSlash(dir)) {
  // Readers never create the lock file; a read-only one still takes a shared lock.
  auto lock = std::make_unique<DirLock>(path_, /*create=*/false);
  if (!lock->opened()) return;  // no lock file, or none that can be opened: read without a lock
  if (lock->writable() && options.recover && lock->TryLock(DirLock::Mode::kExclusive)) {
    // Nobody else works here: finish what a killed run left, then let other readers in.
    if (MarkedByPlumo(*lock)) (void)::ftruncate(lock->fd(), 0);
    if (!RecoverDirectory(path_, &error_)) return;
    if (lock->TryLock(DirLock::Mode::kShared)) {
      lock_ = std::move(lock);
      return;
    }
  } else if (lock->TryLock(DirLock::Mode::kShared)) {
    lock_ = std::move(lock);
    return;
  }
  if (errno == EWOULDBLOCK && !MarkedByPlumo(*lock)) {
    // A writing plumoctl command: wait for it to finish.
    if (options.onWait) options.onWait();
    if (lock->Lock(DirLock::Mode::kShared)) {
      lock_ = std::move(lock);
      return;
    }
  }
  // A running plumo holds it for its whole run (or the lock cannot be taken): read anyway.
}

ReadingDirectory::~ReadingDirectory() = default;

}  // namespace plumo::db
