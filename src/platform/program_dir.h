#pragma once
// The program directory: where the database, menus, logs and temporary files live.
#include <string>

namespace plumo::platform {

// $PLUMO_HOME when it names an existing directory; else the directory of the running executable
// when the user can write it (a program run from its build folder); else $XDG_DATA_HOME/plumo
// (~/.local/share/plumo), created on first use (an installed program). Always ends in '/'.
// Computed once; SetProgramDir overrides it (plumoctl --dir, tests).
const std::string& ProgramDir();
void SetProgramDir(const std::string& dir);

// The directory of /proc/self/exe, ending in '/'.
std::string ExecutableDir();

// What the choice of the program directory depends on, so the rule can be tried on any case.
struct ProgramDirInputs {
  const char* plumoHome = nullptr;    // $PLUMO_HOME
  std::string executableDir;          // ending in '/'
  bool executableDirWritable = false;
  const char* xdgDataHome = nullptr;  // $XDG_DATA_HOME
  const char* home = nullptr;         // $HOME (else the password database's home)
};

// The rule above. Creates the data directory (and the missing directories above it, mode 0700)
// when the rule picks it; when it cannot be created, the executable's directory is used.
std::string ChooseProgramDir(const ProgramDirInputs& in);

// $XDG_DATA_HOME/plumo/ when $XDG_DATA_HOME is an absolute path, else <home>/.local/share/plumo/.
// "" when neither gives a place. Creates nothing.
std::string DataHomeDir(const char* xdgDataHome, const char* home);

}  // namespace plumo::platform
