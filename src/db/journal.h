#pragma once
// The rebuild journal "PLUMO.JNL": how an operation that changes several files at once makes the
// change all-or-nothing. The operation first writes every new file completely under a temporary
// name and syncs it; then it writes the journal (the renames, removals, in-place record writes and
// tag changes still to do, closed by a checksum) and syncs it; then it carries the journal out and
// removes it. Every step of a journal is idempotent, so a run killed while carrying it out is
// finished by the next run (RollForwardJournal). Without a complete journal the temporaries are
// removed and the old files stand. The caller holds the directory lock.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/own_files.h"

namespace plumo::db {

// The journal's name and its temporaries' ("TEMP M1.MNU", ...) are in the table of own files.
using platform::IsJournalTempName;
using platform::JournalTempName;
using platform::kJournalFile;

class Journal {
 public:
  // File names are relative to the program directory; they may lie in the undo folder (db/undo.h).
  void Rename(const std::string& from, const std::string& to);
  void Remove(const std::string& name);
  void WriteBytes(const std::string& name, uint64_t offset, const void* data, size_t size);
  // Record 0 of the file: the tag "3menu3" becomes "2menu2" (nothing when it carries another).
  void RetagMenu(const std::string& name);
  // Cuts the file to `length` bytes (nothing when it is not longer).
  void SetLength(const std::string& name, uint64_t length);
  // Writes the whole of file `from` into `name` at `offset` and ends `name` there.
  void AppendFrom(const std::string& name, const std::string& from, uint64_t offset);
  // Puts the saved ranges of file `from` (an undo folder's "P" or "R" file) into `name`, the last
  // saved first when reverse, and gives it their length.
  void PutRanges(const std::string& name, const std::string& from, bool reverse);

  bool empty() const { return steps_.empty(); }
  size_t size() const { return steps_.size(); }

  // Writes "PLUMO.JNL" and syncs it and the directory; from then on the change is decided.
  // First every file a step changes is checked to be changeable (no directory or FIFO in its
  // place), so that such a step cannot fail after earlier ones are done.
  // False (errno set) when a check fails or it could not be written; the journal file is then gone.
  bool Commit(const std::string& dir) const;
  // Carries the steps out, syncs what it touched and removes "PLUMO.JNL". Before the first
  // write, what the in-place steps will overwrite is kept for the running undo step
  // (KeepOldBytes). False (errno set) on a failure; the journal then stays for the next run.
  bool Apply(const std::string& dir) const;
  // The file of the check or step that failed in the last Commit or Apply, "" when none did.
  const std::string& failedPath() const { return failedPath_; }
  // Commit, then Apply.
  bool Run(const std::string& dir) const { return Commit(dir) && Apply(dir); }

  // The journal's bytes, and back (false when incomplete or damaged).
  std::string Encode() const;
  static bool Decode(std::string_view bytes, Journal& out);

  enum class Kind : uint8_t {
    kRename = 'R',
    kRemove = 'D',
    kWrite = 'W',
    kRetag = 'T',
    kSetLength = 'L',
    kAppendFrom = 'A',
    kPutRanges = 'P',
  };
  struct Step {
    Kind kind;
    std::string name;
    std::string to;     // kRename; kAppendFrom, kPutRanges: the file read
    uint64_t offset{};  // kWrite, kAppendFrom; kSetLength: the length; kPutRanges: 1 when reverse
    std::string data;   // kWrite
  };
  const std::vector<Step>& steps() const { return steps_; }

 private:
  std::vector<Step> steps_;
  mutable std::string failedPath_;
};

// The temporaries an operation writes before its journal decides the change: removed again when
// the operation ends without its journal written; from then on the journal needs them.
class Temporaries {
 public:
  explicit Temporaries(std::string dir) : dir_(std::move(dir)) {}
  Temporaries(const Temporaries&) = delete;
  Temporaries& operator=(const Temporaries&) = delete;
  ~Temporaries();
  // Notes a name (relative to the directory) as one of the operation's temporaries; gives it back.
  std::string Add(const std::string& name);
  // Adds the name and writes the bytes to it, created fresh and synced. False (errno set) on failure.
  bool Write(const std::string& name, std::string_view bytes);
  // Writes the journal and carries it out (Journal::Commit, then Journal::Apply).
  bool Decide(const Journal& journal);

 private:
  std::string dir_;
  std::vector<std::string> names_;
  bool kept_ = false;
};

// Start-of-run recovery: a complete "PLUMO.JNL" is carried out and removed; an incomplete one is
// removed together with the journaled temporaries, leaving the files as they were before the
// interrupted operation. False (errno set) when a complete journal could not be carried out, or
// when the journal exists but cannot be read (then nothing at all is deleted: a complete journal
// still needs its temporaries); error (when given) then says "PATH: reason".
bool RollForwardJournal(const std::string& dir, std::string* error = nullptr);

}  // namespace plumo::db
