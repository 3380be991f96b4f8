#pragma once
// The BIOS timer tick count: about 18.2 ticks a second, counted from local midnight.
#include <cstdint>

namespace plumo::platform {

// floor(seconds since midnight * 1193182 / 65536) for a time given in microseconds.
uint32_t TicksAtMicroseconds(int64_t microsSinceMidnight);

// Where the tick count takes the time of day from: microseconds since local midnight.
using TimeOfDaySource = int64_t (*)();

// Microseconds since midnight by the local clock.
int64_t LocalMicrosSinceMidnight();

// The tick count now, by the given source (the local clock unless told).
uint32_t BiosTicks(TimeOfDaySource source = LocalMicrosSinceMidnight);

}  // namespace plumo::platform
