// Printing one recipe: readiness of a parallel port, the printed block, and the three kinds of
// target (a printer device, a file, a command reading from a pipe).
#include "print/printer.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "db/database.h"
#include "platform/file_ops.h"
#include "platform/output_guard.h"

namespace plumo::print {

namespace {

constexpr const char* kPortNames[] = {"NUL", "LPT1", "LPT2", "LPT3", "COM1", "COM2"};
constexpr const char* kPortDevices[] = {"/dev/null", "/dev/lp0", "/dev/lp1", "/dev/lp2",
                                        "/dev/ttyS0", "/dev/ttyS1"};
constexpr unsigned kLpMajor = 6;  // the parallel printer driver's character devices

bool IsParallel(uint8_t port) { return port >= 1 && port <= 3; }

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// SIGPIPE ignored while it lives: a command that ends before reading everything makes the write
// fail with EPIPE instead of ending the program.
class SigpipeIgnored {
 public:
  SigpipeIgnored() {
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &saved_);
  }
  ~SigpipeIgnored() { ::sigaction(SIGPIPE, &saved_, nullptr); }
  SigpipeIgnored(const SigpipeIgnored&) = delete;
  SigpipeIgnored& operator=(const SigpipeIgnored&) = delete;

 private:
  struct sigaction saved_{};
};

// Runs "/bin/sh -c command" with the block on its standard input; it inherits standard output
// and error and nothing else of ours. Printed when every byte was taken and the command exited 0.
PrintOutcome PrintToCommand(const std::string& command, const std::string& block) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return PrintOutcome::kFailed;
  SigpipeIgnored sigpipe;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return PrintOutcome::kFailed;
  }
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    if (::dup2(fds[0], 0) < 0) ::_exit(127);
    ::close_range(3, ~0U, 0);  // no lock or data file of ours goes to the command
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[0]);
  const bool written = WriteAll(fds[1], block);
  ::close(fds[1]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return PrintOutcome::kFailed;
  }
  const bool exitedOk = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return written && exitedOk ? PrintOutcome::kPrinted : PrintOutcome::kFailed;
}

// Opens a path target for writing without waiting for a device (a serial line without carrier,
// a FIFO without reader); a file is appended to, as a printer is a stream. Only a file the user
// named is created: a missing device is a printer that is not there.
int OpenPathTarget(const std::string& path, bool create) {
  return platform::OpenDeviceWithoutWaiting(path, O_WRONLY | O_APPEND | (create ? O_CREAT : 0));
}

bool IsLpDevice(int fd) {
  struct stat st{};
  return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) == kLpMajor;
}

}  // namespace

const char* PortName(uint8_t printerPort) {
  return printerPort <= 5 ? kPortNames[printerPort] : kPortNames[0];
}

namespace {

// $PLUMO_<name> when set and not empty, else nothing.
const char* PortOverride(uint8_t printerPort) {
  const std::string variable = std::string("PLUMO_") + kPortNames[printerPort];
  const char* value = std::getenv(variable.c_str());
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

}  // namespace

std::string PortTarget(uint8_t printerPort) {
  if (printerPort > 5) printerPort = 0;
  if (const char* value = PortOverride(printerPort)) return value;
  return kPortDevices[printerPort];
}

bool ParallelStatusReady(int status) {
  constexpr int kMask = LP_PBUSY | LP_POUTPA | LP_PSELECD | LP_PERRORP;
  constexpr int kReady = LP_PBUSY | LP_PSELECD | LP_PERRORP;  // not busy, paper, selected, no error
  return (status & kMask) == kReady;
}

std::string PrintedBlock(const db::RecipeRecord& record, const std::string& text) {
  std::string out;
  out.reserve(text.size() + 160);
  out += "     title: ";
  out += record.title;
  out += "\r\n";
  out += "categories: ";
  out += record.categories;
  out += "\r\n";
  size_t lineStart = out.size();
  for (char c : text) {
    if (c == '\n') {
      out += "\r\n";
      lineStart = out.size();
    } else if (c != '\r') {
      out += c;
    }
  }
  out.resize(lineStart);  // an unfinished last line is not printed
  return out;
}

namespace {

// The text as PLUMO.DRC holds it: a damaged length reads what exists, never more; an unreadable
// text still prints the two header lines.
std::string BlockOf(const std::string& programDir, const db::RecipeRecord& record) {
  std::string text;
  if (!db::ReadRecipeBytes(programDir, record, text)) text.clear();
  return PrintedBlock(record, text);
}

}  // namespace

PrintOutcome PrintRecipe(const std::string& programDir, const db::RecipeRecord& record,
                         uint8_t printerPort) {
  if (printerPort > 5) printerPort = 0;
  const std::string target = PortTarget(printerPort);
  if (!target.empty() && target[0] == '|') {
    return PrintToCommand(target.substr(1), BlockOf(programDir, record));
  }
  // Readiness first: a parallel port that is not ready gets nothing.
  platform::Fd fd(OpenPathTarget(target, PortOverride(printerPort) != nullptr));
  if (!fd.ok()) return IsParallel(printerPort) ? PrintOutcome::kNotReady : PrintOutcome::kFailed;
  if (IsParallel(printerPort) && IsLpDevice(fd.get())) {
    int status = 0;
    if (::ioctl(fd.get(), LPGETSTATUS, &status) != 0 || !ParallelStatusReady(status)) {
      return PrintOutcome::kNotReady;
    }
  }
  bool ok = WriteAll(fd.get(), BlockOf(programDir, record));
  ok = fd.Close() && ok;
  return ok ? PrintOutcome::kPrinted : PrintOutcome::kFailed;
}

}  // namespace plumo::print
