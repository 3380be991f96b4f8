#pragma once
// The lock of the program directory's database as the shell gives it to the windows: held by the
// running program for its whole run, none in tests that run windows without a database.
#include "db/locked_directory.h"
#include "ui/desktop.h"

namespace plumo::db {

inline const LockedDirectory* LockedDatabase(const ui::Desktop& d) {
  return d.services.Find<const LockedDirectory>();
}

}  // namespace plumo::db
