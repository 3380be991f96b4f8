// The start directory, recorded and made current again.
#include "platform/start_dir.h"

#include <unistd.h>

#include <climits>

namespace plumo::platform {
namespace {

std::string& Stored() {
  static std::string dir;
  return dir;
}

}  // namespace

void RecordStartDir() {
  char buf[PATH_MAX];
  Stored() = getcwd(buf, sizeof buf) ? buf : "";
}

const std::string& StartDir() { return Stored(); }

bool RestoreStartDir() { return !Stored().empty() && chdir(Stored().c_str()) == 0; }

}  // namespace plumo::platform
