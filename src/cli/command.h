#pragma once
// plumoctl's command table. Each command lives in a file of its own and registers itself with
// PLUMO_COMMAND after its run function; main() finds it by name, handles --dir and --help, and
// runs it.
#include <string>
#include <vector>

#include "platform/failure.h"

namespace plumo::cli {

struct Command;

struct Context {
  std::string dir;                   // program directory, ending in '/'
  std::vector<std::string> args;     // arguments after the command name
  bool waitForLock = false;          // --wait: a writing command waits for a running plumo
  const Command* command = nullptr;  // the command being run
};

struct Command {
  const char* name;
  const char* usage;    // one line: "import FILE [--duplicates skip|import|log] ..."
  const char* summary;  // one line for the command list
  const char* help;     // further lines for `plumoctl COMMAND --help`, may be ""
  int (*run)(Context& ctx);
};

void RegisterCommand(const Command& command);
const std::vector<Command>& Commands();

struct Registrar {
  explicit Registrar(const Command& command) { RegisterCommand(command); }
};

#define PLUMO_CONCAT_INNER(a, b) a##b
#define PLUMO_CONCAT(a, b) PLUMO_CONCAT_INNER(a, b)
#define PLUMO_COMMAND(...) \
  static ::plumo::cli::Registrar PLUMO_CONCAT(plumoCommand_, __LINE__)(::plumo::cli::Command{__VA_ARGS__})

// Prints "plumoctl: MESSAGE" on standard error and returns the exit code 1.
int Fail(const std::string& message);
// Prints "plumoctl: PATH: REASON" of an engine's failure on standard error and returns 1.
int Fail(const platform::Failure& failure);
// The same for the failure of a call on `path` that set errno.
int FailErrno(const std::string& path);
// A usage error of the command being run: the message, then "usage: plumoctl USAGE"; returns 2.
int UsageError(const Context& ctx, const std::string& message);

// Takes "--name VALUE" or "--name=VALUE" out of args. False when absent; sets error text when the
// value is missing.
bool TakeOption(std::vector<std::string>& args, const std::string& name, std::string& value,
                std::string& error);
// Takes a bare flag "--name" out of args.
bool TakeFlag(std::vector<std::string>& args, const std::string& name);

}  // namespace plumo::cli
