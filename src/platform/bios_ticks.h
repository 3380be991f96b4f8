#pragma once
// The BIOS timer tick count: about 18.2 ticks a second, counted from local midnight.
#include <cstdint>

namespace plumo::platform {

// floor(seconds since midnight * 1193182 / 65536) for a time given in microseconds.
uint32_t TicksAtMicroseconds(int64_t microsSinceMidnight);

// The tick count now, by the local clock.
uint32_t BiosTicks();

}  // namespace plumo::platform
