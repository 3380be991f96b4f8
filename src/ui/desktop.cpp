// The window list, the two-page drawing protocol and automatic placement of opening windows.
#include "ui/desktop.h"

#include <algorithm>

namespace plumo::ui {

Desktop::Desktop(kit::Kit& kitIn) : kit(kitIn) {}

Desktop::~Desktop() {
  // Free from the top down, as shutdown does, without drawing.
  while (!owned_.empty()) {
    std::unique_ptr<Window> w = std::move(owned_.back());
    owned_.pop_back();
    if (w->linked_) Unlink(*w);
    w.reset();
  }
}

Window* Desktop::Adopt(std::unique_ptr<Window> window) {
  Window* raw = window.get();
  owned_.push_back(std::move(window));
  Window* previousTop = topWindow;
  LinkOnTop(*raw);
  // Once the desktop is shown, the window it covers is drawn inactive at once; its maker draws
  // the new window over it.
  if (shown_ && !fullRedraw && previousTop != nullptr) {
    PointerHidden hidden(*this);
    previousTop->Draw();
    PresentRect(previousTop->x1, previousTop->x2, previousTop->y1, previousTop->y2);
  }
  return raw;
}

void Desktop::LinkOnTop(Window& w) {
  if (w.linked_) Unlink(w);
  w.above = nullptr;
  w.below = topWindow;
  if (topWindow != nullptr) topWindow->above = &w;
  topWindow = &w;
  if (bottomWindow == nullptr) bottomWindow = &w;
  w.linked_ = true;
}

void Desktop::Unlink(Window& w) {
  if (!w.linked_) return;
  if (topWindow == &w) topWindow = w.below;
  if (bottomWindow == &w) bottomWindow = w.above;
  if (w.above != nullptr) w.above->below = w.below;
  if (w.below != nullptr) w.below->above = w.above;
  w.above = nullptr;
  w.below = nullptr;
  w.linked_ = false;
}

void Desktop::Destroy(Window* window) {
  if (window == nullptr) return;
  for (Window** handle : {&windows.system, &windows.option, &windows.maintenance, &windows.import,
                          &windows.exportWindow, &windows.search, &windows.menus, &windows.help,
                          &windows.memory, &windows.time}) {
    if (*handle == window) *handle = nullptr;
  }
  Unlink(*window);
  auto it = std::find_if(owned_.begin(), owned_.end(),
                         [window](const std::unique_ptr<Window>& p) { return p.get() == window; });
  if (it != owned_.end()) owned_.erase(it);
  // An empty desktop holds no memory, so the heap check at exit sees everything given back.
  if (owned_.empty()) owned_.shrink_to_fit();
}

int Desktop::WindowCount() const {
  int n = 0;
  for (const Window* w = topWindow; w != nullptr; w = w->below) ++n;
  return n;
}

// Invariant of the two pages: outside what is being drawn, the drawing page and the shown page
// hold the same picture. Presenting shows the drawing page and copies the changed rectangle
// back onto the page that becomes the drawing page.
void Desktop::PresentRect(int x1, int x2, int y1, int y2) {
  if (fullRedraw) return;
  const int shown = drawingPage;
  const int other = 1 - shown;
  kit.SetVisualPage(shown);
  kit.CopyRegion(x1, x2, y1, y2, x1, y2, shown, other);
  drawingPage = other;
  kit.SetActivePage(other);
}

void Desktop::PresentScreen() {
  if (fullRedraw) return;
  const int shown = drawingPage;
  const int other = 1 - shown;
  kit.SetVisualPage(shown);
  kit.CopyPage(shown, other);
  drawingPage = other;
  kit.SetActivePage(other);
}

void Desktop::HideMouse() {
  kit.MouseVisible(false);
  forcedHide = true;
}

void Desktop::ShowMouse() {
  kit.MouseVisible(true);
  forcedHide = false;
}

void Desktop::HideMouseSoft() {
  if (!forcedHide) kit.MouseVisible(false);
}

void Desktop::ShowMouseSoft() {
  if (!forcedHide) kit.MouseVisible(true);
}

void Desktop::RedrawAll() {
  redrawMarked_ = false;
  shown_ = true;
  fullRedraw = true;
  HideMouse();
  kit.SetActivePage(drawingPage);
  kit.Erase();
  for (Window* w = bottomWindow; w != nullptr; w = w->above) w->Draw();
  fullRedraw = false;
  PresentScreen();
  ShowMouse();
}

Window* Desktop::FindOverlap(const Rect& candidate, const Window* self) const {
  for (Window* w = topWindow; w != nullptr; w = w->below) {
    if (w != self && RectsOverlap(candidate, w->rect())) return w;
  }
  return nullptr;
}

namespace {

bool OffScreen(const Rect& r) { return r.x2 > kit::kWidth - 1 || r.y2 > kit::kHeight - 1; }

// The fallback place number n (1..9) for an open size w x h.
Rect FallbackPlace(int n, int w, int h) {
  const int centreX = (799 - w) / 2;
  const int centreY = (528 - h) / 2 + 71;
  int x = 0, y = 0;
  switch (n) {
    case 1: x = 20; y = 579 - h; break;          // bottom left
    case 2: x = 779 - w; y = 579 - h; break;     // bottom right
    case 3: x = centreX; y = centreY; break;     // centre
    case 4: x = centreX; y = 90; break;          // top centre
    case 5: x = 769 - w; y = centreY; break;     // middle right
    case 6: x = 30; y = centreY; break;          // middle left
    case 7: x = centreX; y = 569 - h; break;     // bottom centre
    case 8: x = 779 - w; y = 100; break;         // top right
    default: x = 20; y = 100; break;             // 9: top left
  }
  return {x, x + w, y, y + h};
}

}  // namespace

// Fills rows from (0, 71), just below the block of icons, left to right, each window 6 pixels
// after the one in the way; a full row continues 6 pixels below the window at the left edge.
// When nothing is free the successive fallback places are taken in turn.
void Desktop::AutoPlace(Window& window) {
  const int w = window.openWidth, h = window.openHeight;
  Rect candidate{0, w, 71, 71 + h};
  Window* o = nullptr;
  while (!OffScreen(candidate) && (o = FindOverlap(candidate, &window)) != nullptr) {
    candidate.x1 = o->x2 + 6;
    candidate.x2 = candidate.x1 + w;
    if (OffScreen(candidate)) {
      candidate.x1 = 0;
      candidate.x2 = w;
      o = FindOverlap(candidate, &window);
      // A free left edge keeps the row; the loop then ends on it.
      if (o != nullptr) {
        candidate.y1 = o->y2 + 6;
        candidate.y2 = candidate.y1 + h;
      }
    }
  }
  if (OffScreen(candidate)) {
    placeCycle = placeCycle >= 9 ? 1 : placeCycle + 1;
    candidate = FallbackPlace(placeCycle, w, h);
  }
  if (OffScreen(candidate)) return;
  window.MoveControlsBy(candidate.x1 - window.x1, candidate.y1 - window.y1);
  window.x1 = candidate.x1;
  window.x2 = candidate.x2;
  window.y1 = candidate.y1;
  window.y2 = candidate.y2;
}

}  // namespace plumo::ui
