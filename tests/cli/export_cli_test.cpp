// plumoctl export: menus by name or file name, the existing-file choices, exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/plumoctl_run.h"
#include "exchange/exchange_fixtures.h"

namespace plumo::cli {
namespace {

using namespace exchange::testing;  // temporary folders, files, program runs

// Exports a freshly imported recipe and compares the output byte for byte. Each successful export
// of it adds exactly this block, so the tests can count blocks: one after a first export, two
// after an append.
const std::string kBlock =
    "---------- Recipe via Plumo v0.0\r\n\r\n     Title: Soup\r\nCategories: Soups\r\n"
    "     yield: 4\r\n-----\r\n\r\n";  // the stored "    yield: 4" with the blank the import took

class ExportCommand : public testing::Test {
 protected:
  void SetUp() override {
    WriteFile(files_ / "in.txt", "Title: Soup\r\nCategories: Soups\r\n     yield: 4\r\n-----\r\n");
    // The import also creates the menu that the tests export, so a failure here ends the test at
    // once.
    ASSERT_EQ(Ctl(dir_.path(), {"import", files_ / "in.txt"}).status, 0);
  }
  TempDir dir_, files_;
};

// The steps share out.txt, and each relies on what the one before left in it, so their order
// matters.
TEST_F(ExportCommand, ByNameOrFileNameAndTheExistingFileChoices) {
  ToolRun r = Ctl(dir_.path(), {"export", "import", files_ / "out.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("exported 1 recipes"), std::string::npos) << r.out;
  EXPECT_EQ(ReadFile(files_ / "out.txt"), kBlock);

  // Without a choice an existing file is left alone, and that counts as a failure.
  r = Ctl(dir_.path(), {"export", "IMPORT.MNU", files_ / "out.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("exists; nothing written"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(files_ / "out.txt"), kBlock);

  // The file stays untouched as above, but a requested cancel exits 0.
  r = Ctl(dir_.path(), {"export", "IMPORT.MNU", files_ / "out.txt", "--if-exists", "cancel"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(files_ / "out.txt"), kBlock);

  r = Ctl(dir_.path(), {"export", "import", files_ / "out.txt", "--if-exists=append"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(files_ / "out.txt"), kBlock + kBlock);

  // The file holds two blocks here; one afterwards proves replacement, as appending would give
  // three.
  r = Ctl(dir_.path(), {"export", "import", files_ / "out.txt", "--if-exists", "overwrite"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(files_ / "out.txt"), kBlock);
}

TEST_F(ExportCommand, Failures) {
  // Status 1 is a run that failed, 2 a malformed command line. /dev/full already exists, so its
  // case passes append to get as far as the write.
  const std::vector<FailingCall> cases = {
      {"unknown menu", {"export", "dinner", files_ / "x.txt"}, 1, "dinner"},
      {"missing file argument", {"export", "import"}, 2, "a menu and a file"},
      {"bad choice", {"export", "import", files_ / "x.txt", "--if-exists", "merge"}, 2, "overwrite, append or cancel"},
      {"unwritable place", {"export", "import", files_ / "no/x.txt"}, 1, "no/x.txt"},
      {"write failure", {"export", "import", "/dev/full", "--if-exists", "append"}, 1, "/dev/full"},
  };
  for (const auto& c : cases) {
    ExpectFails(dir_.path(), c);
  }
  // Checked once for both cases that name x.txt: neither may create it.
  EXPECT_FALSE(Exists(files_ / "x.txt"));
}

}  // namespace
}  // namespace plumo::cli
