// The headless backend: steps from a script or another source applied one a pump, a virtual
// clock, and pictures written as PNG files.
#include "kit/headless_backend.h"

#include "kit/picture.h"

namespace plumo::kit {

// Turns a queue of input steps into kit events. The chained builders append steps to the backend's
// own script; each Pump looks at the front step of the current source, pops it and passes it to
// Apply, which feeds the kit or changes the backend's clock and shift state. A button step is held
// back while the previous change is unread, which ButtonsObserved clears. Call steps carry an
// index into a separate action list.
HeadlessBackend& HeadlessBackend::Add(InputStep step) {
  script_.steps.push_back(step);
  return *this;
}

HeadlessBackend& HeadlessBackend::MoveMouse(int x, int y) { return Add({InputStep::kMove, x, y}); }
HeadlessBackend& HeadlessBackend::Press(int buttons) { return Add({InputStep::kPress, buttons}); }
HeadlessBackend& HeadlessBackend::Release(int buttons) { return Add({InputStep::kRelease, buttons}); }
HeadlessBackend& HeadlessBackend::Key(uint8_t code, uint8_t scan, int shift) {
  return Add({InputStep::kKey, code, scan, shift});
}
HeadlessBackend& HeadlessBackend::AdvanceTicks(uint32_t n) {
  return Add({InputStep::kTicks, static_cast<int>(n)});
}
HeadlessBackend& HeadlessBackend::SetShift(int flags) { return Add({InputStep::kShift, flags}); }
HeadlessBackend& HeadlessBackend::Wait(int pumps) {
  return pumps > 0 ? Add({InputStep::kWait, pumps}) : *this;
}

// The action is stored first, so size() - 1 is its index. Numbering restarts at 0 once the list
// has been emptied.
HeadlessBackend& HeadlessBackend::Call(std::function<void()> action) {
  actions_.push_back(std::move(action));
  return Add({InputStep::kCall, static_cast<int>(actions_.size() - 1)});
}

HeadlessBackend& HeadlessBackend::Type(std::string_view text) {
  for (char c : text) Key(static_cast<uint8_t>(c));
  return *this;
}

HeadlessBackend& HeadlessBackend::Click(int x, int y, int buttons) {
  return MoveMouse(x, y).Press(buttons).Release(buttons);
}

bool HeadlessBackend::SetMode(int mode) { return mode != kMode800x600x16 || !noDisplay_; }

void HeadlessBackend::Apply(const InputStep& step) {
  switch (step.kind) {
    case InputStep::kMove:
      if (!noMouse_) kit_->FeedPointer(step.a, step.b);
      break;
    case InputStep::kPress:
      buttons_ |= step.a & 7;
      if (!noMouse_) kit_->FeedButtons(buttons_);
      break;
    case InputStep::kRelease:
      // Clears just the named bits: with 3 held, releasing 1 gives 3 & 6 = 2.
      buttons_ &= ~step.a & 7;
      if (!noMouse_) kit_->FeedButtons(buttons_);
      break;
    case InputStep::kKey:
      shift_ = step.c & 3;
      kit_->PushKey(kit::Key{static_cast<uint8_t>(step.a), static_cast<uint8_t>(step.b)});
      break;
    case InputStep::kTicks:
      ticks_ += static_cast<uint32_t>(step.a);
      break;
    case InputStep::kShift:
      shift_ = step.a & 3;
      break;
    case InputStep::kWait:
      break;
    case InputStep::kCall: {
      // Moved out before the list is freed below, so the action outlives the swap and may itself
      // add new Call steps.
      std::function<void()> action = std::move(actions_[static_cast<size_t>(step.a)]);
      if (++actionsRun_ == actions_.size()) {
        std::vector<std::function<void()>>().swap(actions_);
        actionsRun_ = 0;
      }
      if (action) action();
      break;
    }
  }
}

void HeadlessBackend::Pump() {
  ++pumps_;
  if (kit_->changeCount() != shownChange_) {
    shownChange_ = kit_->changeCount();
    ++shows_;
  }
  source_->BeforePump();
  if (InputStep* step = source_->Front()) {
    // Counts down in place in the queue. Wait(3) returns on two pumps; the third reaches 0, pops
    // the step and uses up that pump too.
    if (step->kind == InputStep::kWait && --step->a > 0) return;
    const bool buttonStep = step->kind == InputStep::kPress || step->kind == InputStep::kRelease;
    if (buttonStep && !noMouse_) {
      // An unread change holds the step for 16 pumps; the 17th applies it anyway, so a program
      // that ignores the buttons cannot stall the script.
      if (buttonsUnseen_ && ++patience_ <= kButtonPatience) return;
      buttonsUnseen_ = true;
      patience_ = 0;
    }
    const InputStep taken = *step;
    source_->Pop();  // first: an action may pump again
    Apply(taken);
    return;
  }
  if (altX_ && source_->Finished() && kit_->keysQueued() == 0) kit_->PushKey(kit::Key{0, 0x2D});
}

bool HeadlessBackend::InputEnded() { return !altX_ && source_->Front() == nullptr && source_->Finished(); }

void HeadlessBackend::WaitFrame() {
  ++frames_;
  shownChange_ = kit_->changeCount();
  ++shows_;
}

bool HeadlessBackend::Snapshot(const std::string& path) const { return WritePicturePng(*kit_, path); }

}  // namespace plumo::kit
