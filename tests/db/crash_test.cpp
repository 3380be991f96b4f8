// Index inserts and category rebuilds killed at random instants leave a database that the check
// accepts once recovery has run, and lose no record stored before.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "db/database.h"
#include "db/database_check.h"
#include "db/recovery.h"
#include "db_test_util.h"
#include "support/locked.h"

namespace plumo::db {
namespace {

using testing::Rec;
using testing::TempDir;
using testing::WriteRecords;

TEST(CrashSafety, KilledInsertsLoseNothingStoredBefore) {
  TempDir dir;
  std::vector<RecipeRecord> index;
  for (int i = 0; i < 20000; ++i)  // 2.6 MB: each insert copies for a while
    index.push_back(Rec("T" + std::to_string(100000 + i * 2), i + 1, 0, "Cat, Dog"));
  WriteRecords(dir / kIndexFile, index);
  testing::WriteFile(dir / kTextFile, std::string(3000000, '\n'));  // every key lies inside it
  std::mt19937 rng(1);
  int32_t count = CountRecipes(dir.path());
  int32_t key = 1000000;
  for (int round = 0; round < 12; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Insert records with new keys until killed; rebuild the category file now and then.
      for (int32_t k = key;; ++k) {
        std::string title = "T" + std::to_string(100001 + (k % 20000) * 2);
        InsertIndexRecord(test_support::Locked(dir.path()), Rec(title, k, 0, "Cat"), FindTitlePosition(dir.path(), title).position);
        if (k % 3 == 0) RebuildCategoryFile(test_support::Locked(dir.path()));
      }
    }
    ::usleep(2000 + rng() % 30000);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    RecoverDirectory(dir.path());
    CheckReport report = CheckDatabase(dir.path());
    EXPECT_TRUE(report.violations.empty()) << "round " << round << ": " << report.violations[0];
    int32_t now = CountRecipes(dir.path());
    EXPECT_GE(now, count) << "round " << round;
    count = now;
    key += 100000;
  }
  // Every record present before the first round is still there.
  auto after = ReadIndex(dir.path());
  std::vector<int32_t> keys;
  for (const auto& r : after) keys.push_back(r.textOffset);
  std::sort(keys.begin(), keys.end());
  for (const auto& r : index) EXPECT_TRUE(std::binary_search(keys.begin(), keys.end(), r.textOffset));
}

}  // namespace
}  // namespace plumo::db
