#pragma once
// A backend without a display, for tests and benchmarks: a virtual tick clock and input from a
// script, its own or another step source (the user journeys, the monkey).
//
// The script is a queue of steps. Rules, so that runs are deterministic:
// - Every pump (each input read of the kit: ReadKey, KeyWaiting, MouseRead, MouseButtons,
//   MouseMotion, FlushAndWait) applies at most ONE step. A Wait(n) step uses up n pumps.
// - The clock moves only by AdvanceTicks steps and by Kit::Idle, which adds one tick.
//   WaitFrame (Dissolve, animation pacing) does not move it.
// - A Press or Release step waits (using up pumps, at most kButtonPatience of them) until the
//   program has read the buttons (MouseRead, MouseButtons) since the previous button change, so
//   no press or release goes unseen even though every pump takes a step.
// - A Key step sets the shift flags to its shift value; they stay until the next Key or SetShift.
// - When the script is exhausted and AltXWhenExhausted is set, every pump that finds the key
//   queue empty delivers Alt-X (0, 0x2D), so a program under test always gets told to end.
//   Without it, InputEnded() turns true and FlushAndWait gives up with {0, 0}. With another step
//   source "exhausted" means: no step now and the source Finished().
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/backend.h"
#include "kit/input_steps.h"
#include "kit/kit.h"

namespace plumo::kit {

class HeadlessBackend : public Backend {
 public:
  // Script steps; each returns *this so steps chain.
  HeadlessBackend& MoveMouse(int x, int y);
  HeadlessBackend& Press(int buttons = kLeftButton);    // button bits go down
  HeadlessBackend& Release(int buttons = kLeftButton);  // button bits go up
  HeadlessBackend& Key(uint8_t code, uint8_t scan = 0, int shift = 0);
  HeadlessBackend& Type(std::string_view text);          // one Key step a character, scan 0
  HeadlessBackend& AdvanceTicks(uint32_t n);
  HeadlessBackend& SetShift(int flags);
  HeadlessBackend& Wait(int pumps = 1);
  // Move, press, release: three steps.
  HeadlessBackend& Click(int x, int y, int buttons = kLeftButton);
  // Runs action when the step is reached, from inside whatever loop pumps then: a test looks at
  // a modal box or takes a snapshot while it is shown.
  HeadlessBackend& Call(std::function<void()> action);

  // Options.
  void SetNoMouse(bool noMouse = true) { noMouse_ = noMouse; }
  void SetNoDisplay(bool noDisplay = true) { noDisplay_ = noDisplay; }
  void SetAltXWhenExhausted(bool on = true) { altX_ = on; }
  void SetTicks(uint32_t ticks) { ticks_ = ticks; }
  // Steps from another source (which outlives the backend); nullptr: the backend's own script.
  void SetStepSource(StepSource* source) { source_ = source != nullptr ? source : &script_; }

  bool ScriptExhausted() const { return script_.steps.empty(); }
  size_t stepsLeft() const { return script_.steps.size(); }
  int buttons() const { return buttons_; }          // the buttons the steps hold down
  uint64_t pumps() const { return pumps_; }
  uint64_t frames() const { return frames_; }       // WaitFrame calls
  uint64_t shows() const { return shows_; }         // pumps that found a changed picture

  // Writes the visual page with the pointer as a PNG; false when it cannot be written.
  bool Snapshot(const std::string& path) const;

  bool OpenDisplay() override { return !noDisplay_; }
  bool SetMode(int mode) override;
  void Pump() override;
  void Idle() override { ++ticks_; }
  void WaitFrame() override;
  uint32_t Ticks() override { return ticks_; }
  int ShiftFlags() override { return shift_; }
  bool HasMouse() override { return !noMouse_; }
  bool InputEnded() override;
  void ButtonsObserved() override { buttonsUnseen_ = false; }

  static constexpr int kButtonPatience = 16;

 private:
  // The backend's own script: steps put down before the run.
  struct Script : StepSource {
    std::deque<InputStep> steps;
    InputStep* Front() override { return steps.empty() ? nullptr : &steps.front(); }
    void Pop() override { steps.pop_front(); }
  };
  HeadlessBackend& Add(InputStep step);
  void Apply(const InputStep& step);

  Script script_;
  StepSource* source_ = &script_;
  // The actions of Call steps (step.a indexes them); freed once the last one has run, so that a
  // run's heap check sees them gone.
  std::vector<std::function<void()>> actions_;
  size_t actionsRun_ = 0;
  bool noMouse_ = false, noDisplay_ = false, altX_ = false;
  uint32_t ticks_ = 0;
  int shift_ = 0;
  int buttons_ = 0;
  bool buttonsUnseen_ = false;    // a button change the program has not read yet
  int patience_ = 0;              // pumps a button step has waited for that
  uint64_t pumps_ = 0, frames_ = 0, shows_ = 0;
  uint64_t shownChange_ = 0;
};

// The headless backend of a kit built with one (tests: Kit kit(std::make_unique<HeadlessBackend>())).
inline HeadlessBackend& Headless(Kit& kit) { return static_cast<HeadlessBackend&>(kit.backend()); }

}  // namespace plumo::kit
