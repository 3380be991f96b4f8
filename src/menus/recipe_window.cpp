// The recipe window.
#include "menus/recipe_window.h"

namespace plumo::menus {

void ViewRecipe(ui::Desktop& desktop, ui::Window& menuWindow, const std::string& menuPath,
                int entry) {}  // not built yet

void CloseRecipeWindowOf(ui::Desktop& desktop, const ui::Window& menuWindow) {}

}  // namespace plumo::menus
