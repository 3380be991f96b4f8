// Buffered output that keeps its first failure and the path it happened on.
#include "exchange/out_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_ops.h"
#include "platform/output_guard.h"

namespace plumo::exchange {

OutFile::~OutFile() { Close(); }

bool OutFile::Fail() {
  if (error_ == 0) error_ = errno != 0 ? errno : EIO;
  return false;
}

bool OutFile::Open(const std::string& path, int flags, bool output) {
  Close();
  path_ = path;
  error_ = 0;
  buffer_.clear();
  // Never waits on a FIFO or a device, and takes regular files only: an output or a log that is
  // none is refused with the reason.
  fd_ = output ? platform::OpenOutputFile(path, flags) : platform::OpenRegularFile(path, flags);
  if (fd_ < 0) return Fail();
  struct stat st{};
  if (::fstat(fd_, &st) != 0) return Fail();
  size_ = (flags & O_TRUNC) ? 0 : static_cast<int64_t>(st.st_size);
  buffer_.reserve(capacity_);
  return true;
}

bool OutFile::Write(std::string_view bytes) {
  if (fd_ < 0 || error_ != 0) return false;
  size_ += static_cast<int64_t>(bytes.size());
  if (buffer_.size() + bytes.size() > capacity_) {
    if (!Flush()) return false;
    if (bytes.size() >= capacity_)  // large pieces go straight to the file
      return platform::WriteAll(fd_, bytes.data(), bytes.size()) || Fail();
  }
  buffer_.append(bytes);
  return true;
}

bool OutFile::Flush() {
  if (fd_ < 0) return false;
  if (error_ != 0) return false;
  if (!platform::WriteAll(fd_, buffer_.data(), buffer_.size())) return Fail();
  buffer_.clear();
  return true;
}

bool OutFile::Sync() {
  if (!Flush()) return false;
  if (::fdatasync(fd_) != 0) return Fail();
  return true;
}

bool OutFile::StartWriteback(int64_t from) {
  if (!Flush()) return false;
#if defined(__linux__)
  if (size_ > from) ::sync_file_range(fd_, from, size_ - from, SYNC_FILE_RANGE_WRITE);  // a hint only
#endif
  return true;
}

bool OutFile::Close() {
  if (fd_ < 0) return error_ == 0;
  bool ok = Flush();
  if (::close(fd_) != 0 && ok) ok = Fail();
  fd_ = -1;
  buffer_.clear();
  buffer_.shrink_to_fit();
  return ok && error_ == 0;
}

bool OutFile::CutBack(int64_t length) {
  if (fd_ < 0) return false;
  buffer_.clear();
  size_ = length;
  return ::ftruncate(fd_, length) == 0;
}

int64_t OutFile::SizeOnDisk() const {
  struct stat st{};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

platform::Failure OutFile::failure() const { return platform::FailureOf(path_, error_); }

}  // namespace plumo::exchange
