// The time window: the clock drawn in its box, redrawn only when the shown minute changes.
#include "utility/time_window.h"

#include <ctime>

#include "kit/kit.h"
#include "ui/desktop.h"
#include "ui/draw.h"
#include "utility/redraw_in_place.h"

namespace plumo::utility {

namespace {
constexpr int kWidth = 59, kHeight = 19;
}  // namespace

ClockTime LocalClockTime() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  return {parts.tm_hour, parts.tm_min};
}

std::string FormatClock(const ClockTime& time) {
  int hour = time.hour;
  if (hour > 12) hour -= 12;
  const int minute = time.minute;
  std::string text = std::to_string(hour) + ":";
  // Tens and units are added separately to keep the leading zero: 13:07 gives "1:", then '0' and
  // '7'.
  text += static_cast<char>('0' + minute / 10 % 10);
  text += static_cast<char>('0' + minute % 10);
  return text;
}

TimeWindow::TimeWindow(ui::Desktop& desktop, int x, int y) : Window(desktop) {
  // The open size is 0 x 0 because the window has only its icon form.
  SetupIconWindow(ui::kind::kTime, 0, x, y, kWidth, kHeight, x, y, 0, 0);
}

void TimeWindow::Draw() {
  ui::Kit& kit = desktop().kit;
  ui::DrawRaisedBox(kit, x1, x2, y1, y2, ui::kFace);
  // One reading serves both minuteShown and the text, so they agree even if the minute turns while
  // drawing.
  const ClockTime now = clock();
  minuteShown = now.minute;
  const std::string text = FormatClock(now);
  ui::DrawTextCentred(kit, x1, x2, y1 + 13, ui::kBlack, text.c_str());
  // The small black block at the left marks the top window.
  if (IsTop()) {
    kit.SetColor(ui::kBlack);
    kit.FillRect(x1 + 4, x1 + 6, y1 + 8, y1 + 11);
  }
}

void TimeWindow::HandleEvent(ui::EventCode& code) { HandleCommon(code); }

void TimeWindow::Refresh() {
  // Draw stores the minute, so a redraw for another reason also counts here. The initial 999
  // matches no real minute, so a window not yet drawn is redrawn.
  if (clock().minute != minuteShown) RedrawInPlace(*this);
}

TimeWindow* CreateTimeWindow(ui::Desktop& desktop, int x, int y) {
  TimeWindow* w = desktop.Create<TimeWindow>(x, y);
  desktop.windows.time = w;
  return w;
}

void RefreshTime(ui::Desktop& desktop) {
  // The cast gives null for a missing window, and then nothing is done.
  if (auto* w = dynamic_cast<TimeWindow*>(desktop.windows.time)) w->Refresh();
}

}  // namespace plumo::utility
