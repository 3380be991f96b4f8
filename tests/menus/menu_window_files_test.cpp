// The three rewrites of a menu file, byte for byte against a model of the list, and what they
// leave alone: a move that changes nothing, a recipe the target holds, a file that is gone.
#include <gtest/gtest.h>

#include <algorithm>

#include "db/menu_file.h"
#include "menu_window_fixture.h"
#include "platform/own_files.h"

namespace plumo::menus::testing {
namespace {

using db::CopyResult;
using db::InsertMenuEntry;
using db::MoveMenuEntry;
using db::ReadMenuRecord;
using db::RemoveMenuEntry;
using test_support::Exists;
constexpr const char* kMenuRewriteTempFile = platform::kRewriteTempFile;

struct FileFixture {
  FileFixture() {
    db::LockOptions options;
    options.recover = false;
    lock = std::make_unique<db::LockedDirectory>(dir.path(), options);
  }
  std::string Write(const std::vector<db::RecipeRecord>& entries) {
    test_support::WriteFile(path, MenuBytes("lunch", entries));
    return path;
  }
  test_support::TempDir dir{"menufiles"};
  std::unique_ptr<db::LockedDirectory> lock;
  std::string path = dir / "LUNCH.MNU";
};

TEST(MoveMenuEntry, EveryMoveOfAFiveRecipeMenuMatchesTheListModel) {
  FileFixture f;
  const auto start = Entries({1, 2, 3, 4, 5});
  for (int o = 1; o <= 5; ++o) {
    for (int n = -1; n <= 8; ++n) {
      f.Write(start);
      // The list's MoveItem: past the end means the end, before the start the start.
      std::vector<db::RecipeRecord> model = start;
      const db::RecipeRecord moved = model[o - 1];
      model.erase(model.begin() + (o - 1));
      const int to = std::clamp(n, 1, 5);
      model.insert(model.begin() + (to - 1), moved);
      ASSERT_EQ(MoveMenuEntry(*f.lock, f.path, o, n).Text(), "") << o << " to " << n;
      EXPECT_EQ(test_support::ReadFile(f.path), MenuBytes("lunch", model)) << o << " to " << n;
      EXPECT_FALSE(Exists(f.dir / kMenuRewriteTempFile));
    }
  }
}

TEST(MoveMenuEntry, AMoveOntoItsOwnRowRewritesNothing) {
  FileFixture f;
  f.Write(Entries({1, 2, 3}));
  const ino_t before = Inode(f.path);
  EXPECT_EQ(MoveMenuEntry(*f.lock, f.path, 2, 2).Text(), "");
  EXPECT_EQ(MoveMenuEntry(*f.lock, f.path, 3, 9).Text(), "");  // below the last row is its own row
  EXPECT_EQ(Inode(f.path), before);
  EXPECT_EQ(test_support::ReadFile(f.path), MenuBytes("lunch", Entries({1, 2, 3})));
  EXPECT_NE(MoveMenuEntry(*f.lock, f.path, 4, 1).Text(), "");  // no record 4
  EXPECT_NE(MoveMenuEntry(*f.lock, f.dir / "GONE.MNU", 1, 2).Text(), "");
  EXPECT_FALSE(Exists(f.dir / "GONE.MNU"));
}

TEST(InsertMenuEntry, ThePositionBecomesTheRecordNumber) {
  struct Case {
    int position;
    std::vector<int> want;
  };
  const Case cases[] = {
      {1, {9, 1, 2, 3}}, {2, {1, 9, 2, 3}}, {3, {1, 2, 9, 3}},
      {4, {1, 2, 3, 9}}, {40, {1, 2, 3, 9}},  // fewer records: after the last
      {0, {9, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    FileFixture f;
    f.Write(Entries({1, 2, 3}));
    EXPECT_EQ(InsertMenuEntry(*f.lock, f.path, c.position, Entry(9)), CopyResult::kCopied);
    std::vector<db::RecipeRecord> want;
    for (int k : c.want) want.push_back(Entry(k));
    EXPECT_EQ(test_support::ReadFile(f.path), MenuBytes("lunch", want)) << c.position;
  }
  // An empty menu takes it as record 1.
  FileFixture f;
  f.Write({});
  EXPECT_EQ(InsertMenuEntry(*f.lock, f.path, 1, Entry(4)), CopyResult::kCopied);
  EXPECT_EQ(test_support::ReadFile(f.path), MenuBytes("lunch", Entries({4})));
}

TEST(InsertMenuEntry, ARecipeTheMenuHoldsOrAMissingFileChangesNothing) {
  FileFixture f;
  f.Write(Entries({1, 2, 3}));
  const ino_t before = Inode(f.path);
  // The same key under another title is the same recipe.
  EXPECT_EQ(InsertMenuEntry(*f.lock, f.path, 1, Entry(2, "renamed meanwhile")), CopyResult::kAlreadyThere);
  EXPECT_EQ(Inode(f.path), before);
  EXPECT_EQ(test_support::ReadFile(f.path), MenuBytes("lunch", Entries({1, 2, 3})));
  // A menu file that is gone is not made again as a file without a header.
  const std::string gone = f.dir / "GONE.MNU";
  EXPECT_EQ(InsertMenuEntry(*f.lock, gone, 1, Entry(7)), CopyResult::kFailed);
  EXPECT_FALSE(Exists(gone));
  EXPECT_FALSE(Exists(f.dir / kMenuRewriteTempFile));
}

TEST(RemoveMenuEntry, EachRecordInTurnAndTheLastLeavesTheHeader) {
  for (int i = 1; i <= 3; ++i) {
    FileFixture f;
    f.Write(Entries({1, 2, 3}));
    ASSERT_EQ(RemoveMenuEntry(*f.lock, f.path, i).Text(), "");
    std::vector<db::RecipeRecord> want = Entries({1, 2, 3});
    want.erase(want.begin() + (i - 1));
    EXPECT_EQ(test_support::ReadFile(f.path), MenuBytes("lunch", want)) << i;
  }
  FileFixture f;
  f.Write(Entries({5}));
  ASSERT_EQ(RemoveMenuEntry(*f.lock, f.path, 1).Text(), "");
  EXPECT_EQ(test_support::ReadFile(f.path), MenuBytes("lunch", {}));
  EXPECT_NE(RemoveMenuEntry(*f.lock, f.path, 1).Text(), "");  // only the header is left
  EXPECT_NE(RemoveMenuEntry(*f.lock, f.path, 0).Text(), "");  // never the header
  EXPECT_EQ(test_support::ReadFile(f.path), MenuBytes("lunch", {}));
}

TEST(MenuRewrites, ATornLastRecordIsLeftOut) {
  FileFixture f;
  f.Write(Entries({1, 2}));
  test_support::AppendFile(f.path, std::string(50, 'x'));
  ASSERT_EQ(RemoveMenuEntry(*f.lock, f.path, 1).Text(), "");
  EXPECT_EQ(test_support::ReadFile(f.path), MenuBytes("lunch", Entries({2})));
  db::RecipeRecord r;
  EXPECT_TRUE(ReadMenuRecord(f.path, 1, r));
  EXPECT_EQ(r, Entry(2));
  EXPECT_FALSE(ReadMenuRecord(f.path, 2, r));
}

}  // namespace
}  // namespace plumo::menus::testing
