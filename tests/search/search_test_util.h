#pragma once
// Helpers of the search tests: a temporary program directory and raw database files in it.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "db/recipe_record.h"

namespace plumo::search::testing {

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/plumo-search-XXXXXX";
    const char* made = mkdtemp(tmpl);
    path_ = std::string(made ? made : "/tmp") + "/";
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string RecordBytes(const db::RecipeRecord& r) {
  const db::RecordBytes b = r.Bytes();
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// An index holding these records in this order.
inline void WriteIndex(const std::string& dir, const std::vector<db::RecipeRecord>& records) {
  std::string bytes;
  for (const auto& r : records) bytes += RecordBytes(r);
  WriteFile(dir + "PLUMO.IDX", bytes);
}

// The entries of a menu file as records (header skipped).
inline std::vector<db::RecipeRecord> MenuEntries(const std::string& path) {
  const std::string bytes = ReadFile(path);
  std::vector<db::RecipeRecord> out;
  for (size_t at = db::kRecordSize; at + db::kRecordSize <= bytes.size(); at += db::kRecordSize)
    out.push_back(db::RecipeRecord::Parse(reinterpret_cast<const uint8_t*>(bytes.data() + at)));
  return out;
}

inline std::vector<std::string> MenuTitles(const std::string& path) {
  std::vector<std::string> titles;
  for (const auto& r : MenuEntries(path)) titles.push_back(r.title);
  return titles;
}

}  // namespace plumo::search::testing
