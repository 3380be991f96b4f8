// The ten fixed windows: their kind codes, titles, colours, sizes, icon and open places, and the
// factory of each kind.
#include "shell/fixed_windows.h"

#include "db/database.h"
#include "db/windows/maintenance_window.h"
#include "exchange/windows/export_window.h"
#include "exchange/windows/import_window.h"
#include "menus/menus_window.h"
#include "platform/program_dir.h"
#include "search/windows/search_window.h"
#include "shell/undo_key.h"
#include "ui/frames.h"
#include "ui/system_window.h"
#include "utility/help_window.h"
#include "utility/memory_window.h"
#include "utility/option_window.h"
#include "utility/time_window.h"

namespace plumo::shell {

using ui::Desktop;
using ui::EventCode;
using ui::Window;
namespace code = ui::code;

// Builds the desktop's start-up windows and ties the help and undo notices to the code that serves
// them. CreateFixedWindows goes through one factory a kind; most factories hand on to the module
// that has the window's class, while those of the system and menus windows create the object here
// and store its handle in Desktop::windows. The shell classes set up an icon window with a zoom
// box and draw through DrawForm, differing only in the open title. ServeDesktopKeys returns the
// subscriptions, which the caller has to hold for as long as the keys should work.
FixedWindowShell::FixedWindowShell(Desktop& desktop, uint8_t kindCode, const char* iconTitle,
                                   const char* openTitle, ui::FrameColours colours, int iconX,
                                   int iconY, int iconWidth, int openX, int openY, int openWidth,
                                   int openHeight)
    : Window(desktop), iconTitle_(iconTitle), openTitle_(openTitle), colours_(colours) {
  SetupIconWindow(kindCode, ui::frame::kZoomBox, iconX, iconY, iconWidth, 19, openX, openY,
                  openWidth, openHeight);
}

// The titles are held as bare pointers, so the text given to the constructor must outlive the
// window; string literals do.
void FixedWindowShell::Draw() { DrawForm(openTitle_); }

void FixedWindowShell::DrawForm(const char* openTitle) {
  kit::Kit& kit = desktop().kit;
  // The answer of DrawZoomWindow decides whether the controls are drawn over the frame it has just
  // made.
  if (ui::DrawZoomWindow(kit, x1, x2, y1, y2, IsOpen(), IsTop(), colours_, iconTitle_, openTitle))
    DrawControls();
}

void FixedWindowShell::HandleEvent(EventCode& code) { HandleCommon(code); }

// The index is read once, here; a later change shows in the title only if recipeCount is assigned
// and the window drawn again.
MaintenanceWindowShell::MaintenanceWindowShell(Desktop& desktop, int iconX, int iconY,
                                               int openX, int openY)
    : FixedWindowShell(desktop, ui::kind::kMaintenance, "maintn", "maintenance",
                       ui::kMaintenanceColours, iconX, iconY, 80, openX, openY, 540, 263),
      recipeCount(db::CountRecipes(platform::ProgramDir())) {}

// The temporary string lives until DrawForm returns, so DrawForm may use the pointer but must not
// store it.
void MaintenanceWindowShell::Draw() { DrawForm(MaintenanceTitle(recipeCount).c_str()); }

std::string MaintenanceTitle(int32_t recipeCount) {
  return "maintenance   " + std::to_string(recipeCount) + " recipes";
}

// --- Factories. Swapping in a kind's own class is a change of one line here. ---

Window* CreateExportWindow(Desktop& d, int iconX, int iconY, int openX, int openY) {
  return exchange::CreateExportWindow(d, iconX, iconY, openX, openY);
}

Window* CreateMaintenanceWindow(Desktop& d, int iconX, int iconY, int openX, int openY) {
  return db::CreateMaintenanceWindow(d, iconX, iconY, openX, openY);
}

Window* CreateSystemWindow(Desktop& d, int iconX, int iconY, int openX, int openY) {
  // The desktop owns the window; this handle only points to it, and Destroy sets it back to null.
  d.windows.system = d.Create<ui::SystemWindow>(iconX, iconY, openX, openY);
  return d.windows.system;
}

Window* CreateSearchWindow(Desktop& d, int iconX, int iconY, int openX, int openY) {
  return search::CreateSearchWindow(d, iconX, iconY, openX, openY);
}

Window* CreateMenusWindow(Desktop& d, int iconX, int iconY, int openX, int openY) {
  d.windows.menus = d.Create<menus::MenusWindow>(iconX, iconY, openX, openY);
  return d.windows.menus;
}

Window* CreateOptionWindow(Desktop& d, int iconX, int iconY, int openX, int openY) {
  return utility::CreateOptionWindow(d, iconX, iconY, openX, openY);
}

Window* CreateImportWindow(Desktop& d, int iconX, int iconY, int openX, int openY) {
  return exchange::CreateImportWindow(d, iconX, iconY, openX, openY);
}

Window* CreateHelpWindow(Desktop& d, int iconX, int iconY, int openX, int openY) {
  return utility::CreateHelpWindow(d, iconX, iconY, openX, openY);
}

Window* CreateMemoryWindow(Desktop& d, int x, int y) { return utility::CreateMemoryWindow(d, x, y); }

Window* CreateTimeWindow(Desktop& d, int x, int y) { return utility::CreateTimeWindow(d, x, y); }

Window* CreateHelpWindowOnDemand(Desktop& d) {
  // The start-up help window opens at (0, 100) instead; the icon place is the same for both.
  Window* help = CreateHelpWindow(d, 168, 0, 100, 0);
  // Its controls are built at the open place; with sticky zoom on, an icon's wait anchored.
  if (help != nullptr && d.options.stickyZoomOff == 0) help->ReanchorControls();
  return help;
}

// Icons stand in columns at x 0, 84, 168 and 244 and in rows at y 0, 22 and 44, above y 71 where
// AutoPlace starts filling. The returned pointers can be dropped because the desktop owns the
// windows.
void CreateFixedWindows(Desktop& d) {
  CreateExportWindow(d, 84, 44, 300, 300);
  CreateMaintenanceWindow(d, 0, 44, 50, 50);
  CreateSystemWindow(d, 0, 0, 184, 158);
  CreateSearchWindow(d, 84, 0, 0, 260);
  CreateMenusWindow(d, 168, 22, 0, 30);
  CreateOptionWindow(d, 0, 22, 300, 200);
  CreateImportWindow(d, 84, 22, 100, 300);
  CreateHelpWindow(d, 168, 0, 0, 100);
  CreateMemoryWindow(d, 244, 22);
  CreateTimeWindow(d, 244, 0);
}

// Both handlers capture the desktop by reference, so it must outlive the returned subscriptions.
DesktopKeys ServeDesktopKeys(Desktop& d) {
  DesktopKeys keys;
  // A help key finding no help window creates it with the later open place.
  keys.help = d.notices.Subscribe<ui::HelpWindowWanted>(
      [&d](const ui::HelpWindowWanted&) { d.windows.help = CreateHelpWindowOnDemand(d); });
  // One handler serves both directions, chosen by k.redo. It may run a modal confirm box before it
  // returns.
  keys.undo = d.notices.Subscribe<ui::UndoKeyPressed>([&d](const ui::UndoKeyPressed& k) { UndoKey(d, k.redo); });
  return keys;
}

}  // namespace plumo::shell
