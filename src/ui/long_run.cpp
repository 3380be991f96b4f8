// The pacer of a window's long run: bar, stop key and button, the system's events, and the
// close request kept for the main loop.
#include "ui/long_run.h"

#include "ui/desktop.h"
#include "ui/event_codes.h"

namespace plumo::ui {

namespace {

// How often a run looks at the keyboard and the mouse: often enough to stop well within a
// tenth of a second, rarely enough to cost nothing measurable.
constexpr auto kPollInterval = std::chrono::milliseconds(4);
constexpr auto kFrameInterval = std::chrono::microseconds(16667);
// A run that reads no keys serves the system's events at least this often.
constexpr auto kServeInterval = std::chrono::milliseconds(16);

}  // namespace

LongRun::LongRun(Desktop& desktop, Rect stopButton, int clockEvery, OtherKeys otherKeys)
    : desktop_(desktop),
      stop_(stopButton),
      clockMask_(clockEvery - 1),
      otherKeys_(otherKeys),
      lastServe_(std::chrono::steady_clock::now()) {}

LongRun::~LongRun() { Finish(); }

bool LongRun::FrameDue() {
  const auto now = std::chrono::steady_clock::now();
  if (framed_ && now - lastFrame_ < kFrameInterval) return false;
  framed_ = true;
  lastFrame_ = now;
  return true;
}

void LongRun::FillShown(int x1, int x2, int y1, int y2, int colour) {
  kit::Kit& kit = desktop_.kit;
  const int drawing = kit.activePage();
  kit.SetActivePage(kit.visualPage());
  kit.SetColor(colour);
  kit.FillRect(x1, x2, y1, y2);
  kit.SetActivePage(drawing);
}

void LongRun::Show() {
  desktop_.kit.MarkChanged();
  desktop_.kit.Pump();  // shown at most once a display frame
  pollSoon_ = true;
}

bool LongRun::StopRequested() {
  if (stopped_) return true;
  // The clock is read on every few calls only: a record or a block takes microseconds.
  const bool counted = (asked_++ & clockMask_) == 0;
  bool due = pollSoon_ || !polled_;
  const auto now = std::chrono::steady_clock::now();
  if (!due && counted) due = now - lastPoll_ >= kPollInterval;
  if (!due) return false;
  pollSoon_ = false;
  polled_ = true;
  lastPoll_ = now;
  Look();
  return stopped_;
}

void LongRun::Look() {
  Desktop& d = desktop_;
  d.ReadMouse();
  if (d.leftDown && d.MouseInRect(stop_.x1, stop_.x2, stop_.y1, stop_.y2)) stopped_ = true;
  // P stops, a request to close the program is kept, any other key is dropped (one key a look)
  // or set aside (the keys waiting now, not those that come while they are read).
  kit::Kit& kit = desktop_.kit;
  for (size_t n = otherKeys_ == OtherKeys::kKept ? kit.keysQueued() : 1; n > 0; --n) {
    if (!d.ReadKeyIfWaiting()) break;
    if (d.keyChar == 'p' || d.keyChar == 'P') stopped_ = true;
    else if (d.keyChar == 0 && d.keyScan == keys::kScanAltX) closeRequested_ = true;
    else if (otherKeys_ == OtherKeys::kKept) setAside_.push_back(kit::Key{d.keyChar, d.keyScan});
  }
}

void LongRun::Serve(bool moved) {
  const auto now = std::chrono::steady_clock::now();
  if (!moved && now - lastServe_ < kServeInterval) return;
  lastServe_ = now;
  kit::Kit& kit = desktop_.kit;
  kit.Pump();
  // A run that keeps its keys looks for its stop at every serve, so that a click or a "p"
  // between two of its (rare) questions is not missed.
  if (otherKeys_ == OtherKeys::kKept) {
    Look();
    return;
  }
  if (kit.keysQueued() + 1 < kit::kKeyQueueSize) return;
  while (kit.keysQueued() > 0) {
    const kit::Key key = kit.ReadKey();
    if (IsCloseRequest(key)) closeRequested_ = true;
    else setAside_.push_back(key);
  }
}

void LongRun::Finish() {
  if (finished_) return;
  finished_ = true;
  kit::Kit& kit = desktop_.kit;
  if (setAside_.empty()) {
    if (closeRequested_) KeepCloseRequest(kit);
    return;
  }
  // The keys set aside go back in front of those typed since, then one close request; as a
  // full key buffer would, the keys beyond its size are dropped, but never the request.
  while (kit.keysQueued() > 0) {
    const kit::Key key = kit.ReadKey();
    if (IsCloseRequest(key)) closeRequested_ = true;
    else setAside_.push_back(key);
  }
  const size_t room = kit::kKeyQueueSize - (closeRequested_ ? 1 : 0);
  if (setAside_.size() > room) setAside_.resize(room);
  for (const kit::Key& key : setAside_) kit.PushKey(key);
  if (closeRequested_) kit.PushKey(kit::Key{0, keys::kScanAltX});
}

}  // namespace plumo::ui
