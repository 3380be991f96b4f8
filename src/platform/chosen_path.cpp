// Typed paths made full, and the open tests of an input or an output a person names.
#include "platform/chosen_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/output_guard.h"
#include "platform/program_dir.h"

namespace plumo::platform {

std::string ExpandFullPath(const std::string& text) {
  if (text.empty()) return {};
  std::string work = text;
  // Only a bare "~" or "~/" counts; "~bob" goes on as a relative name. With HOME=/home/u, "~/x"
  // becomes "/home/u//x", and the normalising below folds the double slash.
  if (work[0] == '~' && (work.size() == 1 || work[1] == '/')) {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home == '/') work = std::string(home) + "/" + work.substr(1);
  }
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(work, ec);
  if (ec) return work;
  // Resolved in the text alone, without asking the disk, so the path need not exist and "link/.."
  // drops both parts even where link points elsewhere.
  std::string result = full.lexically_normal().string();
  return result.empty() ? work : result;
}

std::string ReadingRefusal(const std::string& path) {
  if (path.empty()) return "no file named";
  if (const Failure refused = RefuseOutputPath(ProgramDir(), path)) return refused.why;
  const int fd = OpenRegularFile(path, O_RDONLY);
  if (fd < 0) return ErrorText(errno == EISDIR ? kNotRegularFile : errno);
  ::close(fd);
  return {};
}

std::string WritingRefusal(const std::string& path, const std::string& inputPath) {
  if (path.empty()) return "no file named";
  if (const Failure refused = RefuseOutputPath(ProgramDir(), path, inputPath)) return refused.why;
  struct stat st{};
  // stat follows links, so a link is judged by its target and a dangling one comes out as ENOENT.
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return ErrorText(kNotRegularFile);
    // Opened without O_TRUNC: the test must leave the contents as they are.
    const int fd = OpenRegularFile(path, O_WRONLY);
    if (fd < 0) return ErrorText(errno);
    ::close(fd);
    return {};
  }
  if (errno != ENOENT) return ErrorText(errno);
  // O_EXCL ensures that the unlink below removes only a file made by this test; a name taken since
  // the stat is refused with EEXIST.
  const int fd = OpenRegularFile(path, O_WRONLY | O_CREAT | O_EXCL);
  if (fd < 0) return ErrorText(errno);
  ::close(fd);
  ::unlink(path.c_str());
  return {};
}

bool CanOpenForReading(const std::string& path) { return ReadingRefusal(path).empty(); }

bool CanOpenOrCreate(const std::string& path, const std::string& inputPath) {
  return WritingRefusal(path, inputPath).empty();
}

}  // namespace plumo::platform
