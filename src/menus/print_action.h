#pragma once
// The "print" action of the menu and recipe windows: prints one recipe on the option window's
// port and shows the "hardware problem" box when the printer is not ready.
#include "db/recipe_record.h"
#include "ui/desktop.h"

namespace plumo::menus {

void PrintRecipeFromWindow(ui::Desktop& desktop, const db::RecipeRecord& record);

}  // namespace plumo::menus
