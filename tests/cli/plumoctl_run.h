#pragma once
// plumoctl run on one program directory from the plumoctl tests.
#include <string>
#include <vector>

#include "support/run_program.h"

namespace plumo::cli {

// Runs "plumoctl --dir <dir> <args>" to its end.
inline test_support::ProgramRun Ctl(const std::string& dir, std::vector<std::string> args) {
  args.insert(args.begin(), {PLUMO_PLUMOCTL_EXE, "--dir", dir});
  return test_support::RunProgram(args);
}

}  // namespace plumo::cli
