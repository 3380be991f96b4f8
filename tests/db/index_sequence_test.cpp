// The index an import holds in memory: every search answers as the search over the file does,
// whatever was inserted before, and the records come out byte for byte in index order (and, those
// inserted, in insertion order).
#include "db/index_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "db/database.h"
#include "db_test_util.h"

namespace plumo::db {
namespace {

using testing::Rec;
using testing::TempDir;
using testing::WriteFile;

std::string Bytes(const RecordBytes& b) { return std::string(reinterpret_cast<const char*>(b.data()), b.size()); }

std::string AllBytes(const IndexSequence& index) {
  std::string out;
  index.ForEach([&](const uint8_t* r) { out.append(reinterpret_cast<const char*>(r), kRecordSize); });
  return out;
}

std::string InsertedBytes(const IndexSequence& index, uint32_t mark) {
  std::string out;
  index.ForEachInserted(mark, [&](const uint8_t* r) { out.append(reinterpret_cast<const char*>(r), kRecordSize); });
  return out;
}

// Titles that meet each other often: a few short ones, and long ones that share their first 40
// bytes (beyond what a key holds) and differ after.
std::string Title(std::mt19937& rng, int kind) {
  static const char* const kShort[] = {"Apple pie", "Bread", "Carrot soup", "Dumplings", "Eggs", "Fig jam", ""};
  const std::string shared = "Grandmother's very best slow-cooked stew ";
  switch (kind) {
    case 0: return kShort[rng() % 7];
    case 1: return shared + std::to_string(rng() % 40);
    default: return "Recipe " + std::to_string(rng() % 100000);
  }
}

struct Oracle {
  std::vector<RecipeRecord> records;
  std::string bytes;  // the same, as 130-byte records
  void Insert(size_t at, const RecordBytes& b) {
    records.insert(records.begin() + static_cast<long>(at), RecipeRecord::Parse(b.data()));
    bytes.insert(at * kRecordSize, Bytes(b));
  }
};

// Runs of inserts at the places the search gives, the way an import stores its recipes, checked
// against the search over the records in a plain vector, which answers as the file does on a
// sorted index. The runs reach thousands of records, so leaves and inner nodes split.
TEST(IndexSequence, SearchesAndInsertsAnswerAsTheFileDoes) {
  struct Case {
    const char* name;
    size_t loaded;
    size_t inserts;
    int kinds;       // title kinds drawn from (see Title)
    int order;       // 0 random, 1 ascending, 2 descending inserted titles
    bool distinct;   // duplicates are not inserted (the set of titles instead of the tree)
  } cases[] = {
      {"empty, many equal titles", 0, 3000, 2, 0, false},
      {"loaded, long shared prefixes", 2500, 2500, 3, 0, false},
      {"loaded, ascending", 3000, 6000, 3, 1, false},
      {"empty, descending", 0, 6000, 3, 2, false},
      {"distinct titles, loaded with equal ones", 2500, 4000, 3, 0, true},
      {"distinct titles, mostly duplicates", 0, 3000, 2, 0, true},
      {"distinct titles, ascending", 1000, 3000, 3, 1, true},
  };
  for (const Case& c : cases) {
    std::mt19937 rng(7);
    std::vector<RecipeRecord> start;
    for (size_t i = 0; i < c.loaded; ++i) start.push_back(Rec(Title(rng, static_cast<int>(rng() % c.kinds)), static_cast<int32_t>(10 * i), 10));
    std::sort(start.begin(), start.end(), [](const auto& a, const auto& b) { return a.title < b.title; });
    Oracle oracle;
    for (const RecipeRecord& r : start) oracle.Insert(oracle.records.size(), r.Bytes());
    IndexSequence index;
    index.Load(reinterpret_cast<const uint8_t*>(oracle.bytes.data()), start.size(), c.distinct);
    ASSERT_TRUE(index.sorted()) << c.name;
    const uint32_t mark = index.InsertMark();
    std::string inserted;
    for (size_t i = 0; i < c.inserts; ++i) {
      std::string title = c.order == 0 ? Title(rng, static_cast<int>(rng() % c.kinds))
                          : c.order == 1 ? "Step " + std::string(6 - std::to_string(i).size(), '0') + std::to_string(i)
                                         : "Step " + std::to_string(999999 - i);
      const TitlePosition want = FindTitlePosition(oracle.records, title);
      const RecordBytes b = Rec(title, 1000 + static_cast<int32_t>(i), 7, i % 3 ? "Soups" : "").Bytes();
      if (c.distinct) {
        ASSERT_EQ(index.Find(title, false).duplicate, want.duplicate) << c.name << ", insert " << i;
        if (want.duplicate) continue;
        index.Insert(0, b);
        oracle.Insert(static_cast<size_t>(want.position), b);
        inserted += Bytes(b);
        continue;
      }
      const TitlePosition got = index.Find(title);
      ASSERT_EQ(got.position, want.position) << c.name << ", insert " << i << " of '" << title << "'";
      ASSERT_EQ(got.duplicate, want.duplicate) << c.name << ", insert " << i;
      const TitlePosition flag = index.Find(title, false);
      ASSERT_EQ(flag.duplicate, want.duplicate) << c.name;
      if (!want.duplicate) ASSERT_EQ(flag.position, want.position) << c.name;
      index.Insert(static_cast<size_t>(got.position), b);
      oracle.Insert(static_cast<size_t>(want.position), b);
      inserted += Bytes(b);
    }
    EXPECT_EQ(index.size(), oracle.records.size()) << c.name;
    EXPECT_TRUE(AllBytes(index) == oracle.bytes) << c.name;
    EXPECT_TRUE(InsertedBytes(index, mark) == inserted) << c.name;
  }
}

// Many distinct titles inserted in no order (enough that the sort at the end is done in parts):
// the records come out in title order, merged with those loaded, every one of them once.
TEST(IndexSequence, ManyDistinctTitlesComeOutInTitleOrder) {
  std::mt19937 rng(5);
  std::vector<std::string> loaded, added;
  for (int i = 0; i < 90000; ++i) {
    // Long titles alike in their first 40 bytes, and short ones.
    std::string t = i % 2 ? "Grandmother's very best slow-cooked stew " + std::to_string(i) : "Dish " + std::to_string(i);
    (i % 10 == 0 ? loaded : added).push_back(t);
  }
  std::sort(loaded.begin(), loaded.end());
  std::shuffle(added.begin(), added.end(), rng);
  std::string bytes;
  for (const std::string& t : loaded) bytes += Bytes(Rec(t, 1, 1).Bytes());
  IndexSequence index;
  index.Load(reinterpret_cast<const uint8_t*>(bytes.data()), loaded.size(), true);
  for (const std::string& t : added) {
    ASSERT_FALSE(index.Find(t, false).duplicate) << t;
    index.Insert(0, Rec(t, 2, 2).Bytes());
  }
  EXPECT_TRUE(index.Find(added[7], false).duplicate);
  EXPECT_TRUE(index.Find(loaded[3], false).duplicate);
  std::vector<std::string> all = loaded, got;
  all.insert(all.end(), added.begin(), added.end());
  std::sort(all.begin(), all.end());
  index.ForEach([&](const uint8_t* r) { got.emplace_back(RecordTitle(r)); });
  EXPECT_TRUE(got == all);
}

// An index that is not sorted is searched by the literal walk: the answers of the walk over the
// file, after every insert.
TEST(IndexSequence, AnUnsortedIndexIsWalkedAsTheFileIs) {
  TempDir dir;
  std::mt19937 rng(3);
  Oracle oracle;
  for (int i = 0; i < 180; ++i) oracle.Insert(oracle.records.size(), Rec(Title(rng, i % 3), i, 1).Bytes());
  // Told that no duplicate will be inserted, an unsorted index still needs the walk: the same.
  IndexSequence index;
  index.Load(reinterpret_cast<const uint8_t*>(oracle.bytes.data()), oracle.records.size(), true);
  ASSERT_FALSE(index.sorted());
  for (int i = 0; i < 150; ++i) {
    WriteFile(dir / kIndexFile, oracle.bytes);
    const std::string title = Title(rng, i % 3);
    const TitlePosition want = FindTitlePosition(dir.path(), title);
    const TitlePosition got = index.Find(title);
    ASSERT_EQ(got.position, want.position) << "insert " << i << " of '" << title << "'";
    ASSERT_EQ(got.duplicate, want.duplicate) << "insert " << i;
    const RecordBytes b = Rec(title, 500 + i, 2).Bytes();
    index.Insert(static_cast<size_t>(got.position), b);
    oracle.Insert(static_cast<size_t>(got.position), b);
  }
  EXPECT_TRUE(AllBytes(index) == oracle.bytes);
}

// Records are kept byte for byte, those no writer of records makes included: bytes after a
// value, a length byte above 60, the highest offsets.
TEST(IndexSequence, EveryByteOfARecordIsKept) {
  std::vector<RecordBytes> odd;
  RecordBytes junk = Rec("Bread", 0x7FFFFFFF, -1, "Baking").Bytes();
  junk[10] = 'x';  // after the title's value
  odd.push_back(junk);
  RecordBytes longLength = Rec("Cake", 5, 5).Bytes();
  longLength[0] = 200;  // read as 60 characters
  odd.push_back(longLength);
  RecordBytes tailJunk = Rec("Apple", 1, 1, "Fruit").Bytes();
  tailJunk[121] = 0xFF;  // the categories field's last byte
  odd.push_back(tailJunk);
  odd.push_back(Rec(std::string(60, 'z'), 9, 9, std::string(60, 'c')).Bytes());

  std::string loaded;
  for (const RecordBytes& b : odd) loaded += Bytes(b);
  IndexSequence fromFile;
  fromFile.Load(reinterpret_cast<const uint8_t*>(loaded.data()), odd.size());
  EXPECT_TRUE(AllBytes(fromFile) == loaded);

  for (bool distinct : {false, true}) {
    IndexSequence built;
    built.Load(nullptr, 0, distinct);
    const uint32_t mark = built.InsertMark();
    for (const RecordBytes& b : odd) built.Insert(static_cast<size_t>(built.Find(RecordTitle(b.data())).position), b);
    EXPECT_TRUE(InsertedBytes(built, mark) == loaded) << distinct;
    std::string sorted, all;
    built.ForEach([&](const uint8_t* r) {
      sorted += RecordTitle(r).substr(0, 1);
      all.append(reinterpret_cast<const char*>(r), kRecordSize);
    });
    EXPECT_EQ(sorted, "ABCz") << distinct;
    EXPECT_EQ(all.size(), loaded.size()) << distinct;
  }
}

}  // namespace
}  // namespace plumo::db
