#pragma once
// Scripted input for the headless backend: one step (a pointer move, a button going down or up,
// a key, ticks passing, a wait), and where the backend takes its steps from. Tests write a
// script up front; the user journeys put steps down as they go, and the monkey draws them from
// its seed, through the same source.
#include <array>
#include <cstddef>
#include <cstdint>

namespace plumo::kit {

struct InputStep {
  enum Kind : uint8_t { kMove, kPress, kRelease, kKey, kTicks, kShift, kWait, kCall };
  Kind kind = kWait;
  int a = 0, b = 0, c = 0;  // move: x, y; press, release: buttons; key: code, scan, shift;
                            // ticks: count; shift: flags; wait: pumps; call: the number of an
                            // action of the headless backend's own script
};

// Where the headless backend takes its steps from. At every pump the backend calls BeforePump,
// then looks at the step in front and takes it away once it has been applied.
class StepSource {
 public:
  virtual ~StepSource() = default;
  // A chance to put down more steps (a source that has run dry), once a pump.
  virtual void BeforePump() {}
  // The step in front, nullptr when there is none now.
  virtual InputStep* Front() = 0;
  virtual void Pop() = 0;
  // No step will ever come again: with Alt-X at the end set, the backend then sends Alt-X.
  virtual bool Finished() const { return true; }
};

// A fixed ring of steps: it allocates nothing once made, so a program's heap check holds while
// steps are put down during its run.
template <size_t N>
class StepRing : public StepSource {
 public:
  // False, and nothing put down, when the ring is full.
  bool Push(InputStep step) {
    if (count_ == N) return false;
    ring_[(head_ + count_) % N] = step;
    ++count_;
    return true;
  }
  InputStep* Front() override { return count_ == 0 ? nullptr : &ring_[head_]; }
  void Pop() override {
    if (count_ == 0) return;
    head_ = (head_ + 1) % N;
    --count_;
  }
  bool Empty() const { return count_ == 0; }
  size_t size() const { return count_; }
  static constexpr size_t capacity() { return N; }

 private:
  std::array<InputStep, N> ring_{};
  size_t head_ = 0, count_ = 0;
};

}  // namespace plumo::kit
