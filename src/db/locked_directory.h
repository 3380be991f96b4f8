#pragma once
// The one locking rule: the front end (the desktop program, a plumoctl command) takes the lock of
// its program directory and runs recovery; the engines never lock. A writing engine takes a
// `const LockedDirectory&`, so it cannot be called without the exclusive lock being held, and it
// never creates one of its own (flock locks conflict inside one process too, so an engine that
// locked again would wait for its caller forever).
//
// The lock is the advisory flock of "PLUMO.LCK" in the directory. Its exclusive holder marks the
// file as its own while it holds it ("plumo PID" or "plumoctl PID"), so a plumoctl command can tell
// a plumo that holds it for its whole run (fail at once, or wait when asked) from another plumoctl
// command (wait, saying so). A holder that names no one (it could not write its mark: a full disk)
// is treated as a plumo: a writer fails at once unless asked to wait, a reader reads anyway.
#include <functional>
#include <memory>
#include <string>

namespace plumo::platform {
class DirLock;
}

namespace plumo::db {

// When another program holds the lock.
enum class LockWait {
  kAlways,       // wait until it is free
  kUnlessPlumo,  // wait for a plumoctl command; fail at once (kBusy) against a running plumo or a
                 // holder that names no one
  kNever,        // fail at once (kBusy)
};

struct LockOptions {
  LockWait wait = LockWait::kAlways;
  // Called once before the constructor starts to wait; plumoHolds tells who holds the lock.
  std::function<void(bool plumoHolds)> onWait;
  // Run RecoverDirectory once the lock is held (a killed run's temporaries and journal).
  bool recover = true;
  // The holder is the desktop program: the lock file says so while it is held.
  bool desktop = false;
  // Asked every few milliseconds while waiting: true gives the wait up with nothing taken
  // (kStopped), unless the lock has come free meanwhile. Without it the wait lasts until free.
  std::function<bool()> stopRequested;
};

enum class LockStatus {
  kHeld,            // the exclusive lock is held (and the directory recovered when asked)
  kBusy,            // another program holds it and waiting was not asked for
  kLockFailed,      // PLUMO.LCK could not be created, opened or locked
  kRecoveryFailed,  // held, but recovery could not finish (an unreadable journal, say)
  kStopped,         // the wait was given up at stopRequested; nothing was taken
};

// A program directory held by its front end, under either lock below: what an engine that only
// reads (the export) takes.
class HeldDirectory {
 public:
  // The program directory, ending in '/'.
  const std::string& path() const { return path_; }

 protected:
  explicit HeldDirectory(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// The exclusive lock of a program directory, held for the lifetime of the object. Failures are
// reported through status() and error(), never thrown: check ok() after construction.
class LockedDirectory : public HeldDirectory {
 public:
  explicit LockedDirectory(const std::string& dir, const LockOptions& options = {});
  ~LockedDirectory();
  LockedDirectory(const LockedDirectory&) = delete;
  LockedDirectory& operator=(const LockedDirectory&) = delete;

  LockStatus status() const { return status_; }
  bool ok() const { return status_ == LockStatus::kHeld; }
  // When !ok: a one-line reason naming the directory or the file that failed, e.g.
  // "the database in DIR is in use by a running plumo" or "DIR/PLUMO.JNL: Is a directory".
  const std::string& error() const { return error_; }
  // kBusy: whether the holder is a running plumo (else another plumoctl command, say).
  bool busyByPlumo() const { return busyByPlumo_; }

 private:
  std::string error_;
  LockStatus status_ = LockStatus::kLockFailed;
  bool busyByPlumo_ = false;
  bool desktop_ = false;
  std::unique_ptr<platform::DirLock> lock_;  // held while status_ is kHeld or kRecoveryFailed
};

// What reading commands hold: a shared lock where they can take one, so that no writer changes
// the files under them. They read without a lock where they cannot: a read-only folder, a folder
// without PLUMO.LCK (readers never create it), or a running plumo holding the exclusive lock
// (every file is replaced whole by rename, so each file read is whole). Against a plumoctl writer
// they wait. When the lock file can be locked exclusively at once, recovery runs first (unless
// recover is false); failures of recovery are the only errors.
struct ReadLockOptions {
  std::function<void()> onWait;  // once, before waiting for a writing plumoctl command
  bool recover = true;
  // Asked while waiting, as LockOptions' is: true gives the wait up (stopped()), nothing held.
  std::function<bool()> stopRequested;
};

class ReadingDirectory : public HeldDirectory {
 public:
  explicit ReadingDirectory(const std::string& dir, const ReadLockOptions& options = {});
  ~ReadingDirectory();
  ReadingDirectory(const ReadingDirectory&) = delete;
  ReadingDirectory& operator=(const ReadingDirectory&) = delete;

  // Whether a shared lock is held (false: reading without one, as above).
  bool held() const { return lock_ != nullptr; }
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // The wait for a writer was given up at stopRequested.
  bool stopped() const { return stopped_; }

 private:
  std::string error_;
  bool stopped_ = false;
  std::unique_ptr<platform::DirLock> lock_;  // only while a shared lock is held
};

}  // namespace plumo::db
