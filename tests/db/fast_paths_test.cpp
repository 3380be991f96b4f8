// The one-pass forms of the category rebuild and the menu filter against literal forms of the
// designed algorithms, on generated data.
#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <random>

#include "db/categories.h"
#include "db/database.h"
#include "db/menu_file.h"
#include "db_test_util.h"
#include "support/locked.h"

namespace plumo::db {
namespace {

using namespace testing;  // the helpers of db_test_util.h

// Names put at the front of a list when new; then the greatest is taken out again and again.
std::string LiteralCategoryFile(const std::vector<RecipeRecord>& index) {
  std::list<std::string> names;
  for (const auto& r : index)
    for (const auto& n : SplitCategories(FoldLower(r.categories)))
      if (std::find(names.begin(), names.end(), n) == names.end()) names.push_front(n);
  std::string out;
  while (!names.empty()) {
    auto greatest = names.begin();
    for (auto it = names.begin(); it != names.end(); ++it)
      if (*greatest < *it) greatest = it;
    out += *greatest + "\r\n";
    names.erase(greatest);
  }
  return out;
}

// Every record of the file is tested against the drop menu read again from its first entry.
std::string LiteralFilter(const std::string& file, const std::string& drop) {
  std::string out;
  for (size_t i = 0; i + kRecordSize <= file.size(); i += kRecordSize) {
    const auto* rec = reinterpret_cast<const uint8_t*>(file.data() + i);
    bool keep = true;
    if (RecordCategories(rec) != kMenuTag)
      for (size_t j = kRecordSize; j + kRecordSize <= drop.size(); j += kRecordSize)
        if (RecordKey(reinterpret_cast<const uint8_t*>(drop.data() + j)) == RecordKey(rec)) keep = false;
    if (keep) out.append(file, i, kRecordSize);
  }
  return out;
}

std::string RandomCategories(std::mt19937& rng) {
  static const char* const parts[] = {"Soup", "soup", "SOUP", "Veg", " veg", "Main ", "Pie", "pies", ",", ", ",
                                      "  ", ",,", "\xC9t\xE9", "Fish", "x"};
  std::string s;
  int n = static_cast<int>(rng() % 8);
  for (int i = 0; i < n; ++i) s += parts[rng() % (sizeof parts / sizeof parts[0])];
  return s.substr(0, 60);
}

TEST(FastPaths, CategoryRebuildMatchesTheLiteralAlgorithm) {
  std::mt19937 rng(11);
  for (int round = 0; round < 20; ++round) {
    std::vector<RecipeRecord> index;
    int n = static_cast<int>(rng() % 3000);  // several read blocks of the index
    for (int i = 0; i < n; ++i) index.push_back(Rec("t", i, 0, RandomCategories(rng)));
    TempDir dir;
    WriteRecords(dir / kIndexFile, index);
    ASSERT_EQ(RebuildCategoryFile(test_support::Locked(dir.path())).Text(), "");
    ASSERT_EQ(ReadFile(dir / kCategoryFile), LiteralCategoryFile(index)) << "round " << round;
  }
}

TEST(FastPaths, MenuFilterMatchesTheLiteralAlgorithm) {
  std::mt19937 rng(5);
  for (int round = 0; round < 30; ++round) {
    auto randomFile = [&](bool header, int n) {
      std::vector<RecipeRecord> records;
      if (header) records.push_back(Rec("menu", static_cast<int32_t>(rng() % 20), 0, kMenuTag));
      for (int i = 0; i < n; ++i)
        records.push_back(Rec("r", static_cast<int32_t>(rng() % 40), 0, rng() % 15 ? "c" : kMenuTag));
      std::string bytes = RecordsBytes(records);
      if (rng() % 4 == 0) bytes += std::string(rng() % 130, 'p');  // a torn last record
      return bytes;
    };
    std::string file = randomFile(rng() % 2, static_cast<int>(rng() % 200));
    std::string drop = randomFile(true, static_cast<int>(rng() % 20));
    TempDir dir;
    WriteFile(dir / "M.MNU", file);
    WriteFile(dir / "DROP.MNU", drop);
    ASSERT_EQ(FilterMenuFile(test_support::Locked(dir.path()), dir / "M.MNU", dir / "DROP.MNU").Text(), "");
    ASSERT_EQ(ReadFile(dir / "M.MNU"), LiteralFilter(file, drop)) << "round " << round;
  }
}

}  // namespace
}  // namespace plumo::db
