// The batches an import commits to PLUMO.ADD, and the recovery that finishes a killed import
// from them: into the index at the places the import gave them, into IMPORT.MNU after its header.
#include "db/import_additions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/database.h"
#include "db/menu_file.h"
#include "db/recovery.h"
#include "db_test_util.h"

namespace plumo::db {
namespace {

using namespace testing;  // the helpers of db_test_util.h

std::string Header() {
  const RecordBytes h = MenuHeaderBytes("import");
  return std::string(reinterpret_cast<const char*>(h.data()), h.size());
}

// A directory as a killed import leaves it: the old index and IMPORT.MNU with its header only,
// and two committed batches (the import's order) in PLUMO.ADD.
struct KilledImport {
  TempDir dir;
  std::vector<RecipeRecord> old = {Rec("Apple pie", 0, 10), Rec("Carrot soup", 10, 10), Rec("Eggs", 20, 10)};
  std::vector<RecipeRecord> first = {Rec("Dumplings", 30, 10), Rec("Bread", 40, 10)};
  std::vector<RecipeRecord> second = {Rec("Fig jam", 50, 10), Rec("Apple pie", 60, 10)};
  std::string added = RecordsBytes(first) + RecordsBytes(second);

  KilledImport() {
    WriteRecords(dir / kIndexFile, old);
    WriteFile(dir / kImportMenuFile, Header());
    ImportAdditions a;
    EXPECT_TRUE(a.Start(dir.path(), 130));
    const std::string f = RecordsBytes(first), s = RecordsBytes(second);
    EXPECT_TRUE(a.Append(reinterpret_cast<const uint8_t*>(f.data()), first.size()));
    EXPECT_TRUE(a.Append(reinterpret_cast<const uint8_t*>(s.data()), second.size()));
  }
};

TEST(ImportAdditions, RecoveryPutsTheBatchesWhereTheImportWouldHave) {
  KilledImport k;
  // A batch cut by the kill, and one whose checksum is wrong, are not taken.
  const std::string third = RecordsBytes({Rec("Zucchini", 70, 10)});
  std::string bytes = ReadFile(k.dir / kImportAdditionsFile);
  WriteFile(k.dir / kImportAdditionsFile, bytes + std::string("\x01\0\0\0", 4) + third.substr(0, 60));
  ASSERT_TRUE(RecoverDirectory(k.dir.path()));
  // Each at the place the import's title search gives, in the import's order: a repeated title
  // near the front goes before the one there.
  EXPECT_EQ(ReadFile(k.dir / kIndexFile),
            RecordsBytes({k.second[1], k.old[0], k.first[1], k.old[1], k.first[0], k.old[2], k.second[0]}));
  EXPECT_EQ(ReadFile(k.dir / kImportMenuFile), Header() + k.added);
  EXPECT_FALSE(Exists(k.dir / kImportAdditionsFile));

  KilledImport damaged;
  bytes = ReadFile(damaged.dir / kImportAdditionsFile);
  bytes[bytes.size() - 1] ^= 1;  // the second batch's checksum
  WriteFile(damaged.dir / kImportAdditionsFile, bytes);
  ASSERT_TRUE(RecoverDirectory(damaged.dir.path()));
  EXPECT_EQ(ReadFile(damaged.dir / kIndexFile),
            RecordsBytes({damaged.old[0], damaged.first[1], damaged.old[1], damaged.first[0], damaged.old[2]}));
  EXPECT_EQ(ReadFile(damaged.dir / kImportMenuFile), Header() + RecordsBytes(damaged.first));
}

// Killed after its index was written: the records are in it, and IMPORT.MNU is finished (from
// its header, whatever part of the entries had been written).
TEST(ImportAdditions, AfterTheIndexWasWrittenOnlyTheMenuIsFinished) {
  KilledImport k;
  const std::string merged = "the index the import wrote";
  ::unlink((k.dir / kIndexFile).c_str());  // replaced: another file under the name
  WriteFile(k.dir / kIndexFile, merged);
  WriteFile(k.dir / kImportMenuFile, Header() + k.added.substr(0, 130 + 17));
  ASSERT_TRUE(RecoverDirectory(k.dir.path()));
  EXPECT_EQ(ReadFile(k.dir / kIndexFile), merged);
  EXPECT_EQ(ReadFile(k.dir / kImportMenuFile), Header() + k.added);
  EXPECT_FALSE(Exists(k.dir / kImportAdditionsFile));
}

TEST(ImportAdditions, AFileWithoutAWholeHeaderOrBatchChangesNothing) {
  for (const std::string& bytes : {std::string(), std::string("PLUMOADD"), std::string(60, 'x')}) {
    TempDir dir;
    const std::vector<RecipeRecord> old = {Rec("Apple pie", 0, 10)};
    WriteRecords(dir / kIndexFile, old);
    WriteFile(dir / kImportMenuFile, Header());
    WriteFile(dir / kImportAdditionsFile, bytes);
    ASSERT_TRUE(RecoverDirectory(dir.path()));
    EXPECT_EQ(ReadFile(dir / kIndexFile), RecordsBytes(old));
    EXPECT_EQ(ReadFile(dir / kImportMenuFile), Header());
    EXPECT_FALSE(Exists(dir / kImportAdditionsFile));
  }
}

}  // namespace
}  // namespace plumo::db
