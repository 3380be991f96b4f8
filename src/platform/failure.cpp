// The wording of a failure: its reason, and "<path>: <reason>" for plumoctl and the logs.
#include "platform/failure.h"

#include "platform/output_guard.h"

namespace plumo::platform {

std::string Failure::Reason() const { return why.empty() && error != 0 ? ErrorText(error) : why; }

std::string Failure::Text() const {
  if (!*this) return {};
  return path.empty() ? Reason() : path + ": " + Reason();
}

Failure FailureOf(const std::string& path, int err) { return Failure{path, err != 0 ? err : EIO, {}}; }

Failure Refusal(const std::string& path, const std::string& why) { return Failure{path, 0, why}; }

}  // namespace plumo::platform
