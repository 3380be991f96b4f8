// The memory window: the free memory, sampled every few ticks, drawn in its box.
#include "utility/memory_window.h"

#include <cstdio>
#include <cstring>

#include "kit/kit.h"
#include "ui/desktop.h"
#include "ui/draw.h"
#include "utility/redraw_in_place.h"

namespace plumo::utility {

namespace {
constexpr int kWidth = 59, kHeight = 19;
constexpr uint64_t kFiveDigits = 99999;
}  // namespace

// Reads the MemAvailable line of Linux's /proc/meminfo. The result is 0 when the file can't be
// opened or has no such line.
uint64_t FreeMemoryBytes() {
  std::FILE* f = std::fopen("/proc/meminfo", "r");
  if (f == nullptr) return 0;
  char line[256];
  uint64_t bytes = 0;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    unsigned long long kb = 0;
    // Other lines fail on the label and give no conversion, so only the wanted line returns 1.
    if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
      bytes = static_cast<uint64_t>(kb) * 1024;
      break;
    }
  }
  std::fclose(f);
  return bytes;
}

// Moves to the next unit once the number needs more than five digits, always rounding down: 99999
// k stays "99999 k", 100000 k becomes "97 m", and 100 GiB, being 102400 m, becomes "100 g".
std::string FormatMemory(uint64_t bytes) {
  uint64_t value = bytes / 1024;
  const char* unit = " k";
  if (value > kFiveDigits) {
    value = bytes / (1024 * 1024);
    unit = " m";
    if (value > kFiveDigits) {
      value = bytes / (1024ULL * 1024 * 1024);
      unit = " g";
    }
  }
  return std::to_string(value) + unit;
}

MemoryWindow::MemoryWindow(ui::Desktop& desktop, int x, int y) : Window(desktop) {
  SetupIconWindow(ui::kind::kMemory, 0, x, y, kWidth, kHeight, x, y, 0, 0);
}

void MemoryWindow::Draw() {
  ui::Kit& kit = desktop().kit;
  ui::DrawRaisedBox(kit, x1, x2, y1, y2, ui::kFace);
  const uint64_t bytes = freeBytes();
  kilobytesShown = static_cast<uint32_t>(bytes / 1024);
  // Kept so that Refresh can tell whether the text would change.
  textShown = FormatMemory(bytes);
  ui::DrawTextCentred(kit, x1 + 2, x2, y1 + 13, ui::kBlack, textShown.c_str());
  if (IsTop()) {
    kit.SetColor(ui::kBlack);
    kit.FillRect(x1 + 4, x1 + 6, y1 + 8, y1 + 11);
  }
}

void MemoryWindow::HandleEvent(ui::EventCode& code) { HandleCommon(code); }

void MemoryWindow::Refresh() {
  // The subtraction below is unsigned: with sampledAt 1000 and now 5 it wraps to 4294966301, which
  // counts as a long time passed.
  const uint32_t now = desktop().kit.Ticks();
  // The count starts again at midnight: a smaller one is a new reading too.
  if (!textShown.empty() && now - sampledAt < kMemorySampleTicks) return;
  sampledAt = now;
  // Comparing texts rather than bytes avoids a redraw for changes too small to show.
  if (textShown.empty() || FormatMemory(freeBytes()) != textShown) RedrawInPlace(*this);
}

MemoryWindow* CreateMemoryWindow(ui::Desktop& desktop, int x, int y) {
  MemoryWindow* w = desktop.Create<MemoryWindow>(x, y);
  desktop.windows.memory = w;
  return w;
}

void RefreshMemory(ui::Desktop& desktop) {
  // The cast gives null when no memory window is recorded, and nothing is done then.
  if (auto* w = dynamic_cast<MemoryWindow*>(desktop.windows.memory)) w->Refresh();
}

}  // namespace plumo::utility
