#pragma once
// Checks that keep an output (an export file, an import log) off the program directory's own
// files, and the opening of input and database files that never blocks on a FIFO or a device.
#include <string>
#include <vector>

namespace plumo::platform {

// The temporary files of the database and menu operations (names in the program directory).
const std::vector<std::string>& DatabaseTemporaryFileNames();

// Empty when `path` may be written as an output (export file, import log); otherwise the reason,
// e.g. "PATH: is the database file PLUMO.IDX". Compared by realpath and inode, so links and other
// spellings count. `inputPath` (may be empty) is the file being imported.
// Refused: PLUMO.IDX, PLUMO.DRC, PLUMO.CAT, every *.MNU of the program directory, PLUMO.LCK,
// PLUMO.JNL, the temporary files, PLUMO.DSK, and the input file.
std::string RefuseOutputPath(const std::string& programDir, const std::string& path, const std::string& inputPath = "");

// errno value of OpenRegularFile for a path that is not a regular file; ErrorText gives its text.
inline constexpr int kNotRegularFile = 0x10001;
// strerror(err), or "not a regular file" for kNotRegularFile.
std::string ErrorText(int err);

// Opens an input or database file (flags O_RDONLY or O_RDWR, O_CLOEXEC is added) without blocking:
// opened with O_NONBLOCK, refused unless fstat says it is a regular file, then O_NONBLOCK is
// cleared. The descriptor, or -1 with errno set (EISDIR for a directory, kNotRegularFile for a FIFO,
// a device or a socket).
int OpenRegularFile(const std::string& path, int flags);

}  // namespace plumo::platform
