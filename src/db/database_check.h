#pragma once
// A read-only audit of a program directory: every place where the database files and menus break
// their invariants. Reads each file once, front to back; takes no lock and changes nothing.
#include <cstdint>
#include <string>
#include <vector>

namespace plumo::db {

struct CheckReport {
  std::vector<std::string> violations;  // one line each, starting with the file name
  std::vector<std::string> ioErrors;    // "path: reason" for files that could not be read
  int64_t recipes = 0;
  int64_t menus = 0;
  int64_t menuEntries = 0;
  int64_t entriesNotInIndex = 0;  // each one is also reported as a violation
  // The index does not account for the database (cut, out of order, texts outside PLUMO.DRC,
  // keys twice, menu entries it lacks, or empty beside texts): a salvage builds it again.
  bool salvageWouldHelp = false;
};

// Records are numbered from 1 in the messages, as plumoctl lists them.
CheckReport CheckDatabase(const std::string& dir);

}  // namespace plumo::db
