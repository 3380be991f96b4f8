// plumoctl's database and menu commands (check, list, menus, show, new-menu, rename-menu,
// delete-menu) run as a program on temporary databases.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/database.h"
#include "db/database_check.h"
#include "db/locked_directory.h"
#include "db/menu_file.h"
#include "db/recipe_record.h"
#include "db/recovery.h"
#include "platform/file_ops.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/locked.h"
#include "support/wait_for.h"

namespace plumo::cli {
namespace {

using test_support::AppendFile;
using test_support::ReadFile;
using test_support::WriteFile;

// ASSERT macros need a void function, so a failed creation is only recorded here with EXPECT.
// Callers append bare file names to the result, so the path has to end in a slash.
std::string MakeTempDir(const char* tag) {
  const std::string made = test_support::MakeTempDir(tag);
  EXPECT_FALSE(made.empty());
  return made.empty() ? "/tmp/" : made;
}

// The status stays -1 when the program could not be started or waited for, or when a signal ended
// it, so a test for "not -1" means a normal exit with whatever code.
struct Result {
  int status = -1;
  std::string out, err;
};

// Patches bytes of one record of a record file.
void PatchRecord(const std::string& path, int record, int offset, const std::string& bytes) {
  // The file is read whole, patched in memory and written back. The replaced range is as long as
  // the new bytes, so the size stays the same as long as the range lies within the file; a start
  // beyond the end makes replace throw.
  std::string all = ReadFile(path);
  all.replace(static_cast<size_t>(record * db::kRecordSize + offset), bytes.size(), bytes);
  WriteFile(path, all);
}

// Stores the value as four bytes, least significant first: 1000 becomes E8 03 00 00 and -4 becomes
// FC FF FF FF. The shift works on the unsigned form so that negative values split into bytes the
// same way.
void SetInt32(const std::string& path, int record, int offset, int32_t value) {
  std::string b(4, '\0');
  for (int i = 0; i < 4; ++i) b[static_cast<size_t>(i)] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
  PatchRecord(path, record, offset, b);
}

// Gives each test a database directory of its own and a second one for what the commands print or
// export. Keeping the two apart matters because Snapshot and check look at the database directory,
// where a captured output file would count as a change.
class DbCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("dbcmd");
    io_ = MakeTempDir("dbcmd-io");
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    std::filesystem::remove_all(io_);
  }

  // Three recipes (two sharing a title) and the menu "Lunch" holding two of them plus a recipe
  // that is no longer in the index.
  void MakeDatabase() {
    std::vector<db::RecipeRecord> index;
    // Appends a text and records where it landed. Each line is stored with CR LF, so the first
    // text takes 10 + 2 + 7 = 19 bytes, the second 7 and the third 12 + 7 = 19. They start at 0,
    // 19 and 26 and PLUMO.DRC ends at 45; the messages expected by the tests below contain these
    // numbers, so changing a text here changes them too.
    auto add = [&](const std::string& title, const std::string& cats, const std::vector<std::string>& lines) {
      db::TextPlace place = db::AppendRecipeText(test_support::Locked(dir_), lines);
      index.push_back({title, cats, place.textOffset, place.textLength});
    };
    // Added in title order, because check reports an index whose titles are out of order.
    add("Apple pie", "Desserts, Pies", {"2 apples", "", "Bake."});
    add("Bean soup", "Soups", {"beans"});
    add("Bean soup", "Soups, Quick", {"more beans", "water"});
    // A failing ASSERT leaves only this helper; the test that called it goes on with an incomplete
    // database.
    ASSERT_EQ(db::WriteIndex(test_support::Locked(dir_), index).Text(), "");
    ASSERT_EQ(db::RebuildCategoryFile(test_support::Locked(dir_)).Text(), "");
    ASSERT_EQ(db::CreateMenuFile(test_support::LockedFor(dir_ + "Lunch.MNU"), dir_ + "Lunch.MNU", "Lunch").Text(), "");
    // The entries are deliberately not in title order, so that listing the menu can show that its
    // own order is kept. 'Gone' has a key far beyond the 45 bytes of text, which no index record
    // can match.
    ASSERT_EQ(db::AppendMenuEntries(test_support::LockedFor(dir_ + "Lunch.MNU"), dir_ + "Lunch.MNU", {index[2], index[0], {"Gone", "", 999999, 3}}).Text(), "");
    // Kept for DropGoneEntry and for tests that write an extended index.
    index_ = index;
  }

  // Lunch without its entry of a recipe no longer in the index: a database check accepts.
  void DropGoneEntry() {
    // Creating the menu under the existing name starts it afresh with no entries, so the append
    // that follows leaves two entries rather than five.
    ASSERT_EQ(db::CreateMenuFile(test_support::LockedFor(dir_ + "Lunch.MNU"), dir_ + "Lunch.MNU", "Lunch").Text(), "");
    ASSERT_EQ(db::AppendMenuEntries(test_support::LockedFor(dir_ + "Lunch.MNU"), dir_ + "Lunch.MNU", {index_[2], index_[0]}).Text(), "");
  }

  // Starts plumoctl without waiting for it, for tests that act while it runs. The output always
  // goes to the same two files, so a second program running at the same time needs files of its
  // own. Pass withDir as false when the arguments name the directory themselves or the default is
  // being tested.
  pid_t Start(const std::vector<std::string>& args, bool withDir = true) {
    std::vector<std::string> all = {PLUMO_PLUMOCTL_EXE};
    if (withDir) {
      all.push_back("--dir");
      all.push_back(dir_);
    }
    all.insert(all.end(), args.begin(), args.end());
    return test_support::SpawnToFiles(all, io_ + "out", io_ + "err");
  }

  // Waits for the program before reading its files, so the output is complete. It reaps the
  // process, so call it once for each Start.
  Result Finish(pid_t pid) {
    Result r;
    int status = 0;
    // A pid of -1 from a failed start must not reach waitpid, which would take it to mean any
    // child.
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
    r.out = ReadFile(io_ + "out");
    r.err = ReadFile(io_ + "err");
    return r;
  }

  Result Ctl(const std::vector<std::string>& args, bool withDir = true) { return Finish(Start(args, withDir)); }

  // Names and sizes of the directory's files, to prove that nothing was written.
  std::string Snapshot() {
    // The contents go in as well as the sizes, so a rewrite of equal length shows up too. The lock
    // file is left out because taking the lock may create or change it without touching the
    // database. Subdirectories do not appear, as only regular files are listed.
    std::string s;
    for (const auto& name : platform::ListRegularFiles(dir_))
      if (name != "PLUMO.LCK") s += name + ":" + std::to_string(platform::FileSize(dir_ + name)) + ":" + ReadFile(dir_ + name) + "\n";
    return s;
  }

  // Both end in a slash, so file names are appended directly.
  std::string dir_, io_;
  std::vector<db::RecipeRecord> index_;
};

TEST_F(DbCommands, CheckAcceptsASoundDatabase) {
  MakeDatabase();
  // A menu entry whose recipe the index does not hold is a violation, named by menu and entry.
  Result r = Ctl({"check"});
  // Violations alone make the exit status 1, even though check itself ran to its end.
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(r.out, "Lunch.MNU: entry 3: key 999999 is not the key of any PLUMO.IDX record\n"
                   "check: 3 recipes, 1 menus (3 entries, 1 not in the index), 1 violations\n"
                   "check: the index does not account for the database; 'plumoctl salvage' builds it again "
                   "from the menus and the texts of PLUMO.DRC\n");
  // With the unmatched entry gone the same three recipes pass, which shows that it was the only
  // violation.
  DropGoneEntry();
  r = Ctl({"check"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "check: 3 recipes, 1 menus (2 entries, 0 not in the index), 0 violations\n");
  EXPECT_EQ(r.err, "");

  // An empty directory is a sound, empty database, and check creates nothing in it.
  std::filesystem::remove_all(dir_);
  // The directory is made again under the same path, since the fixture passes that path to each
  // command.
  std::filesystem::create_directory(dir_);
  r = Ctl({"check"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // Not even the lock file may appear.
  EXPECT_TRUE(platform::ListRegularFiles(dir_).empty());
}

TEST_F(DbCommands, CheckReportsEachPlantedFault) {
  // The offsets used by the cases follow the 130-byte record: title length at 0, title from 1,
  // categories length at 61, text offset at 122 and text length at 126. Helpers count records from
  // 0 and messages from 1, so record 2 is reported as record 3. In a menu file record 0 is the
  // header, so there the record number equals the entry number.
  const std::string idx = "PLUMO.IDX";
  // Each case breaks one rule on a fresh database. Three stray bytes after three records give 3 *
  // 130 + 3 = 393. Shortening the first text from 19 to 18 leaves it ending in CR alone, and
  // writing a space at byte 43 turns the last CR LF of the 45-byte text file into a lone LF. The
  // text offset doubles as the recipe's key, so setting the third one to 19 repeats the second
  // record's key.
  struct Case {
    const char* what;
    std::function<void(const std::string& dir)> plant;
    // Written without its newline, which the comparison adds so that the message has to end there.
    std::string line;  // expected among the output lines
  } cases[] = {
      {"index size", [&](const std::string& d) { AppendFile(d + idx, "xyz"); },
       "PLUMO.IDX: size 393 is not a multiple of 130 (a partial record of 3 bytes at the end)"},
      {"title order", [&](const std::string& d) { PatchRecord(d + idx, 0, 1, "X"); },
       "PLUMO.IDX: record 2: title 'Bean soup' sorts before record 1's 'Xpple pie'"},
      {"title length", [&](const std::string& d) { PatchRecord(d + idx, 2, 0, "\x3d"); },
       "PLUMO.IDX: record 3: title length 61 above 60"},
      {"categories length", [&](const std::string& d) { PatchRecord(d + idx, 1, 61, "\xff"); },
       "PLUMO.IDX: record 2: categories length 255 above 60"},
      {"text past the end", [&](const std::string& d) { SetInt32(d + idx, 2, 126, 1000); },
       "PLUMO.IDX: record 3: text at 26 of length 1000 lies outside PLUMO.DRC (45 bytes)"},
      {"negative offset", [&](const std::string& d) { SetInt32(d + idx, 0, 122, -4); },
       "PLUMO.IDX: record 1: text at -4 of length 19 lies outside PLUMO.DRC (45 bytes)"},
      {"text missing", [&](const std::string& d) { std::filesystem::remove(d + "PLUMO.DRC"); },
       "PLUMO.IDX: record 1: text at 0 of length 19 lies outside PLUMO.DRC (0 bytes)"},
      {"text without CR LF", [&](const std::string& d) { SetInt32(d + idx, 0, 126, 18); },
       "PLUMO.IDX: record 1: text does not end in CR LF"},
      {"text ending in a lone LF", [&](const std::string& d) { PatchRecord(d + "PLUMO.DRC", 0, 43, " \n"); },
       "PLUMO.IDX: record 3: text does not end in CR LF"},
      {"key twice", [&](const std::string& d) { SetInt32(d + idx, 2, 122, 19); },
       "PLUMO.IDX: record 3: key 19 is also the key of record 2"},
      {"menu entry title length", [&](const std::string& d) { PatchRecord(d + "Lunch.MNU", 2, 0, "\x3e"); },
       "Lunch.MNU: entry 2: title length 62 above 60"},
      {"menu entry categories length", [&](const std::string& d) { PatchRecord(d + "Lunch.MNU", 3, 61, "\xc8"); },
       "Lunch.MNU: entry 3: categories length 200 above 60"},
      {"menu name length", [&](const std::string& d) { PatchRecord(d + "Lunch.MNU", 0, 0, "\x40"); },
       "Lunch.MNU: header: name length 64 above 60"},
      {"3menu3 left", [&](const std::string& d) { db::WriteMenuHeader(test_support::LockedFor(d + "Lunch.MNU"), d + "Lunch.MNU", "Lunch", "3menu3"); },
       "Lunch.MNU: tagged 3menu3 (a rebuild did not finish)"},
      {"temporary index", [&](const std::string& d) { WriteFile(d + "T PLUMO.IDX", ""); },
       "T PLUMO.IDX: temporary file left behind"},
      {"temporary menu", [&](const std::string& d) { db::CreateMenuFile(test_support::LockedFor(d + "TEMP M.MNU"), d + "TEMP M.MNU", "Lunch"); },
       "TEMP M.MNU: temporary file left behind"},
      {"journaled rewrite", [&](const std::string& d) { db::CreateMenuFile(test_support::LockedFor(d + "TEMP M1.MNU"), d + "TEMP M1.MNU", "Lunch"); },
       "TEMP M1.MNU: temporary file left behind"},
      {"unfinished journal", [&](const std::string& d) { WriteFile(d + "PLUMO.JNL", "partial"); },
       "PLUMO.JNL: temporary file left behind"},
      {"temporary category file", [&](const std::string& d) { WriteFile(d + "CAT T.MNU", "x\r\n"); },
       "CAT T.MNU: temporary file left behind"},
      {"category upper case", [&](const std::string& d) { AppendFile(d + "PLUMO.CAT", "Fish\r\n"); },
       "PLUMO.CAT: line 5: 'Fish' is not lower case"},
      {"category twice", [&](const std::string& d) { AppendFile(d + "PLUMO.CAT", "pies\r\n"); },
       "PLUMO.CAT: line 5: 'pies' repeats line 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starting from an empty directory keeps faults from piling up, and makes the appended texts
    // begin at offset 0 again, as the expected messages require.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directory(dir_);
    MakeDatabase();
    c.plant(dir_);
    Result r = Ctl({"check"});
    EXPECT_EQ(r.status, 1);
    // This line ties the result to the planted fault. The status and the summary cannot do so,
    // because Lunch still holds its unmatched entry, a violation in itself. One fault may also
    // cause further lines, so only the presence of this one is required.
    EXPECT_NE(r.out.find(c.line + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" violations\n"), std::string::npos) << "summary line: " << r.out;
    // The leading space keeps a count such as 10 from matching.
    EXPECT_EQ(r.out.find(" 0 violations"), std::string::npos);
  }
}

TEST_F(DbCommands, CheckAfterRecoveryOfALeftOverFile) {
  // check reports left-overs; any other command removes them first under the lock.
  MakeDatabase();
  // Without this the unmatched entry would add one to the violations counted below and keep the
  // final check from passing.
  DropGoneEntry();
  // Even an empty file under one of these names counts as one violation, so the expected total is
  // the number of names.
  for (const auto& name : db::TemporaryFileNames()) WriteFile(dir_ + name, "");
  Result r = Ctl({"check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(std::to_string(db::TemporaryFileNames().size()) + " violations"), std::string::npos)
      << r.out;
  // This command is here for its side effect: it removes the planted files, so the second check
  // finds none.
  EXPECT_EQ(Ctl({"menus"}).status, 0);
  r = Ctl({"check"});
  EXPECT_EQ(r.status, 0) << r.out;
}

// Another plumoctl command holds the lock (plain, unmarked): writers wait for it and say so, and
// so does check, which takes the shared lock so as not to report the writer's temporaries.
TEST_F(DbCommands, WritersAndCheckWaitForAnotherCommand) {
  MakeDatabase();
  for (const std::vector<std::string>& args : {std::vector<std::string>{"new-menu", "Later"},
                                               std::vector<std::string>{"check"}}) {
    SCOPED_TRACE(args[0]);
    // Another writing command: it holds the lock and its mark says so.
    db::LockOptions asCommand;
    // The holder only has to keep the lock; it should not run a recovery of its own when taking
    // it.
    asCommand.recover = false;
    // Held through a pointer so that the lock can be released in the middle of the loop body.
    auto lock = std::make_unique<db::LockedDirectory>(dir_, asCommand);
    ASSERT_TRUE(lock->ok());
    pid_t pid = Start(args);
    // The message is awaited first, since the program needs time to start and reach the lock.
    test_support::WaitFor([&] { return !ReadFile(io_ + "err").empty(); });
    EXPECT_NE(ReadFile(io_ + "err").find("waiting for another program"), std::string::npos);
    // The message alone would not prove a wait; the process must also be found sleeping.
    EXPECT_TRUE(test_support::WaitUntilAsleep(pid)) << "no wait on the lock";
    int status = 0;
    // With WNOHANG a result of 0 means the child is still running. It is not reaped by this, so
    // Finish can still collect its status.
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "it went on while the lock was held";
    lock.reset();
    Result r = Finish(pid);
    // A normal exit is enough here: check ends with 1 because of the unmatched entry in Lunch,
    // while new-menu should succeed.
    EXPECT_NE(r.status, -1) << r.err;
  }
  EXPECT_TRUE(platform::FileExists(dir_ + "Later.MNU"));
}

// A running plumo holds the lock for its whole run: writers end at once with the message and
// write nothing, --wait makes them wait until it ends, and readers read meanwhile.
TEST_F(DbCommands, AgainstARunningPlumoWritersFailFastOrWaitAndReadersRead) {
  MakeDatabase();
  db::LockOptions asPlumo;
  // The test must not block if the directory is unexpectedly locked; the assertion on ok() then
  // reports it.
  asPlumo.wait = db::LockWait::kNever;
  // This is what makes the commands treat the holder as a running plumo, with immediate refusal
  // and a message of its own, instead of waiting as they do for another command.
  asPlumo.desktop = true;
  auto plumo = std::make_unique<db::LockedDirectory>(dir_, asPlumo);
  ASSERT_TRUE(plumo->ok()) << plumo->error();
  // Taken once the lock is held, so that differences found later come from the commands run
  // against it.
  const std::string before = Snapshot();
  // Search belongs in this list: it is refused like the commands that change menus or categories.
  const std::vector<std::vector<std::string>> writers = {
      {"new-menu", "Later"}, {"rename-menu", "Lunch", "Dinner"}, {"delete-menu", "Lunch"},
      {"search", "--title", "soup"}, {"rebuild"}, {"delete-category", "soups"}};
  for (const auto& args : writers) {
    SCOPED_TRACE(args[0]);
    Result r = Ctl(args);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("the database in " + dir_ + " is in use by a running plumo"), std::string::npos) << r.err;
  }
  EXPECT_EQ(Snapshot(), before) << "a command wrote while plumo held the database";
  // Readers read; the export only reads the database, so it writes its file meanwhile.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"list"}, std::vector<std::string>{"menus"},
                                               std::vector<std::string>{"show", "1"}}) {
    Result r = Ctl(args);
    EXPECT_EQ(r.status, 0) << args[0] << ": " << r.err;
    EXPECT_FALSE(r.out.empty()) << args[0];
  }
  Result exported = Ctl({"export", "Lunch", io_ + "x.txt"});  // its entry 'Gone' has no text: exit 1
  EXPECT_EQ(exported.err.find("in use"), std::string::npos) << exported.err;
  // The unmatched entry makes the export end with 1, but the recipes that do have a text must
  // still be in the file.
  EXPECT_NE(ReadFile(io_ + "x.txt").find("Apple pie"), std::string::npos);
  EXPECT_EQ(Snapshot(), before);

  // Started directly rather than through Start, because the list command run further down writes
  // to the fixture's usual output files while this one is still waiting.
  const pid_t pid = test_support::SpawnToFiles({PLUMO_PLUMOCTL_EXE, "--dir", dir_, "--wait", "new-menu", "Later"},
                                               io_ + "wait-out", io_ + "wait-err");
  test_support::WaitFor([&] { return !ReadFile(io_ + "wait-err").empty(); });
  EXPECT_NE(ReadFile(io_ + "wait-err").find("waiting until the running plumo leaves"), std::string::npos)
      << ReadFile(io_ + "wait-err");
  EXPECT_TRUE(test_support::WaitUntilAsleep(pid)) << "no wait on the lock";
  EXPECT_EQ(Ctl({"list"}).status, 0) << "list reads while a writer waits";
  int status = 0;
  // Checked after the list command, so the reader has neither ended the wait nor let the writer
  // past the lock.
  EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "--wait went on while plumo held the lock";
  EXPECT_FALSE(platform::FileExists(dir_ + "Later.MNU"));
  // Releasing the lock is the only thing that lets the waiting command finish, so it must come
  // before the blocking waitpid.
  plumo.reset();
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(io_ + "wait-err");
  EXPECT_TRUE(platform::FileExists(dir_ + "Later.MNU"));
}

// A journal that cannot be read stops every command that recovers, before anything is written
// or deleted: the message names the journal and the reason, and the exit is not 0.
TEST_F(DbCommands, AnUnreadableJournalStopsTheCommands) {
  MakeDatabase();
  // A directory in the journal's place makes reading fail even for root, which removing the read
  // permission would not.
  ASSERT_EQ(::mkdir((dir_ + "PLUMO.JNL").c_str(), 0755), 0);
  // A file that a recovery would deal with. It is part of the snapshot, so deleting or changing it
  // would show at the end.
  WriteFile(dir_ + "TEMP M1.MNU", "a journaled rewrite");
  const std::string before = Snapshot();
  // The list command is included because it stops at the journal as well, although it only reads.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"new-menu", "Later"},
                                               std::vector<std::string>{"rebuild"}, std::vector<std::string>{"list"}}) {
    Result r = Ctl(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_NE(r.err.find(dir_ + "PLUMO.JNL: cannot be read: "), std::string::npos) << args[0] << ": " << r.err;
  }
  EXPECT_EQ(Snapshot(), before);
}

// On a read-only folder (a read-only bind mount in a mount namespace of its own) the reading
// commands read, with the shared lock of an existing lock file or without one, and a writer says
// why it cannot lock.
TEST_F(DbCommands, ReadersReadAReadOnlyFolder) {
  MakeDatabase();
  // The script below joins its commands with &&, so check has to exit with 0, which it does not
  // while Lunch holds the unmatched entry.
  DropGoneEntry();
  // Tries the mounts alone first, as they need privileges the test run may lack. The directory is
  // bound onto itself and then remounted, since the read-only flag takes effect in the second
  // step. The mounts vanish with the namespace, so the directory stays writable for the test
  // itself.
  const test_support::ProgramRun probe =
      test_support::RunProgram({"/usr/bin/unshare", "-m", "sh", "-c", "mount --bind " + dir_ + " " + dir_ +
                                                              " && mount -o remount,bind,ro " + dir_});
  if (probe.status != 0) GTEST_SKIP() << "no mount namespace with a read-only bind mount here: " << probe.err;
  // The round with the lock file comes first, because the other one deletes it and nothing puts it
  // back.
  for (const bool withLockFile : {true, false}) {
    SCOPED_TRACE(withLockFile ? "PLUMO.LCK there" : "no PLUMO.LCK");
    if (!withLockFile) ::unlink((dir_ + "PLUMO.LCK").c_str());
    const std::string ctl = std::string(PLUMO_PLUMOCTL_EXE) + " --dir " + dir_;
    // READ is printed only if all the reading commands before it succeeded. The writer comes last,
    // so the script's exit status is the writer's. The export goes to the other directory, which
    // stays writable, and must overwrite because the second round finds the first round's file.
    const std::string script = "mount --bind " + dir_ + " " + dir_ + " && mount -o remount,bind,ro " + dir_ +
                               " && " + ctl + " list && " + ctl + " menus && " + ctl + " show 1 && " + ctl +
                               " check && " + ctl + " export Lunch " + io_ + "ro.txt --if-exists overwrite" +
                               " && echo READ && " + ctl + " new-menu Later";
    const test_support::ProgramRun r = test_support::RunProgram({"/usr/bin/unshare", "-m", "sh", "-c", script});
    EXPECT_NE(r.out.find("READ\n"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("Apple pie"), std::string::npos) << r.out;
    EXPECT_NE(r.status, 0) << "a writer went on";
    EXPECT_NE(r.err.find("PLUMO.LCK: Read-only file system"), std::string::npos) << r.err;
    // The lock file is neither created nor removed by the run.
    EXPECT_EQ(platform::FileExists(dir_ + "PLUMO.LCK"), withLockFile);
    EXPECT_NE(ReadFile(io_ + "ro.txt").find("Apple pie"), std::string::npos) << "the export wrote nothing";
  }
}

// Readers never create the lock file, and read a folder they cannot write.
TEST_F(DbCommands, ReadersCreateNoLockFile) {
  // Building the database takes the lock and can leave a lock file, so it is deleted before the
  // readers run.
  MakeDatabase();
  ::unlink((dir_ + "PLUMO.LCK").c_str());
  for (const char* command : {"list", "menus", "check"}) {
    Result r = Ctl({command});
    // Only a normal exit is asked for, since check ends with 1 on this database.
    EXPECT_NE(r.status, -1) << command << ": " << r.err;
    EXPECT_FALSE(platform::FileExists(dir_ + "PLUMO.LCK")) << command << " created the lock file";
  }
  // The counterpart: a writer does create the file, so its absence above is due to the commands
  // being readers.
  EXPECT_EQ(Ctl({"new-menu", "Later"}).status, 0);
  EXPECT_TRUE(platform::FileExists(dir_ + "PLUMO.LCK")) << "a writer takes the lock";
}

TEST_F(DbCommands, ListMenusAndShow) {
  MakeDatabase();
  Result r = Ctl({"list"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1\tApple pie\n2\tBean soup\n3\tBean soup\n");
  // A menu can be given by its name or by its file name, with the same result.
  for (const char* menu : {"Lunch", "Lunch.MNU"}) {
    r = Ctl({"list", menu});
    EXPECT_EQ(r.status, 0) << r.err;
    // The order is that of the menu's entries. 'Gone' is listed although the index lacks it,
    // because the entry carries its own title.
    EXPECT_EQ(r.out, "1\tBean soup\n2\tApple pie\n3\tGone\n") << menu;
  }
  ASSERT_EQ(db::CreateMenuFile(test_support::LockedFor(dir_ + "EMPTY.MNU"), dir_ + "EMPTY.MNU", "nothing yet").Text(), "");
  r = Ctl({"menus"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The columns are menu name, file name and number of entries, and an entry missing from the
  // index counts too. The lines are not ordered by menu name: 'Lunch' would come before 'nothing
  // yet'.
  EXPECT_EQ(r.out, "nothing yet\tEMPTY.MNU\t0\nLunch\tLunch.MNU\t3\n");

  r = Ctl({"show", "1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "     title: Apple pie\ncategories: Desserts, Pies\n2 apples\n\nBake.\n");
  r = Ctl({"show", "Bean soup"});  // the first record with that title
  EXPECT_EQ(r.out, "     title: Bean soup\ncategories: Soups\nbeans\n");
  r = Ctl({"show", "3"});
  EXPECT_EQ(r.out, "     title: Bean soup\ncategories: Soups, Quick\nmore beans\nwater\n");

  // Titles are code page 437 bytes: printed as UTF-8 (a NUL as a space), or with --raw as they stand.
  auto index = index_;
  // The lengths are given because the strings contain a NUL, at which a plain literal would end:
  // the title has 3 + 1 + 3 = 7 bytes. The title sorts last, so appending it keeps the index in
  // order, and the text length 0 makes an empty text.
  index.push_back({std::string("Nul\0\x82t\xE9", 7), std::string("a\0b", 3), 0, 0});
  ASSERT_EQ(db::WriteIndex(test_support::Locked(dir_), index).Text(), "");
  r = Ctl({"list", "--raw"});
  // Three lines of 12 bytes and one of 2 + 7 + 1 make 46. The length has to be explicit for the
  // comparison to reach past the NUL.
  EXPECT_EQ(r.out, std::string("1\tApple pie\n2\tBean soup\n3\tBean soup\n4\tNul\0\x82t\xE9\n", 46));
  r = Ctl({"show", "4", "--raw"});
  EXPECT_EQ(r.out, std::string("     title: Nul\0\x82t\xE9\ncategories: a\0b\n", 36));
  r = Ctl({"list"});
  // In code page 437 the byte 82 is e acute and E9 is capital theta.
  EXPECT_EQ(r.out, "1\tApple pie\n2\tBean soup\n3\tBean soup\n4\tNul \u00e9t\u0398\n");
  r = Ctl({"show", "4"});
  EXPECT_EQ(r.out, "     title: Nul \u00e9t\u0398\ncategories: a b\n");
}

TEST_F(DbCommands, ShowPrintsWhatExistsAndSaysWhatIsMissing) {
  MakeDatabase();
  // The text of record 3 starts at byte 26 and is 19 bytes long; cut the file inside it.
  std::filesystem::resize_file(dir_ + "PLUMO.DRC", 40);
  Result r = Ctl({"show", "3"});
  EXPECT_EQ(r.status, 1);
  // Of the third text 40 - 26 = 14 bytes are left: "more beans" with its CR LF takes 12, and the
  // remaining "wa" is an unfinished line that is not printed.
  EXPECT_EQ(r.out, "     title: Bean soup\ncategories: Soups, Quick\nmore beans\n");
  EXPECT_NE(r.err.find("PLUMO.DRC"), std::string::npos) << r.err;
  std::filesystem::remove(dir_ + "PLUMO.DRC");
  r = Ctl({"show", "1"});
  EXPECT_EQ(r.status, 1);
  // Title and categories come from the index, so they are printed even with the text file gone.
  EXPECT_EQ(r.out, "     title: Apple pie\ncategories: Desserts, Pies\n");
  EXPECT_NE(r.err.find("PLUMO.DRC: No such file or directory"), std::string::npos) << r.err;
}

TEST_F(DbCommands, NewRenameAndDeleteMenus) {
  MakeDatabase();
  Result r = Ctl({"new-menu", "Chicken soup"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The file name is built from the first eight characters without the space, and is printed so
  // that the caller learns it.
  EXPECT_EQ(r.out, "Chickens.MNU\n");
  r = Ctl({"new-menu", "Chicken soups"});
  // This name shortens to "Chickens" as well, which is taken, so a numbered name is used instead.
  // The header still holds the full menu name.
  EXPECT_EQ(r.out, "MENU2.MNU\n");
  auto header = db::IsMenuFile(dir_ + "MENU2.MNU");
  ASSERT_TRUE(header);
  EXPECT_EQ(header->name, "Chicken soups");

  // Renaming with the name unchanged still moves the menu: its old file exists meanwhile.
  r = Ctl({"rename-menu", "Lunch", "Lunch"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "MENU3.MNU\n");
  EXPECT_FALSE(platform::FileExists(dir_ + "Lunch.MNU"));
  r = Ctl({"rename-menu", "MENU3.MNU", "Brunch at noon"});
  EXPECT_EQ(r.out, "Brunchat.MNU\n");
  EXPECT_EQ(db::IsMenuFile(dir_ + "Brunchat.MNU")->name, "Brunch at noon");
  // The unmatched entry moves along with the other two; renaming does not drop it.
  EXPECT_EQ(db::ReadMenuEntries(dir_ + "Brunchat.MNU").size(), 3u) << "the entries stay";

  r = Ctl({"delete-menu", "Brunch at noon"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(platform::FileExists(dir_ + "Brunchat.MNU"));
  EXPECT_EQ(Ctl({"list"}).out, "1\tApple pie\n2\tBean soup\n3\tBean soup\n") << "no recipe is deleted";
  // The unmatched entry went with the deleted menu, and the two menus left are empty, so no
  // violation remains.
  EXPECT_EQ(Ctl({"check"}).status, 0);
}

TEST_F(DbCommands, AmbiguousMenuNamesNeedTheFileName) {
  MakeDatabase();
  // A second file whose header holds the same menu name, so the name alone no longer picks one
  // menu.
  ASSERT_EQ(db::CreateMenuFile(test_support::LockedFor(dir_ + "MENU2.MNU"), dir_ + "MENU2.MNU", "Lunch").Text(), "");
  Result r = Ctl({"delete-menu", "Lunch"});
  EXPECT_EQ(r.status, 1);
  // The refusal lists both files, which gives the user the names to choose from, and neither is
  // deleted.
  EXPECT_NE(r.err.find("Lunch.MNU, MENU2.MNU"), std::string::npos) << r.err;
  EXPECT_TRUE(platform::FileExists(dir_ + "MENU2.MNU"));
  EXPECT_TRUE(platform::FileExists(dir_ + "Lunch.MNU"));
  EXPECT_EQ(Ctl({"delete-menu", "MENU2.MNU"}).status, 0);
  EXPECT_FALSE(platform::FileExists(dir_ + "MENU2.MNU"));
}

TEST_F(DbCommands, UnusableArgumentsWriteNothing) {
  MakeDatabase();
  const std::string before = Snapshot();
  // Status 2 stands for a command line that is wrong in itself, and 1 for a well-formed request
  // the database cannot meet. The 57 letters are one above the limit of 56, recipe 4 is one past
  // the last, and 'apple pie' shows that titles are matched with their case.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // expected in standard error
  } cases[] = {
      {{"list", "Supper"}, 1, "Supper: no menu of that name or file name"},
      {{"list", "a", "b"}, 2, "unexpected argument 'b'"},
      {{"show"}, 2, "usage: plumoctl show RECIPE"},
      {{"show", "4"}, 1, "no recipe numbered or titled '4'"},
      {{"show", "apple pie"}, 1, "no recipe numbered or titled 'apple pie'"},
      {{"new-menu"}, 2, "usage: plumoctl new-menu NAME"},
      {{"new-menu", "   "}, 2, "must not be blank"},
      {{"new-menu", std::string(57, 'm')}, 2, "at most 56 characters"},
      {{"new-menu", "tab\there"}, 2, "printable characters"},
      {{"new-menu", "two", "words"}, 2, "unexpected argument 'words'"},
      {{"rename-menu", "Lunch"}, 2, "which new name?"},
      {{"rename-menu", "Lunch", ""}, 2, "must not be blank"},
      {{"rename-menu", "Supper", "Dinner"}, 1, "Supper: no menu of that name or file name"},
      {{"delete-menu"}, 2, "which menu?"},
      {{"delete-menu", "PLUMO.IDX"}, 1, "no menu of that name or file name"},
      {{"check", "extra"}, 2, "unexpected argument 'extra'"},
      {{"menus", "extra"}, 2, "unexpected argument 'extra'"},
      {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    Result r = Ctl(c.args);
    EXPECT_EQ(r.status, c.status) << line << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << line << "\n" << r.err;
    // Errors go to standard error only, so a script reading the output gets nothing from a failed
    // command.
    EXPECT_EQ(r.out, "") << line;
  }
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(DbCommands, HelpAndFailuresNameThePath) {
  for (const char* command : {"check", "list", "menus", "show", "new-menu", "rename-menu", "delete-menu"}) {
    Result r = Ctl({command, "--help"});
    EXPECT_EQ(r.status, 0) << command;
    // Searching backwards from position 0 can match only there, so the output has to begin with
    // the usage line.
    EXPECT_EQ(r.out.rfind(std::string("usage: plumoctl ") + command, 0), 0u) << r.out;
  }
  // The directory is given by hand, so the fixture's own --dir is left out.
  Result r = Ctl({"--dir", "/nonexistent-plumo", "list"}, false);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("/nonexistent-plumo: No such file or directory"), std::string::npos) << r.err;

  // A PLUMO_HOME that names no directory is refused, not replaced by plumoctl's own directory.
  const char* outer = std::getenv("PLUMO_HOME");
  // Copied, because the pointer from getenv may no longer be valid once setenv changes the
  // variable.
  const std::string saved = outer ? outer : "";
  ::setenv("PLUMO_HOME", "/nonexistent-plumo-home", 1);
  r = Ctl({"new-menu", "Soup"}, false);
  // Put back right after the run, as the variable is inherited by the programs started later. A
  // variable that was not set is removed again, not left empty.
  if (outer) ::setenv("PLUMO_HOME", saved.c_str(), 1); else ::unsetenv("PLUMO_HOME");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("PLUMO_HOME=/nonexistent-plumo-home: No such file or directory"), std::string::npos) << r.err;
  EXPECT_FALSE(platform::FileExists(std::filesystem::path(PLUMO_PLUMOCTL_EXE).parent_path() / "Soup.MNU"));

  // An index that cannot be read: every reader says which file and why.
  std::filesystem::create_directory(dir_ + "PLUMO.IDX");
  // The database directory is otherwise empty in this test; a directory in the index's place makes
  // reading it fail for root as well.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"list"}, {"show", "1"}}) {
    r = Ctl(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_NE(r.err.find(dir_ + "PLUMO.IDX: Is a directory"), std::string::npos) << args[0] << ": " << r.err;
  }
  r = Ctl({"check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("PLUMO.IDX: Is a directory"), std::string::npos) << r.err;
  // A menu file name that cannot be created.
  std::filesystem::remove(dir_ + "PLUMO.IDX");
  std::filesystem::create_directory(dir_ + "Soup.MNU");
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // The permission check uses the real user, so under root the case is passed over.
  if (::access(dir_.c_str(), W_OK) != 0) {  // root writes anyway; the case then cannot be made
    r = Ctl({"new-menu", "Soup"});
    EXPECT_NE(r.status, 0);
  }
  // Write permission is needed again, or TearDown could not empty the directory.
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
}

TEST(GendbTool, SameSeedSameBytesAndASoundDatabase) {
  const std::string tool = std::string(PLUMO_TOOLS_DIR) + "/gendb_tool";
  if (::access(tool.c_str(), X_OK) != 0) GTEST_SKIP() << tool << " is not built";
  // Two directories share a seed and the third has another: the first pair must match byte for
  // byte, while the third must differ, which shows that the seed is really used.
  std::string dirs[3] = {MakeTempDir("gendb"), MakeTempDir("gendb"), MakeTempDir("gendb")};
  auto run = [&](const std::string& dir, const char* seed) {
    std::string cmd = tool + " " + dir + " --recipes 3000 --menus 3 --entries 50 --seed " + seed +
                      " --plant zanzibar --fraction 0.25 > /dev/null";
    return std::system(cmd.c_str());
  };
  ASSERT_EQ(run(dirs[0], "5"), 0);
  ASSERT_EQ(run(dirs[1], "5"), 0);
  ASSERT_EQ(run(dirs[2], "6"), 0);
  // Joins names and contents into one string, so a missing or renamed file shows up as well as
  // changed bytes.
  auto files = [](const std::string& dir) {
    std::string all;
    for (const auto& name : platform::ListRegularFiles(dir)) all += name + "\n" + ReadFile(dir + name);
    return all;
  };
  EXPECT_EQ(files(dirs[0]), files(dirs[1]));
  EXPECT_NE(files(dirs[0]), files(dirs[2]));

  db::CheckReport report = db::CheckDatabase(dirs[0]);
  // The message is evaluated only when the expectation fails, so the first element is not touched
  // while the list is empty.
  EXPECT_TRUE(report.violations.empty()) << report.violations[0];
  EXPECT_EQ(report.recipes, 3000);
  EXPECT_EQ(report.menus, 3);
  // 3 menus of 50 entries each.
  EXPECT_EQ(report.menuEntries, 150);
  EXPECT_EQ(report.entriesNotInIndex, 0);
  auto index = db::ReadIndex(dirs[0]);
  int planted = 0, duplicates = 0;
  for (size_t i = 0; i < index.size(); ++i) {
    std::string text;
    ASSERT_TRUE(db::ReadRecipeBytes(dirs[0], index[i], text));
    planted += text.find("zanzibar") != std::string::npos;
    // Comparing neighbours is enough to find repeated titles, because the sound index just checked
    // is in title order.
    duplicates += i > 0 && index[i].title == index[i - 1].title;
    size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    EXPECT_GE(lines, 10u);
    EXPECT_LE(lines, 60u);
  }
  // A quarter of 3000 recipes is 750; the bounds leave 150 on either side, as the share need not
  // be met exactly.
  EXPECT_GT(planted, 600);
  EXPECT_LT(planted, 900);
  EXPECT_GT(duplicates, 0);
  db::CategoryList cats;
  db::LoadCategoryList(test_support::Locked(dirs[0]), cats);
  EXPECT_GT(cats.names.size(), 150u);
  EXPECT_LE(cats.names.size(), 200u);
  for (const auto& d : dirs) std::filesystem::remove_all(d);
}

}  // namespace
}  // namespace plumo::cli
