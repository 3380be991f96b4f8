#include "db/recovery.h"

#include <unistd.h>

#include <cerrno>

#include "db/journal.h"
#include "platform/file_ops.h"
#include "platform/output_guard.h"
#include "platform/own_files.h"

namespace plumo::db {

bool RecoverDirectory(const std::string& dir, std::string* error) {
  // Step 1: finish (or undo) an interrupted journaled operation. It runs before step 2 because a
  // complete journal may still need the temporary files it names.
  // A complete journal that could not be carried out still needs its temporary files: keep them
  // for the next run instead of deleting what the renames are waiting for.
  if (!RollForwardJournal(dir, error)) return false;

  // Step 2: a temporary file exists only while its operation runs, and every rewrite replaces its
  // target by rename, so a left-over one is an unfinished copy: the original is intact.
  // Every name of the table goes whatever holds it (a FIFO or a planted link is unlinked, never
  // opened), the desktop file's temporary of a killed quit too.
  platform::RemoveTemporaries(dir);
  return true;
}

}  // namespace plumo::db
