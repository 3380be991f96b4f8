// Every engine that writes, and the plumoctl command on it, on a database whose disk fails: the
// engine's failure names the file and the reason, and plumoctl prints both and exits non-zero.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/plumoctl_run.h"
#include "db/maintenance.h"
#include "db/menu_file.h"
#include "db/recipe_store.h"
#include "db/undo.h"
#include "exchange/export_engine.h"
#include "exchange/generator/recipe_generator.h"
#include "exchange/import_engine.h"
#include "platform/failure.h"
#include "search/search_engine.h"
#include "support/files.h"
#include "support/locked.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"

namespace plumo::cli {
namespace {

namespace fs = std::filesystem;
using test_support::Locked;

enum class Disk { ReadOnlyFolder, Full, FileMissing };

// One engine call and its plumoctl command (none for the editor's store).
struct Operation {
  const char* name;
  std::function<platform::Failure(const std::string& dir)> engine;
  std::function<std::vector<std::string>(const std::string& dir)> command;
  // For Disk::FileMissing: takes away the file the operation needs.
  std::function<void(const std::string& dir)> takeAway;
};

const std::vector<std::string> kRecipeLines = {"     Title: Fresh bread", "Categories: Breads", "", "Flour, water."};

std::vector<Operation> Operations() {
  return {
      {"search",
       [](const std::string& dir) {
         search::SearchSettings s;
         s.anywhere = "salt";
         return search::RunSearch(Locked(dir), s).failure;
       },
       [](const std::string&) { return std::vector<std::string>{"search", "--anywhere", "salt"}; },
       [](const std::string& dir) { ::unlink((dir + "PLUMO.DRC").c_str()); }},
      {"import",
       [](const std::string& dir) {
         exchange::ImportSettings s = exchange::DefaultImportSettings(dir);
         s.importFile = dir + "more/in.txt";
         return exchange::RunImport(Locked(dir), s).failure;
       },
       [](const std::string& dir) { return std::vector<std::string>{"import", dir + "more/in.txt"}; },
       [](const std::string& dir) { fs::remove_all(dir + "more"); }},
      {"export",
       [](const std::string& dir) {
         return exchange::WriteExportFile(Locked(dir), dir + "IMPORT.MNU", dir + "out/export.txt", {}).failure;
       },
       [](const std::string& dir) { return std::vector<std::string>{"export", "IMPORT.MNU", dir + "out/export.txt"}; },
       [](const std::string& dir) { fs::remove_all(dir + "out"); }},
      {"rebuild", [](const std::string& dir) { return db::RebuildDatabase(Locked(dir)).failure; },
       [](const std::string&) { return std::vector<std::string>{"rebuild"}; },
       [](const std::string& dir) { ::unlink((dir + "PLUMO.IDX").c_str()); }},
      {"store", [](const std::string& dir) { return db::StoreNewRecipe(Locked(dir), dir + "A.MNU", kRecipeLines).failure; },
       nullptr, [](const std::string& dir) { ::unlink((dir + "A.MNU").c_str()); }},
      {"undo", [](const std::string& dir) { return db::UndoLastStep(Locked(dir)).failure; }, [](const std::string&) { return std::vector<std::string>{"undo"}; },
       [](const std::string& dir) { ::unlink((dir + "PLUMO.UND/00000001 B PLUMO.IDX").c_str()); }},
  };
}

// What one operation gave on one disk, as the child that ran it tells it.
struct Outcome {
  std::string engine;  // the engine's failure, worded
  int status = 0;      // plumoctl's exit status
  std::string said;    // what plumoctl printed on standard error
};

// A database of 20 recipes in `dir`, with the menu A.MNU, an input file and an export folder, and
// one undo step (a category added) whose saved index is "PLUMO.UND/00000001 B PLUMO.IDX".
void MakeDatabase(const std::string& dir) {
  fs::create_directories(dir + "more");
  fs::create_directories(dir + "out");
  exchange::GeneratorOptions g;
  g.recipes = 20;
  g.oddities = false;
  test_support::WriteFile(dir + "first.txt", exchange::GenerateRecipeText(g));
  g.seed = 2;
  test_support::WriteFile(dir + "more/in.txt", exchange::GenerateRecipeText(g));
  exchange::ImportSettings s = exchange::DefaultImportSettings(dir);
  s.importFile = dir + "first.txt";
  exchange::RunImport(Locked(dir), s);
  ::unlink((dir + "first.txt").c_str());
  db::CreateMenuFile(Locked(dir), dir + "A.MNU", "a");
  fs::remove_all(dir + "PLUMO.UND");
  db::AddCategoryToMenu(Locked(dir), "extra", dir + "IMPORT.MNU");
}

// Fills the file system of `dir` to its last byte.
void FillDisk(const std::string& dir) {
  const std::string filler = dir + "../filler";
  const std::string block(4096, 'x');
  FILE* f = std::fopen(filler.c_str(), "wb");
  if (f == nullptr) return;
  while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
  }
  std::fclose(f);
  for (size_t n = 1024; n >= 1; n /= 2) {  // the last bytes of a partly filled page
    FILE* g = std::fopen(filler.c_str(), "ab");
    while (g != nullptr && std::fwrite(block.data(), 1, n, g) == n && std::fflush(g) == 0) {
    }
    if (g != nullptr) std::fclose(g);
  }
}

constexpr uid_t kNobody = 65534;

// Gives the database's files to `kNobody` and takes the right to make new files in its folder and
// in the export folder.
void GiveAway(const std::string& dir) {
  for (const auto& e : fs::recursive_directory_iterator(dir)) ::lchown(e.path().c_str(), kNobody, kNobody);
  ::chown(dir.c_str(), kNobody, kNobody);
  ::chmod(dir.c_str(), 0555);
  ::chmod((dir + "out").c_str(), 0555);
}

// Runs as another user while alive (and its programs run as that user), then as root again.
class AsUser {
 public:
  explicit AsUser(uid_t id) {
    EXPECT_EQ(::setresgid(id, id, 0), 0);
    EXPECT_EQ(::setresuid(id, id, 0), 0);
  }
  ~AsUser() {
    EXPECT_EQ(::setresuid(0, 0, 0), 0);
    EXPECT_EQ(::setresgid(0, 0, 0), 0);
  }
  AsUser(const AsUser&) = delete;
  AsUser& operator=(const AsUser&) = delete;
};

// Runs every operation on a database of its own on `disk`; the outcomes, one a line: the engine's
// text, plumoctl's status, its standard error (lines joined by '\x1f').
std::string RunAll(const std::string& root, Disk disk) {
  std::string report;
  ::chmod(root.c_str(), 0755);  // the other user reaches the databases
  for (const Operation& op : Operations()) {
    const std::string place = root + op.name + "/";
    const std::string dir = place + "db/";
    fs::create_directories(place);
    // Each its own small disk, so that one filled spoils no other.
    if (!test_support::MountSmallDisk(place, 4 << 20)) return test_support::kNoSmallDisk;
    fs::create_directories(dir);
    MakeDatabase(dir);
    switch (disk) {
      case Disk::ReadOnlyFolder: GiveAway(dir); break;
      case Disk::Full: FillDisk(dir); break;
      case Disk::FileMissing: op.takeAway(dir); break;
    }
    std::string ran, said;
    int status = 0;
    {
      // A folder that cannot be written to, for a user that owns its files but not the right to
      // make new ones there (root writes anywhere).
      std::optional<AsUser> nobody;
      if (disk == Disk::ReadOnlyFolder) nobody.emplace(kNobody);
      ran = op.engine(dir).Text();
      if (op.command) {
        const test_support::ProgramRun r = Ctl(dir, op.command(dir));
        status = r.status;
        said = r.err;
        for (char& c : said)
          if (c == '\n') c = '\x1f';
      }
    }
    report += ran + "\x1e" + std::to_string(status) + "\x1e" + said + "\n";
  }
  return report;
}

std::vector<Outcome> Parse(const std::string& report) {
  std::vector<Outcome> out;
  size_t at = 0;
  while (at < report.size()) {
    const size_t end = report.find('\n', at);
    const std::string line = report.substr(at, end - at);
    at = end == std::string::npos ? report.size() : end + 1;
    const size_t a = line.find('\x1e'), b = line.find('\x1e', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    Outcome o{line.substr(0, a), std::atoi(line.substr(a + 1, b - a - 1).c_str()), line.substr(b + 1)};
    for (char& c : o.said)
      if (c == '\x1f') c = '\n';
    out.push_back(o);
  }
  return out;
}

TEST(FailureReport, EveryEngineAndPlumoctlNameTheFileAndTheReason) {
  struct Case {
    Disk disk;
    const char* label;
    // For each operation in order: the file that fails, relative to the database; "" when the
    // operation does without it.
    std::vector<std::string> files;
    int error;
  };
  const Case cases[] = {
      {Disk::ReadOnlyFolder, "read-only folder",
       {"T SEARCH.MNU", "T PLUMO.DRC", "out/export.txt", "TEMP D.MNU", "TEMP 1.MNU", "PLUMO.JNL"}, EACCES},
      {Disk::Full, "full disk",
       {"T SEARCH.MNU", "T PLUMO.DRC", "out/export.txt", "TEMP D.MNU", "TEMP 1.MNU", "PLUMO.JNL"},
       ENOSPC},
      {Disk::FileMissing, "file missing",
       // A search reads what exists of the texts: none.
       {"", "more/in.txt", "out/export.txt", "PLUMO.IDX", "A.MNU", "PLUMO.UND/00000001 B PLUMO.IDX"},
       ENOENT},
  };
  const std::vector<Operation> ops = Operations();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test_support::TempDir root("failure-report");
    const std::optional<std::string> report = test_support::InOwnMounts([&] { return RunAll(root.path(), c.disk); });
    if (!report) GTEST_SKIP() << "no mount namespace here";
    const std::vector<Outcome> outcomes = Parse(*report);
    ASSERT_EQ(outcomes.size(), ops.size()) << *report;
    for (size_t i = 0; i < ops.size(); ++i) {
      SCOPED_TRACE(ops[i].name);
      const std::string dir = root.path() + ops[i].name + "/db/";
      if (c.files[i].empty()) {
        EXPECT_EQ(outcomes[i].engine, "");
        EXPECT_EQ(outcomes[i].status, 0) << outcomes[i].said;
        continue;
      }
      const std::string expected = dir + c.files[i] + ": " + std::strerror(c.error);
      EXPECT_EQ(outcomes[i].engine, expected);
      if (!ops[i].command) continue;
      EXPECT_EQ(outcomes[i].status, 1) << outcomes[i].said;
      EXPECT_NE(outcomes[i].said.find("plumoctl: " + expected), std::string::npos) << outcomes[i].said;
    }
  }
}

}  // namespace
}  // namespace plumo::cli
