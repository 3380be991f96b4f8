#pragma once
// Whole-file helpers of the tests.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace plumo::test_support {

// The file's bytes, or `missing` when it cannot be opened.
inline std::string ReadFileOr(const std::string& path, const std::string& missing) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return missing;
  std::string out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

// The file's bytes, empty when it cannot be opened.
inline std::string ReadFile(const std::string& path) { return ReadFileOr(path, ""); }

// Replaces the file with these bytes.
inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

inline void AppendFile(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (f == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

inline bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace plumo::test_support
