#pragma once
// The time window: one raised box showing the time of day on a 12-hour clock without AM or PM
// (0:15, 12:30, 1:00). It has one form and no boxes; the main loop calls RefreshTime on every
// pass, which redraws the window in place only when the minute changed.
#include <functional>
#include <string>

#include "ui/window.h"

namespace plumo::utility {

struct ClockTime {
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
};

// The local time of day.
ClockTime LocalClockTime();

// "h:mm" with hours above 12 reduced by 12 (0 stays 0, 12 stays 12).
std::string FormatClock(const ClockTime& time);

class TimeWindow : public ui::Window {
 public:
  // 59 x 19 at (x, y); linked on top by Desktop::Create.
  TimeWindow(ui::Desktop& desktop, int x, int y);

  void Draw() override;
  void HandleEvent(ui::EventCode& code) override;

  // Redraws the window when the minute differs from the one shown.
  void Refresh();

  int minuteShown = 999;
  // Where the time of day comes from; the local clock unless a test sets another.
  std::function<ClockTime()> clock = LocalClockTime;
};

// Creates the time window on top of the list and records it as the desktop's time window.
TimeWindow* CreateTimeWindow(ui::Desktop& desktop, int x, int y);

// The main loop's refresh: nothing while the time window does not exist.
void RefreshTime(ui::Desktop& desktop);

}  // namespace plumo::utility
