#pragma once
// A headless kit, a desktop on it, and a plain window kind that fills its rectangle with one
// colour, records what it was handed and can carry one control, for the window system's tests.
#include <functional>
#include <memory>
#include <vector>

#include "kit/headless_backend.h"
#include "kit/kit.h"
#include "ui/desktop.h"
#include "ui/list_box.h"
#include "ui/window.h"

namespace plumo::ui::testing {

// The edges of a window, a control or a rectangle, x1, x2, y1, y2: the designed figures are
// checked in one comparison.
template <class Box>
std::vector<int> Edges(const Box& b) {
  return {b.x1, b.x2, b.y1, b.y2};
}

// A list box's edges, then its rows and columns.
inline std::vector<int> ListPlace(const ListBox& l) { return {l.x1, l.x2, l.y1, l.y2, l.rows, l.columns}; }

// A control that only remembers its rectangle.
class PlainControl : public Control {
 public:
  using Control::Control;
  void Draw() override {}
  void HandleEvent(EventCode&) override {}
};

class PlainWindow : public Window {
 public:
  // An icon window: icon (ix, iy) iconW x iconH, open place (ox, oy) openW x openH, with one
  // control at the open place's (ox + 10, oy + 30) so its shift can be checked.
  PlainWindow(Desktop& d, int ix, int iy, int iconW, int iconH, int ox, int oy, int openW,
              int openH, uint8_t flags = frame::kZoomBox, int colour = 5)
      : Window(d), colour_(colour) {
    SetupIconWindow(kind::kSystem, flags, ix, iy, iconW, iconH, ox, oy, openW, openH);
    SetControls(new PlainControl(ox + 10, ox + 40, oy + 30, oy + 60, nullptr));
  }
  // An open window (as dialogs are built) at rectangle r.
  PlainWindow(Desktop& d, Rect r, uint8_t flags, int colour) : Window(d), colour_(colour) {
    x1 = r.x1;
    x2 = r.x2;
    y1 = r.y1;
    y2 = r.y2;
    openWidth = r.x2 - r.x1;
    openHeight = r.y2 - r.y1;
    iconWidth = 80;
    iconHeight = 19;
    otherX = r.x1;
    otherY = r.y1;
    state = kOpen;
    frameFlags = flags;
  }

  void Draw() override {
    ++draws;
    desktop().kit.SetColor(colour_);
    desktop().kit.FillRectClipped(x1, x2, y1, y2);
  }
  void HandleEvent(EventCode& code) override {
    received.push_back(code);
    keysSeen.push_back({desktop().keyChar, desktop().keyScan});
    if (common) HandleCommon(code);
    if (answerOnKey != 0 && code == code::kKey && desktop().keyChar == answerKey) {
      code = answerOnKey;
    }
    if (onEvent) onEvent(code);
    if (isHelp && (code == code::kHelpIndex || code == code::kHelpContext ||
                   code == code::kHelpRightButton)) {
      BringToFront();
      code = code::kNothing;
    }
  }

  Control& control() { return *controls; }

  int draws = 0;
  bool common = true;
  bool isHelp = false;
  uint8_t answerKey = 0;
  EventCode answerOnKey = 0;
  std::function<void(EventCode&)> onEvent;  // runs after the common handling
  std::vector<EventCode> received;
  std::vector<kit::Key> keysSeen;

 private:
  int colour_;
};

struct DesktopFixture {
  DesktopFixture(bool noMouse = false)
      : kit(MakeBackend(noMouse)), backend(kit::Headless(kit)), desktop(kit) {
    kit.SetMode(kit::kMode800x600x16);
    kit.SetActivePage(1);
    kit.SetVisualPage(0);
    desktop.InitMouse();
  }
  static std::unique_ptr<kit::Backend> MakeBackend(bool noMouse) {
    auto b = std::make_unique<kit::HeadlessBackend>();
    b->SetNoMouse(noMouse);
    return b;
  }
  // An open window of size w x h at (x, y).
  PlainWindow* Open(int x, int y, int w, int h, uint8_t flags = frame::kZoomBox, int colour = 5) {
    return desktop.Create<PlainWindow>(Rect{x, x + w, y, y + h}, flags, colour);
  }
  std::vector<Window*> Stack() const {  // top first
    std::vector<Window*> v;
    for (Window* w = desktop.topWindow; w != nullptr; w = w->below) v.push_back(w);
    return v;
  }
  uint8_t Shown(int x, int y) const { return kit.GetPixel(x, y, kit.visualPage()); }
  bool PagesEqual() const {
    for (int y = 0; y < kit::kHeight; ++y)
      for (int x = 0; x < kit::kWidth; ++x)
        if (kit.GetPixel(x, y, 0) != kit.GetPixel(x, y, 1)) return false;
    return true;
  }

  kit::Kit kit;
  kit::HeadlessBackend& backend;
  Desktop desktop;
};

}  // namespace plumo::ui::testing
