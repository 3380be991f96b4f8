#pragma once
// Checks that keep an output (an export file, an import log) off the program directory's own
// files, and the opening of input and database files that never blocks on a FIFO or a device.
#include <string>
#include <vector>

#include "platform/failure.h"

namespace plumo::platform {

// No failure when `path` may be written as an output (export file, import log); otherwise a
// refusal of the path with the reason, e.g. "is the database file PLUMO.IDX". Compared by realpath and inode, so links and other
// spellings count. `inputPath` (may be empty) is the file being imported.
// Refused: every own file of platform/own_files.h (the undo folder and what it holds among them),
// every *.MNU of the program directory, and the input file.
Failure RefuseOutputPath(const std::string& programDir, const std::string& path, const std::string& inputPath = "");

// errno value of OpenRegularFile for a path that is not a regular file; ErrorText gives its text.
inline constexpr int kNotRegularFile = 0x10001;
// strerror(err), or "not a regular file" for kNotRegularFile.
std::string ErrorText(int err);

// The one open of an input, an output, a log or a database file (flags as open(2) takes them, with
// O_CREAT mode 0644 before the umask; O_CLOEXEC is added): opened with O_NONBLOCK, refused unless
// fstat says it is a regular file, then O_NONBLOCK is cleared, so a FIFO or a device is never
// waited on. Pass O_NOFOLLOW for the program's own files, so that a planted link is never written
// through. The descriptor, or -1 with errno set (EISDIR for a directory, kNotRegularFile for a
// FIFO, a device, a socket or, with O_NOFOLLOW, a symbolic link).
int OpenRegularFile(const std::string& path, int flags);
// An output the user names (an export file, an import log): the same open, but a character
// device (/dev/null, /dev/full, a terminal) is taken too. A FIFO is refused all the same.
int OpenOutputFile(const std::string& path, int flags);
// A printer's target: any kind of file (a device, a FIFO with a reader) opened without waiting for
// it (a serial line without carrier, a FIFO without reader fail at once), then written as usual.
int OpenDeviceWithoutWaiting(const std::string& path, int flags);

}  // namespace plumo::platform
