// Appending blocks to the duplicate and invalid-block logs.
#include "exchange/import_logs.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace plumo::exchange {

// The returned writer stays owned by its entry and is destroyed when CloseAll clears the logs.
OutFile* LogSet::For(const std::string& path) {
  Entry* e = EntryFor(path);
  return e ? e->file.get() : nullptr;
}

LogSet::Entry* LogSet::EntryFor(const std::string& path) {
  for (auto& log : logs_)
    for (const auto& name : log.names)
      if (name == path) return &log;
  // A path not seen before may still name an open log through a link or another spelling, so
  // device and inode decide.
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) {
    for (auto& log : logs_) {
      if (log.dev == st.st_dev && log.ino == st.st_ino) {
        log.names.push_back(path);  // another name of an open log
        return &log;
      }
    }
  }
  Entry e;
  e.names.push_back(path);
  e.file = std::make_unique<OutFile>(1 << 18);
  if (!e.file->Open(path, O_WRONLY | O_CREAT | O_APPEND, /*output=*/true)) {
    failure_ = e.file->failure();
    return nullptr;
  }
  // The identity is taken after opening, since the file may not have existed before.
  struct stat opened{};
  if (::fstat(e.file->fd(), &opened) == 0) {
    e.dev = opened.st_dev;
    e.ino = opened.st_ino;
  }
  e.blockEnds.push_back(e.file->size());  // what the log held before this run
  logs_.push_back(std::move(e));
  // This pointer holds only until another log is added, which can move the entries.
  return &logs_.back();
}

// With ends 100, 250 and 400 and 300 bytes on disk, the log is cut to 250. The list is never
// empty, so front() is valid.
void LogSet::CutToWholeBlocks(Entry& log) {
  const int64_t onDisk = log.file->SizeOnDisk();
  int64_t keep = log.blockEnds.front();
  for (int64_t end : log.blockEnds)
    if (end <= onDisk) keep = end;
  if (onDisk > keep) log.file->CutBack(keep);
}

bool LogSet::AppendBlock(const std::string& path, std::string_view block) {
  Entry* log = EntryFor(path);
  if (!log) return false;
  if (!log->file->Write(block)) {
    failure_ = log->file->failure();
    CutToWholeBlocks(*log);
    return false;
  }
  log->blockEnds.push_back(log->file->size());
  // Ends the disk has already got are no longer needed, but the last of them.
  const int64_t written = log->file->size() - log->file->Buffered();
  // With the same ends and 300 bytes written, only 100 is dropped; 250 stays as the point to cut
  // back to.
  size_t drop = 0;
  while (drop + 1 < log->blockEnds.size() && log->blockEnds[drop + 1] <= written) ++drop;
  if (drop > 0) log->blockEnds.erase(log->blockEnds.begin(), log->blockEnds.begin() + static_cast<long>(drop));
  return true;
}

platform::Failure LogSet::CloseAll() {
  for (auto& log : logs_) {
    if (!log.file->Flush()) {
      // An earlier failure is kept, and the remaining logs are still flushed and closed.
      if (!failure_) failure_ = log.file->failure();
      CutToWholeBlocks(log);
    }
    if (!log.file->Close() && !failure_) failure_ = log.file->failure();
  }
  logs_.clear();
  return failure_;
}

}  // namespace plumo::exchange
