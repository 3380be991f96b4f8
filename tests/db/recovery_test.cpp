#include "db/recovery.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace plumo::db
