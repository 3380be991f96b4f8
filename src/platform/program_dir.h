#pragma once
// The program directory: where the database, menus, logs and temporary files live.
#include <string>

namespace plumo::platform {

// $PLUMO_HOME when it names an existing directory, else the directory of the running executable.
// Always ends in '/'. Computed once; SetProgramDir overrides it (plumoctl --dir, tests).
const std::string& ProgramDir();
void SetProgramDir(const std::string& dir);

// The directory of /proc/self/exe, ending in '/'.
std::string ExecutableDir();

}  // namespace plumo::platform
