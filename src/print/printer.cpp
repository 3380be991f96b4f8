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

PrintJob::PrintJob(const std::string& programDir, const db::RecipeRecord& record,
                   uint8_t printerPort) {
  if (printerPort > 5) printerPort = 0;
  report_.target = PortTarget(printerPort);
  if (report_.IsCommand()) {
    // Runs "/bin/sh -c command" with the block on its standard input; it inherits standard
    // output and error and nothing else of ours.
    block_ = BlockOf(programDir, record);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      report_ = {PrintOutcome::kFailed, report_.target, false, errno};
      return;
    }
    const std::string command = report_.target.substr(1);
    const pid_t pid = ::fork();
    if (pid < 0) {
      report_ = {PrintOutcome::kFailed, report_.target, false, errno};
      ::close(fds[0]);
      ::close(fds[1]);
      return;
    }
    if (pid == 0) {
      ::signal(SIGPIPE, SIG_DFL);
      if (::dup2(fds[0], 0) < 0) ::_exit(127);
      ::close_range(3, ~0U, 0);  // no lock or data file of ours goes to the command
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[0]);
    fd_ = fds[1];
    pid_ = pid;
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    Poll();
    return;
  }
  // Readiness first: a parallel port that is not ready gets nothing.
  platform::Fd fd(OpenPathTarget(report_.target, PortOverride(printerPort) != nullptr));
  if (!fd.ok()) {
    report_.opened = false;
    report_.error = errno;
    report_.outcome = IsParallel(printerPort) ? PrintOutcome::kNotReady : PrintOutcome::kFailed;
    return;
  }
  if (IsParallel(printerPort) && IsLpDevice(fd.get())) {
    int status = 0;
    if (::ioctl(fd.get(), LPGETSTATUS, &status) != 0 || !ParallelStatusReady(status)) {
      report_.outcome = PrintOutcome::kNotReady;
      return;
    }
  }
  bool ok = WriteAll(fd.get(), BlockOf(programDir, record));
  if (!ok) report_.error = errno;
  const bool closed = fd.Close();
  if (!closed && report_.error == 0) report_.error = errno;
  if (!ok || !closed) report_.outcome = PrintOutcome::kFailed;
}

PrintJob::~PrintJob() {
  if (fd_ >= 0) ::close(fd_);
  // pid_ is left running; it is reaped by whoever outlives this program, or by a later wait.
}

void PrintJob::Feed(bool block) {
  if (fd_ < 0) return;
  SigpipeIgnored sigpipe;
  while (written_ < block_.size()) {
    const ssize_t n = ::write(fd_, block_.data() + written_, block_.size() - written_);
    if (n >= 0) {
      written_ += static_cast<size_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN && !block) return;  // the command has not taken more yet
    if (errno == EAGAIN) {
      ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
      continue;
    }
    report_.error = errno;  // EPIPE: the command ended before taking it all
    writeFailed_ = true;
    break;
  }
  ::close(fd_);  // everything given (or refused): the command sees its end of input
  fd_ = -1;
}

void PrintJob::Reap(int status) {
  pid_ = -1;
  if (WIFEXITED(status)) report_.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) report_.signal = WTERMSIG(status);
  const bool exitedOk = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  report_.outcome = exitedOk && !writeFailed_ ? PrintOutcome::kPrinted : PrintOutcome::kFailed;
}

bool PrintJob::Poll() {
  if (pid_ < 0) return true;
  Feed(false);
  int status = 0;
  const pid_t done = ::waitpid(pid_, &status, WNOHANG);
  if (done == pid_) {
    Reap(status);
  } else if (done < 0 && errno != EINTR) {
    pid_ = -1;  // not ours to wait for any more
    report_.outcome = PrintOutcome::kFailed;
  }
  return pid_ < 0;
}

void PrintJob::Wait() {
  if (pid_ < 0) return;
  Feed(true);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) {
      pid_ = -1;
      report_.outcome = PrintOutcome::kFailed;
      return;
    }
  }
  Reap(status);
}

PrintOutcome PrintRecipe(const std::string& programDir, const db::RecipeRecord& record,
                         uint8_t printerPort) {
  PrintJob job(programDir, record, printerPort);
  job.Wait();
  return job.report().outcome;
}

}  // namespace plumo::print
