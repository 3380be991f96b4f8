#pragma once
// The duplicate and invalid-block logs of an import run.
#include <sys/types.h>

#include <memory>
#include <string_view>
#include <string>
#include <vector>

#include "exchange/out_file.h"

namespace plumo::exchange {

// The log files of a run, opened on their first block. Two settings naming the same file share
// one writer, so that its blocks stay in the order they were met.
class LogSet {
 public:
  // The writer of the log at path, opened (for appending) on first use; nullptr when it cannot be
  // opened (failure() says why).
  OutFile* For(const std::string& path);
  // Appends one whole block to the log at path. A log holds whole blocks only: when a write fails
  // (a full disk), the log is cut back to the end of the last block that reached it whole. False
  // (failure() says why) on a failure.
  bool AppendBlock(const std::string& path, std::string_view block);
  // Closes every log, each cut back to its whole blocks when its last bytes could not be written;
  // the first failure, or none when all went well.
  platform::Failure CloseAll();
  const platform::Failure& failure() const { return failure_; }

 private:
  struct Entry {
    std::vector<std::string> names;
    std::unique_ptr<OutFile> file;
    dev_t dev = 0;
    ino_t ino = 0;
    // Where the blocks end that may not all be on the disk yet, after the log's first length.
    std::vector<int64_t> blockEnds;
  };
  static void CutToWholeBlocks(Entry& log);
  Entry* EntryFor(const std::string& path);
  std::vector<Entry> logs_;
  platform::Failure failure_;
};

}  // namespace plumo::exchange
