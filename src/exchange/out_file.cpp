// Buffered output that keeps its first failure and the path it happened on.
#include "exchange/out_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/file_ops.h"
#include "platform/output_guard.h"

namespace plumo::exchange {

// The thread that writes the full buffers of a file in the background, one piece at a time.
struct OutFile::Writer {
  std::mutex mutex;
  std::condition_variable changed;
  std::string piece;  // handed over, written while busy
  bool busy = false;
  bool stop = false;
  int error = 0;  // errno of the first failed write
  std::thread thread;
};

OutFile::OutFile(size_t bufferSize) : capacity_(bufferSize) {}

OutFile::~OutFile() { Close(); }

void OutFile::WriteInBackground() {
  if (writer_ || fd_ < 0) return;
  writer_ = std::make_unique<Writer>();
  Writer* w = writer_.get();
  const int fd = fd_;
  int64_t at = size_ - static_cast<int64_t>(buffer_.size());  // file offset of the next piece
  w->thread = std::thread([w, fd, at]() mutable {
    std::unique_lock<std::mutex> hold(w->mutex);
    for (;;) {
      w->changed.wait(hold, [&] { return w->busy || w->stop; });
      if (!w->busy) return;
      hold.unlock();
      const bool ok = platform::WriteAll(fd, w->piece.data(), w->piece.size());
      const int err = ok ? 0 : (errno != 0 ? errno : EIO);
#if defined(__linux__)
      if (ok) ::sync_file_range(fd, at, static_cast<off_t>(w->piece.size()), SYNC_FILE_RANGE_WRITE);  // a hint only
#endif
      at += static_cast<int64_t>(w->piece.size());
      hold.lock();
      if (!ok && w->error == 0) w->error = err;
      w->busy = false;
      w->changed.notify_all();
    }
  });
}

bool OutFile::Drain() {
  if (!writer_) return error_ == 0;
  std::unique_lock<std::mutex> hold(writer_->mutex);
  writer_->changed.wait(hold, [&] { return !writer_->busy; });
  if (writer_->error != 0 && error_ == 0) error_ = writer_->error;
  return error_ == 0;
}

void OutFile::StopWriter() {
  if (!writer_) return;
  Drain();
  {
    std::lock_guard<std::mutex> hold(writer_->mutex);
    writer_->stop = true;
  }
  writer_->changed.notify_all();
  writer_->thread.join();
  writer_.reset();
}

bool OutFile::Fail() {
  // Never leaves error_ at 0 after a failure, since 0 means that all went well.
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
    if (bytes.size() >= capacity_)  // large pieces go straight to the file, after what came before
      return (Drain() && platform::WriteAll(fd_, bytes.data(), bytes.size())) || Fail();
  }
  buffer_.append(bytes);
  return true;
}

bool OutFile::Flush() {
  if (fd_ < 0) return false;
  if (error_ != 0) return false;
  if (writer_) {
    // The full buffer goes to the writer, whose last piece becomes the buffer to fill.
    if (!Drain()) return false;
    if (buffer_.empty()) return true;
    {
      std::lock_guard<std::mutex> hold(writer_->mutex);
      writer_->piece.swap(buffer_);
      writer_->busy = true;
    }
    writer_->changed.notify_all();
    buffer_.clear();
    buffer_.reserve(capacity_);
    return true;
  }
  if (!platform::WriteAll(fd_, buffer_.data(), buffer_.size())) return Fail();
  buffer_.clear();
  return true;
}

bool OutFile::Sync() {
  if (!Flush() || !Drain()) return false;
  if (::fdatasync(fd_) != 0) return Fail();
  return true;
}

bool OutFile::StartWriteback(int64_t from) {
  if (!Flush()) return false;
  if (writer_) return true;  // the writer hands each piece on itself
#if defined(__linux__)
  if (size_ > from) ::sync_file_range(fd_, from, size_ - from, SYNC_FILE_RANGE_WRITE);  // a hint only
#endif
  return true;
}

bool OutFile::Close() {
  if (fd_ < 0) return error_ == 0;
  bool ok = Flush();
  StopWriter();
  ok = ok && error_ == 0;
  if (::close(fd_) != 0 && ok) ok = Fail();
  fd_ = -1;
  buffer_.clear();
  buffer_.shrink_to_fit();
  return ok && error_ == 0;
}

bool OutFile::CutBack(int64_t length) {
  if (fd_ < 0) return false;
  Drain();  // a failed write stays reported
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
