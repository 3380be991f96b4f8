// The print action of the menu and recipe windows.
#include "menus/print_action.h"

#include "platform/program_dir.h"
#include "print/printer.h"
#include "ui/dialogs.h"

namespace plumo::menus {

void PrintRecipeFromWindow(ui::Desktop& desktop, const db::RecipeRecord& record) {
  const print::PrintOutcome outcome =
      print::PrintRecipe(platform::ProgramDir(), record, desktop.options.printerPort);
  if (outcome == print::PrintOutcome::kPrinted) return;
  // Not ready, or the target refused the output (a command that failed or ended early).
  ui::ShowMessage(desktop, "hardware problem", "printer is offline, out of paper,",
                  "disconnected, or turned off");
}

}  // namespace plumo::menus
