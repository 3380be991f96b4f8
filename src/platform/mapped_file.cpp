// Mapping a whole file read-only.
#include "platform/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/output_guard.h"

namespace plumo::platform {

MappedFile::~MappedFile() {
  if (data_ != nullptr) ::munmap(data_, size_);
}

bool MappedFile::Open(const std::string& path) {
  // A FIFO or device in the file's place is refused instead of blocking the open.
  const int fd = OpenRegularFile(path, O_RDONLY);
  if (fd < 0) return errno == ENOENT;
  struct stat st{};
  bool ok = ::fstat(fd, &st) == 0;
  if (ok && st.st_size > 0) {
    size_ = static_cast<size_t>(st.st_size);
    void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) {
      ok = false;
      size_ = 0;
    } else {
      data_ = p;
      ::madvise(data_, size_, MADV_WILLNEED);
    }
  }
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return ok;
}

}  // namespace plumo::platform
