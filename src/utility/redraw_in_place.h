#pragma once
// Redraws one small window where it stands, for the clock and memory displays whose value
// changes while nothing else on the desktop does.
#include "ui/window.h"

namespace plumo::utility {

// Draws the window on the drawing page and presents its rectangle alone. The picture is the
// one a full redraw would give as long as no window above it covers any part of it; when one
// does, the whole desktop is redrawn instead.
void RedrawInPlace(ui::Window& window);

}  // namespace plumo::utility
