#pragma once
// Free memory as the system reports it, and its short display form.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plumo::platform {

// The "MemAvailable:" line of /proc/meminfo text, in bytes; nullopt when absent or malformed.
std::optional<uint64_t> ParseMemAvailable(std::string_view meminfo);

// Bytes the system can still give: MemAvailable, else the free physical pages.
uint64_t MemAvailable();

// "N k" (kilobytes); when that needs more than 5 digits "N m" (MiB), then "N g" (GiB).
std::string MemoryFigure(uint64_t bytes);

}  // namespace plumo::platform
