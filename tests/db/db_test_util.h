#pragma once
// Helpers of the database tests: a temporary program directory, raw file access, records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "db/recipe_record.h"

namespace plumo::db::testing {

// A fresh directory under /tmp, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/plumo-db-XXXXXX";
    const char* made = ::mkdtemp(tmpl);
    EXPECT_NE(made, nullptr);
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

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool Exists(const std::string& path) { return std::filesystem::exists(path); }

inline RecipeRecord Rec(std::string title, int32_t offset = 0, int32_t length = 0, std::string categories = "") {
  RecipeRecord r;
  r.title = std::move(title);
  r.categories = std::move(categories);
  r.textOffset = offset;
  r.textLength = length;
  return r;
}

inline std::string RecordsBytes(const std::vector<RecipeRecord>& records) {
  std::string bytes;
  for (const auto& r : records) {
    RecordBytes b = r.Bytes();
    bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  return bytes;
}

inline void WriteRecords(const std::string& path, const std::vector<RecipeRecord>& records) {
  WriteFile(path, RecordsBytes(records));
}

}  // namespace plumo::db::testing
