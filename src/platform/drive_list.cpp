/*
 * Builds the list afresh on each call, root first.
 */
#include "platform/drive_list.h"

#include <sys/stat.h>

#include <cstdlib>

namespace plumo::platform {

std::vector<Drive> DriveList() {
  std::vector<Drive> drives{{"/", "/"}};
  const char* home = std::getenv("HOME");
  struct stat st{};
  // A relative or empty HOME is passed over, so both paths offered are absolute.
  if (home && *home == '/' && stat(home, &st) == 0 && S_ISDIR(st.st_mode)) {
    std::string path = home;
    if (path.back() != '/') path += '/';
    drives.push_back({"~", path});
  }
  return drives;
}

}  // namespace plumo::platform
