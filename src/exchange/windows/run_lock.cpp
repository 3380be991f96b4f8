// The lock an import or export of a window runs under: the desktop's, or one of its own.
#include "exchange/windows/run_lock.h"

namespace plumo::exchange {

const db::LockedDirectory* RunLock(const db::LockedDirectory* held, const std::string& dir,
                                   std::optional<db::LockedDirectory>& own) {
  if (held != nullptr) return held;
  db::LockOptions options;
  options.wait = db::LockWait::kNever;
  own.emplace(dir, options);
  if (!own->ok()) {
    own.reset();
    return nullptr;
  }
  return &*own;
}

}  // namespace plumo::exchange
