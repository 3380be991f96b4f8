#pragma once
// A path a person typed or chose in a window: its full form, and the open tests it must pass
// before a window keeps it.
#include <string>

namespace plumo::platform {

// A typed path as a full one: a leading "~" is the home directory, a relative path is taken from
// the current directory, "." and ".." are resolved in the text. "" stays "".
std::string ExpandFullPath(const std::string& text);

// Why a path fails the open tests below, "" when it passes: "not a regular file", the reason of a
// failed open or creation (strerror), "is the database file PLUMO.IDX", "is the file being
// imported", "no file named".
std::string ReadingRefusal(const std::string& path);
std::string WritingRefusal(const std::string& path, const std::string& inputPath = "");

// The open tests of a path handed back by the file window or typed in a field:
// an input: an existing regular file that can be opened for reading without blocking, and none
// of the program directory's own files;
bool CanOpenForReading(const std::string& path);
// an output: not one of the program directory's own files nor `inputPath` (when set), and either
// an existing regular file that can be opened for writing without blocking, or a missing file
// that can be created (the test file is removed again at once).
bool CanOpenOrCreate(const std::string& path, const std::string& inputPath = "");

}  // namespace plumo::platform
