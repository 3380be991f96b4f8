// plumoctl: the command-line companion of Plumo, on the same engine and the same files.
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "cli/command.h"
#include "platform/output_guard.h"
#include "platform/program_dir.h"

namespace plumo::cli {

namespace {
// Holds the command table, the error and option helpers the commands call, and the program's entry
// point. Commands register themselves into the table before main() starts. main() then reads the
// tool's own options up to the command name, looks the command up, settles the directory and runs
// it with a Context. The exit status is the command's own, 1 for a failure reported here, or 2 for
// a usage error.
std::vector<Command>& Table() {
  // Built on first use: registrars in other source files run in no fixed order, and a table at
  // namespace scope might not be constructed when the first of them adds to it.
  static std::vector<Command> table;
  return table;
}

void PrintToolHelp(FILE* out) {
  std::fprintf(out,
               "usage: plumoctl [--dir DIR] [--wait] COMMAND [ARGS]\n"
               "Works on the Plumo database in DIR, else $PLUMO_HOME, else the directory of plumoctl\n"
               "when it can be written, else $XDG_DATA_HOME/plumo (~/.local/share/plumo).\n"
               "A command that writes ends at once while a running plumo holds the database; with\n"
               "--wait it waits until that plumo ends. Reading commands read anyway.\n"
               "'plumoctl COMMAND --help' (or -h) describes one command; 'plumoctl --version' prints the\n"
               "version. Exit status 2 is a usage error.\n\ncommands:\n");
  // Listed in order of registration, which the language does not fix between source files.
  for (const auto& c : Commands()) std::fprintf(out, "  %-16s %s\n", c.name, c.summary);
}

constexpr const char* kVersion = "0.0";

// A usage error of plumoctl itself (not of one command): exit status 2.
int ToolUsageError(const std::string& message) {
  std::fprintf(stderr, "plumoctl: %s\nusage: plumoctl [--dir DIR] COMMAND [ARGS] (see plumoctl --help)\n",
               message.c_str());
  return 2;
}

void PrintCommandHelp(const Command& c) {
  std::printf("usage: plumoctl %s\n%s\n", c.usage, c.summary);
  if (c.help && *c.help) std::printf("\n%s\n", c.help);
}
}  // namespace

// Stores a copy of the struct, but its strings are still the caller's pointers and must outlive
// the table. Adding may move the elements, so no pointer into the table may be kept until
// registration is over.
void RegisterCommand(const Command& command) { Table().push_back(command); }
const std::vector<Command>& Commands() { return Table(); }

int Fail(const std::string& message) {
  std::fprintf(stderr, "plumoctl: %s\n", message.c_str());
  return 1;
}

int Fail(const platform::Failure& failure) { return Fail(failure.Text()); }

// Reads errno, so nothing that may change it can come between the failed call and this one.
int FailErrno(const std::string& path) { return Fail(platform::FailureOf(path)); }

// Needs ctx.command to be set, as main() does before it runs a command.
int UsageError(const Context& ctx, const std::string& message) {
  const Command& command = *ctx.command;
  std::fprintf(stderr, "plumoctl %s: %s\nusage: plumoctl %s\n", command.name, message.c_str(), command.usage);
  return 2;
}

// Handles the first match only and removes it from args. False has two meanings, an absent option
// or a missing value, so the caller has to look at `error` as well.
bool TakeOption(std::vector<std::string>& args, const std::string& name, std::string& value,
                std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == name) {
      if (i + 1 >= args.size()) {
        error = name + " needs a value";
        args.erase(args.begin() + static_cast<long>(i));
        return false;
      }
      // The next argument is taken whatever it looks like, even when it starts with "--".
      value = args[i + 1];
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
      return true;
    }
    // rfind from position 0 tests only the start of the argument. "--name=" with nothing after it
    // counts as present, with an empty value.
    if (args[i].rfind(name + "=", 0) == 0) {
      value = args[i].substr(name.size() + 1);
      args.erase(args.begin() + static_cast<long>(i));
      return true;
    }
  }
  return false;
}

// Removes one occurrence; a repeated flag stays in args, where a command may report it as an
// unexpected argument.
bool TakeFlag(std::vector<std::string>& args, const std::string& name) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == name) {
      args.erase(args.begin() + static_cast<long>(i));
      return true;
    }
  }
  return false;
}

}  // namespace plumo::cli

int main(int argc, char** argv) {
  using namespace plumo::cli;
  // A file size limit (ulimit -f) makes a write fail with EFBIG ("File too large"), reported with
  // its path like a full disk, instead of ending plumoctl without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string dir;
  bool haveDir = false;
  bool waitForLock = false;
  // Stops at the first argument that is not an option, and a lone "-" is none. "--dir d --wait
  // show 3" leaves "show 3" in args, with dir "d" and waitForLock set.
  while (!args.empty() && args[0].size() > 1 && args[0][0] == '-') {
    if (args[0] == "--help" || args[0] == "-h") {
      PrintToolHelp(stdout);
      return 0;
    }
    if (args[0] == "--version") {
      std::printf("plumoctl %s\n", kVersion);
      return 0;
    }
    if (args[0] == "--wait") {
      waitForLock = true;
      args.erase(args.begin());
      continue;
    }
    if (args[0] == "--dir" || args[0].rfind("--dir=", 0) == 0) {
      if (args[0] == "--dir") {
        if (args.size() < 2) return ToolUsageError("--dir needs a directory");
        dir = args[1];
        args.erase(args.begin(), args.begin() + 2);
      } else {
        // 6 is the length of "--dir=".
        dir = args[0].substr(6);
        args.erase(args.begin());
      }
      haveDir = true;
      continue;
    }
    return ToolUsageError("unknown option " + args[0]);
  }
  if (args.empty()) {
    // Help that was not asked for goes to standard error with status 2, while --help prints it on
    // standard output with 0.
    PrintToolHelp(stderr);
    return 2;
  }
  const Command* command = nullptr;
  // The pointer stays valid because nothing registers once main() runs. The loop has no break, so
  // of two commands with one name the later registered would win.
  for (const auto& c : Commands())
    if (args[0] == c.name) command = &c;
  if (!command) return ToolUsageError("unknown command '" + args[0] + "'");
  args.erase(args.begin());
  // Checked before the directory, so help works without a usable database. It matches anywhere
  // after the command name, even where an option's value would stand.
  for (const auto& a : args)
    if (a == "--help" || a == "-h") {
      PrintCommandHelp(*command);
      return 0;
    }
  // A directory named but unusable is an error, never a silent fall-back to plumoctl's own.
  const char* home = std::getenv("PLUMO_HOME");
  // --dir wins over PLUMO_HOME, and an empty PLUMO_HOME counts as unset. An empty "--dir=" still
  // counts as given and fails at stat.
  if (haveDir || (home && *home)) {
    const std::string named = haveDir ? dir : std::string(home);
    const std::string what = haveDir ? named : "PLUMO_HOME=" + named;
    struct stat st{};
    if (stat(named.c_str(), &st) != 0) return FailErrno(what);
    if (!S_ISDIR(st.st_mode)) return Fail(what + ": not a directory");
    // Must come before the ProgramDir() call that fills the Context.
    if (haveDir) plumo::platform::SetProgramDir(dir);
  }
  // --wait may follow the command name too.
  if (TakeFlag(args, "--wait")) waitForLock = true;
  Context ctx{plumo::platform::ProgramDir(), std::move(args), waitForLock, command};
  // No command ends in an uncaught exception: whatever escapes is reported, and the exit is 1.
  try {
    return command->run(ctx);
  } catch (const std::bad_alloc&) {
    // std::bad_alloc derives from std::exception, so its handler has to stand first to be reached.
    return Fail(std::string(command->name) + ": out of memory");
  } catch (const std::exception& e) {
    return Fail(std::string(command->name) + ": " + e.what());
  } catch (...) {
    return Fail(std::string(command->name) + ": unexpected failure");
  }
}
