// Printing one recipe: the printed block byte for byte, the port targets (file, "|command",
// NUL), readiness of the parallel ports, damaged records and commands that end early.
#include "print/printer.h"

#include <gtest/gtest.h>
#include <linux/lp.h>
#include <stdlib.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "support/files.h"
#include "support/temp_dir.h"

namespace plumo::print {
namespace {

using test_support::ReadFile;
using test_support::ReadFileOr;
using test_support::TempDir;
using test_support::WriteFile;

// Sets one PLUMO_<port> variable for the life of the object.
class PortOverride {
 public:
  // The final argument 1 makes setenv replace a value already present, so a setting inherited from
  // the shell cannot leak into a test. The full name is kept because the destructor needs it
  // again.
  PortOverride(const char* name, const std::string& value) : name_(std::string("PLUMO_") + name) {
    ::setenv(name_.c_str(), value.c_str(), 1);
  }
  // Unsets the variable instead of restoring an earlier value. Overrides of one port therefore
  // must not nest: the end of the inner one would also end the outer one.
  ~PortOverride() { ::unsetenv(name_.c_str()); }

 private:
  std::string name_;
};

// Offset and length are stored unchecked, which lets the damaged-record cases pass negative or
// huge ranges.
db::RecipeRecord Record(const std::string& title, const std::string& categories, int32_t offset,
                        int32_t length) {
  db::RecipeRecord r;
  r.title = title;
  r.categories = categories;
  r.textOffset = offset;
  r.textLength = length;
  return r;
}

// Fits only records made with this title and these categories. "title" is padded to the ten
// characters of "categories" so that the colons line up.
const std::string kHeader = "     title: Pea soup\r\ncategories: soup, green\r\n";

TEST(PrintedBlock, HeaderLinesThenTheTextAsCrLfLines) {
  struct Case {
    const char* name;
    std::string text;
    std::string body;
  };
  // One rule gives all these bodies: CR is dropped, LF writes CR LF, and what follows the last LF
  // is discarded. "x\ry\r\r\n" thus loses three CRs and its LF yields "xy\r\n". The last row
  // passes the length 5 explicitly, since a plain literal would stop at its leading NUL.
  const Case cases[] = {
      {"empty text: the two header lines only", "", ""},
      {"stored CR LF lines", "Peas\r\nWater\r\n", "Peas\r\nWater\r\n"},
      {"blank lines print as empty lines", "a\r\n\r\n\r\nb\r\n", "a\r\n\r\n\r\nb\r\n"},
      {"bare LF ends a line too", "a\nb\n", "a\r\nb\r\n"},
      {"CR anywhere is dropped", "x\ry\r\r\n", "xy\r\n"},
      {"bytes after the last LF are not printed", "a\r\nunfinished", "a\r\n"},
      {"a text without any LF prints nothing of it", "no line end", ""},
      {"NUL and CP437 bytes pass as they are", std::string("\0\x82\xff\r\n", 5),
       std::string("\0\x82\xff\r\n", 5)},
  };
  // The record's range is 0, 0 although most texts are not empty: the text comes in as an argument
  // and the body must follow from it alone.
  const db::RecipeRecord r = Record("Pea soup", "soup, green", 0, 0);
  for (const Case& c : cases) {
    EXPECT_EQ(PrintedBlock(r, c.text), kHeader + c.body) << c.name;
  }
  // A line longer than 255 characters is printed whole.
  const std::string longLine(1000, 'x');
  EXPECT_EQ(PrintedBlock(r, longLine + "\r\n"), kHeader + longLine + "\r\n");
}

TEST(PortTargets, DevicesByDefaultAndTheEnvironmentOverrides) {
  const char* names[] = {"NUL", "LPT1", "LPT2", "LPT3", "COM1", "COM2"};
  const char* devices[] = {"/dev/null", "/dev/lp0", "/dev/lp1", "/dev/lp2", "/dev/ttyS0", "/dev/ttyS1"};
  // The array index is the port number: 0 is NUL, 1 to 3 are parallel, 4 and 5 serial. The
  // variable is removed first so that the defaults show whatever the environment holds.
  for (int port = 0; port <= 5; ++port) {
    ::unsetenv((std::string("PLUMO_") + names[port]).c_str());
    EXPECT_STREQ(PortName(static_cast<uint8_t>(port)), names[port]);
    EXPECT_EQ(PortTarget(static_cast<uint8_t>(port)), devices[port]);
  }
  // A number outside 0 to 5 falls back to the null device.
  EXPECT_EQ(PortTarget(9), "/dev/null");
  {
    // The leading bar comes back as part of the target, so telling a command from a file is left
    // to the user of the string.
    PortOverride o("COM2", "|lp -d office");
    EXPECT_EQ(PortTarget(5), "|lp -d office");
  }
  PortOverride empty("LPT1", "");
  EXPECT_EQ(PortTarget(1), "/dev/lp0");  // an empty value is no override
}

TEST(ParallelReadiness, OnlySelectedNotBusyNoErrorWithPaperIsReady) {
  struct Case {
    int status;
    bool ready;
  };
  // The busy and error bits are inverted: set means not busy and no error. Ready therefore needs
  // LP_PBUSY, LP_PSELECD and LP_PERRORP set and LP_POUTPA clear, which is why status 0 is not
  // ready.
  const Case cases[] = {
      {LP_PBUSY | LP_PSELECD | LP_PERRORP, true},
      {LP_PBUSY | LP_PSELECD | LP_PERRORP | LP_PACK, true},  // acknowledge is not looked at
      {LP_PSELECD | LP_PERRORP, false},                      // busy
      {LP_PBUSY | LP_PERRORP, false},                        // not selected (offline)
      {LP_PBUSY | LP_PSELECD, false},                        // error line active
      {LP_PBUSY | LP_PSELECD | LP_PERRORP | LP_POUTPA, false},  // out of paper
      {0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ParallelStatusReady(c.status), c.ready) << c.status;
}

// The text file is 27 bytes: the first recipe takes offsets 0 to 19, the second the 7 bytes from
// offset 20. The member initialisers run before the constructor body, so the directory and both
// texts exist when the file is written.
struct PrintFixture {
  PrintFixture() {
    // Two recipes end to end, as the text file holds them.
    WriteFile(dir / "PLUMO.DRC", first + second);
  }
  db::RecipeRecord First() const {
    return Record("Pea soup", "soup, green", 0, static_cast<int32_t>(first.size()));
  }
  db::RecipeRecord Second() const {
    return Record("Toast", "", static_cast<int32_t>(first.size()), static_cast<int32_t>(second.size()));
  }
  TempDir dir{"print"};
  std::string first = "Peas\r\n\r\nBoil them.\r\n";
  std::string second = "Bread\r\n";
};

// The second print must keep the first block, and empty categories still print their label and the
// space after it.
TEST(PrintRecipe, FileTargetIsAppendedToOneBlockPerRecipe) {
  PrintFixture f;
  const std::string out = f.dir / "printer.txt";
  PortOverride o("LPT1", out);
  EXPECT_EQ(PrintRecipe(f.dir.path(), f.First(), 1), PrintOutcome::kPrinted);
  EXPECT_EQ(PrintRecipe(f.dir.path(), f.Second(), 1), PrintOutcome::kPrinted);
  EXPECT_EQ(ReadFile(out),
            kHeader + "Peas\r\n\r\nBoil them.\r\n" + "     title: Toast\r\ncategories: \r\nBread\r\n");
}

TEST(PrintRecipe, PipeTargetHandsTheBlockToTheCommand) {
  PrintFixture f;
  const std::string out = f.dir / "piped.txt";
  // The quotes and the redirection need a shell. The file is read right after PrintRecipe returns,
  // so the call must wait for the command to finish.
  PortOverride o("COM1", "|cat > '" + out + "'");
  EXPECT_EQ(PrintRecipe(f.dir.path(), f.First(), 4), PrintOutcome::kPrinted);
  EXPECT_EQ(ReadFile(out), kHeader + "Peas\r\n\r\nBoil them.\r\n");
}

TEST(PrintRecipe, ACommandThatEndsEarlyOrFailsIsAFailedPrintNotTheEndOfTheProgram) {
  PrintFixture f;
  // A text far beyond a pipe's buffer: the write meets a closed pipe (SIGPIPE, then EPIPE).
  std::string big;
  // 40000 lines of 35 bytes make 1,400,000 bytes. A short text could fit into the pipe's buffer,
  // and the write would then succeed although nobody reads it.
  for (int i = 0; i < 40000; ++i) big += "a line of a very long recipe text\r\n";
  WriteFile(f.dir / "PLUMO.DRC", big);
  const db::RecipeRecord r = Record("Big", "", 0, static_cast<int32_t>(big.size()));
  {
    // "true" exits with 0, so the failure has to come from the interrupted write, not from the
    // exit status.
    PortOverride o("LPT2", "|true");
    EXPECT_EQ(PrintRecipe(f.dir.path(), r, 2), PrintOutcome::kFailed);
  }
  {
    // Here all input is read and the write succeeds; only the exit status 3 makes the print fail.
    PortOverride o("LPT2", "|cat > /dev/null; exit 3");
    EXPECT_EQ(PrintRecipe(f.dir.path(), r, 2), PrintOutcome::kFailed);
  }
  {
    // The same text with a command that reads it all and exits with 0 shows that size alone is no
    // failure.
    PortOverride o("LPT2", "|cat > /dev/null");
    EXPECT_EQ(PrintRecipe(f.dir.path(), r, 2), PrintOutcome::kPrinted);
  }
}

TEST(PrintRecipe, TargetsThatCannotBeOpened) {
  PrintFixture f;
  // The parent directory is missing, so even an open that creates files fails here.
  const std::string nowhere = f.dir / "no such dir/printer";
  for (const char* lpt : {"LPT1", "LPT2", "LPT3"}) {
    PortOverride o(lpt, nowhere);
    const uint8_t port = static_cast<uint8_t>(lpt[3] - '0');
    EXPECT_EQ(PrintRecipe(f.dir.path(), f.First(), port), PrintOutcome::kNotReady) << lpt;
  }
  // Serial ports are never checked for readiness: a target that fails is a failed print.
  for (const char* com : {"COM1", "COM2"}) {
    PortOverride o(com, nowhere);
    // Serial ports follow the three parallel ones: COM1 gives 1 + 3 = 4, COM2 gives 5.
    const uint8_t port = static_cast<uint8_t>(com[3] - '0' + 3);
    EXPECT_EQ(PrintRecipe(f.dir.path(), f.First(), port), PrintOutcome::kFailed) << com;
  }
  EXPECT_FALSE(test_support::Exists(nowhere));
}

TEST(PrintRecipe, AMissingPrinterDeviceIsNotReadyAndIsNeverCreated) {
  PrintFixture f;
  ::unsetenv("PLUMO_LPT3");
  // With a real device the outcome would depend on the printer's state.
  if (test_support::Exists("/dev/lp2")) GTEST_SKIP() << "this machine has a /dev/lp2";
  EXPECT_EQ(PrintRecipe(f.dir.path(), f.First(), 3), PrintOutcome::kNotReady);
  // Ordinary file targets are created on demand; a device path must not be, or a plain file would
  // take the device's place.
  EXPECT_FALSE(test_support::Exists("/dev/lp2"));
}

TEST(PrintRecipe, NulPrintsNothingAndSucceeds) {
  PrintFixture f;
  ::unsetenv("PLUMO_NUL");
  EXPECT_EQ(PrintRecipe(f.dir.path(), f.First(), 0), PrintOutcome::kPrinted);
  const std::string out = f.dir / "nul.txt";
  // With an override, port 0 delivers the whole block like the other ports; it prints nothing by
  // default only because its target is the null device.
  PortOverride o("NUL", out);
  EXPECT_EQ(PrintRecipe(f.dir.path(), f.First(), 0), PrintOutcome::kPrinted);
  EXPECT_EQ(ReadFile(out), kHeader + "Peas\r\n\r\nBoil them.\r\n");
}

TEST(PrintRecipe, DamagedRecordsPrintTheHeaderAndWhatTheTextFileHolds) {
  PrintFixture f;
  const std::string out = f.dir / "printer.txt";
  PortOverride o("LPT3", out);
  struct Case {
    const char* name;
    int32_t offset, length;
    std::string body;
  };
  // Ranges are measured against the 27 bytes of the fixture's file. The huge length is cut to
  // those 27, so both recipes print; the other rows yield no text, yet count as printed.
  const Case cases[] = {
      {"negative length", 0, -5, ""},
      {"huge length reads to the end of the file", 0, 0x7fffffff,
       "Peas\r\n\r\nBoil them.\r\nBread\r\n"},
      {"offset past the end", 100000, 10, ""},
      {"negative offset", -20, 10, ""},
  };
  for (const Case& c : cases) {
    // File targets are appended to, so the block of the previous case has to go first.
    std::remove(out.c_str());
    const db::RecipeRecord r = Record("Pea soup", "soup, green", c.offset, c.length);
    EXPECT_EQ(PrintRecipe(f.dir.path(), r, 3), PrintOutcome::kPrinted) << c.name;
    EXPECT_EQ(ReadFile(out), kHeader + c.body) << c.name;
  }
  // No text file at all: the two header lines still.
  std::remove((f.dir / "PLUMO.DRC").c_str());
  std::remove(out.c_str());
  EXPECT_EQ(PrintRecipe(f.dir.path(), f.First(), 3), PrintOutcome::kPrinted);
  EXPECT_EQ(ReadFileOr(out, "<none>"), kHeader);
}

// A print command runs beside the caller: starting it and polling it never wait for it. This
// one waits for a gate file before it reads its input, so the test decides when it may end.
TEST(PrintJob, ACommandIsStartedAndPolledWithoutWaitingForIt) {
  PrintFixture f;
  const std::string gate = f.dir / "gate", out = f.dir / "out.txt";
  PortOverride o("COM2", "|while [ ! -e '" + gate + "' ]; do sleep 0.01; done; cat > '" + out + "'");
  PrintJob job(f.dir.path(), f.First(), 5);
  // The gate file does not exist yet, so the command cannot have ended and false is certain, not a
  // matter of timing.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(job.Poll());  // each poll returns while it waits
  EXPECT_FALSE(job.ended());
  WriteFile(gate, "");
  // Wait must come after the gate is written, or it would block forever; the report and the output
  // file are read only once it returns.
  job.Wait();
  EXPECT_TRUE(job.ended());
  EXPECT_EQ(job.report().outcome, PrintOutcome::kPrinted);
  EXPECT_EQ(ReadFile(out), kHeader + "Peas\r\n\r\nBoil them.\r\n");
}

// What a failed print reports, for its message: the target, whether it was opened, the reason.
TEST(PrintJob, AFailureReportsItsTargetAndReason) {
  PrintFixture f;
  const std::string nowhere = f.dir / "no such dir/ttyS1";
  {
    PortOverride o("COM2", nowhere);
    PrintJob job(f.dir.path(), f.First(), 5);
    // A target that cannot be opened ends the job inside the constructor, so the report is
    // complete without Poll or Wait.
    EXPECT_TRUE(job.ended());
    EXPECT_EQ(job.report().outcome, PrintOutcome::kFailed);
    EXPECT_EQ(job.report().target, nowhere);
    EXPECT_FALSE(job.report().opened);
    EXPECT_EQ(job.report().error, ENOENT);
  }
  {
    // The same path on a parallel port fails the readiness check first and gives kNotReady instead
    // of kFailed.
    PortOverride o("LPT1", nowhere);
    PrintJob job(f.dir.path(), f.First(), 1);
    EXPECT_EQ(job.report().outcome, PrintOutcome::kNotReady);
  }
  // Neither command reads its input. "$$" is the shell's own process id, so the shell itself dies
  // of the signal and the report holds a signal, not an exit status.
  for (const char* command : {"|exit 3", "|kill -TERM $$"}) {
    SCOPED_TRACE(command);
    PortOverride o("COM1", command);
    PrintJob job(f.dir.path(), f.First(), 4);
    job.Wait();
    EXPECT_EQ(job.report().outcome, PrintOutcome::kFailed);
    EXPECT_TRUE(job.report().opened);
    // The character after the bar tells the two apart: 'e' for exit, 'k' for kill.
    if (command[1] == 'e') EXPECT_EQ(job.report().exitStatus, 3);
    else EXPECT_EQ(job.report().signal, SIGTERM);
  }
}

}  // namespace
}  // namespace plumo::print
