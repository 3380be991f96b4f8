#pragma once
// plumoctl run on one program directory from the plumoctl tests.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/run_program.h"

namespace plumo::cli {

// Runs "plumoctl --dir <dir> <args>" to its end.
inline test_support::ProgramRun Ctl(const std::string& dir, std::vector<std::string> args) {
  return test_support::RunPlumoctl(dir, std::move(args));
}

// A call that must fail: its arguments, the exit status and a part of its message.
struct FailingCall {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* says;
};

// Runs the call on dir; its status and message are checked.
inline void ExpectFails(const std::string& dir, const FailingCall& c) {
  const test_support::ProgramRun r = Ctl(dir, c.args);
  EXPECT_EQ(r.status, c.status) << c.name;
  EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
}

}  // namespace plumo::cli
