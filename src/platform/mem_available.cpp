// Free memory from /proc/meminfo.
#include "platform/mem_available.h"

#include <unistd.h>

#include <cctype>
#include <fstream>
#include <sstream>

namespace plumo::platform {

// Finds how much memory is free, in bytes. MemAvailable reads /proc/meminfo whole and passes the
// text to ParseMemAvailable, falling back on sysconf's page counts when that yields no value. The
// parser goes line by line, and the first line starting with the label decides: if its number or
// unit is malformed, later lines are not tried.
std::optional<uint64_t> ParseMemAvailable(std::string_view meminfo) {
  constexpr std::string_view kLabel = "MemAvailable:";
  size_t at = 0;
  while (at < meminfo.size()) {
    size_t end = meminfo.find('\n', at);
    if (end == std::string_view::npos) end = meminfo.size();
    std::string_view line = meminfo.substr(at, end - at);
    at = end + 1;
    if (line.substr(0, kLabel.size()) != kLabel) continue;
    size_t i = kLabel.size();
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size() || !std::isdigit(static_cast<unsigned char>(line[i]))) return std::nullopt;
    uint64_t value = 0;
    for (; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i) {
      // Checked before multiplying, so that ten times the value plus a digit of up to 9 still fits
      // in 64 bits.
      if (value > (UINT64_MAX - 9) / 10) return std::nullopt;
      value = value * 10 + static_cast<uint64_t>(line[i] - '0');
    }
    while (i < line.size() && line[i] == ' ') ++i;
    std::string_view unit = line.substr(i);
    while (!unit.empty() && (unit.back() == '\r' || unit.back() == ' ')) unit.remove_suffix(1);
    if (unit.empty()) return value;
    // The unit counts as 1024 bytes: "2048 kB" gives 2097152.
    if (unit == "kB") return value > UINT64_MAX / 1024 ? std::nullopt : std::optional<uint64_t>(value * 1024);
    return std::nullopt;
  }
  return std::nullopt;
}

uint64_t MemAvailable() {
  std::ifstream in("/proc/meminfo");
  if (in) {
    std::stringstream text;
    text << in.rdbuf();
    if (auto bytes = ParseMemAvailable(text.str())) return *bytes;
  }
  long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
  return pages > 0 && size > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(size) : 0;
}

}  // namespace plumo::platform
