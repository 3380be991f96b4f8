#pragma once
// Free memory as the system reports it.
#include <cstdint>
#include <optional>
#include <string_view>

namespace plumo::platform {

// The "MemAvailable:" line of /proc/meminfo text, in bytes; nullopt when absent or malformed.
std::optional<uint64_t> ParseMemAvailable(std::string_view meminfo);

// Bytes the system can still give: MemAvailable, else the free physical pages.
uint64_t MemAvailable();

}  // namespace plumo::platform
