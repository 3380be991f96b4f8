#pragma once
// A whole file mapped read-only for one pass over its bytes.
#include <cstddef>
#include <string>

namespace plumo::platform {

// A missing or empty file maps as no bytes.
class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  // False (errno set) when the file exists but cannot be opened, sized or mapped, or is not a
  // regular file (errno kNotRegularFile, platform/output_guard.h): a FIFO is never opened to wait.
  bool Open(const std::string& path);

  const char* data() const { return static_cast<const char*>(data_); }
  size_t size() const { return size_; }

 private:
  void* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace plumo::platform
