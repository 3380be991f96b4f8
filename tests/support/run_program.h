#pragma once
// Starts a program (plumoctl, a tool) from a test and collects its exit status and output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/files.h"

extern char** environ;

namespace plumo::test_support {

// Starts a program with standard output and error sent to the given files ("" for /dev/null);
// standard input reads /dev/null. inChild, when given, runs in the child just before the program
// (to ignore a signal, say).
inline pid_t Spawn(const std::vector<std::string>& args, const std::string& out = "", const std::string& err = "",
                   void (*inChild)() = nullptr) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_RDWR);
    int o = out.empty() ? null : ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = err.empty() ? null : ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(null, 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    if (inChild != nullptr) inChild();
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

// Starts a program with posix_spawn, standard input from /dev/null and standard output and error
// written to the given files; -1 (and a test failure) when it cannot be started.
inline pid_t SpawnToFiles(std::vector<std::string> args, const std::string& out, const std::string& err) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Exit status of a finished program, -1 when it was killed by a signal.
inline int Wait(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct ProgramRun {
  int status = 0;
  std::string out, err;
};

// Runs a program to its end and collects what it printed.
inline ProgramRun RunProgram(const std::vector<std::string>& args) {
  char tmpl[] = "/tmp/plumo-run-XXXXXX";
  char* made = ::mkdtemp(tmpl);
  std::string base = made ? made : "/tmp";
  ProgramRun r;
  r.status = Wait(Spawn(args, base + "/out", base + "/err"));
  r.out = ReadFileOr(base + "/out", "<missing>");
  r.err = ReadFileOr(base + "/err", "<missing>");
  ::unlink((base + "/out").c_str());
  ::unlink((base + "/err").c_str());
  ::rmdir(base.c_str());
  return r;
}

#ifdef PLUMO_PLUMOCTL_EXE
// Runs "plumoctl --dir <dir> <args>" to its end.
inline ProgramRun RunPlumoctl(const std::string& dir, std::vector<std::string> args) {
  args.insert(args.begin(), {PLUMO_PLUMOCTL_EXE, "--dir", dir});
  return RunProgram(args);
}
#endif

}  // namespace plumo::test_support
