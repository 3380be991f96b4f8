#pragma once
// "PLUMO.ADD": the recipes an import has made durable but not yet put into PLUMO.IDX. A long import
// commits its recipes in batches; instead of writing the whole index at each one, a batch is
// appended here (with a checksum) once its texts are synced, and the index is written once, at
// the end, after which the entries go into IMPORT.MNU and this file is removed. A run killed in
// between leaves the designed files as they were before the import (the texts aside, which no
// record points at yet); the next run's recovery merges the batches into the index, as the
// import would have inserted them, and lists them in IMPORT.MNU. The header names the index the
// batches belong to: once that index has been replaced (by the import's final write), its
// records are in it already and only IMPORT.MNU is finished.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/own_files.h"

namespace plumo::db {

using platform::kImportAdditionsFile;

// One import's batches, appended to the file.
class ImportAdditions {
 public:
  ImportAdditions() = default;
  ImportAdditions(const ImportAdditions&) = delete;
  ImportAdditions& operator=(const ImportAdditions&) = delete;
  ~ImportAdditions();

  bool started() const { return fd_ >= 0; }
  // Creates the file for the index as it is now on the disk and IMPORT.MNU of menuSize bytes.
  // False (errno set) on failure.
  bool Start(const std::string& dir, int64_t menuSize);
  // Appends records (130 bytes each) as one batch and syncs the file.
  bool Append(const uint8_t* records, size_t count);
  // The same in pieces: a batch of `count` records, given in any number of AddToBatch calls,
  // made durable by EndBatch (false, errno set, when the records given were not `count`).
  bool BeginBatch(size_t count);
  bool AddToBatch(const uint8_t* records, size_t count);
  bool EndBatch();
  // Calls f(records, count) for the records of the batches appended, in order, a piece at a
  // time; false (errno set) when the file cannot be read, or when f returns false.
  bool ForEachBatch(const std::function<bool(const uint8_t* records, size_t count)>& f) const;
  // Removes the file (the index and IMPORT.MNU hold its records).
  bool Finish();
  const std::string& path() const { return path_; }

 private:
  std::string dir_;
  std::string path_;
  int fd_ = -1;
  int64_t size_ = 0;
  std::vector<uint32_t> counts_;  // of the batches appended
  // The batch being appended: its count, records given so far and checksum so far.
  size_t batchCount_ = 0, batchGiven_ = 0;
  uint64_t batchChecksum_ = 0;
};

// Start-of-run recovery of a killed import, under the directory lock: merges the batches of
// "PLUMO.ADD" into PLUMO.IDX when it is still the index they were made for, appends their
// entries to IMPORT.MNU, and removes the file. A damaged header or batch ends what is taken.
// False (the failure, when asked for, names the file and the reason) when a file could not be read
// or written; the file then stays for the next run.
bool RecoverImportAdditions(const std::string& dir, platform::Failure* failure = nullptr);

}  // namespace plumo::db
