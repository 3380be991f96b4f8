// The table of the program directory's own file names.
#include "platform/own_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/file_ops.h"

namespace plumo::platform {

std::string JournalTempName(int number) { return "TEMP M" + std::to_string(number) + ".MNU"; }

bool IsJournalTempName(std::string_view name) {
  constexpr std::string_view prefix = "TEMP M", suffix = ".MNU";
  if (name.size() <= prefix.size() + suffix.size()) return false;
  if (name.substr(0, prefix.size()) != prefix || name.substr(name.size() - suffix.size()) != suffix) return false;
  for (char c : name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()))
    if (c < '0' || c > '9') return false;
  return true;
}

bool IsTemporaryFileName(std::string_view name) {
  return IsJournalTempName(name) || std::any_of(kTemporaryFileNames.begin(), kTemporaryFileNames.end(),
                                                [&](const char* t) { return name == t; });
}

std::vector<std::string> ListTemporaries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return names;
  while (dirent* e = ::readdir(d))
    if (IsTemporaryFileName(e->d_name)) names.emplace_back(e->d_name);
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

int RemoveTemporaries(const std::string& dir) {
  const int saved = errno;
  int removed = 0;
  for (const std::string& name : ListTemporaries(dir)) {
    const std::string path = dir + name;
    // unlink takes the entry itself: a link goes, not what it points at; a FIFO is never opened.
    // A directory is none of ours and stays (the writers refuse it).
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  if (removed > 0) SyncDirectory(dir);
  errno = saved;
  return removed;
}

}  // namespace plumo::platform
