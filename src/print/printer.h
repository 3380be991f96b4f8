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

}  // namespace plumo::print
