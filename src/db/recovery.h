#pragma once
// Start-of-run clean-up of a program directory, under its lock: removes the temporary files a
// killed run left behind and rolls forward an interrupted operation's journal. Run by the lock
// guard (db/locked_directory.h) when plumo or a writing plumoctl command takes the lock, and by
// reading commands when nobody else holds it; never by check.
#include <string>
#include <vector>

#include "platform/own_files.h"

namespace plumo::db {

// The temporary file names of the database and menu operations (the table of own files).
using platform::TemporaryFileNames;

// Caller holds the directory lock. False when a journal exists but cannot be read or carried out:
// nothing is then deleted, and error (when given) says "PATH: reason".
bool RecoverDirectory(const std::string& dir, std::string* error = nullptr);

}  // namespace plumo::db
