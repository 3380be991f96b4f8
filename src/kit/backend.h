#pragma once
// What the kit needs from a display and input system: show the visual page, turn OS events into
// kit state (pointer, buttons, keys), a tick clock and a way to sleep until input arrives.
#include <cstdint>

namespace plumo::kit {

class Kit;

class Backend {
 public:
  virtual ~Backend() = default;

  // Called once by the Kit constructor.
  virtual void Attach(Kit& kit) { kit_ = &kit; }

  // True when a picture can be shown (drives the chipset the kit reports).
  virtual bool OpenDisplay() = 0;
  // Puts a mode in force; true on success. The graphics mode shows the picture, others hide it.
  virtual bool SetMode(int mode) = 0;
  // Takes pending input into the kit and shows the picture when it changed.
  virtual void Pump() = 0;
  // Waits until input arrives or about one tick passed.
  virtual void Idle() = 0;
  // Shows the picture now and waits for the next display refresh.
  virtual void WaitFrame() = 0;
  // Display refreshes a second (paces Dissolve).
  virtual int RefreshHz() { return 60; }
  virtual uint32_t Ticks() = 0;
  virtual int ShiftFlags() = 0;
  // A pointing device exists.
  virtual bool HasMouse() = 0;
  // Moves the device pointer (picture pixels) after the kit moved its own.
  virtual void WarpPointer(int x, int y) {}
  // True when no further input can ever arrive; waiting loops then give up.
  virtual bool InputEnded() { return false; }
  // The kit has just reported the button state to the program (MouseRead, MouseButtons).
  virtual void ButtonsObserved() {}

 protected:
  Kit* kit_ = nullptr;
};

}  // namespace plumo::kit
