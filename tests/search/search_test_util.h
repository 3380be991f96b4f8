#pragma once
// Helpers of the search tests: a temporary program directory and raw database files in it.
#include <cstdint>
#include <string>
#include <vector>

#include "db/recipe_record.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace plumo::search::testing {

using TempDir = test_support::TaggedTempDir<"search">;

using test_support::ReadFile;
using test_support::WriteFile;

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
