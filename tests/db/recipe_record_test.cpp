#include "db/recipe_record.h"

#include <gtest/gtest.h>

#include <random>

#include "db/categories.h"

namespace plumo::db {
namespace {

TEST(RecipeRecord, LayoutIsFieldByFieldLittleEndian) {
  RecipeRecord r;
  r.title = "Soup";
  r.categories = "Veg";
  r.textOffset = 0x01020304;
  // In two's complement -2 is 0xFFFFFFFE, so index 126 holds 0xFE and index 129 holds 0xFF.
  r.textLength = -2;
  RecordBytes b = r.Bytes();
  EXPECT_EQ(b[0], 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[1]), 4), "Soup");
  for (int i = 5; i <= 60; ++i) EXPECT_EQ(b[i], 0) << "title padding byte " << i;
  EXPECT_EQ(b[61], 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[62]), 3), "Veg");
  for (int i = 65; i <= 121; ++i) EXPECT_EQ(b[i], 0) << "categories padding byte " << i;
  EXPECT_EQ(b[122], 0x04);
  EXPECT_EQ(b[123], 0x03);
  EXPECT_EQ(b[124], 0x02);
  EXPECT_EQ(b[125], 0x01);
  EXPECT_EQ(b[126], 0xFE);
  EXPECT_EQ(b[129], 0xFF);
  EXPECT_EQ(RecipeRecord::Parse(b.data()), r);
}

TEST(RecipeRecord, LongFieldsAreCutAndWildLengthsClamped) {
  RecipeRecord r;
  r.title = std::string(70, 'a');
  r.categories = std::string(61, 'b');
  RecordBytes b = r.Bytes();
  EXPECT_EQ(b[0], 60);
  EXPECT_EQ(b[61], 60);
  RecipeRecord back = RecipeRecord::Parse(b.data());
  EXPECT_EQ(back.title, std::string(60, 'a'));
  EXPECT_EQ(back.categories, std::string(60, 'b'));

  // A length byte above 60 reads 60 characters and never the next field.
  b[0] = 255;
  b[61] = 200;
  back = RecipeRecord::Parse(b.data());
  EXPECT_EQ(back.title.size(), 60u);
  EXPECT_EQ(back.categories.size(), 60u);
  EXPECT_EQ(RecordTitle(b.data()).size(), 60u);
}

// Records as other programs leave them (wild lengths, bytes after a value, any key): the
// canonical bytes are the ones a parse and a write give.
TEST(RecipeRecord, CanonicalBytesAreParseThenWrite) {
  std::mt19937 rng(5);
  for (int round = 0; round < 2000; ++round) {
    RecordBytes raw;
    for (auto& byte : raw) byte = static_cast<uint8_t>(rng());
    if (round % 2 == 0) raw[0] = static_cast<uint8_t>(rng() % 61);
    if (round % 3 == 0) raw[61] = static_cast<uint8_t>(rng() % 61);
    ASSERT_EQ(CanonicalRecordBytes(raw.data()), RecipeRecord::Parse(raw.data()).Bytes()) << "round " << round;
  }
}

// Spaces before a name are dropped, inner and trailing ones stay, and empty names are skipped.
TEST(Categories, SplitFollowsTheSyntax) {
  struct Case {
    const char* input;
    std::vector<std::string> names;
  } cases[] = {
      {"", {}},
      {"Soup", {"Soup"}},
      {"Soup, Veg", {"Soup", "Veg"}},
      // Two leading spaces, two commas in a row, a space before a comma.
      {"  Soup,,Veg ,Main", {"Soup", "Veg ", "Main"}},
      {" , ,, ", {}},
      {"Hot  pot,", {"Hot  pot"}},
      {",Fish", {"Fish"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCategories(c.input), c.names) << "input '" << c.input << "'";
}

TEST(Categories, FoldTouchesOnlyAsciiLetters) {
  // The characters @ [ ` { sit just outside A-Z and a-z, so a range one too wide would change
  // them.
  EXPECT_EQ(FoldLower("AbZ@[`{\x80\xC9"), "abz@[`{\x80\xC9");
}

}  // namespace
}  // namespace plumo::db
