#pragma once
// A window that draws nothing and counts the full redraws of the desktop (each one draws every
// window once): linked in a test to see how often an action redraws everything.
#include "ui/desktop.h"
#include "ui/window.h"

namespace plumo::test_support {

class RedrawCounter : public ui::Window {
 public:
  explicit RedrawCounter(ui::Desktop& d) : Window(d) {
    SetupIconWindow(ui::kind::kSystem, ui::frame::kZoomBox, 700, 580, 10, 10, 700, 580, 10, 10);
  }
  void Draw() override {
    if (desktop().fullRedraw) ++fullRedraws;
  }
  void HandleEvent(ui::EventCode&) override {}
  int fullRedraws = 0;
};

}  // namespace plumo::test_support
