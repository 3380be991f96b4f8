#include "db/recovery.h"

#include <unistd.h>

#include <cerrno>

#include "db/journal.h"
#include "platform/file_ops.h"
#include "platform/output_guard.h"

namespace plumo::db {

// The list lives in platform, whose output checks refuse these names too.
const std::vector<std::string>& TemporaryFileNames() { return platform::DatabaseTemporaryFileNames(); }

bool RecoverDirectory(const std::string& dir, std::string* error) {
  // Step 1: finish (or undo) an interrupted journaled operation. It runs before step 2 because a
  // complete journal may still need the temporary files it names.
  // A complete journal that could not be carried out still needs its temporary files: keep them
  // for the next run instead of deleting what the renames are waiting for.
  if (!RollForwardJournal(dir, error)) return false;

  // Step 2: a temporary file exists only while its operation runs, and every rewrite replaces its
  // target by rename, so a left-over one is an unfinished copy: the original is intact.
  bool removed = false;
  for (const auto& name : TemporaryFileNames())
    if (::unlink((dir + name).c_str()) == 0) removed = true;
  if (removed) platform::SyncDirectory(dir);
  return true;
}

}  // namespace plumo::db
