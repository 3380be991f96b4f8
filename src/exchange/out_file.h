#pragma once
// A file written through one large buffer, keeping the first failure (errno) and its path, so that
// the engines can write many small pieces with few system calls and still report honestly.
#include <sys/types.h>


#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"

namespace plumo::exchange {

class OutFile {
 public:
  explicit OutFile(size_t bufferSize = 1 << 20);
  ~OutFile();
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;

  // platform::OpenRegularFile with these flags (O_WRONLY and the like): a regular file only,
  // never waited on. An output the user names (output set) may be a character device too.
  bool Open(const std::string& path, int flags, bool output = false);
  bool is_open() const { return fd_ >= 0; }
  // From now on a full buffer is written on a thread of the file's own while the caller fills the
  // next one, and each piece written is handed on to the disk at once, as StartWriteback does. A
  // failure shows at a later Write, Flush, Sync or Close. The file's logs and menus never use it,
  // only a long stream of writes that a sync ends.
  void WriteInBackground();
  bool Write(std::string_view bytes);
  bool Write(const void* data, size_t size) { return Write(std::string_view(static_cast<const char*>(data), size)); }
  // Lets `fill` append bytes straight to the buffer; gives the number appended, or -1 on a failure.
  // `limit` caps the bytes taken: a longer piece is taken back, nothing changes, and the answer is
  // kTooLong.
  static constexpr int64_t kTooLong = -2;
  template <class F>
  int64_t AppendWith(F&& fill, int64_t limit) {
    if (fd_ < 0 || error_ != 0) return -1;
    size_t before = buffer_.size();
    fill(buffer_);
    int64_t added = static_cast<int64_t>(buffer_.size() - before);
    if (added > limit) {
      buffer_.resize(before);
      return kTooLong;
    }
    size_ += added;
    if (buffer_.size() >= capacity_ && !Flush()) return -1;
    return added;
  }
  bool Flush();
  // Flush, then fdatasync.
  bool Sync();
  // Flush, then let the kernel start writing the bytes from `from` on to the disk without waiting,
  // so that a later Sync has less to wait for.
  bool StartWriteback(int64_t from);
  // Flush and close; true when every byte reached the file.
  bool Close();
  // Drops what is buffered and cuts the file to `length` bytes (a failed run takes back what it
  // wrote); the first failure stays reported. False (errno set) when the cut fails.
  bool CutBack(int64_t length);
  // Size of the file on the disk now (what earlier writes and flushes put there, once written in
  // the background); -1 on failure.
  int64_t SizeOnDisk() const;
  // Size of the file when opened plus everything written since (buffered or not).
  int64_t size() const { return size_; }
  // Bytes taken by Write that are still in the buffer.
  int64_t Buffered() const { return static_cast<int64_t>(buffer_.size()); }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // errno of the first failure, 0 when none.
  int error() const { return error_; }
  // The first failure: the path and its errno (EIO when none was kept).
  platform::Failure failure() const;

 private:
  bool Fail();
  struct Writer;
  bool Drain();  // waits for the piece being written in the background; false when a write failed
  void StopWriter();
  std::unique_ptr<Writer> writer_;
  int fd_ = -1;
  size_t capacity_;
  std::string buffer_;
  int64_t size_ = 0;
  int error_ = 0;
  std::string path_;
};

}  // namespace plumo::exchange
