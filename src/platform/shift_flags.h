#pragma once
// The BIOS keyboard shift flags: bit 0 right Shift down, bit 1 left Shift down.
namespace plumo::platform {

inline constexpr int kRightShiftFlag = 1;
inline constexpr int kLeftShiftFlag = 2;

inline int ShiftFlagsOf(bool leftShift, bool rightShift) {
  return (leftShift ? kLeftShiftFlag : 0) | (rightShift ? kRightShiftFlag : 0);
}

// True when either Shift key is down in flags.
inline bool ShiftHeld(int flags) { return (flags & (kLeftShiftFlag | kRightShiftFlag)) != 0; }

}  // namespace plumo::platform
