#pragma once
// The places the file window offers as "drives": the root and the home directory.
#include <string>
#include <vector>

namespace plumo::platform {

struct Drive {
  std::string label;  // "/" or "~"
  std::string path;   // the directory, ending in '/'
};

// "/" always; "~" when $HOME names an existing directory.
std::vector<Drive> DriveList();

}  // namespace plumo::platform
