// Whole-file replacement and streaming writes through fresh temporaries, renamed into place.
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_ops.h"

namespace plumo::platform {
namespace {

std::string ParentDir(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

int CreateFreshFile(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) == 0) {
    // Removed, never opened: a link goes, not its target; a FIFO is never waited on. A directory
    // is no left-over of ours: refused, and what it holds is left alone.
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      return -1;
    }
    if (::unlink(path.c_str()) != 0) return -1;
  } else if (errno != ENOENT) {
    return -1;
  }
  // Whatever came back under the name in between is refused (EEXIST), never written through.
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) return -1;
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

bool WriteFreshFile(const std::string& tempPath, std::string_view bytes) {
  AtomicFile file(0);
  return file.Create(tempPath) && file.Write(bytes) && file.Finish();
}

bool ReplaceWholeFile(const std::string& tempPath, const std::string& targetPath, std::string_view bytes) {
  AtomicFile file(0);
  return file.Create(tempPath) && file.Write(bytes) && file.CommitTo(targetPath);
}

bool CommitFinished(const std::string& tempPath, const std::string& targetPath) {
  if (::rename(tempPath.c_str(), targetPath.c_str()) != 0) {
    const int saved = errno;
    ::unlink(tempPath.c_str());
    errno = saved;
    return false;
  }
  // The rename is done; a failing directory sync only weakens durability, not the result.
  SyncDirectory(ParentDir(targetPath));
  return true;
}

bool AtomicFile::Fail(const std::string& path) {
  if (error_ == 0) {
    error_ = errno != 0 ? errno : EIO;
    failedPath_ = path;
  }
  Abandon();
  errno = error_;
  return false;
}

bool AtomicFile::Create(const std::string& tempPath) {
  Abandon();
  tempPath_ = tempPath;
  error_ = 0;
  failedPath_.clear();
  size_ = flushed_ = 0;
  buffer_.clear();
  fd_ = CreateFreshFile(tempPath);
  if (fd_ < 0) return Fail(tempPath);
  created_ = true;
  buffer_.reserve(capacity_);
  return true;
}

bool AtomicFile::Flush() {
  if (fd_ < 0) return false;
  if (!WriteAll(fd_, buffer_.data(), buffer_.size())) return Fail(tempPath_);
  flushed_ += static_cast<int64_t>(buffer_.size());
  buffer_.clear();
  return true;
}

bool AtomicFile::Write(std::string_view bytes) {
  if (fd_ < 0) {
    if (error_ == 0) error_ = EBADF;
    errno = error_;
    return false;
  }
  if (buffer_.size() + bytes.size() > capacity_) {
    if (!Flush()) return false;
    if (bytes.size() >= capacity_) {  // large pieces go straight to the file
      if (!WriteAll(fd_, bytes.data(), bytes.size())) return Fail(tempPath_);
      size_ += static_cast<int64_t>(bytes.size());
      flushed_ = size_;
      return true;
    }
  }
  buffer_.append(bytes);
  size_ += static_cast<int64_t>(bytes.size());
  return true;
}

bool AtomicFile::WriteAt(int64_t offset, const void* data, size_t size) {
  if (!Flush()) return false;
  if (!platform::WriteAt(fd_, data, size, static_cast<off_t>(offset))) return Fail(tempPath_);
  return true;
}

bool AtomicFile::Finish() {
  if (!Flush()) return false;
  if (::fsync(fd_) != 0) return Fail(tempPath_);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    fd_ = -1;
    return Fail(tempPath_);
  }
  created_ = false;  // handed on: the caller (or its journal) owns the temporary now
  return true;
}

bool AtomicFile::CommitTo(const std::string& targetPath) {
  if (!Finish()) return false;
  if (!CommitFinished(tempPath_, targetPath)) return Fail(targetPath);
  return true;
}

void AtomicFile::Abandon() {
  const int saved = errno;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (created_) ::unlink(tempPath_.c_str());
  created_ = false;
  buffer_.clear();
  errno = saved;
}

}  // namespace plumo::platform
