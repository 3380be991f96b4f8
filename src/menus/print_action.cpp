// The print action of the menu and recipe windows.
#include "menus/print_action.h"

namespace plumo::menus {

void PrintRecipeFromWindow(ui::Desktop& desktop, const db::RecipeRecord& record) {}

}  // namespace plumo::menus
