// Redrawing one small window where it stands.
#include "utility/redraw_in_place.h"

#include "ui/desktop.h"

namespace plumo::utility {

void RedrawInPlace(ui::Window& window) {
  ui::Desktop& d = window.desktop();
  bool covered = !window.linked();
  // Only windows above this one can cover it, and the walk stops at the first overlap. An unlinked
  // window skips the walk and takes the full redraw.
  for (const ui::Window* w = window.above; w != nullptr && !covered; w = w->above) {
    covered = window.Overlaps(*w);
  }
  if (covered) {
    d.RedrawAll();
    return;
  }
  // Keeps the pointer hidden until the function returns, through both drawing and presenting.
  ui::PointerHidden hidden(d);
  d.kit.SetActivePage(d.drawingPage);
  window.Draw();
  d.PresentRect(window.x1, window.x2, window.y1, window.y2);
}

}  // namespace plumo::utility
