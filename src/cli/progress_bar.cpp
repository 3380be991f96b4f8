// The terminal progress bar of plumoctl and its Ctrl-C, SIGTERM and SIGHUP flag.
#include "cli/progress_bar.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

namespace plumo::cli {
namespace {
volatile std::sig_atomic_t interrupted = 0;  // the stopping signal, 0 while none came
void OnInterrupt(int signal) { interrupted = signal; }

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
// The actions the handler replaced, to be put back; installed[i] while it is in place.
struct sigaction replaced[3];
bool installed[3] = {};
}  // namespace

ProgressBar::ProgressBar(std::string label) : label_(std::move(label)), tty_(isatty(2) == 1) {}

ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::Update(int64_t done, int64_t total) {
  if (!tty_) return;
  int permille = total > 0 ? static_cast<int>(done * 1000 / total) : 1000;
  if (permille > 1000) permille = 1000;
  if (permille < 0) permille = 0;
  auto now = std::chrono::steady_clock::now();
  if (permille == lastPermille_) return;
  if (permille != 1000 && drawn_ && now - last_ < std::chrono::milliseconds(50)) return;
  last_ = now;
  lastPermille_ = permille;
  constexpr int kWidth = 40;
  int filled = permille * kWidth / 1000;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(kWidth - filled), '-');
  // The count shown never passes the total (the last read may count bytes the total does not).
  const int64_t shown = total > 0 ? std::clamp<int64_t>(done, 0, total) : done;
  std::fprintf(stderr, "\r%s [%s] %3d%% %lld/%lld", label_.c_str(), bar.c_str(), permille / 10,
               static_cast<long long>(shown), static_cast<long long>(total));
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressBar::Finish() {
  if (tty_ && drawn_) {
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
  }
  drawn_ = false;
  lastPermille_ = -1;
}

void InstallStopOnInterrupt() {
  struct sigaction sa{};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  // A terminal's hang-up and a polite kill stop the run as Ctrl-C does: between blocks, with what
  // was done committed. A signal ignored when plumoctl started stays ignored: nohup (or a shell's
  // background job) chose so.
  for (int i = 0; i < 3; ++i) {
    if (installed[i]) continue;
    struct sigaction old{};
    if (sigaction(kStopSignals[i], nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    if (sigaction(kStopSignals[i], &sa, &replaced[i]) == 0) installed[i] = true;
  }
}

bool RestoreSignalsUnlessStopped() {
  // Blocked while they are looked at and put back: none can come between the look and the change.
  sigset_t stops, before;
  sigemptyset(&stops);
  for (int signal : kStopSignals) sigaddset(&stops, signal);
  sigprocmask(SIG_BLOCK, &stops, &before);
  const bool stopped = interrupted != 0;
  if (!stopped) {
    for (int i = 0; i < 3; ++i) {
      if (installed[i]) sigaction(kStopSignals[i], &replaced[i], nullptr);
      installed[i] = false;
    }
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return stopped;
}

bool StopRequestedByInterrupt() { return interrupted != 0; }

int StopExitStatus() { return 128 + (interrupted != 0 ? static_cast<int>(interrupted) : SIGINT); }

}  // namespace plumo::cli
