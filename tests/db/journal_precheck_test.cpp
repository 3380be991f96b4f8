// The journal names the file of the step that fails, and finds a step that could not be carried
// out (a directory or FIFO in a target's place) before the journal is written.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "db/journal.h"
#include "platform/output_guard.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace plumo::db {
namespace {

using test_support::Exists;
using test_support::ReadFile;
using test_support::WriteFile;

TEST(JournalPrecheck, ATargetThatIsNoRegularFileStopsTheCommitBeforeAnythingChanges) {
  struct Case {
    const char* name;
    void (*make)(const std::string& path);
    int error;
  };
  const Case cases[] = {
      {"a directory", [](const std::string& p) { ::mkdir(p.c_str(), 0755); }, EISDIR},
      {"a FIFO", [](const std::string& p) { ::mkfifo(p.c_str(), 0644); }, platform::kNotRegularFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir dir("jnl-check");
    WriteFile(dir / "TEMP M1.MNU", "new index");
    WriteFile(dir / "TEMP M2.MNU", "new cat");
    WriteFile(dir / "PLUMO.IDX", "old index");
    c.make(dir / "PLUMO.CAT");
    Journal j;
    j.Rename("TEMP M1.MNU", "PLUMO.IDX");
    j.Rename("TEMP M2.MNU", "PLUMO.CAT");
    errno = 0;
    EXPECT_FALSE(j.Commit(dir.path()));
    EXPECT_EQ(errno, c.error);
    EXPECT_EQ(j.failedPath(), dir / "PLUMO.CAT");
    EXPECT_FALSE(Exists(dir / "PLUMO.JNL"));
    EXPECT_EQ(ReadFile(dir / "PLUMO.IDX"), "old index");
    EXPECT_EQ(ReadFile(dir / "TEMP M1.MNU"), "new index");
  }
}

TEST(JournalPrecheck, AFailedStepNamesItsOwnFile) {
  test_support::TempDir dir("jnl-step");
  WriteFile(dir / "A.MNU", std::string(260, 'a'));
  WriteFile(dir / "TEMP M1.MNU", "new");
  Journal j;
  j.Rename("TEMP M1.MNU", "B.MNU");
  j.WriteBytes("A.MNU", 0, "xyz", 3);
  ASSERT_TRUE(j.Commit(dir.path()));
  EXPECT_EQ(j.failedPath(), "");
  // Something takes the file's place between the commit and the step.
  ::unlink((dir / "A.MNU").c_str());
  ::mkdir((dir / "A.MNU").c_str(), 0755);
  EXPECT_FALSE(j.Apply(dir.path()));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(j.failedPath(), dir / "A.MNU");
  EXPECT_TRUE(Exists(dir / "PLUMO.JNL"));  // kept for the next run
  ::rmdir((dir / "A.MNU").c_str());
  EXPECT_TRUE(j.Apply(dir.path()));  // the write is skipped for a missing file
  EXPECT_EQ(j.failedPath(), "");
  EXPECT_EQ(ReadFile(dir / "B.MNU"), "new");
}

}  // namespace
}  // namespace plumo::db
