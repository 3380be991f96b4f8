#pragma once
// Ctrl-Z and Shift-Ctrl-Z of the desktop: a confirm box names the step ("undo delete rec of menu
// 'Picnic' (42 recipes)?"); on "o k" the step is undone or done again, and every window shows the
// files as they now stand (the menu lists, the open menus, the recipe count, the category lists).
#include <string>

#include "db/undo.h"
#include "ui/desktop.h"

namespace plumo::shell {

// The question of the confirm box for a step, cut to fit the screen.
std::string UndoQuestion(const db::UndoStepInfo& step, bool redo);

// The desktop's undo key: nothing when there is no step to take.
void UndoKey(ui::Desktop& d, bool redo);

}  // namespace plumo::shell
