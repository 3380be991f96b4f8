#pragma once
// A whole file mapped, read-only for one pass over its bytes or as a private copy to change.
#include <cstddef>
#include <string>
#include <string_view>

namespace plumo::platform {

// A missing or empty file maps as no bytes.
class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  ~MappedFile();

  // False (errno set) when the file exists but cannot be opened, sized or mapped, or is not a
  // regular file (errno kNotRegularFile, platform/output_guard.h): a FIFO is never opened to wait.
  bool Open(const std::string& path);
  // As Open, for a file to be read whole and changed here and there in memory: every page is
  // mapped at once (the page cache's own, no copy), and a page written to becomes this
  // process's copy; the file itself never changes through it.
  bool OpenCopy(const std::string& path);
  // Unmaps it: no bytes.
  void Reset();

  const char* data() const { return static_cast<const char*>(data_); }
  // Only after OpenCopy.
  char* writableData() { return static_cast<char*>(data_); }
  size_t size() const { return size_; }
  std::string_view view() const { return {data(), size_}; }

 private:
  bool Map(const std::string& path, bool copy);
  void* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace plumo::platform
