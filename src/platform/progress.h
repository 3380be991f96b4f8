#pragma once
// Callbacks through which a long engine operation reports how far it is and asks whether to stop.
// The GUI passes lambdas that draw a bar and poll the "p" key; plumoctl passes a terminal bar and
// a SIGINT flag. Engines never draw and never poll input themselves.
#include <cstdint>
#include <functional>

namespace plumo::platform {

using Progress = std::function<void(int64_t done, int64_t total)>;
using StopRequested = std::function<bool()>;

}  // namespace plumo::platform
