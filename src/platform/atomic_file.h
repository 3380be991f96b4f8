#pragma once
// Writing a file so that no crash, full disk or planted directory entry can leave it half written
// or send its bytes elsewhere. Every whole-file rewrite of the program goes through here. The
// invariants kept:
//
//  1. A file is never rewritten in place. Its new bytes go to a temporary file under the
//     temporary's own name in the same directory; only when all of them are written and synced is
//     the temporary renamed over the target (atomic on POSIX), and then the directory is synced so
//     that the new name survives a power cut. The old file is never removed first: a reader or a
//     crash at any instant sees the old file or the new one, whole.
//  2. A temporary is created fresh. Whatever holds its name (a left-over copy, a FIFO, a symbolic
//     link, dangling or not) is removed first, never opened; then the file is created with
//     O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK, so no write goes through a planted link and no
//     open waits on a FIFO. A directory under the name, or an entry that cannot be removed, makes
//     the write fail (EISDIR, or the reason): it is never written into.
//  3. A temporary that is not renamed (a failure, an abandoned run) is removed before the writer
//     is done with it, and errno is that of the first failure. A temporary handed on to a journal
//     (Finish) is the journal's: the writer leaves it.
//  4. Writes are large: a streaming writer gathers small pieces into one buffer.
//
// The other opens of outputs, logs and database files go through OpenRegularFile
// (platform/output_guard.h): non-blocking, regular files only, no-follow for the program's own.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace plumo::platform {

// Removes whatever directory entry but a directory has this path (a directory fails with
// EISDIR), then creates the file anew for writing. The descriptor, or -1 (errno).
int CreateFreshFile(const std::string& path);

// Writes the bytes to tempPath (created fresh), syncs it and leaves it there, for a journal to
// rename. False (errno set) on failure; the temporary is then gone.
bool WriteFreshFile(const std::string& tempPath, std::string_view bytes);

// The whole-file replace: the bytes to tempPath (created fresh), synced, renamed over targetPath,
// the directory synced. False (errno set) on failure: the target is unchanged and the temporary
// gone.
bool ReplaceWholeFile(const std::string& tempPath, const std::string& targetPath, std::string_view bytes);

// The last step of a replace, for a temporary created fresh, written and synced by other means
// (a copy the kernel makes): renamed over targetPath, the directory synced. False (errno set) on
// failure: the target is unchanged and the temporary gone.
bool CommitFinished(const std::string& tempPath, const std::string& targetPath);

// The streaming form: a temporary created fresh, appended to through one large buffer, then
// either committed over its target, finished for a journal, or abandoned. The destructor abandons
// what was neither committed nor finished.
class AtomicFile {
 public:
  explicit AtomicFile(size_t bufferSize = 1 << 20) : capacity_(bufferSize) {}
  ~AtomicFile() { Abandon(); }
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  bool Create(const std::string& tempPath);
  bool Write(std::string_view bytes);
  bool Write(const void* data, size_t size) { return Write(std::string_view(static_cast<const char*>(data), size)); }
  // Overwrites bytes already written (everything buffered goes out first).
  bool WriteAt(int64_t offset, const void* data, size_t size);
  // Bytes written so far, buffered or not.
  int64_t size() const { return size_; }

  // Flush, fsync, close; the temporary stays under its name for a journal to rename.
  bool Finish();
  // Finish, rename over targetPath, sync the directory. On failure the temporary is gone.
  bool CommitTo(const std::string& targetPath);
  // Closes and removes the temporary (nothing when none is open or it was handed on).
  void Abandon();

  // errno of the first failure (0 when none), and the file it concerns (the temporary, or the
  // target when the rename failed).
  int error() const { return error_; }
  const std::string& failedPath() const { return failedPath_; }

 private:
  bool Flush();
  bool Fail(const std::string& path);
  int fd_ = -1;
  size_t capacity_;
  std::string buffer_;
  int64_t size_ = 0;       // bytes written, buffered or not
  int64_t flushed_ = 0;    // bytes in the file
  int error_ = 0;
  std::string tempPath_;
  std::string failedPath_;
  bool created_ = false;   // the temporary is ours to remove
};

}  // namespace plumo::platform
