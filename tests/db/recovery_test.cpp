#include "db/recovery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "db/database.h"
#include "db/menu_file.h"
#include "db_test_util.h"

namespace plumo::db {
namespace {

using namespace testing;  // the helpers of db_test_util.h

TEST(RecoverDirectory, RemovesLeftOverTemporaryFilesOnly) {
  TempDir dir;
  WriteRecords(dir / kIndexFile, {Rec("a", 0, 3)});
  WriteFile(dir / kTextFile, "x\r\n");
  WriteFile(dir / "LUNCH.MNU", "keep");
  for (const auto& name : TemporaryFileNames()) WriteFile(dir / name, "left over");
  // A left-over rewrite of a menu carries its header and would be listed as a menu.
  WriteRecords(dir / "TEMP M.MNU", {Rec("lunch", 0, 0, kMenuTag)});
  RecoverDirectory(dir.path());
  for (const auto& name : TemporaryFileNames()) EXPECT_FALSE(Exists(dir / name)) << name;
  EXPECT_EQ(CountRecipes(dir.path()), 1);
  EXPECT_EQ(ReadFile(dir / kTextFile), "x\r\n");
  EXPECT_EQ(ReadFile(dir / "LUNCH.MNU"), "keep");
  RecoverDirectory(dir.path());  // nothing to do is fine
  EXPECT_EQ(TemporaryFileNames().size(), 11u);  // "T PLUMO.DSK", "T PLUMO.DRC" and "TEMP U.MNU" among them
}

// A temporary name held by a FIFO, a link to a file elsewhere or a dangling link goes too: the
// entry is unlinked, never opened, so recovery neither blocks nor touches what a link names.
TEST(RecoverDirectory, RemovesEveryKindOfEntryUnderATemporaryName) {
  TempDir dir, outside;
  WriteFile(outside / "victim", "outside");
  struct stat before{};
  ASSERT_EQ(::stat((outside / "victim").c_str(), &before), 0);
  struct Case {
    const char* name;
    std::function<int(const std::string& path)> plant;
  };
  const std::string victim = outside / "victim";
  const Case cases[] = {
      {"TEMP M1.MNU", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644); }},
      {"TEMP M2.MNU", [&](const std::string& p) { return ::symlink(victim.c_str(), p.c_str()); }},
      {"TEMP M3.MNU", [](const std::string& p) { return ::symlink("/nonexistent/plumo", p.c_str()); }},
      {"TEMP 1.MNU", [](const std::string& p) { return ::symlink("/nonexistent/plumo", p.c_str()); }},
      {"T PLUMO.IDX", [&](const std::string& p) { return ::symlink(victim.c_str(), p.c_str()); }},
      {"TEMP M.MNU", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644); }},
      {"T PLUMO.DSK", [](const std::string& p) { return ::symlink("/nonexistent/plumo", p.c_str()); }},
  };
  for (const auto& c : cases) ASSERT_EQ(c.plant(dir / c.name), 0) << c.name;
  EXPECT_TRUE(RecoverDirectory(dir.path()));
  for (const auto& c : cases) {
    struct stat st{};
    EXPECT_NE(::lstat((dir / c.name).c_str(), &st), 0) << c.name << " is still there";
  }
  struct stat after{};
  ASSERT_EQ(::stat((outside / "victim").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(ReadFile(outside / "victim"), "outside");
}

// A journal that exists but cannot be read may be complete, and then still needs its
// temporaries: recovery deletes nothing, names the journal and the reason, and says it failed.
TEST(RecoverDirectory, AnUnreadableJournalStopsItWithoutDeletingAnything) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "PLUMO.JNL").c_str(), 0755), 0);  // a directory cannot be read as a file
  WriteFile(dir / "TEMP M1.MNU", "the journal's new menu");
  for (const auto& name : TemporaryFileNames()) WriteFile(dir / name, "left over");
  std::string error;
  EXPECT_FALSE(RecoverDirectory(dir.path(), &error));
  EXPECT_EQ(error.rfind(dir / "PLUMO.JNL: cannot be read: ", 0), 0u) << error;
  EXPECT_GT(error.size(), (dir / "PLUMO.JNL: cannot be read: ").size()) << "no reason given";
  EXPECT_TRUE(Exists(dir / "TEMP M1.MNU"));
  for (const auto& name : TemporaryFileNames()) EXPECT_TRUE(Exists(dir / name)) << name;
  // Once the journal is gone the directory recovers as usual.
  ASSERT_EQ(::rmdir((dir / "PLUMO.JNL").c_str()), 0);
  EXPECT_TRUE(RecoverDirectory(dir.path(), &error));
  EXPECT_FALSE(Exists(dir / "TEMP M1.MNU"));
}

}  // namespace
}  // namespace plumo::db
