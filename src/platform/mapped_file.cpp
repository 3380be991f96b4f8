// Mapping a whole file, read-only or as a private copy.
#include "platform/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/output_guard.h"

namespace plumo::platform {

MappedFile::MappedFile(MappedFile&& other) noexcept : data_(other.data_), size_(other.size_) {
  other.data_ = nullptr;
  other.size_ = 0;
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    Reset();
    data_ = other.data_;
    size_ = other.size_;
    other.data_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

MappedFile::~MappedFile() { Reset(); }

void MappedFile::Reset() {
  if (data_ != nullptr) ::munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

bool MappedFile::Open(const std::string& path) { return Map(path, false); }

bool MappedFile::OpenCopy(const std::string& path) { return Map(path, true); }

bool MappedFile::Map(const std::string& path, bool copy) {
  Reset();
  // A FIFO or device in the file's place is refused instead of blocking the open.
  const int fd = OpenRegularFile(path, O_RDONLY);
  if (fd < 0) return errno == ENOENT;
  struct stat st{};
  bool ok = ::fstat(fd, &st) == 0;
  if (ok && st.st_size > 0) {
    size_ = static_cast<size_t>(st.st_size);
    // A copy is mapped read-only with its pages in place, then made writable: pages filled in
    // on a writable private mapping would each be copied.
    void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | (copy ? MAP_POPULATE : 0), fd, 0);
    if (p != MAP_FAILED && copy && ::mprotect(p, size_, PROT_READ | PROT_WRITE) != 0) {
      ::munmap(p, size_);
      p = MAP_FAILED;
    }
    if (p == MAP_FAILED) {
      ok = false;
      size_ = 0;
    } else {
      data_ = p;
      if (!copy) ::madvise(data_, size_, MADV_WILLNEED);
    }
  }
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return ok;
}

}  // namespace plumo::platform
