#pragma once
// The system window: an information text about Plumo in a scrollable text list, and "quit",
// the mouse way to end the program. One of the fixed windows; it has a zoom box only.
#include <span>
#include <string_view>

#include "ui/window.h"

namespace plumo::ui {

class ListBox;
class ScrollBar;

class SystemWindow : public Window {
 public:
  // Icon 80 x 19 at (iconX, iconY); open frame 327 x 170 at (openX, openY). Linked on top by
  // Desktop::Create; start-up uses (0, 0, 184, 158).
  SystemWindow(Desktop& desktop, int iconX, int iconY, int openX, int openY);

  void Done(bool free) override;
  void Draw() override;
  void HandleEvent(EventCode& code) override;

  ListBox* textList() const { return list_; }
  ScrollBar* scrollBar() const { return bar_; }

 private:
  ListBox* list_ = nullptr;  // owned through the control chain
  ScrollBar* bar_ = nullptr;
};

// The lines of the information text, one list item each.
std::span<const std::string_view> SystemInfoText();

}  // namespace plumo::ui
