// The BIOS tick count from the local time of day.
#include "platform/bios_ticks.h"

#include <time.h>

namespace plumo::platform {

uint32_t TicksAtMicroseconds(int64_t microsSinceMidnight) {
  if (microsSinceMidnight < 0) microsSinceMidnight = 0;
  // A day has 8.64e10 microseconds; times 1193182 stays well inside 64 bits.
  const uint64_t scaled = static_cast<uint64_t>(microsSinceMidnight) * 1193182u;
  // Dividing last loses no fraction early: one hour is 3600 * 1193182 / 65536 = 65543.4, giving
  // 65543.
  return static_cast<uint32_t>(scaled / (65536ull * 1000000ull));
}

int64_t LocalMicrosSinceMidnight() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  time_t seconds = now.tv_sec;
  localtime_r(&seconds, &local);
  const int64_t sinceMidnight = int64_t{local.tm_hour} * 3600 + local.tm_min * 60 + local.tm_sec;
  return sinceMidnight * 1000000 + now.tv_nsec / 1000;
}

uint32_t BiosTicks(TimeOfDaySource source) { return TicksAtMicroseconds(source()); }

}  // namespace plumo::platform
