#pragma once
// The duplicate and invalid-block logs of an import run.
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "exchange/out_file.h"

namespace plumo::exchange {

// The log files of a run, opened on their first block. Two settings naming the same file share
// one writer, so that its blocks stay in the order they were met.
class LogSet {
 public:
  // The writer of the log at path, opened (for appending) on first use; nullptr when it cannot be
  // opened (error() says why).
  OutFile* For(const std::string& path);
  // Closes every log; the first failure, or "" when all went well.
  std::string CloseAll();
  const std::string& error() const { return error_; }

 private:
  struct Entry {
    std::vector<std::string> names;
    std::unique_ptr<OutFile> file;
    dev_t dev = 0;
    ino_t ino = 0;
  };
  std::vector<Entry> logs_;
  std::string error_;
};

}  // namespace plumo::exchange
