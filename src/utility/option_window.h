#pragma once
// The option window: the pointer shape, the printer port, "auto tile", "sticky zoom" and whether
// the time, memory and help windows exist. The seven settings live in Desktop::options, where
// zooming, placement, the main loop, printing and the desktop file read them. The printer
// output is opened only when a recipe is printed, so choosing a port opens nothing.
#include <cstdint>

#include "ui/window.h"

namespace plumo::utility {

class OptionWindow : public ui::Window {
 public:
  // Icon 80 x 19 at (iconX, iconY), open frame 327 x 183 at (openX, openY); the settings take
  // their start values. Start-up uses (0, 22, 300, 200).
  OptionWindow(ui::Desktop& desktop, int iconX, int iconY, int openX, int openY);

  void Draw() override;
  void HandleEvent(ui::EventCode& code) override;

  // Values outside 1..3 become 1; the same shape changes nothing; the window is not redrawn.
  void SetMouseShape(int v);
  // Values above 5 become 0 ("NUL"); the same port changes nothing.
  void SetPrinterPort(int v);
  void ToggleAutoTile();
  // Flips the setting, then every window from the bottom up re-anchors its controls.
  void ToggleStickyZoom();
  // Each destroys its window when it is shown, else creates it again at its start place.
  void ToggleTime();
  void ToggleMemory();
  void ToggleHelp();

 private:
  void RedrawAndShow();
  void CreateShown(ui::Window* created);
};

// Builds the option window with its start values, links it on top and records it.
OptionWindow* CreateOptionWindow(ui::Desktop& desktop, int iconX, int iconY, int openX, int openY);

// The pointer shape pictures as the option window shows them: 16 rows of 16 bits, MSB leftmost.
const uint16_t* PointerShapeRows(int shape);

}  // namespace plumo::utility
