#pragma once
// The lock an import or export of a window runs under.
#include <optional>
#include <string>

#include "db/locked_directory.h"

namespace plumo::exchange {

// The desktop's lock (`held`) when it holds one; else one taken on `dir` without waiting and kept
// in `own`. Null when none can be had (another program holds the directory).
const db::LockedDirectory* RunLock(const db::LockedDirectory* held, const std::string& dir,
                                   std::optional<db::LockedDirectory>& own);

}  // namespace plumo::exchange
