// Taking the lock of a program directory for a writer or a reader, and recovering under it.
#include "db/locked_directory.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "db/recovery.h"
#include "db/undo.h"
#include "platform/file_ops.h"
#include "platform/output_guard.h"
#include "platform/own_files.h"

namespace plumo::db {

namespace {

using platform::DirLock;

// What the holder of the exclusive lock writes into the lock file while it holds it: the running
// plumo, or a writing plumoctl command. Each clears it when it lets the lock go.
constexpr std::string_view kDesktopMark = "plumo ";
constexpr std::string_view kCommandMark = "plumoctl ";

std::string WithSlash(const std::string& dir) {
  std::string path = dir;
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

enum class Holder { kPlumo, kCommand, kReaders, kUnknown };

Holder HolderMarked(const DirLock& lock) {
  char buf[16] = {};
  const ssize_t n = ::pread(lock.fd(), buf, sizeof buf, 0);
  const std::string_view mark(buf, n > 0 ? static_cast<size_t>(n) : 0);
  if (mark.substr(0, kDesktopMark.size()) == kDesktopMark) return Holder::kPlumo;
  if (mark.substr(0, kCommandMark.size()) == kCommandMark) return Holder::kCommand;
  return Holder::kUnknown;
}

// Who holds the lock that is in the way. Readers hold it shared, so a shared lock can be had beside
// them (and is then held); the holder of the exclusive lock names itself in the lock file. A mark
// is written just after the lock is taken, so a missing one is looked for a little longer. A holder
// whose mark is missing for good (it could not write it: a full disk) or unknown names no one.
Holder WhoHolds(DirLock& lock, bool readersCount) {
  if (readersCount && lock.TryLock(DirLock::Mode::kShared)) return Holder::kReaders;
  for (int i = 0; i < 20; ++i) {
    const Holder h = HolderMarked(lock);
    if (h != Holder::kUnknown) return h;
    ::usleep(10000);
  }
  return Holder::kUnknown;
}

// A mark left by a holder that was killed is stale: cleared by whoever holds the lock next.
void ClearMark(const DirLock& lock) {
  char c;
  if (::pread(lock.fd(), &c, 1, 0) == 1) (void)::ftruncate(lock.fd(), 0);
}

// Takes the lock in this mode, waiting while another holds one in the way. With a stop to ask, the lock is tried
// every few milliseconds instead of waited for in the kernel, so that a stop ends the wait however
// long the holder keeps it; false with errno EINTR then. A stop that finds the lock free takes it.
bool WaitForLock(DirLock& lock, DirLock::Mode mode, const std::function<bool()>& stopRequested) {
  if (!stopRequested) return lock.Lock(mode);
  while (!lock.TryLock(mode)) {
    if (errno != EWOULDBLOCK) return false;
    if (stopRequested()) {
      if (lock.TryLock(mode)) return true;
      if (errno == EWOULDBLOCK) errno = EINTR;
      return false;
    }
    ::usleep(10000);  // a signal ends it early
  }
  return true;
}

}  // namespace

LockedDirectory::LockedDirectory(const std::string& dir, const LockOptions& options)
    : HeldDirectory(WithSlash(dir)), desktop_(options.desktop) {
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
    // A plumoctl command (marked, or readers) ends soon: waited for. A running plumo holds the
    // lock for its whole run, and a holder that names no one may too: ended at once unless asked.
    const Holder holder = WhoHolds(*lock, /*readersCount=*/true);
    busyByPlumo_ = holder == Holder::kPlumo;
    const bool ends = holder == Holder::kCommand || holder == Holder::kReaders;
    if (options.wait == LockWait::kNever || (options.wait == LockWait::kUnlessPlumo && !ends)) {
      status_ = LockStatus::kBusy;
      error_ = "the database in " + path_ +
               (busyByPlumo_                     ? " is in use by a running plumo"
                : holder == Holder::kUnknown ? " is in use by another program (" + std::string(platform::kLockFile) +
                                                   " does not say which)"
                                             : " is in use by another program");
      return;
    }
    if (options.onWait) options.onWait(busyByPlumo_);
    if (!WaitForLock(*lock, DirLock::Mode::kExclusive, options.stopRequested)) {
      if (errno == EINTR) {
        status_ = LockStatus::kStopped;
        error_ = "stopped while waiting for the lock of " + path_;
      } else {
        error_ = lockPath + ": " + platform::ErrorText(errno);
      }
      return;
    }
  }
  // The mark says who holds the lock now, so that another program knows whether to wait; a killed
  // holder's mark is stale and goes. On a full disk it cannot be written: the lock holds anyway.
  const std::string mark =
      std::string(desktop_ ? kDesktopMark : kCommandMark) + std::to_string(::getpid()) + "\n";
  if (::ftruncate(lock->fd(), 0) == 0) (void)::pwrite(lock->fd(), mark.data(), mark.size(), 0);
  lock_ = std::move(lock);
  status_ = LockStatus::kHeld;
  if (options.recover && !RecoverDirectory(path_, &error_)) status_ = LockStatus::kRecoveryFailed;
  // The desktop's session lock outlasts many steps: what recovery read is for a command's one.
  if (desktop_) ForgetLoadedSteps(path_);
}

LockedDirectory::~LockedDirectory() {
  ForgetLoadedSteps(path_);
  if (lock_) (void)::ftruncate(lock_->fd(), 0);
  // The DirLock closes the lock file, which releases the lock.
}

ReadingDirectory::ReadingDirectory(const std::string& dir, const ReadLockOptions& options)
    : HeldDirectory(WithSlash(dir)) {
  // Readers never create the lock file; a read-only one still takes a shared lock.
  auto lock = std::make_unique<DirLock>(path_, /*create=*/false);
  if (!lock->opened()) return;  // no lock file, or none that can be opened: read without a lock
  if (lock->writable() && options.recover && lock->TryLock(DirLock::Mode::kExclusive)) {
    // Nobody else works here: finish what a killed run left, then let other readers in.
    ClearMark(*lock);
    const bool recovered = RecoverDirectory(path_, &error_);
    ForgetLoadedSteps(path_);  // a reader ends no step
    if (!recovered) return;
    if (lock->TryLock(DirLock::Mode::kShared)) {
      lock_ = std::move(lock);
      return;
    }
  } else if (lock->TryLock(DirLock::Mode::kShared)) {
    lock_ = std::move(lock);
    return;
  }
  if (errno == EWOULDBLOCK && WhoHolds(*lock, /*readersCount=*/false) == Holder::kCommand) {
    // A writing plumoctl command: wait for it to finish.
    if (options.onWait) options.onWait();
    if (WaitForLock(*lock, DirLock::Mode::kShared, options.stopRequested)) {
      lock_ = std::move(lock);
      return;
    }
    if (errno == EINTR) {
      stopped_ = true;
      return;
    }
  }
  // A running plumo holds it for its whole run, or a holder that names no one may (or the lock
  // cannot be taken): read anyway.
}

ReadingDirectory::~ReadingDirectory() = default;

}  // namespace plumo::db
