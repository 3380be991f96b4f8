#pragma once
// The places the file window offers as "drives": the root, the home directory and the folder of
// recipes to try that comes with the program.
#include <string>
#include <vector>

namespace plumo::platform {

struct Drive {
  std::string label;  // "/", "~" or "samples"
  std::string path;   // the directory, ending in '/'
};

// "/" always; "~" when $HOME names an existing directory; "samples" when SamplesDir finds the
// sample recipes.
std::vector<Drive> DriveList();

// The sample recipes of a program in executableDir (ending in '/'): an installed program's
// ../share/plumo/samples/, else the samples/ folder a build puts beside the programs. "" when
// neither is a directory.
std::string SamplesDir(const std::string& executableDir);

}  // namespace plumo::platform
