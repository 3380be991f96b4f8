#include "kit/headless_backend.h"

#include "kit/picture.h"

namespace plumo::kit {

HeadlessBackend& HeadlessBackend::Add(Step step) {
  script_.push_back(step);
  return *this;
}

HeadlessBackend& HeadlessBackend::MoveMouse(int x, int y) { return Add({StepKind::kMove, x, y}); }
HeadlessBackend& HeadlessBackend::Press(int buttons) { return Add({StepKind::kPress, buttons}); }
HeadlessBackend& HeadlessBackend::Release(int buttons) { return Add({StepKind::kRelease, buttons}); }
HeadlessBackend& HeadlessBackend::Key(uint8_t code, uint8_t scan, int shift) {
  return Add({StepKind::kKey, code, scan, shift});
}
HeadlessBackend& HeadlessBackend::AdvanceTicks(uint32_t n) {
  return Add({StepKind::kTicks, static_cast<int>(n)});
}
HeadlessBackend& HeadlessBackend::SetShift(int flags) { return Add({StepKind::kShift, flags}); }
HeadlessBackend& HeadlessBackend::Wait(int pumps) {
  return pumps > 0 ? Add({StepKind::kWait, pumps}) : *this;
}

HeadlessBackend& HeadlessBackend::Call(std::function<void()> action) {
  actions_.push_back(std::move(action));
  return Add({StepKind::kCall, static_cast<int>(actions_.size() - 1)});
}

HeadlessBackend& HeadlessBackend::Type(std::string_view text) {
  for (char c : text) Key(static_cast<uint8_t>(c));
  return *this;
}

HeadlessBackend& HeadlessBackend::Click(int x, int y, int buttons) {
  return MoveMouse(x, y).Press(buttons).Release(buttons);
}

bool HeadlessBackend::SetMode(int mode) { return mode != kMode800x600x16 || !noDisplay_; }

void HeadlessBackend::Apply(Step& step) {
  switch (step.kind) {
    case StepKind::kMove:
      if (!noMouse_) kit_->FeedPointer(step.a, step.b);
      break;
    case StepKind::kPress:
      buttons_ |= step.a & 7;
      if (!noMouse_) kit_->FeedButtons(buttons_);
      break;
    case StepKind::kRelease:
      buttons_ &= ~step.a & 7;
      if (!noMouse_) kit_->FeedButtons(buttons_);
      break;
    case StepKind::kKey:
      shift_ = step.c & 3;
      kit_->PushKey(kit::Key{static_cast<uint8_t>(step.a), static_cast<uint8_t>(step.b)});
      break;
    case StepKind::kTicks:
      ticks_ += static_cast<uint32_t>(step.a);
      break;
    case StepKind::kShift:
      shift_ = step.a & 3;
      break;
    case StepKind::kWait:
      break;
    case StepKind::kCall: {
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
  if (!script_.empty()) {
    Step& step = script_.front();
    if (step.kind == StepKind::kWait && --step.a > 0) return;
    const bool buttonStep = step.kind == StepKind::kPress || step.kind == StepKind::kRelease;
    if (buttonStep && !noMouse_) {
      if (buttonsUnseen_ && ++patience_ <= kButtonPatience) return;
      buttonsUnseen_ = true;
      patience_ = 0;
    }
    Step taken = step;
    script_.pop_front();  // first: an action may pump again
    Apply(taken);
    return;
  }
  if (altX_ && kit_->keysQueued() == 0) kit_->PushKey(kit::Key{0, 0x2D});
}

void HeadlessBackend::WaitFrame() {
  ++frames_;
  shownChange_ = kit_->changeCount();
  ++shows_;
}

bool HeadlessBackend::Snapshot(const std::string& path) const { return WritePicturePng(*kit_, path); }

}  // namespace plumo::kit
