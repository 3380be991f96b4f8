#pragma once
// The pacing of a long run inside a window (an import, an export, a search, a maintenance
// operation): the bar is drawn straight onto the shown page, the keyboard and the mouse are
// looked at every few milliseconds for "p" or the stop button, the system's events are served,
// and a request to close the program, with any keys set aside, goes back to the main loop when
// the run ends. None of it costs the run anything measurable.
#include <chrono>
#include <cstdint>
#include <vector>

#include "kit/kit.h"
#include "ui/window.h"

namespace plumo::ui {

class Desktop;

// What StopRequested does with a key other than "p": drops it (the run's window reads no keys
// after it), or sets it aside for the main loop, as Serve does.
enum class OtherKeys { kDropped, kKept };

class LongRun {
 public:
  // stopButton (x1, x2, y1, y2) in screen pixels: a press of the left button there stops the
  // run. The clock is read on every `clockEvery`-th question of StopRequested (a power of two).
  LongRun(Desktop& desktop, Rect stopButton = {}, int clockEvery = 8,
          OtherKeys otherKeys = OtherKeys::kDropped);
  // Hands back what Finish hands back, if it was not called.
  ~LongRun();
  LongRun(const LongRun&) = delete;
  LongRun& operator=(const LongRun&) = delete;

  // True at most once a display frame (the first call is always true).
  bool FrameDue();
  // Fills (x1..x2, y1..y2) in colour c on the shown page; the drawing page stays as it was.
  void FillShown(int x1, int x2, int y1, int y2, int colour);
  // Shows the shown page's change now (at most once a display frame) and serves the system's
  // events; the next StopRequested looks at the input.
  void Show();
  // Polls the keys and the mouse, at most every few milliseconds (the first call always): true
  // once "p" or "P" was typed or the left button is down on the stop button. Other keys are read
  // and dropped or set aside (otherKeys); a request to close the program is kept.
  bool StopRequested();
  // Serves the system's events when `moved` (the bar moved) or a display frame has passed. A
  // run that keeps its other keys also looks for its stop then (the next StopRequested is true
  // after a "p" or a press on the stop button); for one that reads no keys a full key queue is
  // set aside, so that a close request typed later is not dropped.
  void Serve(bool moved);

  // How often StopRequested was asked (the stop came at the last one).
  int64_t asked() const { return asked_; }
  // A request to close the program was read.
  bool closeRequested() const { return closeRequested_; }
  // Puts the keys set aside back in front of those typed since, and a close request read during
  // the run behind them, for the main loop. Once; later calls do nothing.
  void Finish();

 private:
  // Reads the mouse and the keys waiting for a stop.
  void Look();

  Desktop& desktop_;
  Rect stop_;
  int64_t clockMask_;
  OtherKeys otherKeys_;
  std::chrono::steady_clock::time_point lastFrame_{};
  std::chrono::steady_clock::time_point lastPoll_{};
  std::chrono::steady_clock::time_point lastServe_;
  bool framed_ = false;
  bool polled_ = false;
  bool pollSoon_ = false;
  bool stopped_ = false;
  bool finished_ = false;
  int64_t asked_ = 0;
  bool closeRequested_ = false;
  std::vector<kit::Key> setAside_;
};

}  // namespace plumo::ui
