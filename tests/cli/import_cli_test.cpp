// plumoctl import: options, summary, exit status, recovery first, nothing written on bad arguments,
// Ctrl-C stopping between blocks.
#include <signal.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/database.h"
#include "db/menu_file.h"
#include "cli/plumoctl_run.h"
#include "exchange/exchange_fixtures.h"
#include "exchange/generator/recipe_generator.h"
#include "support/wait_for.h"

namespace plumo::cli {
namespace {

using namespace exchange::testing;  // temporary folders, files, program runs

// Each test runs plumoctl import on a temporary program directory, with the input text in a second
// one, and judges the run by its exit status, its output and the files it leaves. What the summary
// claims is held against what is stored, mostly with a plumoctl check afterwards. The shared input
// has a block without a title between two good ones, so a run must get past it to reach the last
// recipe. B stands before A, so input order can be told from sorted order.
const std::string kTwoRecipes =
    "Title: B\r\nCategories: Soups\r\nb\r\n-----\r\njunk\r\n-----\r\nTitle: A\r\nCategories: Cakes\r\na\r\n-----\r\n";

TEST(ImportCommand, StoresAndSummarises) {
  TempDir dir, files;
  WriteFile(files / "in.txt", kTwoRecipes);
  // A killed run's left-overs are removed before the import starts.
  WriteFile(dir / "T PLUMO.IDX", "junk");
  WriteFile(dir / "T LOG.MNU", "junk");
  ToolRun r = Ctl(dir.path(), {"import", files / "in.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("stored 2 recipes"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("invalid blocks: 1 skipped"), std::string::npos) << r.out;
  EXPECT_FALSE(Exists(dir / "T PLUMO.IDX"));
  EXPECT_FALSE(Exists(dir / "T LOG.MNU"));
  EXPECT_EQ(db::CountRecipes(dir.path()), 2);
  // Names are stored in lower case and in the order the recipes bring them: Soups of B before
  // Cakes of A.
  EXPECT_EQ(ReadFile(dir / "PLUMO.CAT"), "soups\r\ncakes\r\n");
  EXPECT_EQ(Ctl(dir.path(), {"check"}).status, 0);

  // Again: both are duplicates, skipped by default; logged where asked.
  r = Ctl(dir.path(), {"import", files / "in.txt", "--duplicates", "log", "--duplicate-log", files / "dups.txt",
                       "--invalid=log"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Both recipes are stored already, so 2 are logged and 0 skipped; the junk block likewise moves
  // from skipped to logged.
  EXPECT_NE(r.out.find("duplicates: 0 skipped, 2 logged; invalid blocks: 0 skipped, 1 logged"), std::string::npos)
      << r.out;
  EXPECT_EQ(ReadFile(files / "dups.txt"),
            "Title: B\r\nCategories: Soups\r\nb\r\n-----\r\nTitle: A\r\nCategories: Cakes\r\na\r\n-----\r\n");
  // Without --invalid-log the block goes to INVALID.TXT in the program directory.
  EXPECT_EQ(ReadFile(dir / "INVALID.TXT"), "junk\r\n-----\r\n");

  r = Ctl(dir.path(), {"import", files / "in.txt", "--duplicates", "import"});
  EXPECT_NE(r.out.find("stored 2 recipes"), std::string::npos) << r.out;
  // 2 from the first run, 0 from the logging run, 2 stored a second time here.
  EXPECT_EQ(db::CountRecipes(dir.path()), 4);
}

TEST(ImportCommand, UnusableArgumentsWriteNothing) {
  TempDir dir, files;
  WriteFile(files / "in.txt", kTwoRecipes);
  // Status 2 stands for an unusable command line, 1 for a file that cannot be opened.
  const std::vector<FailingCall> cases = {
      {"no file", {"import"}, 2, "no recipe file"},
      {"bad duplicates value", {"import", files / "in.txt", "--duplicates", "keep"}, 2, "skip, import or log"},
      {"bad invalid value", {"import", files / "in.txt", "--invalid", "import"}, 2, "skip or log"},
      {"option without value", {"import", files / "in.txt", "--invalid-log"}, 2, "needs a value"},
      {"unknown option", {"import", files / "in.txt", "--colour", "red"}, 2, "unknown option '--colour'"},
      {"bad encoding", {"import", files / "in.txt", "--encoding", "ebcdic"}, 2, "cp437, utf-8 or cp1252"},
      {"missing file", {"import", files / "none.txt"}, 1, "none.txt"},
      {"log in a missing directory", {"import", files / "in.txt", "--invalid", "log", "--invalid-log", files / "no/x.txt"},
       1, "no/x.txt"},
  };
  for (const auto& c : cases) {
    ExpectFails(dir.path(), c);
    // The last case has good input and only a bad log path, so the log must fail before the first
    // recipe is stored.
    EXPECT_FALSE(Exists(dir / "PLUMO.IDX")) << c.name;
    EXPECT_FALSE(Exists(dir / "IMPORT.MNU")) << c.name;
  }
}

TEST(ImportCommand, AWriteFailureIsReportedAndTheRecipesStayStored) {
  TempDir dir, files;
  WriteFile(files / "in.txt", kTwoRecipes);
  // /dev/full can be opened, but writes to it fail for lack of space, so the error comes only once
  // the import is under way.
  ToolRun r = Ctl(dir.path(), {"import", files / "in.txt", "--invalid", "log", "--invalid-log", "/dev/full"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("/dev/full"), std::string::npos) << r.err;
  EXPECT_EQ(db::CountRecipes(dir.path()), 2);
  EXPECT_EQ(Ctl(dir.path(), {"check"}).status, 0);
}

TEST(ImportCommand, InterruptStopsBetweenBlocks) {
  TempDir dir, files;
  WriteFile(files / "in.txt", exchange::GenerateRecipeText({.recipes = 40000, .seed = 9}));
  const std::string out = files / "out.txt";
  // Started without waiting, so that it can be interrupted. A menu without entries is 130 bytes
  // long; a larger IMPORT.MNU shows that recipes have been stored.
  pid_t pid = exchange::testing::Spawn({PLUMO_PLUMOCTL_EXE, "--dir", dir.path(), "import", files / "in.txt"}, out);
  // Interrupt once the import has stored its first batch or so (or has ended: told apart below).
  test_support::WaitFor([&] { return ReadFile(dir / "IMPORT.MNU").size() > 130 || test_support::Ended(pid); });
  ::kill(pid, SIGINT);
  // 130 is 128 plus 2, the number of SIGINT.
  int status = exchange::testing::Wait(pid);
  std::string summary = ReadFile(out);
  // Either stopped (130) or it had just finished (0); what it reports is what it stored.
  ASSERT_TRUE(status == 130 || status == 0) << status;
  if (status == 130) {
    EXPECT_NE(summary.find("(stopped)"), std::string::npos) << summary;
  }
  // The stopping point varies from run to run, so summary and menu are compared with the stored
  // count, not with a fixed number.
  const int32_t stored = db::CountRecipes(dir.path());
  EXPECT_NE(summary.find("stored " + std::to_string(stored) + " recipes"), std::string::npos) << summary;
  EXPECT_EQ(db::ReadMenuEntries(dir / "IMPORT.MNU").size(), static_cast<size_t>(stored));
  EXPECT_EQ(Ctl(dir.path(), {"check"}).status, 0);
  std::printf("interrupted import: status %d, %d recipes kept\n", status, stored);
}

}  // namespace
}  // namespace plumo::cli
