#pragma once
// A terminal progress bar on standard error (drawn only when it is a terminal), and the Ctrl-C
// stop flag that long commands pass as their StopRequested callback.
#include <chrono>
#include <cstdint>
#include <string>

namespace plumo::cli {

class ProgressBar {
 public:
  explicit ProgressBar(std::string label);
  ~ProgressBar();
  // Redraws at most about 20 times a second, and always at the end.
  void Update(int64_t done, int64_t total);
  // Clears the bar line so that a summary can follow.
  void Finish();

 private:
  std::string label_;
  bool tty_;
  bool drawn_ = false;
  int lastPermille_ = -1;
  std::chrono::steady_clock::time_point last_{};
};

// Installs a handler of SIGINT, SIGTERM and SIGHUP that sets a flag instead of ending the program.
void InstallStopOnInterrupt();
// Unless one of those signals has come (true then, the handler kept), puts back the actions they
// had before the handler. One that comes while they are put back is taken by the action put back.
bool RestoreSignalsUnlessStopped();
bool StopRequestedByInterrupt();
// The exit status of a run that a signal stopped: 128 + the signal (130, 143, 129).
int StopExitStatus();

}  // namespace plumo::cli
