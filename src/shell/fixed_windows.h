#pragma once
// The ten fixed windows of the desktop and the one place where each kind is created. Kinds
// whose own class is not built yet are shells: they draw their icon and their open frame with
// title and client area, and handle only what every window shares.
#include <cstdint>
#include <string>

#include "ui/desktop.h"
#include "ui/palette.h"
#include "ui/window.h"

namespace plumo::shell {

// A fixed window with a zoom box and no contents yet.
class FixedWindowShell : public ui::Window {
 public:
  FixedWindowShell(ui::Desktop& desktop, uint8_t kindCode, const char* iconTitle,
                   const char* openTitle, ui::FrameColours colours, int iconX, int iconY,
                   int iconWidth, int openX, int openY, int openWidth, int openHeight);

  void Draw() override;
  void HandleEvent(ui::EventCode& code) override;

 protected:
  // The icon, or the open frame with the given title.
  void DrawForm(const char* openTitle);

 private:
  const char* iconTitle_;
  const char* openTitle_;
  ui::FrameColours colours_;
};

// The maintenance window's shell shows the number of recipes in its open title, counted from
// the index when it is created.
class MaintenanceWindowShell : public FixedWindowShell {
 public:
  MaintenanceWindowShell(ui::Desktop& desktop, int iconX, int iconY, int openX, int openY);
  void Draw() override;
  int32_t recipeCount = 0;
};

// "maintenance", three spaces, the count and " recipes".
std::string MaintenanceTitle(int32_t recipeCount);

// One factory a kind: each builds the window, links it on top and records its handle.
ui::Window* CreateExportWindow(ui::Desktop& d, int iconX, int iconY, int openX, int openY);
ui::Window* CreateMaintenanceWindow(ui::Desktop& d, int iconX, int iconY, int openX, int openY);
ui::Window* CreateSystemWindow(ui::Desktop& d, int iconX, int iconY, int openX, int openY);
ui::Window* CreateSearchWindow(ui::Desktop& d, int iconX, int iconY, int openX, int openY);
ui::Window* CreateMenusWindow(ui::Desktop& d, int iconX, int iconY, int openX, int openY);
ui::Window* CreateOptionWindow(ui::Desktop& d, int iconX, int iconY, int openX, int openY);
ui::Window* CreateImportWindow(ui::Desktop& d, int iconX, int iconY, int openX, int openY);
ui::Window* CreateHelpWindow(ui::Desktop& d, int iconX, int iconY, int openX, int openY);
ui::Window* CreateMemoryWindow(ui::Desktop& d, int x, int y);
ui::Window* CreateTimeWindow(ui::Desktop& d, int x, int y);

// The help window made when a help key or the option window finds none: icon at (168, 0), open
// place (100, 0), its controls anchored as every icon's are.
ui::Window* CreateHelpWindowOnDemand(ui::Desktop& d);

// Creates the ten windows as icons in the start-up order (export first, so at the bottom;
// time last, so on top).
void CreateFixedWindows(ui::Desktop& d);

// What the shell serves the window system while it is kept: the help window made again when a
// help key or the option window finds none, and the undo keys.
struct DesktopKeys {
  ui::Subscription help, undo;
};
[[nodiscard]] DesktopKeys ServeDesktopKeys(ui::Desktop& d);

}  // namespace plumo::shell
