// plumoctl under hostile conditions: databases with missing or odd files, FIFOs, outputs that
// name the database's own files, signals, full disks. Each case checks that nothing is lost,
// nothing hangs, and the error names the file and the reason.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "db/database.h"
#include "db/locked_directory.h"
#include "db/maintenance.h"
#include "db/menu_file.h"
#include "db/recipe_store.h"
#include "exchange/import_engine.h"
#include "kit/headless_backend.h"
#include "platform/program_dir.h"
#include "shell/app.h"
#include "exchange/generator/recipe_generator.h"
#include "platform/file_ops.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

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
// With keepSignal the file size signal is left as the shell leaves it (it ends a program that does
// not ignore it).
ProgramRun CtlOnFullDisk(const std::string& dir, std::vector<std::string> args, rlim_t maxFileBytes,
                         bool keepSignal = false) {
  args.insert(args.begin(), {PLUMO_PLUMOCTL_EXE, "--dir", dir});
  char tmpl[] = "/tmp/plumo-hostile-full-XXXXXX";
  const std::string base = ::mkdtemp(tmpl);
  const std::string out = base + "/out", err = base + "/err";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    if (!keepSignal) ::signal(SIGXFSZ, SIG_IGN);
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

// Runs plumoctl (args as given) with its standard error on a pseudo-terminal, as a user at a
// terminal sees it; gives what the terminal received.
std::string StderrOnTerminal(std::vector<std::string> args, int& status) {
  args.insert(args.begin(), PLUMO_PLUMOCTL_EXE);
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(master, 0);
  ::grantpt(master);
  ::unlockpt(master);
  const std::string slave = ::ptsname(master);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    const int s = ::open(slave.c_str(), O_RDWR);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(s, 2);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  std::string seen;
  char buf[4096];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 100) > 0) {
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n > 0) {
        seen.append(buf, static_cast<size_t>(n));
        continue;
      }
    }
    int st = 0;
    if (::waitpid(pid, &st, WNOHANG) == pid) {
      status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      break;
    }
  }
  ::close(master);
  return seen;
}

// Runs plumoctl (args as given) and gives its peak memory in kilobytes.
ProgramRun CtlMeasured(const std::string& dir, std::vector<std::string> args, long& maxRssKb) {
  args.insert(args.begin(), {PLUMO_PLUMOCTL_EXE, "--dir", dir});
  char tmpl[] = "/tmp/plumo-hostile-rss-XXXXXX";
  const std::string base = ::mkdtemp(tmpl);
  pid_t pid = test_support::Spawn(args, base + "/out", base + "/err");
  int status = 0;
  struct rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  ProgramRun r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadFile(base + "/out");
  r.err = ReadFile(base + "/err");
  maxRssKb = usage.ru_maxrss;
  fs::remove_all(base);
  return r;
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

// Puts the directory back to a snapshot: its files as they were, others removed.
void Restore(const std::string& dir, const std::map<std::string, std::string>& files) {
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename() != "PLUMO.LCK" && !files.count(e.path().filename().string())) fs::remove_all(e.path());
  for (const auto& [name, bytes] : files) {
    fs::remove_all(dir + name);
    WriteFile(dir + name, bytes);
  }
}

// A rebuild keeps only what the index lists. An index that is damaged, or that cannot account for
// the menus, would take the recipes it lost with it: the rebuild refuses, says why and how to
// get them back, and changes nothing; check says a salvage would help; the salvage builds the
// index again from the menus' copies and the texts, and then check is clean and a rebuild runs.
TEST_F(Hostile, RebuildRefusesAnIndexThatDoesNotAccountForTheDatabase) {
  const std::string idx = d + "PLUMO.IDX";
  const std::string index = ReadFile(idx);
  ASSERT_EQ(index.size(), 12u * 130);
  auto withRecord = [&](int n, const std::function<void(db::RecipeRecord&)>& change) {
    std::string bytes = index;
    auto r = db::RecipeRecord::Parse(reinterpret_cast<const uint8_t*>(bytes.data()) + n * 130);
    change(r);
    auto b = r.Bytes();
    bytes.replace(static_cast<size_t>(n) * 130, 130, reinterpret_cast<const char*>(b.data()), 130);
    return bytes;
  };
  std::string garbage = index;
  uint32_t x = 2463534242u;
  for (char& c : garbage) c = static_cast<char>((x ^= x << 13, x ^= x >> 17, x ^= x << 5) >> 24);
  struct Case {
    const char* name;
    std::string index;
    const char* says;
  };
  const Case cases[] = {
      {"emptied (as the desktop program leaves a lost index)", "", "PLUMO.IDX is empty while PLUMO.DRC holds "},
      {"cut inside a record", index.substr(0, index.size() - 50), "PLUMO.IDX: its size, 1510 bytes, is not a whole number"},
      {"its last records lost", index.substr(0, 9 * 130), "is not the key of any PLUMO.IDX record"},
      {"titles out of order", index.substr(130, 130) + index.substr(0, 130) + index.substr(260),
       "PLUMO.IDX: record 2: its title sorts before the title of record 1"},
      {"a text outside PLUMO.DRC", withRecord(4, [](db::RecipeRecord& r) { r.textLength = 1000000; }),
       "PLUMO.IDX: record 5: its text at "},
      {"a length of -1", withRecord(4, [](db::RecipeRecord& r) { r.textLength = -1; }), "of length -1 lies outside"},
      {"two texts overlapping", withRecord(0, [](db::RecipeRecord& r) { r.textLength += 10; }),
       "PLUMO.IDX: records 1 and 2: their texts overlap in PLUMO.DRC"},
      {"random bytes", garbage, "PLUMO.IDX: "},
  };
  const auto sound = Snapshot(d);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(idx, c.index);
    const auto before = Snapshot(d);
    ProgramRun r = Ctl({"rebuild"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Has(r.err, "rebuild refused: ")) << r.err;
    EXPECT_TRUE(Has(r.err, c.says)) << r.err;
    EXPECT_TRUE(Has(r.err, "nothing was changed")) << r.err;
    EXPECT_TRUE(Has(r.err, "'plumoctl salvage'")) << r.err;
    EXPECT_FALSE(Has(r.out, "rebuilt")) << r.out;
    EXPECT_EQ(Snapshot(d), before);
    ProgramRun check = Ctl({"check"});
    EXPECT_EQ(check.status, 1) << check.out;
    EXPECT_TRUE(Has(check.out, "'plumoctl salvage' builds it again")) << check.out;

    r = Ctl({"salvage"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "salvaged the index: 12 recipes")) << r.out;
    check = Ctl({"check"});
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(ReadFile(idx), index) << "the index as it was";
    EXPECT_EQ(db::ReadMenuEntries(d + "IMPORT.MNU").size(), 12u);
    r = Ctl({"rebuild"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "12 recipes")) << r.out;
    Restore(d, sound);
  }
  // A salvage of a sound database changes nothing.
  ProgramRun r = Ctl({"salvage"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "nothing was changed")) << r.out;
  EXPECT_EQ(Snapshot(d), sound);
  // A rebuild after real deletions still compacts their dead texts away.
  const auto drcBefore = fs::file_size(d + "PLUMO.DRC");
  ASSERT_EQ(Ctl({"delete-recipes", "search"}).status, 0);
  r = Ctl({"rebuild"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "rebuilt the database: 6 recipes")) << r.out;
  EXPECT_LT(fs::file_size(d + "PLUMO.DRC"), drcBefore);
  EXPECT_EQ(Ctl({"check"}).status, 0);
}

// Only what the menus still hold comes back, and an entry whose text is gone leaves its menu, so
// that check is clean and a rebuild runs.
TEST_F(Hostile, SalvageReportsWhatItCouldNotBringBack) {
  const std::string idx = d + "PLUMO.IDX";
  // The index lost, the import menu too: only the six soups of the search menu are left, and the
  // text file lost the last recipe's text.
  WriteFile(idx, "");
  ::unlink((d + "IMPORT.MNU").c_str());
  const auto soups = db::ReadMenuEntries(d + "SEARCH.MNU");
  ASSERT_EQ(soups.size(), 6u);
  int64_t lastEnd = 0;
  for (const auto& e : soups) lastEnd = std::max<int64_t>(lastEnd, e.textOffset + e.textLength);
  fs::resize_file(d + "PLUMO.DRC", static_cast<uintmax_t>(lastEnd - 3));
  ProgramRun r = Ctl({"salvage"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "salvaged the index: 6 recipes (0 kept from PLUMO.IDX, 6 found in the menus only), "
                         "0 records dropped, 1 texts cut short")) << r.out;
  EXPECT_EQ(db::CountRecipes(d), 6);
  EXPECT_EQ(Ctl({"check"}).status, 0) << Ctl({"check"}).out;
  EXPECT_EQ(Ctl({"rebuild"}).status, 0);
  EXPECT_EQ(Ctl({"check"}).status, 0);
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
      // An operation over the whole database does not pass over an index it cannot read.
      {"PLUMO.IDX", {"add-category", "quick", "search"}, true},
      {"PLUMO.IDX", {"delete-category", "soups"}, true},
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
      EXPECT_FALSE(Has(r.err, "Unknown error")) << r.err;
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
    }
    ::unlink(path.c_str());
    WriteFile(path, saved);
    ::unlink((files / "out.txt").c_str());
  }
}

// Waits for a child process for at most `seconds`; kills it (a failure: it hangs) when it has not
// ended by then. The exit status, or -1 after a kill.
int WaitWithin(pid_t pid, int seconds, const std::string& what) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << what << " did not end in " << seconds << " s (hangs)";
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// A FIFO under the name of an output, a log, a database file or a temporary: no command waits on
// it. An output or a database file that is a FIFO is refused with its name; a temporary is removed
// by recovery and the command goes on.
TEST_F(Hostile, AFifoUnderAnyNameTheProgramWritesNeverBlocks) {
  const std::string fifo = files / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // An invalid block first, so that a refused invalid log ends the run before anything is stored.
  std::string more = "no title here\r\n-----\r\n" + Recipe("New one", "Soups", "A new text");
  WriteFile(files / "more.txt", more);
  const std::string in = files / "more.txt";
  struct Case {
    const char* what;
    const char* fifoIn;  // a file of the program directory made a FIFO, or nullptr
    std::vector<std::string> args;
    bool fails;
    std::string says;  // in the error when it fails
  };
  const Case cases[] = {
      {"export to a FIFO", nullptr, {"export", "import", fifo, "--if-exists", "append"}, true, fifo},
      {"export to a FIFO, overwrite", nullptr, {"export", "import", fifo, "--if-exists", "overwrite"}, true, fifo},
      {"a FIFO as the duplicate log", nullptr, {"import", input, "--duplicates", "log", "--duplicate-log", fifo}, true,
       fifo},
      {"a FIFO as the invalid log", nullptr, {"import", in, "--invalid", "log", "--invalid-log", fifo}, true, fifo},
      {"import, PLUMO.IDX a FIFO", "PLUMO.IDX", {"import", in}, true, "PLUMO.IDX"},
      {"import, PLUMO.DRC a FIFO", "PLUMO.DRC", {"import", in}, true, "PLUMO.DRC"},
      {"import, IMPORT.MNU a FIFO", "IMPORT.MNU", {"import", in}, true, "IMPORT.MNU"},
      {"rebuild, TEMP M1.MNU a FIFO", "TEMP M1.MNU", {"rebuild"}, false, ""},
      {"rename-category, TEMP M1.MNU a FIFO", "TEMP M1.MNU", {"rename-category", "soups", "broths"}, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string saved;
    const std::string path = c.fifoIn ? d + c.fifoIn : "";
    if (c.fifoIn) {
      saved = ReadFile(path);
      ::unlink(path.c_str());
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    }
    ProgramRun r = CtlWithin(d, c.args, 15);
    if (c.fails) {
      EXPECT_EQ(r.status, 1) << r.out;
      EXPECT_TRUE(Has(r.err, c.says + ": not a regular file")) << r.err;
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
      struct stat st{};
      EXPECT_NE(::lstat(path.c_str(), &st), 0) << "the temporary is still there";
    }
    if (c.fifoIn && c.fails) {
      ::unlink(path.c_str());
      WriteFile(path, saved);
    }
    ProgramRun check = Ctl({"check"});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
  }
  EXPECT_EQ(db::CountRecipes(d), 12);
}

// The desktop program, started headless on a directory whose PLUMO.IDX is a FIFO, starts and ends
// on Alt-X instead of blocking in the open.
TEST_F(Hostile, TheDesktopProgramStartsAndQuitsWithAFifoAsTheIndex) {
  const std::string idx = d + "PLUMO.IDX";
  ::unlink(idx.c_str());
  ASSERT_EQ(::mkfifo(idx.c_str(), 0644), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    platform::SetProgramDir(d);
    auto backend = std::make_unique<kit::HeadlessBackend>();
    backend->SetAltXWhenExhausted();
    shell::App app(std::move(backend));
    app.maxPasses = 200000;
    app.messages = std::tmpfile();
    const bool started = app.StartUp();
    if (started) app.MainLoop();
    ::_exit(started ? 0 : 1);
  }
  EXPECT_EQ(WaitWithin(pid, 20, "plumo with a FIFO as PLUMO.IDX"), 0);
  struct stat st{};
  ASSERT_EQ(::lstat(idx.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A link planted under a temporary's name or as the lock file is never written through: the file
// it names keeps its inode and bytes, a dangling one's target is never created, and the program's
// files stay regular files of the directory. The commands (whose recovery removes a planted
// temporary first) and the engines on their own (without recovery) are each held to it.
TEST_F(Hostile, APlantedLinkIsNeverWrittenThrough) {
  const std::string victim = files / "victim", nowhere = files / "nowhere";
  WriteFile(victim, "not the program's");
  struct stat before{};
  ASSERT_EQ(::stat(victim.c_str(), &before), 0);
  auto locked = [&] {
    db::LockOptions o;
    o.recover = false;
    return std::make_unique<db::LockedDirectory>(d, o);
  };
  struct Case {
    const char* what;
    const char* link;    // the name in the program directory
    bool dangling;       // to `nowhere`, else to `victim`
    std::function<void()> run;
  };
  auto ctl = [&](std::vector<std::string> args, int status) {
    return [this, args, status] {
      ProgramRun r = Ctl(args);
      EXPECT_EQ(r.status, status) << r.out << r.err;
    };
  };
  const Case cases[] = {
      {"rebuild, TEMP M1.MNU dangling", "TEMP M1.MNU", true, ctl({"rebuild"}, 0)},
      {"rebuild, TEMP M1.MNU to a file", "TEMP M1.MNU", false, ctl({"rebuild"}, 0)},
      {"rename-category, TEMP M1.MNU dangling", "TEMP M1.MNU", true, ctl({"rename-category", "soups", "broths"}, 0)},
      {"import, T PLUMO.IDX dangling", "T PLUMO.IDX", true, ctl({"import", input, "--duplicates", "import"}, 0)},
      {"new-menu, PLUMO.LCK to a file", "PLUMO.LCK", false, ctl({"new-menu", "other"}, 1)},
      {"the rebuild engine, TEMP M1.MNU dangling", "TEMP M1.MNU", true,
       [&] {
         auto lock = locked();
         ASSERT_TRUE(lock->ok()) << lock->error();
         EXPECT_TRUE(db::RebuildDatabase(*lock).ok());
       }},
      {"an edit's save, TEMP 1.MNU dangling", "TEMP 1.MNU", true,
       [&] {
         auto lock = locked();
         ASSERT_TRUE(lock->ok()) << lock->error();
         const std::vector<std::string> lines = {"     Title: Dish 0 again", "Categories: Cakes", "New text"};
         db::RecipeStoreResult r = db::StoreEditedRecipe(*lock, d + "IMPORT.MNU", 1, lines);
         EXPECT_TRUE(r.ok()) << r.failure.Text();
       }},
      {"an import from the window, T PLUMO.IDX dangling", "T PLUMO.IDX", true,
       [&] {
         auto lock = locked();
         ASSERT_TRUE(lock->ok()) << lock->error();
         exchange::ImportSettings s = exchange::DefaultImportSettings(d);
         s.importFile = input;
         s.duplicates = exchange::DuplicateHandling::Import;
         EXPECT_TRUE(exchange::RunImport(*lock, s).failure.Text().empty());
       }},
      {"the desktop program's lock, PLUMO.LCK to a file", "PLUMO.LCK", false,
       [&] {
         db::LockOptions o;
         o.desktop = true;
         db::LockedDirectory lock(d, o);
         EXPECT_FALSE(lock.ok());
         EXPECT_TRUE(Has(lock.error(), "PLUMO.LCK: not a regular file")) << lock.error();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string link = d + c.link;
    ::unlink(link.c_str());
    ASSERT_EQ(::symlink((c.dangling ? nowhere : victim).c_str(), link.c_str()), 0);
    c.run();
    struct stat after{};
    ASSERT_EQ(::stat(victim.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadFile(victim), "not the program's");
    EXPECT_FALSE(Exists(nowhere));
    for (const char* own : {"PLUMO.IDX", "PLUMO.DRC", "PLUMO.CAT", "IMPORT.MNU", "SEARCH.MNU"}) {
      struct stat st{};
      EXPECT_TRUE(::lstat((d + own).c_str(), &st) == 0 && S_ISREG(st.st_mode)) << own << " is no regular file";
    }
    ::unlink(link.c_str());
    fs::remove(nowhere);  // so that one row's fault does not show again in the next
    ProgramRun check = Ctl({"check"});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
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

// The end of the farthest text that the index or a menu of the directory points at.
int64_t FarthestTextEnd(const std::string& d) {
  int64_t end = 0;
  auto note = [&](const std::vector<db::RecipeRecord>& records) {
    for (const auto& r : records) end = std::max<int64_t>(end, int64_t{r.textOffset} + r.textLength);
  };
  note(db::ReadIndex(d));
  db::ForEachMenuFile(d, [&](const std::string& path, const db::MenuHeader&) { note(db::ReadMenuEntries(path)); });
  return end;
}

// Whether the log is the first blocks of `blocks`, whole: no block is cut.
bool WholeBlocks(const std::string& log, const std::vector<std::string>& blocks, size_t& count) {
  size_t at = 0;
  count = 0;
  for (const auto& b : blocks) {
    if (at == log.size()) return true;
    if (log.compare(at, b.size(), b) != 0) return false;
    at += b.size();
    ++count;
  }
  return at == log.size();
}

// A full disk (a file size limit) leaves no litter: a failed import gives PLUMO.DRC back the
// length its index accounts for, an overwritten export file stays whole until its new one is
// complete, a log holds whole blocks, and the size signal ends nothing without a word.
TEST_F(Hostile, AFullDiskLeavesNoLitter) {
  const std::string drc = d + "PLUMO.DRC";
  const int64_t drcBefore = static_cast<int64_t>(fs::file_size(drc));
  std::string big, dups;
  std::vector<std::string> dupBlocks;
  auto lines = [](int n, char c) {  // lines are cut at 255 characters: many short ones
    std::string text;
    for (int i = 0; i < n; ++i) text += std::string(98, c) + "\r\n";
    return text;
  };
  for (int i = 0; i < 20; ++i) big += Recipe("Big " + std::to_string(100 + i), "Cakes", lines(15, static_cast<char>('a' + i)));
  for (int i = 0; i < 6; ++i) {
    dupBlocks.push_back("Title: Dish " + std::to_string(i) + "\r\nCategories: Cakes\r\n" + lines(25, 'd') + "-----\r\n");
    dups += dupBlocks.back();
  }
  WriteFile(files / "big.txt", big);
  WriteFile(files / "dups.txt", dups);
  const std::string out = files / "out.txt";
  const std::string oldExport = "an export made earlier\r\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int64_t limit;  // bytes a file may hold
    std::function<void()> expect;
    const char* commitEvery = nullptr;
  };
  const Case cases[] = {
      {"an import that fails before its first commit", {"import", files / "big.txt"}, drcBefore + 4000,
       [&] {
         EXPECT_EQ(static_cast<int64_t>(fs::file_size(drc)), drcBefore);
         EXPECT_EQ(db::CountRecipes(d), 12);
       }},
      {"an import that fails after some commits", {"import", files / "big.txt"}, drcBefore + 8000,
       [&] {
         EXPECT_GT(db::CountRecipes(d), 12);
         EXPECT_EQ(static_cast<int64_t>(fs::file_size(drc)), FarthestTextEnd(d));
       },
       "1"},
      {"an export overwriting a file", {"export", "import", out, "--if-exists", "overwrite"}, 300,
       [&] {
         EXPECT_EQ(ReadFile(out), oldExport);
         EXPECT_EQ(Snapshot(files.path()).size(), 4u) << "a new file left beside it";
       }},
      {"a JSON export overwriting a file", {"export", "import", out, "--if-exists", "overwrite", "--format", "json"}, 300,
       [&] {
         EXPECT_EQ(ReadFile(out), oldExport);
         EXPECT_EQ(Snapshot(files.path()).size(), 4u) << "a new file left beside it";
       }},
      {"a duplicate log", {"import", files / "dups.txt", "--duplicates", "log", "--duplicate-log", files / "dups.log"},
       7000,
       [&] {
         size_t count = 0;
         EXPECT_TRUE(WholeBlocks(ReadFile(files / "dups.log"), dupBlocks, count)) << "a block was cut";
         EXPECT_EQ(count, 2u);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto sound = Snapshot(d);
    WriteFile(out, oldExport);
    if (c.commitEvery) ::setenv("PLUMO_IMPORT_COMMIT_EVERY", c.commitEvery, 1);
    ProgramRun r = CtlOnFullDisk(d, c.args, static_cast<rlim_t>(c.limit));
    ::unsetenv("PLUMO_IMPORT_COMMIT_EVERY");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Has(r.err, "File too large")) << r.err;
    EXPECT_FALSE(Has(r.out, "exported")) << r.out;
    c.expect();
    EXPECT_FALSE(Exists(d + "T PLUMO.DRC"));
    ProgramRun check = Ctl({"check"});
    EXPECT_EQ(check.status, 0) << check.out;
    Restore(d, sound);
    ::unlink((files / "dups.log").c_str());
  }
  // The file size signal would end plumoctl without a word: the write fails and is reported.
  ProgramRun r = CtlOnFullDisk(d, {"export", "import", files / "new.txt"}, 300, /*keepSignal=*/true);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.err, files / "new.txt" + ": File too large")) << r.err;
}

// A killed import leaves texts in PLUMO.DRC that no record points at: the next start cuts them
// away, back to what the index and the menus account for, keeping every byte before the run.
TEST_F(Hostile, AKilledImportsTextsAreCutAtTheNextStart) {
  exchange::GeneratorOptions o;
  o.recipes = 30000;
  o.seed = 9;
  WriteFile(files / "big.txt", exchange::GenerateRecipeText(o));
  const std::string drc = d + "PLUMO.DRC";
  const std::string before = ReadFile(drc);
  ::setenv("PLUMO_IMPORT_COMMIT_EVERY", "2000", 1);
  for (int delayMs : {60, 150, 300}) {
    SCOPED_TRACE(delayMs);
    const auto sound = Snapshot(d);
    pid_t pid = test_support::Spawn({PLUMO_PLUMOCTL_EXE, "--dir", d, "import", files / "big.txt", "--duplicates", "import"},
                                    files / "out", files / "err");
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    ::kill(pid, SIGKILL);
    test_support::Wait(pid);
    const int64_t killedAt = static_cast<int64_t>(fs::file_size(drc));
    ASSERT_EQ(Ctl({"menus"}).status, 0);  // the next start
    const int64_t now = static_cast<int64_t>(fs::file_size(drc));
    EXPECT_EQ(now, std::max<int64_t>(FarthestTextEnd(d), static_cast<int64_t>(before.size())));
    EXPECT_EQ(ReadFile(drc).substr(0, before.size()), before);
    EXPECT_FALSE(Exists(d + "T PLUMO.DRC"));
    ProgramRun check = Ctl({"check"});
    EXPECT_EQ(check.status, 0) << check.out;
    std::printf("killed after %d ms: PLUMO.DRC %lld bytes, %lld after the next start\n", delayMs,
                static_cast<long long>(killedAt), static_cast<long long>(now));
    Restore(d, sound);
  }
  ::unsetenv("PLUMO_IMPORT_COMMIT_EVERY");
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
  const std::string menu = ReadFile(d + "IMPORT.MNU");
  const Case cases[] = {
      {"text file deleted", [&] { ::unlink((d + "PLUMO.DRC").c_str()); },
       "12 recipes had no readable text and were written without it: 'Dish 0', 'Dish 1', 'Dish 2', ..."},
      {"text file cut short", [&] { fs::resize_file(d + "PLUMO.DRC", drc.size() - 10); },
       "1 recipes had no readable text and were written without it: 'Dish 11'"},
      {"an entry of length -1",
       [&] {
         std::string bytes = menu;
         bytes.replace(3 * 130 + 126, 4, "\xff\xff\xff\xff");  // entry 3, Dish 2
         WriteFile(d + "IMPORT.MNU", bytes);
       },
       "1 recipes had no readable text and were written without it: 'Dish 2'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.damage();
    ProgramRun check = Ctl({"check"});
    EXPECT_EQ(check.status, 1) << check.out;
    ProgramRun r = Ctl({"export", "import", out, "--if-exists", "overwrite"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, d + "PLUMO.DRC: " + c.says)) << r.err;
    EXPECT_TRUE(Has(r.err, "(" + out + " holds 12 recipes)")) << r.err;
    EXPECT_FALSE(Has(r.out, "exported")) << "a success line for a failed export: " << r.out;
    WriteFile(d + "PLUMO.DRC", drc);
    WriteFile(d + "IMPORT.MNU", menu);
  }
  EXPECT_TRUE(Has(Ctl({"check"}).out, "0 violations"));
  WriteFile(d + "IMPORT.MNU", menu.substr(0, 3 * 130 + 126) + "\xff\xff\xff\xff" + menu.substr(3 * 130 + 130));
  EXPECT_TRUE(Has(Ctl({"check"}).out, "IMPORT.MNU: entry 3: text at ")) << Ctl({"check"}).out;
  EXPECT_TRUE(Has(Ctl({"check"}).out, " of length -1 lies outside PLUMO.DRC")) << Ctl({"check"}).out;
  WriteFile(d + "IMPORT.MNU", menu);
  ProgramRun r = Ctl({"export", "import", out, "--if-exists", "overwrite"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

// A menu whose name is spelt like a fixed menu's file name never takes that file name over: list,
// export and delete-menu given "IMPORT.MNU" work on the import menu; the other menu is reached by
// its own file name.
TEST_F(Hostile, AMenuNamedLikeAFixedMenusFileNeverTakesItOver) {
  ProgramRun r = Ctl({"new-menu", "IMPORT.MNU"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string own = r.out.substr(0, r.out.find('\n'));
  ASSERT_NE(own, "IMPORT.MNU");
  ASSERT_TRUE(Exists(d + own)) << own;
  r = Ctl({"list", "IMPORT.MNU"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "12\tDish 11\n")) << r.out;
  r = Ctl({"export", "IMPORT.MNU", files / "out.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "exported 12 recipes")) << r.out;
  r = Ctl({"list", own});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  r = Ctl({"delete-menu", "IMPORT.MNU"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(Exists(d + "IMPORT.MNU"));
  EXPECT_TRUE(Exists(d + own));
  EXPECT_EQ(Ctl({"check"}).status, 0);
}

// `list` streams the index: an index of 300 MB costs it no more memory than a small one.
TEST_F(Hostile, ListStreamsAHugeIndex) {
  fs::resize_file(d + "PLUMO.IDX", 300000000 / 130 * 130);  // records of zeros after the twelve
  long rssKb = 0;
  ProgramRun r = CtlMeasured(d, {"list"}, rssKb);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, 18), "1\tDish 0\n2\tDish 1\n") << r.out.substr(0, 200);
  EXPECT_TRUE(Has(r.out, "12\tDish 9\n13\t\n")) << r.out.substr(0, 200);
  EXPECT_TRUE(Has(r.out, "\n2307692\t\n")) << r.out.substr(r.out.size() - 100);
  EXPECT_LT(rssKb, 150 * 1024) << "list held the index in memory";
}

// `show` reads one record (or passes over the index in blocks), never the whole index: an index
// of 1.3 GB costs it no more memory than a small one.
TEST_F(Hostile, ShowReadsOneRecordOfAHugeIndex) {
  fs::resize_file(d + "PLUMO.IDX", 1300000000);  // 10 million records of zeros after the twelve
  struct Case {
    const char* wanted;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"1", 0, "     title: Dish 0\n"},
      {"12", 0, "     title: Dish 9\n"},  // index order: Dish 0, Dish 1, Dish 10, Dish 11, Dish 2 ...
      {"Dish 5", 0, "     title: Dish 5\n"},
      {"No such dish", 1, "no recipe numbered or titled 'No such dish'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wanted);
    long rssKb = 0;
    ProgramRun r = CtlMeasured(d, {"show", c.wanted}, rssKb);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(Has(r.out + r.err, c.says)) << r.out << r.err;
    EXPECT_LT(rssKb, 400 * 1024) << "show held the index in memory";
  }
}

// SIGTERM and SIGHUP stop an import as Ctrl-C does: between blocks, what was stored committed,
// every entry of IMPORT.MNU in the index, exit 128 + the signal.
TEST_F(Hostile, TerminateAndHangUpStopAnImportCleanly) {
  exchange::GeneratorOptions o;
  o.recipes = 40000;
  o.seed = 5;
  WriteFile(files / "big.txt", exchange::GenerateRecipeText(o));
  // Commits every 500 recipes, so that the signal lands between commits of a running import.
  ::setenv("PLUMO_IMPORT_COMMIT_EVERY", "500", 1);
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    ::unlink((d + "IMPORT.MNU").c_str());
    const int32_t before = db::CountRecipes(d);
    pid_t pid = test_support::Spawn({PLUMO_PLUMOCTL_EXE, "--dir", d, "import", files / "big.txt", "--duplicates", "import"},
                                    files / "out", files / "err");
    // The signal once the first batch is in the menu (or the import has ended: told apart below).
    test_support::WaitFor([&] {
      std::error_code ec;
      return (fs::file_size(d + "IMPORT.MNU", ec) > 130 && !ec) || test_support::Ended(pid);
    });
    ::kill(pid, signal);
    const int status = test_support::Wait(pid);
    ASSERT_TRUE(status == 128 + signal || status == 0) << status << ReadFile(files / "err");
    const int32_t stored = db::CountRecipes(d) - before;
    if (status != 0) EXPECT_TRUE(Has(ReadFile(files / "out"), "(stopped)")) << ReadFile(files / "out");
    EXPECT_TRUE(Has(ReadFile(files / "out"), "stored " + std::to_string(stored) + " recipes")) << ReadFile(files / "out");
    EXPECT_EQ(db::ReadMenuEntries(d + "IMPORT.MNU").size(), static_cast<size_t>(stored));
    ProgramRun check = Ctl({"check"});
    EXPECT_EQ(check.status, 0) << check.out;
    std::printf("signal %d during the import: status %d, %d recipes kept\n", signal, status, stored);
  }
  ::unsetenv("PLUMO_IMPORT_COMMIT_EVERY");
}

// Starts plumoctl with SIGHUP ignored when `hangUpIgnored` (as nohup starts it); its exit status,
// or 128 + the signal that ended it, through WaitStatus.
pid_t SpawnCtl(const std::vector<std::string>& args, const std::string& err, bool hangUpIgnored) {
  return test_support::Spawn(args, "", err, hangUpIgnored ? +[] { ::signal(SIGHUP, SIG_IGN); } : nullptr);
}

int WaitStatus(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Names in the directory that are temporaries of an operation.
std::vector<std::string> Temporaries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("TEMP ", 0) == 0 || name.rfind("T ", 0) == 0 || name == "CAT T.MNU" || name == "PLUMO.JNL")
      names.push_back(name);
  }
  return names;
}

// The maintenance commands stop on Ctrl-C, SIGTERM and SIGHUP as the other commands do: a message,
// the database as it was before, no temporary left, exit 128 + the signal. Under nohup SIGHUP is
// ignored, by the shell's choice: the rebuild runs to its end.
TEST(HostileSignals, MaintenanceCommandsStopOnSignals) {
  test_support::TempDir base("hostile-signals");
  ASSERT_EQ(test_support::Wait(test_support::Spawn({std::string(PLUMO_TOOLS_DIR) + "/gendb_tool", base.path(), "--recipes",
                                                    "40000", "--menus", "3", "--entries", "8000", "--seed", "4"})),
            0);
  const auto before = Snapshot(base.path());
  struct Case {
    std::vector<std::string> args;
    int signal;
    bool hangUpIgnored = false;
  };
  const Case cases[] = {
      {{"rebuild"}, SIGINT},
      {{"rebuild"}, SIGTERM},
      {{"rebuild"}, SIGHUP},
      {{"rebuild"}, SIGHUP, true},
      {{"delete-recipes", "Menu1.MNU"}, SIGTERM},
      {{"salvage"}, SIGINT},
  };
  test_support::TempDir dir("hostile-signals-run");
  const std::string d = dir.path();
  // The messages beside the database, in a folder of this run's own: a name shared in /tmp
  // would be written by every run of the test at once.
  test_support::TempDir errDir("hostile-signals-err");
  int stoppedRebuilds = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + std::to_string(c.signal) + (c.hangUpIgnored ? " under nohup" : ""));
    Restore(d, before);
    if (c.args[0] == "salvage") fs::resize_file(d + "PLUMO.IDX", fs::file_size(d + "PLUMO.IDX") / 260 * 130);
    const auto start = Snapshot(d);
    std::vector<std::string> args = {PLUMO_PLUMOCTL_EXE, "--dir", d};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const std::string err = errDir / "err";
    pid_t pid = SpawnCtl(args, err, c.hangUpIgnored);
    // Once the command catches the signal and the first temporary is there, the operation is
    // under way (however long a busy machine takes to get there). A command that ended first is
    // told apart below.
    test_support::WaitFor([&] {
      const bool caught = c.hangUpIgnored || test_support::SignalCaught(pid, c.signal);
      return (caught && !Temporaries(d).empty()) || test_support::Ended(pid);
    });
    ::kill(pid, c.signal);
    const int status = WaitStatus(pid);
    const std::string said = ReadFile(err);
    ::unlink(err.c_str());
    if (c.hangUpIgnored) {
      EXPECT_EQ(status, 0) << said;
      EXPECT_NE(Snapshot(d), start);
    } else if (status == 0) {
      std::printf("%s ended before the signal came\n", c.args[0].c_str());
    } else {
      EXPECT_EQ(status, 128 + c.signal) << said;
      EXPECT_TRUE(Has(said, "plumoctl: stopped; the database is as it was before")) << said;
      EXPECT_TRUE(Temporaries(d).empty()) << Temporaries(d).front();
      EXPECT_TRUE(Snapshot(d) == start) << "the database changed";
      if (c.args[0] == "rebuild") ++stoppedRebuilds;
    }
    if (c.args[0] != "salvage") {
      ProgramRun check = CtlWithin(d, {"check"});
      EXPECT_EQ(check.status, 0) << check.out;
    }
  }
  EXPECT_GT(stoppedRebuilds, 0) << "no rebuild was stopped: the signals came too late";
}

// A lock held by a program that could not write its mark (plumo started on a full disk leaves an
// empty PLUMO.LCK), or whose file holds something else: readers read anyway, and a writer without
// --wait ends at once with a clear message instead of waiting forever; with --wait it waits.
TEST_F(Hostile, ALockWithoutItsOwnersMarkMakesNoOneWaitForever) {
  for (const char* content : {"", "garbage\n"}) {
    SCOPED_TRACE(std::string("lock file holding '") + content + "'");
    auto holder = std::make_unique<platform::DirLock>(d, /*create=*/true);
    ASSERT_TRUE(holder->TryLock(platform::DirLock::Mode::kExclusive));
    WriteFile(d + "PLUMO.LCK", content);
    const auto before = Snapshot(d);
    struct Case {
      std::vector<std::string> args;
      bool writes;
      const char* says;  // on standard output for a reader
    };
    const Case cases[] = {
        {{"list"}, false, "1\tDish 0\n"},
        {{"menus"}, false, "empty\t"},
        {{"show", "Dish 3"}, false, "     title: Dish 3\n"},
        {{"check"}, false, "check: 12 recipes"},
        {{"import", input}, true, nullptr},
        {{"new-menu", "Later"}, true, nullptr},
        {{"rebuild"}, true, nullptr},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.args[0]);
      const auto started = std::chrono::steady_clock::now();
      ProgramRun r = CtlWithin(d, c.args, 10);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      EXPECT_LT(seconds, 5.0);
      EXPECT_FALSE(Has(r.err, "waiting")) << r.err;
      if (c.writes) {
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_TRUE(Has(r.err, "the database in " + d + " is in use by another program (PLUMO.LCK does not say which)"))
            << r.err;
      } else {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(Has(r.out, c.says)) << r.out;
      }
    }
    EXPECT_EQ(Snapshot(d), before);
    // Asked to wait, a writer waits, says so, and goes on once the lock is free. (The last round's
    // messages go first, so that they are not taken for this one's.)
    ::unlink((files / "err").c_str());
    pid_t pid = test_support::Spawn({PLUMO_PLUMOCTL_EXE, "--dir", d, "--wait", "new-menu", "Later"}, files / "out",
                                    files / "err");
    EXPECT_TRUE(test_support::WaitFor([&] { return Has(ReadFile(files / "err"), "waiting for another program"); },
                                      std::chrono::seconds(30)))
        << ReadFile(files / "err");
    holder.reset();
    EXPECT_EQ(test_support::Wait(pid), 0) << ReadFile(files / "err");
    EXPECT_TRUE(Exists(d + "Later.MNU"));
    ASSERT_EQ(Ctl({"delete-menu", "Later"}).status, 0);
    EXPECT_EQ(Ctl({"check"}).status, 0);
  }
}

// An error names the file and the reason of the call that failed, and a step that would fail
// once others are done is found before anything changes.
TEST_F(Hostile, AnUnwritableTargetIsNamedAndNothingChanges) {
  const std::string cat = d + "PLUMO.CAT";
  const std::string saved = ReadFile(cat);
  ::unlink(cat.c_str());
  ASSERT_EQ(::mkdir(cat.c_str(), 0755), 0);
  const std::vector<std::vector<std::string>> cases = {
      {"delete-recipes", "search"},
      {"rename-category", "soups", "broths"},
      {"delete-category", "cakes"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0]);
    const auto before = Snapshot(d);
    ProgramRun r = Ctl(args);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Has(r.err, cat + ": Is a directory")) << r.err;
    EXPECT_FALSE(Has(r.err, "PLUMO.JNL")) << r.err;
    EXPECT_EQ(Snapshot(d), before);
  }
  ::rmdir(cat.c_str());
  WriteFile(cat, saved);
  EXPECT_EQ(db::CountRecipes(d), 12);
  EXPECT_EQ(Ctl({"check"}).status, 0);
}

// Usage errors exit 2; -h is --help; --version prints the version.
TEST(HostileUsage, UsageErrorsExitTwoAndHelpAndVersionWork) {
  test_support::TempDir dir("hostile-usage");
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;  // on standard output for 0, standard error otherwise
  };
  const Case cases[] = {
      {{}, 2, "usage: plumoctl"},
      {{"-h"}, 0, "usage: plumoctl"},
      {{"--help"}, 0, "usage: plumoctl"},
      {{"--version"}, 0, "plumoctl 0.0\n"},
      {{"--bogus"}, 2, "unknown option --bogus"},
      {{"-x", "list"}, 2, "unknown option -x"},
      {{"--dir"}, 2, "--dir needs a directory"},
      {{"--dir", dir.path(), "frobnicate"}, 2, "unknown command 'frobnicate'"},
      {{"--dir", dir.path(), "list", "-h"}, 0, "usage: plumoctl list"},
      {{"--dir", dir.path(), "show"}, 2, "which recipe?"},
      {{"--dir", dir.path(), "import", "a", "b", "--bogus"}, 2, "unknown option '--bogus'"},
      {{"--dir", dir.path(), "export", "import", "x", "--if-exists", "maybe"}, 2, "overwrite, append or cancel"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), PLUMO_PLUMOCTL_EXE);
    ProgramRun r = test_support::RunProgram(args);
    SCOPED_TRACE(args.size() > 1 ? args[1] : "(none)");
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(Has(c.status == 0 ? r.out : r.err, c.says)) << r.out << r.err;
  }
}

// The terminal gets UTF-8 decoded from code page 437; --raw keeps the stored bytes.
TEST_F(Hostile, StoredTextIsPrintedAsUtf8OrRaw) {
  WriteFile(files / "cp.txt", Recipe("Cr\x8ame br\x96l\x82" "e", "Desserts", "Add \x9c" "5 of sugar at 180\xf8"));
  ASSERT_EQ(Ctl({"import", files / "cp.txt"}).status, 0);
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const Case cases[] = {
      {{"list", "IMPORT.MNU"}, "1\tCrème brûlée\n"},
      {{"list", "IMPORT.MNU", "--raw"}, "1\tCr\x8ame br\x96l\x82" "e\n"},
      {{"show", "Cr\x8ame br\x96l\x82" "e"}, "     title: Crème brûlée\ncategories: Desserts\nAdd £5 of sugar at 180°\n"},
      {{"show", "Cr\x8ame br\x96l\x82" "e", "--raw"}, "Add \x9c" "5 of sugar at 180\xf8\n"},
      {{"search", "--title", "cr\x8ame"}, "Crème brûlée\n"},
      {{"search", "--raw", "--title", "cr\x8ame"}, "Cr\x8ame br\x96l\x82" "e\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.back() == "--raw" || c.args[1] == "--raw" ? " --raw" : ""));
    ProgramRun r = Ctl(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, c.says)) << r.out;
  }
  // A menu name written by another program, with a byte above 127 and an escape.
  std::string header(130, '\0');
  header[0] = 6;
  header.replace(1, 6, "Caf\x82\x1b!");
  header[61] = 6;
  header.replace(62, 6, "2menu2");
  WriteFile(d + "CAFE.MNU", header);
  ProgramRun r = Ctl({"menus"});
  EXPECT_TRUE(Has(r.out, "Café←!\tCAFE.MNU\t0\n")) << r.out;
  r = Ctl({"menus", "--raw"});
  EXPECT_TRUE(Has(r.out, "Caf\x82\x1b!\tCAFE.MNU\t0\n")) << r.out;
}

// The progress bar never shows more done than the total, and check cuts a huge value short.
TEST_F(Hostile, ProgressEndsAtTheTotalAndLongValuesAreCut) {
  exchange::GeneratorOptions o;
  o.recipes = 3000;
  o.seed = 3;
  std::string text = exchange::GenerateRecipeText(o);
  text += "Title: Last\r\nno line end";  // an unfinished last line
  WriteFile(files / "odd.txt", text);
  int status = -1;
  const std::string seen = StderrOnTerminal({"--dir", d, "import", files / "odd.txt"}, status);
  EXPECT_EQ(status, 0) << seen;
  int figures = 0;
  for (size_t at = seen.find('%'); at != std::string::npos; at = seen.find('%', at + 1)) {
    long long done = 0, total = 0;
    if (std::sscanf(seen.c_str() + at + 1, " %lld/%lld", &done, &total) != 2) continue;
    ++figures;
    EXPECT_LE(done, total) << seen.substr(at > 20 ? at - 20 : 0, 60);
  }
  EXPECT_GT(figures, 0) << seen;

  WriteFile(d + "PLUMO.CAT", "Soups " + std::string(5 << 20, 'x') + "\r\n");
  ProgramRun r = Ctl({"check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_LT(r.out.size(), 4000u);
  EXPECT_TRUE(Has(r.out, "...' (5242886 characters)")) << r.out.substr(0, 400);
}

}  // namespace
}  // namespace plumo::cli
