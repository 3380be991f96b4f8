#include "db/database_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "db/database.h"
#include "db_test_util.h"

namespace plumo::db {
namespace {

using testing::Rec;
using testing::TempDir;
using testing::WriteFile;
using testing::WriteRecords;

// Text-end violations found by reading the last two bytes of each text on its own.
std::vector<std::string> LiteralTextEndViolations(const std::string& drc, const std::vector<RecipeRecord>& index) {
  std::vector<std::string> out;
  for (size_t i = 0; i < index.size(); ++i) {
    const auto& r = index[i];
    int64_t end = static_cast<int64_t>(r.textOffset) + r.textLength;
    if (r.textOffset < 0 || r.textLength <= 0 || end > static_cast<int64_t>(drc.size())) continue;
    if (r.textLength < 2 || drc.compare(static_cast<size_t>(end - 2), 2, "\r\n") != 0)
      out.push_back("PLUMO.IDX: record " + std::to_string(i + 1) + ": text does not end in CR LF");
  }
  return out;
}

std::vector<std::string> TextEndViolations(const CheckReport& report) {
  std::vector<std::string> out;
  for (const auto& v : report.violations)
    if (v.find("CR LF") != std::string::npos) out.push_back(v);
  return out;
}

// check on a database of only this text file and this index, in a folder of its own.
CheckReport CheckOf(const std::string& drc, const std::vector<RecipeRecord>& index) {
  TempDir dir;
  WriteRecords(dir / kIndexFile, index);
  WriteFile(dir / kTextFile, drc);
  return CheckDatabase(dir.path());
}

TEST(CheckDatabase, TextEndsAcrossReadChunksMatchAByteByByteCheck) {
  // Texts of random lengths over more than 3 MiB, so that ends fall on and next to the 1 MiB
  // chunk boundaries (2 MiB is also where the second of two reading threads starts), with every
  // tenth text ending badly.
  std::mt19937 rng(3);
  std::string drc;
  std::vector<RecipeRecord> index;
  const int64_t boundaries[] = {1 << 20, 2 << 20, 3 << 20};
  for (int i = 0; drc.size() < (3u << 20) + 5000; ++i) {
    size_t length = 2 + rng() % 3000;
    // Make some texts end exactly at, one before and one after a boundary; always one whose CR
    // is the last byte before the second thread's stretch.
    for (int64_t b : boundaries)
      for (int64_t d : {-1, 0, 1})
        if (static_cast<int64_t>(drc.size()) + 2 <= b + d && static_cast<int64_t>(drc.size() + length) > b + d &&
            (rng() % 2 || (b == 2 << 20 && d == 1)))
          length = static_cast<size_t>(b + d - static_cast<int64_t>(drc.size()));
    std::string text(length, 'x');
    if (i % 10 != 3) text.replace(length - 2, 2, "\r\n");
    else if (i % 20 == 3) text.replace(length - 2, 2, "\n\r");
    index.push_back(Rec("T" + std::to_string(100000 + i), static_cast<int32_t>(drc.size()),
                        static_cast<int32_t>(length)));
    drc += text;
  }
  std::shuffle(index.begin(), index.end(), rng);  // text order differs from index order
  std::sort(index.begin(), index.end(), [](const auto& a, const auto& b) { return a.title < b.title; });
  CheckReport report = CheckOf(drc, index);
  auto want = LiteralTextEndViolations(drc, index);
  EXPECT_GT(want.size(), 10u);
  EXPECT_EQ(TextEndViolations(report), want);
  EXPECT_EQ(report.violations.size(), want.size()) << report.violations[0];
  EXPECT_TRUE(report.ioErrors.empty());
}

TEST(CheckDatabase, EqualTitlesAndEmptyTextsAreFine) {
  // Equal titles keep the order, and an empty text needs no CR LF.
  CheckReport report = CheckOf("a\r\nb\r\n", {Rec("Pie", 0, 3), Rec("Pie", 3, 3), Rec("Zed", 6, 0)});
  EXPECT_TRUE(report.violations.empty()) << report.violations[0];
  EXPECT_EQ(report.recipes, 3);
  EXPECT_FALSE(report.salvageWouldHelp);
}

// Two records whose texts share bytes under different keys: one of them is wrong, and a rebuild
// refuses such an index, so check reports it and names the salvage.
TEST(CheckDatabase, TextsThatOverlapAreReported) {
  CheckReport report = CheckOf("a\r\nb\r\n", {Rec("Pie", 0, 6), Rec("Pie", 3, 3), Rec("Zed", 6, 0)});
  EXPECT_EQ(report.violations, (std::vector<std::string>{"PLUMO.IDX: records 1 and 2: their texts overlap in PLUMO.DRC"}));
  EXPECT_TRUE(report.salvageWouldHelp);
}

TEST(CheckDatabase, KeysRepeatedThreeTimesNameTheFirstRecord) {
  CheckReport report = CheckOf("a\r\n", {Rec("a", 0, 3), Rec("b", 0, 3), Rec("c", 0, 3)});
  EXPECT_EQ(report.violations, (std::vector<std::string>{"PLUMO.IDX: record 2: key 0 is also the key of record 1",
                                                         "PLUMO.IDX: record 3: key 0 is also the key of record 1"}));
}

}  // namespace
}  // namespace plumo::db
