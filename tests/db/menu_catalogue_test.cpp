// The menu catalogue: one entry a path, the followers told of each change in the order they
// came, a follower that ends meanwhile, a token outliving the catalogue, and the sync with the
// menu files of a directory.
#include "db/menu_catalogue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/menu_file.h"
#include "db_test_util.h"

namespace plumo::db {
namespace {

using testing::TempDir;
using testing::WriteFile;

// What one follower was told, a line a change.
struct Log {
  MenuCatalogue::Follower Follower(const std::string& who) {
    MenuCatalogue::Follower f;
    f.added = [this, who](const CatalogueMenu& m) { lines.push_back(who + " added " + m.name + " " + m.path); };
    f.renamed = [this, who](const std::string& old, const CatalogueMenu& m) {
      lines.push_back(who + " renamed " + old + " " + m.name + " " + m.path);
    };
    f.removed = [this, who](const std::string& path) { lines.push_back(who + " removed " + path); };
    return f;
  }
  std::vector<std::string> lines;
};

std::vector<std::string> Listed(const MenuCatalogue& c) {
  std::vector<std::string> v;
  for (const CatalogueMenu& m : c.menus()) v.push_back(m.name + " " + m.path);
  return v;
}

TEST(MenuCatalogue, ChangesAreMadeOnceAndToldToEveryFollowerInOrder) {
  MenuCatalogue c;
  Log log;
  MenuCatalogue::Following first = c.Follow(log.Follower("1"));
  MenuCatalogue::Following second = c.Follow(log.Follower("2"));
  EXPECT_EQ(c.Followers(), 2);
  EXPECT_TRUE(c.Add("lunch", "/p/LUNCH.MNU"));
  EXPECT_FALSE(c.Add("lunch again", "/p/LUNCH.MNU"));  // one entry a path, nobody told
  EXPECT_TRUE(c.Add("tea", "/p/TEA.MNU"));
  EXPECT_TRUE(c.Rename("/p/LUNCH.MNU", "dinner", "/p/DINNER.MNU"));
  EXPECT_FALSE(c.Rename("/p/NONE.MNU", "x", "/p/X.MNU"));
  EXPECT_FALSE(c.Remove("/p/LUNCH.MNU"));
  EXPECT_EQ(Listed(c), (std::vector<std::string>{"dinner /p/DINNER.MNU", "tea /p/TEA.MNU"}));
  ASSERT_NE(c.Find("/p/TEA.MNU"), nullptr);
  EXPECT_EQ(c.Find("/p/TEA.MNU")->name, "tea");
  EXPECT_TRUE(c.Remove("/p/DINNER.MNU"));
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "1 added lunch /p/LUNCH.MNU", "2 added lunch /p/LUNCH.MNU",
                           "1 added tea /p/TEA.MNU", "2 added tea /p/TEA.MNU",
                           "1 renamed /p/LUNCH.MNU dinner /p/DINNER.MNU",
                           "2 renamed /p/LUNCH.MNU dinner /p/DINNER.MNU",
                           "1 removed /p/DINNER.MNU", "2 removed /p/DINNER.MNU"}));
  // An ended following is told nothing more.
  first.Reset();
  log.lines.clear();
  c.Remove("/p/TEA.MNU");
  EXPECT_EQ(log.lines, (std::vector<std::string>{"2 removed /p/TEA.MNU"}));
  EXPECT_TRUE(c.menus().empty());
}

TEST(MenuCatalogue, AFollowerEndedWhileOthersAreToldIsNotTold) {
  MenuCatalogue c;
  Log log;
  MenuCatalogue::Following second;
  MenuCatalogue::Follower ender;
  ender.added = [&](const CatalogueMenu&) { second.Reset(); };
  MenuCatalogue::Following first = c.Follow(std::move(ender));
  second = c.Follow(log.Follower("2"));
  c.Add("a", "/p/A.MNU");
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(c.Followers(), 1);
}

TEST(MenuCatalogue, AFollowingThatOutlivesItsCatalogueEndsNothing) {
  MenuCatalogue::Following kept;
  {
    auto c = std::make_unique<MenuCatalogue>();
    kept = c->Follow({});
    MenuCatalogue::Following moved = c->Follow({});
    MenuCatalogue::Following other = std::move(moved);
    EXPECT_EQ(c->Followers(), 2);
    other.Reset();
    EXPECT_EQ(c->Followers(), 1);
  }
  kept.Reset();  // the catalogue is gone: nothing to end, nothing touched
}

TEST(MenuCatalogue, SyncWithFilesListsTheMenuFilesAsTheyStand) {
  TempDir dir;
  auto menu = [&](const std::string& file, const std::string& name) {
    const RecordBytes h = MenuHeaderBytes(name);
    WriteFile(dir / file, std::string(reinterpret_cast<const char*>(h.data()), h.size()));
  };
  menu("B.MNU", "bravo");
  menu("A.MNU", "alpha");
  WriteFile(dir / "NOTES.TXT", "not a menu");
  MenuCatalogue c;
  c.SyncWithFiles(dir.path());
  EXPECT_EQ(Listed(c), (std::vector<std::string>{"alpha " + (dir / "A.MNU"), "bravo " + (dir / "B.MNU")}));
  // A gone, B renamed in its header, C new: removals first, then the directory's order.
  std::filesystem::remove(dir / "A.MNU");
  menu("B.MNU", "brunch");
  menu("C.MNU", "charlie");
  Log log;
  MenuCatalogue::Following following = c.Follow(log.Follower("w"));
  c.SyncWithFiles(dir.path());
  EXPECT_EQ(log.lines, (std::vector<std::string>{"w removed " + (dir / "A.MNU"),
                                                 "w renamed " + (dir / "B.MNU") + " brunch " + (dir / "B.MNU"),
                                                 "w added charlie " + (dir / "C.MNU")}));
  log.lines.clear();
  c.SyncWithFiles(dir.path());  // in step already: nothing to tell
  EXPECT_TRUE(log.lines.empty());
  c.Clear();
  EXPECT_TRUE(c.menus().empty());
  EXPECT_TRUE(log.lines.empty());
}

}  // namespace
}  // namespace plumo::db
