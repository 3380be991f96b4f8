#pragma once
// The current directory at start, made current again at exit.
#include <string>

namespace plumo::platform {

// Records the current directory (getcwd); "" when it cannot be read.
void RecordStartDir();
const std::string& StartDir();
// chdir back to the recorded directory; false when none was recorded or chdir failed.
bool RestoreStartDir();

}  // namespace plumo::platform
