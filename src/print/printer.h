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

// Prints `record` (its text read from PLUMO.DRC in programDir) on port 0 NUL, 1..3 LPT1..3,
// 4..5 COM1..2.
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
