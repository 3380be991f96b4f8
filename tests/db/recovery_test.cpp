#include "db/recovery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "db/database.h"
#include "db/menu_file.h"
#include "db_test_util.h"

namespace plumo::db {
namespace {

using testing::Exists;
using testing::ReadFile;
using testing::Rec;
using testing::TempDir;
using testing::WriteFile;
using testing::WriteRecords;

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
  EXPECT_EQ(TemporaryFileNames().size(), 8u);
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
