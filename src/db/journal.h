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

namespace plumo::db {

inline constexpr const char* kJournalFile = "PLUMO.JNL";

// Temporary names of journaled rewrites: "TEMP M1.MNU", "TEMP M2.MNU", ... (a space can never be
// part of a menu's file name, so these never meet a real menu).
std::string JournalTempName(int number);
// Whether a file name is a journaled operation's temporary ("TEMP M<digits>.MNU").
bool IsJournalTempName(std::string_view name);

class Journal {
 public:
  // File names are relative to the program directory.
  void Rename(const std::string& from, const std::string& to);
  void Remove(const std::string& name);
  void WriteBytes(const std::string& name, uint64_t offset, const void* data, size_t size);
  // Record 0 of the file: the tag "3menu3" becomes "2menu2" (nothing when it carries another).
  void RetagMenu(const std::string& name);

  bool empty() const { return steps_.empty(); }
  size_t size() const { return steps_.size(); }

  // Writes "PLUMO.JNL" and syncs it and the directory; from then on the change is decided.
  // First every file a step changes is checked to be changeable (no directory or FIFO in its
  // place), so that such a step cannot fail after earlier ones are done.
  // False (errno set) when a check fails or it could not be written; the journal file is then gone.
  bool Commit(const std::string& dir) const;
  // Carries the steps out, syncs what it touched and removes "PLUMO.JNL". False (errno set) on
  // a failure; the journal then stays for the next run.
  bool Apply(const std::string& dir) const;
  // The file of the check or step that failed in the last Commit or Apply, "" when none did.
  const std::string& failedPath() const { return failedPath_; }
  // Commit, then Apply.
  bool Run(const std::string& dir) const { return Commit(dir) && Apply(dir); }

  // The journal's bytes, and back (false when incomplete or damaged).
  std::string Encode() const;
  static bool Decode(std::string_view bytes, Journal& out);

  enum class Kind : uint8_t { kRename = 'R', kRemove = 'D', kWrite = 'W', kRetag = 'T' };
  struct Step {
    Kind kind;
    std::string name;
    std::string to;     // kRename
    uint64_t offset{};  // kWrite
    std::string data;   // kWrite
  };
  const std::vector<Step>& steps() const { return steps_; }

 private:
  std::vector<Step> steps_;
  mutable std::string failedPath_;
};

// Start-of-run recovery: a complete "PLUMO.JNL" is carried out and removed; an incomplete one is
// removed together with the journaled temporaries, leaving the files as they were before the
// interrupted operation. False (errno set) when a complete journal could not be carried out, or
// when the journal exists but cannot be read (then nothing at all is deleted: a complete journal
// still needs its temporaries); error (when given) then says "PATH: reason".
bool RollForwardJournal(const std::string& dir, std::string* error = nullptr);

}  // namespace plumo::db
