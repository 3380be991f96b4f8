#pragma once
// plumoctl run on one program directory from the plumoctl tests.
#include <string>
#include <utility>
#include <vector>

#include "support/run_program.h"

namespace plumo::cli {

// Runs "plumoctl --dir <dir> <args>" to its end.
inline test_support::ProgramRun Ctl(const std::string& dir, std::vector<std::string> args) {
  return test_support::RunPlumoctl(dir, std::move(args));
}

}  // namespace plumo::cli
