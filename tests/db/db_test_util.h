#pragma once
// Helpers of the database tests: a temporary program directory, raw file access, records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/recipe_record.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace plumo::db::testing {

// A fresh directory under /tmp, removed with everything in it at the end of the test.
using TempDir = test_support::TaggedTempDir<"db">;

using test_support::Exists;
using test_support::ReadFile;
using test_support::WriteFile;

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
