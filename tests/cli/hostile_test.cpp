// plumoctl under hostile conditions: databases with missing or odd files, FIFOs, outputs that
// name the database's own files, signals, full disks. Each case checks that nothing is lost,
// nothing hangs, and the error names the file and the reason.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "db/database.h"
#include "db/menu_file.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace plumo::cli {
namespace {

using test_support::Exists;
using test_support::ProgramRun;
using test_support::ReadFile;
using test_support::WriteFile;

namespace fs = std::filesystem;

// Runs plumoctl with --dir and ends it (as a failure) when it has not finished in `seconds`.
ProgramRun CtlWithin(const std::string& dir, std::vector<std::string> args, int seconds = 20) {
  args.insert(args.begin(), {PLUMO_PLUMOCTL_EXE, "--dir", dir});
  char tmpl[] = "/tmp/plumo-hostile-run-XXXXXX";
  const std::string base = ::mkdtemp(tmpl);
  pid_t pid = test_support::Spawn(args, base + "/out", base + "/err");
  ProgramRun r;
  r.status = -2;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << "plumoctl " << args[3] << " did not finish in " << seconds << " s (hangs)";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  r.out = ReadFile(base + "/out");
  r.err = ReadFile(base + "/err");
  fs::remove_all(base);
  return r;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Runs plumoctl with files limited to `maxFileBytes` (a full disk as far as plumoctl can tell:
// writes past it fail with EFBIG).
ProgramRun CtlOnFullDisk(const std::string& dir, std::vector<std::string> args, rlim_t maxFileBytes) {
  args.insert(args.begin(), {PLUMO_PLUMOCTL_EXE, "--dir", dir});
  char tmpl[] = "/tmp/plumo-hostile-full-XXXXXX";
  const std::string base = ::mkdtemp(tmpl);
  const std::string out = base + "/out", err = base + "/err";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit{maxFileBytes, maxFileBytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ProgramRun r;
  r.status = test_support::Wait(pid);
  r.out = ReadFile(out);
  r.err = ReadFile(err);
  fs::remove_all(base);
  return r;
}

// The regular files of a directory (but the lock), name -> bytes; other kinds by their kind.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name == "PLUMO.LCK") continue;
    struct stat st{};
    ::lstat(e.path().c_str(), &st);
    files[name] = S_ISREG(st.st_mode) ? ReadFile(e.path().string()) : "<not a regular file>";
  }
  return files;
}

std::string Recipe(const std::string& title, const std::string& category, const std::string& text) {
  return "Title: " + title + "\r\nCategories: " + category + "\r\n" + text + "\r\n-----\r\n";
}

// D: a database made by importing a file, with a search menu and an empty menu.
class Hostile : public testing::Test {
 protected:
  void SetUp() override {
    std::string in;
    for (int i = 0; i < 12; ++i)
      in += Recipe("Dish " + std::to_string(i), i % 2 ? "Soups" : "Cakes", "Line one of " + std::to_string(i));
    input = files / "in.txt";
    WriteFile(input, in);
    Run({"import", input});
    Run({"search", "--category", "soups"});
    Run({"new-menu", "empty"});
    ASSERT_TRUE(Exists(d + "SEARCH.MNU"));
    ASSERT_TRUE(Exists(d + "empty.MNU"));
    ASSERT_EQ(db::CountRecipes(d), 12);
  }
  void Run(const std::vector<std::string>& args) {
    ProgramRun r = CtlWithin(d, args);
    ASSERT_EQ(r.status, 0) << args[0] << ": " << r.err;
  }
  ProgramRun Ctl(const std::vector<std::string>& args) { return CtlWithin(d, args); }

  test_support::TempDir dir{"hostile"};
  test_support::TempDir files{"hostile-files"};
  const std::string d = dir.path();
  std::string input;
};

// A rebuild keeps what the index lists: without a usable index it would empty the texts and every
// menu. It refuses and changes nothing.
TEST_F(Hostile, RebuildRefusesWithoutAUsableIndex) {
  struct Case {
    const char* name;
    std::function<void(const std::string& idx)> damage;
    const char* says;
  };
  const Case cases[] = {
      {"missing", [](const std::string& idx) { ::unlink(idx.c_str()); }, "No such file or directory"},
      {"a FIFO", [](const std::string& idx) { ::unlink(idx.c_str()), ::mkfifo(idx.c_str(), 0644); }, "not a regular file"},
      {"a directory", [](const std::string& idx) { ::unlink(idx.c_str()), ::mkdir(idx.c_str(), 0755); }, "Is a directory"},
      {"a link to nowhere", [](const std::string& idx) { ::unlink(idx.c_str()), ::symlink("/nonexistent/x", idx.c_str()); },
       "No such file or directory"},
  };
  const std::string idx = d + "PLUMO.IDX";
  const std::string saved = ReadFile(idx);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.damage(idx);
    const auto before = Snapshot(d);
    ProgramRun r = Ctl({"rebuild"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Has(r.err, idx + ": " + c.says)) << r.err;
    EXPECT_TRUE(Has(r.err, "nothing was changed")) << r.err;
    EXPECT_FALSE(Has(r.out, "rebuilt")) << r.out;
    EXPECT_EQ(Snapshot(d), before);
    fs::remove_all(idx);
    WriteFile(idx, saved);
  }
  // The database itself was never touched: it rebuilds as before.
  EXPECT_EQ(Ctl({"rebuild"}).status, 0);
  EXPECT_EQ(db::CountRecipes(d), 12);
  EXPECT_EQ(db::ReadMenuEntries(d + "IMPORT.MNU").size(), 12u);
}

TEST_F(Hostile, RebuildOfADirectoryWithNothingInItStillWorks) {
  test_support::TempDir empty("hostile-empty");
  ProgramRun r = CtlWithin(empty.path(), {"rebuild"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "0 recipes")) << r.out;
}

// A FIFO in the place of an input or a database file is refused at once, never waited on while
// the lock is held.
TEST_F(Hostile, FifosAreRefusedInsteadOfWaitedOn) {
  const std::string fifo = files / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  ProgramRun r = Ctl({"import", fifo});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.err, fifo + ": not a regular file")) << r.err;
  EXPECT_EQ(db::CountRecipes(d), 12);

  struct Case {
    const char* file;
    std::vector<std::string> args;
    bool fails;  // the command needs the file
  };
  const Case cases[] = {
      {"PLUMO.IDX", {"list"}, true},        {"PLUMO.IDX", {"show", "1"}, true},
      {"PLUMO.IDX", {"check"}, true},       {"PLUMO.IDX", {"search", "--title", "dish"}, true},
      {"PLUMO.IDX", {"rebuild"}, true},     {"PLUMO.DRC", {"show", "1"}, true},
      {"PLUMO.DRC", {"check"}, true},       {"PLUMO.DRC", {"search", "--anywhere", "line"}, true},
      {"PLUMO.DRC", {"rebuild"}, true},     {"PLUMO.DRC", {"export", "import", files / "out.txt"}, true},
      {"PLUMO.DRC", {"list"}, false},       {"PLUMO.CAT", {"list"}, false},
      {"PLUMO.CAT", {"check"}, true},       {"IMPORT.MNU", {"list", "IMPORT.MNU"}, true},
      {"IMPORT.MNU", {"menus"}, false},     {"IMPORT.MNU", {"export", "IMPORT.MNU", files / "out.txt"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " as a FIFO, " + c.args[0]);
    const std::string path = d + c.file;
    const std::string saved = ReadFile(path);
    ::unlink(path.c_str());
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    r = Ctl(c.args);
    if (c.fails) {
      EXPECT_NE(r.status, 0) << r.out;
      EXPECT_TRUE(Has(r.err + r.out, c.file)) << r.err << r.out;
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
    }
    ::unlink(path.c_str());
    WriteFile(path, saved);
    ::unlink((files / "out.txt").c_str());
  }
}


// No output lands on the database's own files, on a menu file, on the lock or journal, or on the
// file being imported, whatever the spelling: refused before anything is written.
TEST_F(Hostile, OutputsNeverOverwriteTheDatabaseOrTheInput) {
  ASSERT_EQ(::symlink((d + "PLUMO.CAT").c_str(), (files / "cat-link").c_str()), 0);
  ASSERT_EQ(::link(input.c_str(), (files / "in-again.txt").c_str()), 0);
  const std::vector<std::string> over = {"--if-exists", "overwrite"};
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  auto exportTo = [&](const std::string& path) {
    std::vector<std::string> a = {"export", "IMPORT.MNU", path};
    a.insert(a.end(), over.begin(), over.end());
    return a;
  };
  auto dupLog = [&](const std::string& path) {
    return std::vector<std::string>{"import", input, "--duplicates", "log", "--duplicate-log", path};
  };
  const Case cases[] = {
      {exportTo(d + "PLUMO.IDX"), d + "PLUMO.IDX: is the database file PLUMO.IDX"},
      {exportTo(d + "PLUMO.DRC"), d + "PLUMO.DRC: is the database file PLUMO.DRC"},
      {exportTo(d + "IMPORT.MNU"), d + "IMPORT.MNU: is the menu file IMPORT.MNU"},
      {exportTo(d + "SEARCH.MNU"), "is the menu file SEARCH.MNU"},
      {exportTo(d + "NEW.MNU"), "is the menu file NEW.MNU"},
      {exportTo(d + "PLUMO.LCK"), "is the lock file PLUMO.LCK"},
      {exportTo(d + "PLUMO.JNL"), "is the journal PLUMO.JNL"},
      {exportTo(d + "T PLUMO.IDX"), "is the temporary file T PLUMO.IDX"},
      {exportTo(d + "PLUMO.DSK"), "is the settings file PLUMO.DSK"},
      {exportTo(d + "./../" + fs::path(d).parent_path().filename().string() + "/PLUMO.IDX"),
       "is the database file PLUMO.IDX"},
      {exportTo(files / "cat-link"), "is the database file PLUMO.CAT"},
      {dupLog(d + "PLUMO.IDX"), "is the database file PLUMO.IDX"},
      {dupLog(input), input + ": is the file being imported"},
      {dupLog(files / "in-again.txt"), "is the file being imported"},
      {{"import", input, "--invalid", "log", "--invalid-log", d + "empty.MNU"}, "is the menu file empty.MNU"},
  };
  const auto before = Snapshot(d);
  const auto inputs = Snapshot(files.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    ProgramRun r = Ctl(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, c.says)) << r.err;
    EXPECT_FALSE(Has(r.out, "exported") || Has(r.out, "stored")) << r.out;
    EXPECT_EQ(Snapshot(d), before);
    EXPECT_EQ(Snapshot(files.path()), inputs);
  }
  EXPECT_EQ(Ctl({"check"}).status, 0);
  // The default logs and ordinary files stay allowed.
  EXPECT_EQ(Ctl(dupLog(files / "dups.txt")).status, 0);
  EXPECT_EQ(Ctl({"import", input, "--duplicates", "log"}).status, 0);
  EXPECT_TRUE(Exists(d + "DUPLICAT.TXT"));
}

// A run that fails says so and prints no success summary; an export removes the cut file it
// created, and a new menu that could not be written leaves no empty file.
TEST_F(Hostile, AFailedRunLeavesNoSuccessLineAndNoCutFile) {
  const std::string out = files / "out.txt";
  ProgramRun r = CtlOnFullDisk(d, {"export", "import", out}, 300);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.err, out + ": File too large")) << r.err;
  EXPECT_FALSE(Has(r.out, "exported")) << r.out;
  EXPECT_FALSE(Exists(out));

  r = Ctl({"export", "import", "/dev/full", "--if-exists", "overwrite"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.err, "/dev/full: No space left on device")) << r.err;
  EXPECT_FALSE(Has(r.out, "exported")) << r.out;

  // An existing file asked to be appended to is the user's: it stays, with what was written.
  WriteFile(out, "kept\r\n");
  r = CtlOnFullDisk(d, {"export", "import", out, "--if-exists", "append"}, 300);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Exists(out));
  EXPECT_EQ(ReadFile(out).substr(0, 6), "kept\r\n");

  r = CtlOnFullDisk(d, {"new-menu", "Full"}, 60);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.err, "Full.MNU: File too large")) << r.err;
  EXPECT_FALSE(Exists(d + "Full.MNU"));

  WriteFile(files / "more.txt", Recipe("Another", "Cakes", std::string(4000, 'x')));
  const int64_t size = fs::file_size(d + "PLUMO.DRC");
  r = CtlOnFullDisk(d, {"import", files / "more.txt"}, static_cast<rlim_t>(size + 100));
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(Has(r.out, "stored")) << r.out;
  EXPECT_TRUE(Has(r.err, "File too large")) << r.err;
  EXPECT_TRUE(Has(r.err, "0 recipes stored before the failure are kept")) << r.err;
  EXPECT_EQ(db::CountRecipes(d), 12);
  EXPECT_EQ(Ctl({"check"}).status, 0) << Ctl({"check"}).out;
}

// An export of recipes whose text cannot be read says how many and which, and fails.
TEST_F(Hostile, ExportSaysWhichRecipesHadNoReadableText) {
  const std::string out = files / "out.txt";
  const std::string drc = ReadFile(d + "PLUMO.DRC");
  struct Case {
    const char* name;
    std::function<void()> damage;
    const char* says;
  };
  const Case cases[] = {
      {"text file deleted", [&] { ::unlink((d + "PLUMO.DRC").c_str()); },
       "12 recipes had no readable text and were written without it: 'Dish 0', 'Dish 1', 'Dish 2', ..."},
      {"text file cut short", [&] { fs::resize_file(d + "PLUMO.DRC", drc.size() - 10); },
       "1 recipes had no readable text and were written without it: 'Dish 11'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.damage();
    ProgramRun r = Ctl({"export", "import", out, "--if-exists", "overwrite"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, d + "PLUMO.DRC: " + c.says)) << r.err;
    EXPECT_TRUE(Has(r.out, "exported 12 recipes")) << r.out;
    WriteFile(d + "PLUMO.DRC", drc);
  }
  ProgramRun r = Ctl({"export", "import", out, "--if-exists", "overwrite"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace plumo::cli
