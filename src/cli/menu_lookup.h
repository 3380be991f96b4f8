#pragma once
// What the menu and listing commands of plumoctl share: the lock and recovery before the work,
// finding a menu by its name or file name, the menus window's rules for a new name, and reading
// record files with honest errors.
#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"
#include "db/locked_directory.h"
#include "db/menu_file.h"
#include "db/recipe_record.h"
#include "platform/file_ops.h"

namespace plumo::cli {

// Longest menu name the menus window accepts.
inline constexpr size_t kMaxMenuNameLength = 56;

// How a writing command answers Ctrl-C, SIGTERM or SIGHUP that come before its work. The handler
// is in place from the start, so that none ends the command in the middle of a recovery.
enum class EarlyStop {
  // The wait for the lock ends, a recovery under way is finished; then "plumoctl: stopped; the
  // database is as it was before" and 128 + the signal. The handler stays for the work, which
  // stops on it too.
  kBeforeTheWork,
  // The same, but the work is not stopped: the signals' own actions are put back for it.
  kBeforeTheWorkOnly,
  // The wait goes on; the work answers the stop at its start (a search's empty result).
  kByTheWork,
};

// For writing commands: takes the directory's exclusive lock and removes what a killed run left.
// Against a running plumo it ends at once ("the database in DIR is in use by a running plumo")
// unless --wait was given; it waits for another plumoctl command, saying so. 0 when done, else
// the exit status after the message.
int LockAndRecover(const Context& ctx, std::unique_ptr<db::LockedDirectory>& lock, EarlyStop stop);
// For reading commands: a shared lock where one can be had (see db::ReadingDirectory); they read
// anyway on a read-only folder or beside a running plumo, and never create PLUMO.LCK. recover =
// false leaves what a killed run left (check reports it). A signal before the work is answered as
// `stop` says. 0 when done, else the exit status.
int LockForReading(const Context& ctx, std::unique_ptr<db::ReadingDirectory>& lock, bool recover = true,
                   EarlyStop stop = EarlyStop::kBeforeTheWorkOnly);

struct FoundMenu {
  std::string path;
  db::MenuHeader header;
};

// A menu by the name in its header (which must be unique) or else by its file name. False with
// the reason in `error` when there is none, or the name is not unique.
bool ResolveMenu(const std::string& dir, const std::string& menu, FoundMenu& found, std::string& error);

// Why a name cannot be a menu name ("" when it can): blank, longer than 56 characters, or holding
// characters other than the printable ones (codes 32 to 126).
std::string MenuNameProblem(const std::string& name);

// The records of a file from record `first` on; a trailing partial record is ignored. A missing
// file gives no records when missingIsEmpty; other failures give false with errno set.
bool ReadRecordFile(const std::string& path, int first, bool missingIsEmpty, std::vector<db::RecipeRecord>& out);

}  // namespace plumo::cli
