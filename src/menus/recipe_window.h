#pragma once
// The full-screen recipe window: one recipe of a menu shown in the text editor, stepped through,
// edited, stored, removed from the menu and printed.
#include <string>

#include "ui/desktop.h"
#include "ui/window.h"

namespace plumo::menus {

// Opens the recipe window on entry number `entry` (from 1) of the menu file at menuPath, whose
// menu window is menuWindow. The window is linked on top and drawn.
void ViewRecipe(ui::Desktop& desktop, ui::Window& menuWindow, const std::string& menuPath,
                int entry);

// Destroys the recipe window that belongs to menuWindow, if there is one; called before a menu
// window goes.
void CloseRecipeWindowOf(ui::Desktop& desktop, const ui::Window& menuWindow);

}  // namespace plumo::menus
