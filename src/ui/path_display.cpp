// Shortening of long paths and their display in field and combo panels.
#include "ui/path_display.h"

#include <algorithm>
#include <utility>

#include "kit/kit.h"
#include "ui/draw.h"

namespace plumo::ui {

namespace {

// Shortens a copy of the path while it is longer than limit. The first step may keep the length
// ("/tmp/a/b" gives "/.../a/b") and is taken; later steps each drop a directory. A step that
// would lengthen the path or change nothing ends the loop and is not taken ("/..." stays "/...",
// a bare "/" stays "/"), so a field too narrow for even that still ends.
std::string Fitted(const char* path, int limit) {
  std::string work(path);
  while (limit < static_cast<int>(work.size())) {
    std::string next = work;
    ShortenPath(next);
    if (next.size() > work.size() || next == work) break;
    work = std::move(next);
  }
  return work;
}

}  // namespace

void ShortenPath(std::string& path) {
  std::size_t tail = path.size();
  int counted = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '/') continue;
    if (i + 1 < path.size() && path[i + 1] == '.') continue;
    if (++counted == 2) {
      tail = i;
      break;
    }
  }
  path = "/..." + path.substr(tail);
}

void ShowPathInField(Kit& kit, int x1, int x2, int y, const char* path) {
  // The text may hold (x2 - x1 - 20) div 8 characters, which run past x2 - 29: the bar is cleared
  // as far as they can reach (still inside the field), so a shorter path leaves nothing of a
  // longer one behind.
  const int limit = (x2 - x1 - 20) / 8;
  const int barEnd = std::max(x2 - 29, x1 + 12 + 8 * limit - 1);
  if (path == nullptr) {
    DrawTextOnBar(kit, x1 + 12, barEnd, y + 17, kBlack, kFieldBack, nullptr);
    return;
  }
  std::string shown = Fitted(path, limit);
  DrawTextOnBar(kit, x1 + 12, barEnd, y + 17, kBlack, kFieldBack, shown.c_str());
}

void ShowPathInCombo(Kit& kit, int x1, int x2, int y, const char* label, const char* path) {
  int m = TextLength(label);
  int bar = x1 + 8 * m + 16;
  if (path == nullptr) {
    DrawTextOnBar(kit, bar, x2 - 29, y + 17, kBlack, kFieldBack, nullptr);
    return;
  }
  std::string shown = Fitted(path, (x2 - 8 * m - x1 - 45) / 8);
  DrawTextOnBar(kit, bar, x2 - 29, y + 17, kBlack, kFieldBack, shown.c_str());
}

}  // namespace plumo::ui
