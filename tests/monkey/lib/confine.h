#pragma once
// Keeping a monkey run to itself: its writes confined to its own directories (Landlock), and a
// /tmp of its own so the same seed meets the same folders.
#include <string>
#include <vector>

namespace plumo::monkey {

// From here on this process and its children may write only beneath the given directories: a
// monkey that finds the file window can reach every folder of the machine, and an export with
// "overwrite" or an import log would write wherever it points. Linux Landlock; false when the
// kernel has none (the caller then does not run the monkey).
bool RestrictWritesTo(const std::vector<std::string>& dirs);

inline constexpr const char* kFixedDir = "/tmp/plumo-monkey/";

// The file window shows / and ~, and /tmp changes all the time as other programs come and go:
// a run that wanders there would not repeat. Where the process may have a mount namespace of
// its own, /tmp becomes an empty tmpfs holding only the run's directory, always under the same
// name (kFixedDir), so the same seed meets the same folders. False when this cannot be done
// (the run then works in dir, and may not repeat exactly if it wanders into /tmp).
bool FixTheScene(const std::string& dir);

}  // namespace plumo::monkey
