#pragma once
// How an engine tells what went wrong: the file the failure is about and why, either an errno
// (a failed open, read or write) or a reason in words (a file refused or found damaged). Every
// engine's result holds one; the windows put its path and reason on the two lines of a message
// box, and plumoctl prints Text(), "<path>: <reason>".
#include <cerrno>
#include <string>

namespace plumo::platform {

struct Failure {
  std::string path;    // the file it is about; empty when it concerns no one file
  int error = 0;       // errno of the failed call; 0 when `why` says it
  std::string why;     // the reason in words, when no errno does

  // True when something failed (as std::error_code: true means a failure).
  explicit operator bool() const { return error != 0 || !why.empty(); }
  // `why`, or the text of the errno (platform/output_guard.h ErrorText).
  std::string Reason() const;
  // "<path>: <reason>", or the reason alone without a path; "" when nothing failed.
  std::string Text() const;
};

// The failure of a system call on `path`: errno as it is now (EIO when a call failed without one).
Failure FailureOf(const std::string& path, int err = errno);
// A file refused or found wanting, with the reason in words.
Failure Refusal(const std::string& path, const std::string& why);

}  // namespace plumo::platform
