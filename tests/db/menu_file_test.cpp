/*
 * Checks menu files down to their bytes: a menu is a 130-byte header record tagged 2menu2,
 * followed by entry records of the same size. The tests write such files into a temporary
 * directory, call the menu functions on them, and read the outcome back as a header, as entries,
 * as the index or as raw bytes. Calls that change files take a lock as their first argument, made
 * for one path or for the whole directory. Lookalikes stand beside real menus to show where the
 * line is drawn.
 */
#include "db/menu_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "db/database.h"
#include "db_test_util.h"
#include "support/locked.h"

namespace plumo::db {
namespace {

using namespace testing;  // the helpers of db_test_util.h

// A menu header has the layout of a recipe record: the name sits in the title field, the tag in
// the categories field, and offset and length are zero. Passing another tag makes a near miss.
RecipeRecord Header(const std::string& name, const std::string& tag = kMenuTag) { return Rec(name, 0, 0, tag); }

// Collects the menus in the order the callback receives them, without sorting, so a test sees the
// scan's order too. The prefix is cut by length, so dir must end in a slash for the bare file name
// to remain.
std::vector<std::string> ListedMenus(const std::string& dir) {
  std::vector<std::string> seen;
  ForEachMenuFile(dir, [&](const std::string& path, const MenuHeader& h) {
    seen.push_back(path.substr(dir.size()) + "=" + h.name);
  });
  return seen;
}

TEST(MenuFile, CreateWritesOnlyTheHeader) {
  TempDir dir;
  std::string path = dir / "LUNCH.MNU";
  WriteFile(path, std::string(500, 'x'));  // an existing file is emptied
  ASSERT_EQ(CreateMenuFile(test_support::LockedFor(path), path, std::string(61, 'n')).Text(), "");
  std::string bytes = ReadFile(path);
  ASSERT_EQ(bytes.size(), 130u);
  EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 60) << "a 61-character name is cut to 60";
  // The categories field starts at 61, after one length byte and 60 title bytes. The literal is in
  // two pieces because the 2 would otherwise be read as part of the hex escape.
  EXPECT_EQ(bytes.substr(61, 7), std::string("\x06" "2menu2"));
  // Offset and length, four bytes each, close the record: 122 + 8 = 130.
  EXPECT_EQ(bytes.substr(122), std::string(8, '\0'));
  auto header = IsMenuFile(path);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->name, std::string(60, 'n'));
  EXPECT_TRUE(ReadMenuEntries(path).empty()) << "a header-only menu has no entries";
}

// The tag must match exactly, and a whole record must be there: the first 129 bytes of a good
// header are refused.
TEST(MenuFile, WhatCountsAsAMenu) {
  struct Case {
    const char* what;
    std::string bytes;
    bool menu;
  } cases[] = {
      {"empty file", "", false},
      {"shorter than a record", RecordsBytes({Header("m")}).substr(0, 129), false},
      {"tag 2menu2", RecordsBytes({Header("m")}), true},
      {"tag 3menu3", RecordsBytes({Header("m", kRebuiltMenuTag)}), false},
      {"tag with a trailing space", RecordsBytes({Header("m", "2menu2 ")}), false},
      {"upper-case tag", RecordsBytes({Header("m", "2MENU2")}), false},
      {"recipe record", RecordsBytes({Rec("Soup", 0, 5, "Veg")}), false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFile(dir / "X.MNU", c.bytes);
    EXPECT_EQ(IsMenuFile(dir / "X.MNU").has_value(), c.menu) << c.what;
  }
  TempDir dir;
  EXPECT_FALSE(IsMenuFile(dir / "MISSING.MNU"));
}

TEST(MenuFile, ScanFindsTaggedRegularFilesInByteOrder) {
  TempDir dir;
  WriteRecords(dir / "b.txt", {Header("any name or extension")});
  WriteRecords(dir / "A.MNU", {Header("first")});
  WriteRecords(dir / "a.MNU", {Header("after upper case")});
  WriteRecords(dir / "R.MNU", {Header("rebuilt", kRebuiltMenuTag)});
  WriteRecords(dir / ".hidden.MNU", {Header("hidden")});
  // The database files are never menus, even when the first recipe's categories read "2menu2".
  WriteRecords(dir / kIndexFile, {Rec("Soup", 0, 0, kMenuTag)});
  WriteRecords(dir / kCategoryFile, {Header("categories")});
  WriteRecords(dir / kTextFile, {Header("texts")});
  WriteFile(dir / "EMPTY.MNU", "");
  std::filesystem::create_directory(dir / "DIR.MNU");
  // A link to a regular file is listed under its own name with its target's header, while the
  // directory is passed over.
  std::filesystem::create_symlink(dir / "A.MNU", dir / "LINK.MNU");
  // Byte order puts capitals before small letters, so LINK.MNU comes before a.MNU. The extension
  // plays no part, and the dot file is left out.
  EXPECT_EQ(ListedMenus(dir.path()),
            (std::vector<std::string>{"A.MNU=first", "LINK.MNU=first", "a.MNU=after upper case",
                                      "b.txt=any name or extension"}));
}

TEST(MenuFile, AppendAndReadEntries) {
  TempDir dir;
  std::string path = dir / "M.MNU";
  ASSERT_EQ(CreateMenuFile(test_support::LockedFor(path), path, "m").Text(), "");
  ASSERT_EQ(AppendMenuEntry(test_support::LockedFor(path), path, Rec("a", 1, 2)).Text(), "");
  ASSERT_EQ(AppendMenuEntries(test_support::LockedFor(path), path, {Rec("b", 3, 4), Rec("c", 5, 6)}).Text(), "");
  EXPECT_EQ(ReadMenuEntries(path), (std::vector<RecipeRecord>{Rec("a", 1, 2), Rec("b", 3, 4), Rec("c", 5, 6)}));

  // A torn partial record at the end is not an entry, and the next entry goes in its place.
  WriteFile(path, ReadFile(path) + std::string(50, 'z'));
  // The file has 4 * 130 + 50 = 570 bytes: four whole records, of which one is the header, so
  // three entries.
  EXPECT_EQ(ReadMenuEntries(path).size(), 3u);
  ASSERT_EQ(AppendMenuEntry(test_support::LockedFor(path), path, Rec("d", 7, 8)).Text(), "");
  // The new entry was written at 520, over the torn bytes, and not at 570. The size is a whole
  // number of records again.
  EXPECT_EQ(ReadFile(path).size(), 5u * 130);
  EXPECT_EQ(ReadMenuEntries(path).back(), Rec("d", 7, 8));
}

TEST(MenuFile, UpdateEntriesByKeyReachesEveryCopy) {
  // The flag decides whether the index is changed along with the menus; the menus must come out
  // the same either way.
  for (bool withIndex : {false, true}) {
    TempDir dir;
    WriteRecords(dir / "A.MNU", {Header("a"), Rec("x", 10), Rec("y", 20), Rec("x", 10)});
    WriteRecords(dir / "B.MNU", {Header("b"), Rec("y", 20), Rec("x", 10)});
    WriteRecords(dir / "R.MNU", {Header("r", kRebuiltMenuTag), Rec("x", 10)});
    WriteRecords(dir / kIndexFile, {Rec("x", 10), Rec("y", 20)});
    // A header whose key field equals the key is not an entry.
    WriteRecords(dir / "Z.MNU", {Header("z"), Rec("x", 10)});
    ASSERT_EQ(UpdateEntriesByKey(test_support::Locked(dir.path()), 10, [](RecipeRecord& r) { r.categories = "New"; }, withIndex).Text(), "");
    // Joins title and categories of the records in file order. The name is ignored when the index
    // is read.
    auto cats = [&](const std::string& name, bool fromIndex) {
      std::string out;
      auto records = fromIndex ? ReadIndex(dir.path()) : ReadMenuEntries(dir / name);
      for (const auto& r : records) out += r.title + ":" + r.categories + " ";
      return out;
    };
    EXPECT_EQ(cats("A.MNU", false), "x:New y: x:New ");
    EXPECT_EQ(cats("B.MNU", false), "y: x:New ");
    EXPECT_EQ(cats("R.MNU", false), "x: ") << "a 3menu3 file is not a menu";
    EXPECT_EQ(cats("", true), withIndex ? "x:New y: " : "x: y: ");
    EXPECT_EQ(IsMenuFile(dir / "Z.MNU")->name, "z");
  }
}

TEST(MenuFile, AnIndexWhoseFirstRecipeLooksLikeAMenuIsOnlyTheIndex) {
  for (bool withIndex : {false, true}) {
    TempDir dir;
    WriteRecords(dir / kIndexFile, {Rec("x", 10, 0, kMenuTag), Rec("y", 10)});
    // The title grows by one mark at each visit, so a record reached twice would show. Were the
    // index also taken for a menu, its first record would pass as the header and y would end as
    // y!!.
    ASSERT_EQ(UpdateEntriesByKey(test_support::Locked(dir.path()), 10, [](RecipeRecord& r) { r.title += "!"; }, withIndex).Text(), "");
    std::string titles;
    for (const auto& r : ReadIndex(dir.path())) titles += r.title + " ";
    EXPECT_EQ(titles, withIndex ? "x! y! " : "x y ") << "with the index: " << withIndex;
  }
}

TEST(MenuFile, FilterDropsTheRecipesOfAnotherMenu) {
  TempDir dir;
  WriteRecords(dir / "DROP.MNU", {Header("drop", "2menu2"), Rec("b", 2), Rec("d", 4)});
  // The drop menu's header has key 0; a record with key 0 is still kept (headers never drop).
  WriteRecords(dir / "M.MNU", {Header("m"), Rec("zero", 0), Rec("b", 2), Rec("c", 3), Rec("d", 4), Rec("b", 2)});
  WriteRecords(dir / kIndexFile, {Rec("b", 2), Rec("c", 3), Rec("d", 4)});
  // The drop menu holds keys 2 and 4, so both copies of b and the one d leave M, and the rest keep
  // their order.
  ASSERT_EQ(FilterMenuFile(test_support::Locked(dir.path()), dir / "M.MNU", dir / "DROP.MNU").Text(), "");
  // The index has no header, so its first record is filtered like the others: b, with key 2, goes.
  ASSERT_EQ(FilterMenuFile(test_support::Locked(dir.path()), dir / kIndexFile, dir / "DROP.MNU").Text(), "");
  EXPECT_EQ(IsMenuFile(dir / "M.MNU")->name, "m");
  EXPECT_EQ(ReadMenuEntries(dir / "M.MNU"), (std::vector<RecipeRecord>{Rec("zero", 0), Rec("c", 3)}));
  EXPECT_EQ(ReadIndex(dir.path()), (std::vector<RecipeRecord>{Rec("c", 3)}));
  EXPECT_FALSE(Exists(dir / kMenuTempFile));

  // Filtering a menu by itself keeps only its header.
  ASSERT_EQ(FilterMenuFile(test_support::Locked(dir.path()), dir / "DROP.MNU", dir / "DROP.MNU").Text(), "");
  EXPECT_EQ(ReadFile(dir / "DROP.MNU").size(), 130u);

  // A missing drop menu changes nothing.
  EXPECT_NE(FilterMenuFile(test_support::Locked(dir.path()), dir / "M.MNU", dir / "NONE.MNU").Text(), "");
  EXPECT_EQ(ReadMenuEntries(dir / "M.MNU").size(), 2u);
}

// The stem is what remains of the name once characters that are not allowed are dropped, cut to
// eight: Chicken soup gives Chickens. A stem that is empty, starts with a dot, is reserved or is
// already taken gives way to MENU with the first free counter from 2 up.
TEST(MenuFile, MakeMenuFileName) {
  struct Case {
    const char* what;
    std::string name;
    std::vector<std::string> existing;
    std::string file;
  } cases[] = {
      {"plain", "Lunch", {}, "Lunch.MNU"},
      {"spaces dropped, 8 kept", "Chicken soup", {}, "Chickens.MNU"},
      {"stem exists", "Chicken soups", {"Chickens.MNU"}, "MENU2.MNU"},
      {"next free counter", "Chicken soups", {"Chickens.MNU", "MENU2.MNU", "MENU3.MNU"}, "MENU4.MNU"},
      {"forbidden characters", "a\"b*c+d,e/f:g;h<i=j>k?l[m\\n]o|p", {}, "abcdefgh.MNU"},
      {"allowed punctuation", "!#$%&'()", {}, "!#$%&'().MNU"},
      {"more allowed", "-@^_`{}~", {}, "-@^_`{}~.MNU"},
      {"codes from 127 up dropped", "\x7f\x80\xff" "A", {}, "A.MNU"},
      {"no allowed character", "   ***", {}, "MENU2.MNU"},
      {"empty name", "", {"MENU2.MNU"}, "MENU3.MNU"},
      {"stem starting with a dot", "..hidden", {}, "MENU2.MNU"},
      {"stem exists as a directory", "Dir", {"Dir.MNU/"}, "MENU2.MNU"},
      {"stem is a dangling link", "Link", {"Link.MNU@"}, "MENU2.MNU"},
      // The import and the search write these files themselves, whether or not they exist now.
      {"the import's own file", "IMPORT", {}, "MENU2.MNU"},
      {"the import's own file in lower case", "import", {}, "MENU2.MNU"},
      {"the search's own file", "SEARCH", {"MENU2.MNU"}, "MENU3.MNU"},
      {"longer names are free", "IMPORTED", {}, "IMPORTED.MNU"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    for (const auto& e : c.existing) {
      // The last character of a listed name says what to create: a slash a directory, an at sign a
      // link whose target does not exist, anything else an empty file. The mark is cut off the
      // name.
      if (e.back() == '/')
        std::filesystem::create_directory(dir / e.substr(0, e.size() - 1));
      else if (e.back() == '@')
        std::filesystem::create_symlink("/nonexistent-plumo-target", dir / e.substr(0, e.size() - 1));
      else
        WriteFile(dir / e, "");
    }
    EXPECT_EQ(MakeMenuFileName(dir.path(), c.name), dir / c.file) << c.what;
  }
}

}  // namespace
}  // namespace plumo::db
