#include "cli/progress_bar.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace plumo::cli {
namespace {
volatile std::sig_atomic_t interrupted = 0;
void OnInterrupt(int) { interrupted = 1; }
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
  std::fprintf(stderr, "\r%s [%s] %3d%% %lld/%lld", label_.c_str(), bar.c_str(), permille / 10,
               static_cast<long long>(done), static_cast<long long>(total));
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
  sigaction(SIGINT, &sa, nullptr);
}

bool StopRequestedByInterrupt() { return interrupted != 0; }

}  // namespace plumo::cli
