#pragma once
// Printing one recipe on a printer port: the two header lines and the text as CR LF lines.
// The port's target follows the Linux mapping of the ports (PLUMO_LPT1 ... override it, a path or
// "|command"); the target is opened for each recipe and closed after it.
#include <cstdint>
#include <string>

#include "db/recipe_record.h"

namespace plumo::print {

enum class PrintOutcome {
  kPrinted,   // every line reached the target (or the port is NUL)
  kNotReady,  // a parallel port's printer is not ready: nothing was sent
  kFailed,    // the target could not be opened or a write failed
};

// How a print went, with what a message needs to say why it failed.
struct PrintReport {
  PrintOutcome outcome = PrintOutcome::kPrinted;
  std::string target;     // the port's target: a path, or "|command"
  bool opened = true;     // false: the path could not be opened or the command not started
  int error = 0;          // errno of the failed open, start or write; 0 when none
  int exitStatus = 0;     // a command's exit status (when it exited)
  int signal = 0;         // the signal that ended a command; 0 when none
  bool IsCommand() const { return !target.empty() && target[0] == '|'; }
};

// One recipe being printed. A path target (a device, a file, NUL) is written at once, within
// the constructor. A command target is started and fed the block without waiting: Poll, called
// now and then (a pass of the main loop), goes on until the command has taken it and ended, so
// a slow command never holds up the caller.
class PrintJob {
 public:
  // Starts printing `record` (its text read from PLUMO.DRC in programDir) on port 0 NUL,
  // 1..3 LPT1..3, 4..5 COM1..2.
  PrintJob(const std::string& programDir, const db::RecipeRecord& record, uint8_t printerPort);
  // A command still running is left to finish on its own: its input is closed after what it has
  // taken, and nothing waits for it.
  ~PrintJob();
  PrintJob(const PrintJob&) = delete;
  PrintJob& operator=(const PrintJob&) = delete;

  // Feeds the command what it takes without blocking and notes its end. True once ended.
  bool Poll();
  // Blocks until the print has ended.
  void Wait();
  bool ended() const { return pid_ < 0; }
  const PrintReport& report() const { return report_; }

 private:
  void Feed(bool block);
  void Reap(int status);

  PrintReport report_;
  std::string block_;
  size_t written_ = 0;
  int fd_ = -1;     // the command's input while it is still fed
  int pid_ = -1;    // the command while it runs
  bool writeFailed_ = false;
};

// Prints `record` and waits for the end: PrintJob, then Wait.
PrintOutcome PrintRecipe(const std::string& programDir, const db::RecipeRecord& record,
                         uint8_t printerPort);

// The device name of a port: "NUL", "LPT1" .. "LPT3", "COM1", "COM2" (ports above 5: "NUL").
const char* PortName(uint8_t printerPort);

// Where a port prints to: $PLUMO_<name> when set and not empty, else /dev/null, /dev/lp0..2,
// /dev/ttyS0..1. A target starting with '|' is a command that reads the output on its input.
std::string PortTarget(uint8_t printerPort);

// The bytes sent for one recipe: "     title: " + title, "categories: " + categories, then each
// line of the text (LF ends a line, CR is dropped, bytes after the last LF are not printed),
// every line ended by CR LF.
std::string PrintedBlock(const db::RecipeRecord& record, const std::string& text);

// Status bits of a parallel printer (LPGETSTATUS) that mean ready: selected, not busy, no error,
// paper present.
bool ParallelStatusReady(int status);

}  // namespace plumo::print
