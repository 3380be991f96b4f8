#include "exchange/import_logs.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace plumo::exchange {

OutFile* LogSet::For(const std::string& path) {
  for (auto& log : logs_)
    for (const auto& name : log.names)
      if (name == path) return log.file.get();
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) {
    for (auto& log : logs_) {
      if (log.dev == st.st_dev && log.ino == st.st_ino) {
        log.names.push_back(path);  // another name of an open log
        return log.file.get();
      }
    }
  }
  Entry e;
  e.names.push_back(path);
  e.file = std::make_unique<OutFile>(1 << 18);
  if (!e.file->Open(path, O_WRONLY | O_CREAT | O_APPEND, /*output=*/true)) {
    error_ = e.file->ErrorText();
    return nullptr;
  }
  struct stat opened{};
  if (::fstat(e.file->fd(), &opened) == 0) {
    e.dev = opened.st_dev;
    e.ino = opened.st_ino;
  }
  logs_.push_back(std::move(e));
  return logs_.back().file.get();
}

std::string LogSet::CloseAll() {
  for (auto& log : logs_)
    if (!log.file->Close() && error_.empty()) error_ = log.file->ErrorText();
  logs_.clear();
  return error_;
}

}  // namespace plumo::exchange
