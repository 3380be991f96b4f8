#pragma once
// The "print" action of the menu and recipe windows: prints one recipe on the option window's
// port without holding up the desktop, and says so when the print failed: the "hardware
// problem" box for a parallel printer that is not ready, a box naming the target and the
// reason for a target that cannot be opened or written and for a print command that failed.
#include <functional>
#include <string>

#include "db/recipe_record.h"
#include "print/printer.h"
#include "ui/desktop.h"

namespace plumo::menus {

// Starts the print. A port that is a path is printed at once; a print command runs beside the
// desktop, fed and watched once a pass of the main loop. `ended` runs when the print has ended
// (before any failure is shown), from this call or from a later pass.
void PrintRecipeFromWindow(ui::Desktop& desktop, const db::RecipeRecord& record,
                           std::function<void()> ended);

// The message of a print that did not succeed: title and two lines.
struct PrintMessage {
  std::string title, line1, line2;
};
PrintMessage PrintFailureMessage(const print::PrintReport& report);

}  // namespace plumo::menus
