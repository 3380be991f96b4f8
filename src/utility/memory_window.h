#pragma once
// The memory window: one raised box showing the free memory, "N k", or "N m" / "N g" when the
// kilobytes would need more than five digits. The main loop calls RefreshMemory on every pass,
// which redraws the window in place only when the shown value changed.
//
// The free memory of a Linux system moves with every other program, by the megabyte many times a
// second on a busy machine, so the refresh reads it at most once every kMemorySampleTicks: a
// display that changes about once a second can be read, and an idle plumo stays idle.
#include <cstdint>
#include <functional>
#include <string>

#include "ui/window.h"

namespace plumo::utility {

// MemAvailable of /proc/meminfo in bytes; 0 when it cannot be read.
uint64_t FreeMemoryBytes();

// The shown text of a number of free bytes: kilobytes ("640 k") while they fit in five
// digits, else mebibytes ("1953 m"), else gibibytes ("120 g").
std::string FormatMemory(uint64_t bytes);

// BIOS ticks between two readings of the free memory by the refresh (about one second).
inline constexpr uint32_t kMemorySampleTicks = 18;

class MemoryWindow : public ui::Window {
 public:
  // 59 x 19 at (x, y); linked on top by Desktop::Create.
  MemoryWindow(ui::Desktop& desktop, int x, int y);

  void Draw() override;
  void HandleEvent(ui::EventCode& code) override;

  // Redraws the window when the text it would show differs from the one shown; reads the free
  // memory only when kMemorySampleTicks have passed since the last reading.
  void Refresh();

  uint32_t kilobytesShown = 999;
  std::string textShown;  // empty until drawn, so that the first refresh redraws
  uint32_t sampledAt = 0;  // tick count of the refresh's last reading
  // Where the free memory comes from; /proc/meminfo unless a test sets another.
  std::function<uint64_t()> freeBytes = FreeMemoryBytes;
};

// Creates the memory window on top of the list and records it as the desktop's memory window.
MemoryWindow* CreateMemoryWindow(ui::Desktop& desktop, int x, int y);

// The main loop's refresh: nothing while the memory window does not exist.
void RefreshMemory(ui::Desktop& desktop);

}  // namespace plumo::utility
