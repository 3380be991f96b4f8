#pragma once
// A full disk for a test. The body runs in a child process with a mount namespace of its own,
// where it may cover a folder with an empty tmpfs of a given size (MountSmallDisk); what the
// body returns comes back to the test, and the mounts vanish with the child.
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace plumo::test_support {

// Covers the folder with an empty tmpfs of `bytes` bytes; only inside InOwnMounts. False when
// it cannot.
inline bool MountSmallDisk(const std::string& folder, size_t bytes) {
  const std::string size = "size=" + std::to_string(bytes);
  return ::mount("tmpfs", folder.c_str(), "tmpfs", 0, size.c_str()) == 0;
}

// Fills the file system that holds `file` to its last byte by writing `file` until a write
// fails, in pages and then in ever smaller pieces for the last partly filled page.
inline void FillDisk(const std::string& file) {
  const std::string block(4096, 'x');
  for (size_t n = block.size(); n >= 1; n /= 2) {
    FILE* f = std::fopen(file.c_str(), "ab");
    if (f == nullptr) return;
    while (std::fwrite(block.data(), 1, n, f) == n && std::fflush(f) == 0) {
    }
    std::fclose(f);
  }
}

// The body's answer; nullopt when no mount namespace can be had here (no root), and the caller
// skips. A body that cannot mount its disk answers kNoSmallDisk, which also comes back nullopt.
inline constexpr const char* kNoSmallDisk = "\x01no small disk";
inline std::optional<std::string> InOwnMounts(const std::function<std::string()>& body) {
  int out[2];
  if (::pipe(out) != 0) return std::nullopt;
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    ::close(out[0]);
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(77);
    const std::string said = body();
    if (said == kNoSmallDisk) ::_exit(77);
    size_t done = 0;
    while (done < said.size()) {
      const ssize_t n = ::write(out[1], said.data() + done, said.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    std::fflush(nullptr);
    ::_exit(0);
  }
  ::close(out[1]);
  std::string said;
  char buf[4096];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return std::nullopt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "(the child ended with status " + std::to_string(status) + ")";
  return said;
}

}  // namespace plumo::test_support
