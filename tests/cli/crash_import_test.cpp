// Killing plumoctl import at random instants: once the next run has recovered the directory,
// plumoctl check accepts the database and every recipe stored before the import is still there,
// record and text byte for byte.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "exchange/exchange_fixtures.h"
#include "exchange/generator/recipe_generator.h"
#include "platform/file_ops.h"

namespace plumo::cli {
namespace {

using namespace exchange::testing;  // temporary folders, files, program runs

void CopyDir(const std::string& from, const std::string& to) {
  for (const auto& name : platform::ListRegularFiles(from)) WriteFile(to + name, ReadFile(from + name));
}

std::vector<std::string> Records(const std::string& idx) {
  std::vector<std::string> out;
  for (size_t at = 0; at + 130 <= idx.size(); at += 130) out.push_back(idx.substr(at, 130));
  std::sort(out.begin(), out.end());
  return out;
}

double Seconds(const std::function<void()>& f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

TEST(CrashImport, AKillKeepsEveryRecipeStoredBefore) {
  TempDir base, files;
  const exchange::GeneratorOptions seed{.recipes = 1500, .seed = 41};
  WriteFile(files / "seed.txt", exchange::GenerateRecipeText(seed));
  ASSERT_EQ(RunTool({PLUMO_PLUMOCTL_EXE, "--dir", base.path(), "import", files / "seed.txt"}).status, 0);
  WriteFile(files / "big.txt", exchange::GenerateRecipeText({.recipes = 20000, .seed = 42}) + exchange::GenerateRecipeText(seed));

  const std::string baseIdx = ReadFile(base / "PLUMO.IDX");
  const std::string baseDrc = ReadFile(base / "PLUMO.DRC");
  const std::vector<std::string> baseRecords = Records(baseIdx);
  ASSERT_GT(baseRecords.size(), 1000u);

  // Two ways of committing: the normal batches (the first commit comes after thousands of
  // recipes, so early kills land before it), and a commit every 500 recipes, so that kills fall
  // between commits of the run and not only before its first or after its last.
  std::mt19937 rng(2024);
  int interrupted = 0, partial = 0, beforeFirstCommit = 0;
  for (const char* commitEvery : {"", "500"}) {
    SCOPED_TRACE(*commitEvery ? "a commit every 500 recipes" : "the normal batches");
    if (*commitEvery) ::setenv("PLUMO_IMPORT_COMMIT_EVERY", commitEvery, 1);
    double startup = 0, whole = 0;
    size_t wholeAdded = 0;
    {
      TempDir dir;
      CopyDir(base.path(), dir.path());
      startup = Seconds([&] { RunTool({PLUMO_PLUMOCTL_EXE, "--help"}); });
      whole = Seconds([&] {
        ASSERT_EQ(RunTool({PLUMO_PLUMOCTL_EXE, "--dir", dir.path(), "import", files / "big.txt"}).status, 0);
      });
      wholeAdded = ReadFile(dir / "PLUMO.IDX").size() / 130 - baseRecords.size();
    }
    std::uniform_real_distribution<double> instant(startup * 0.5, whole * 1.02);
    const int kills = 12;
    std::string kept;
    for (int k = 0; k < kills; ++k) {
      TempDir dir;
      CopyDir(base.path(), dir.path());
      // The first kills land early in the run, before its first commit.
      const double at = k < 3 ? startup + (whole - startup) * 0.05 * (k + 1) : instant(rng);
      pid_t pid = Spawn({PLUMO_PLUMOCTL_EXE, "--dir", dir.path(), "import", files / "big.txt"});
      std::this_thread::sleep_for(std::chrono::duration<double>(at));
      ::kill(pid, SIGKILL);
      const bool killed = Wait(pid) == -1;
      interrupted += killed;
      // The next run recovers the directory first; check itself only reads, and counts a menu
      // entry that is not the key of an index record as a violation.
      ASSERT_EQ(RunTool({PLUMO_PLUMOCTL_EXE, "--dir", dir.path(), "list"}).status, 0);
      ToolRun check = RunTool({PLUMO_PLUMOCTL_EXE, "--dir", dir.path(), "check"});
      EXPECT_EQ(check.status, 0) << "kill at " << at << " s: " << check.out << check.err;

      const std::string idx = ReadFile(dir / "PLUMO.IDX");
      const std::vector<std::string> now = Records(idx);
      EXPECT_TRUE(std::includes(now.begin(), now.end(), baseRecords.begin(), baseRecords.end()))
          << "kill at " << at << " s lost a record stored before the run";
      const std::string drc = ReadFile(dir / "PLUMO.DRC");
      EXPECT_TRUE(drc.compare(0, baseDrc.size(), baseDrc) == 0) << "kill at " << at << " s changed stored texts";
      // Every entry of IMPORT.MNU is a recipe of the index.
      std::set<std::string> keys;
      for (size_t at2 = 0; at2 + 130 <= idx.size(); at2 += 130) keys.insert(idx.substr(at2 + 122, 4));
      const std::string menu = platform::FileExists(dir / "IMPORT.MNU") ? ReadFile(dir / "IMPORT.MNU") : "";
      int orphans = 0;
      for (size_t e = 130; e + 130 <= menu.size(); e += 130) orphans += !keys.count(menu.substr(e + 122, 4));
      EXPECT_EQ(orphans, 0) << "kill at " << at << " s: IMPORT.MNU lists recipes the index does not hold";
      const size_t added = now.size() - baseRecords.size();
      partial += added > 0 && added < wholeAdded;
      beforeFirstCommit += killed && added == 0;
      kept += " " + std::to_string(added);
    }
    ::unsetenv("PLUMO_IMPORT_COMMIT_EVERY");
    std::printf("%s: %d kills of a %.2f s import; new recipes kept:%s\n",
                *commitEvery ? "commit every 500" : "normal batches", kills, whole, kept.c_str());
  }
  EXPECT_GT(partial, 0) << "no kill fell between two commits of the run";
  EXPECT_GT(beforeFirstCommit, 0) << "no kill fell before the first commit of the run";
  std::printf("%d kills before the end, %d before the first commit\n", interrupted, beforeFirstCommit);
}

}  // namespace
}  // namespace plumo::cli
