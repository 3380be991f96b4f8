#pragma once
// Waiting in tests on a condition instead of for a fixed time, so a loaded machine only makes
// a test slower, never wrong.
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>

namespace plumo::test_support {

// Polls done() until it holds or `limit` has passed; its last answer.
inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Whether a process, or a thread given by its id (gettid), sleeps in the kernel now: the state
// of /proc/ID/stat is S or D. A task blocked on a lock sleeps; one that went on past it runs or
// has ended.
// The state letter of /proc/ID/stat (R, S, D, Z, ...), 0 when there is no such task.
inline char TaskState(pid_t id) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(id) + "/stat").c_str(), "r");
  if (f == nullptr) return 0;
  char buf[512];
  const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = '\0';
  const std::string stat(buf);
  const size_t close = stat.rfind(')');  // the name in parentheses may hold anything
  if (close == std::string::npos || close + 2 >= stat.size()) return 0;
  return stat[close + 2];
}

inline bool Sleeping(pid_t id) {
  const char state = TaskState(id);
  return state == 'S' || state == 'D';
}

// Whether a child process has ended (not yet waited for, or gone).
inline bool Ended(pid_t id) {
  const char state = TaskState(id);
  return state == 0 || state == 'Z' || state == 'X';
}

// Whether the bit of signal sig is set in one of the masks of /proc/ID/status that begin with
// these field names ("SigPnd:", "SigCgt:", ...).
inline bool SignalBitIn(pid_t id, int sig, std::initializer_list<const char*> fields) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(id) + "/status").c_str(), "r");
  if (f == nullptr) return false;
  bool set = false;
  char line[256];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    const std::string text(line);
    for (const char* field : fields) {
      const std::string name(field);
      if (text.rfind(name, 0) != 0) continue;
      const unsigned long long mask = std::stoull(text.substr(name.size()), nullptr, 16);
      if (mask & (1ull << (sig - 1))) set = true;
    }
  }
  std::fclose(f);
  return set;
}

// Whether signal sig waits to be handled by the process: its bit in SigPnd or ShdPnd.
inline bool SignalPending(pid_t id, int sig) { return SignalBitIn(id, sig, {"SigPnd:", "ShdPnd:"}); }

// Whether the process has a handler of its own for signal sig (its bit in SigCgt).
inline bool SignalCaught(pid_t id, int sig) { return SignalBitIn(id, sig, {"SigCgt:"}); }

// Waits until the task sleeps in the kernel (a wait on a lock), at most `limit`.
inline bool WaitUntilAsleep(pid_t id, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  return WaitFor([id] { return Sleeping(id); }, limit);
}

}  // namespace plumo::test_support
