#pragma once
// Undo and redo of the operations that write the database. The folder "PLUMO.UND" of the program
// directory keeps, per step, what the step replaced:
//   "NNNNNNNN STEP"      the step: what it was, when, how many recipes, its files, done or undone;
//   "NNNNNNNN B NAME"    a file as it was before the step (a hard link to the replaced file);
//   "NNNNNNNN A NAME"    a file as it was after the step, once the step is undone;
//   "NNNNNNNN T NAME"    the bytes a step appended to NAME (PLUMO.DRC), once the step is undone;
//   "NNNNNNNN RANGES"    the old bytes of the ranges a step wrote in place, and those files' old lengths;
//   "NNNNNNNN REDO"      the same ranges as the step left them (and the lengths), once it is undone;
//   "PENDING"            the step of the operation running now.
// A step begins by hard-linking every database file (PLUMO.IDX, PLUMO.DRC, PLUMO.CAT, the menus)
// into the folder, which costs no data: the operations replace files by rename, so the links keep
// the old versions. Writers that change a file in place first call KeepOldBytes with the ranges
// they will write: the running step saves what those ranges hold (synced before the writes), so
// an in-place change costs the bytes it overwrites, not a copy of the file. When the step ends,
// the links of files the step left alone or changed only in place are dropped, and an unchanged
// PLUMO.DRC that only grew keeps its old length.
//
// Undo and redo are journaled (db/journal.h): the renames of the versions and the step's done or
// undone mark are carried out together, so a kill leaves the database before or after them.
// Everything runs under the caller's LockedDirectory. A step begun inside a step of the same
// directory in the same process is part of the outer one.
#include <cstdint>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/locked_directory.h"
#include "platform/failure.h"
#include "platform/own_files.h"

namespace plumo::db {

inline constexpr const char* kUndoFolder = platform::kUndoFolder;
// The copy KeepOldVersion writes before renaming it over the file.
inline constexpr const char* kUndoCopyTemp = platform::kUndoCopyTempFile;

// How much the folder keeps: the newest step always, older ones while there are at most maxSteps
// of them and their saved versions together take at most maxBytes.
struct UndoLimits {
  int maxSteps = 100;
  int64_t maxBytes = int64_t{1} << 30;  // 1 GiB
};
void SetUndoLimits(const UndoLimits& limits);
UndoLimits CurrentUndoLimits();

struct UndoStepInfo {
  int64_t number = 0;
  std::string what;     // "delete rec of menu 'Picnic'"
  int64_t when = 0;     // seconds since 1970
  int64_t recipes = 0;  // recipes the step concerned
  bool undone = false;
  int64_t bytes = 0;    // what its saved versions take on disk
  std::vector<std::string> files;  // names of the files it changed
};

// The step of one operation: begins at construction, ends at End() or destruction.
class UndoStep {
 public:
  UndoStep(const LockedDirectory& dir, std::string what);
  // The step of an operation that changes (or makes) only these files of the directory (names):
  // only they are linked and looked at, which keeps a small operation's step small.
  UndoStep(const LockedDirectory& dir, std::string what, std::vector<std::string> only);
  ~UndoStep();
  UndoStep(const UndoStep&) = delete;
  UndoStep& operator=(const UndoStep&) = delete;
  void SetWhat(std::string what) { what_ = std::move(what); }
  void SetRecipes(int64_t recipes) { recipes_ = recipes; }
  // Ends the step: a step that changed nothing is dropped; one that did drops the redo steps.
  void End();

 private:
  UndoStep(const LockedDirectory& dir, std::string what, std::vector<std::string> only, bool restricted);
  std::string dir_;
  std::string what_;
  int64_t recipes_ = 0;
  bool active_ = false;  // false for a step inside another, or once ended
};

// "menu 'Picnic'": a menu by its header name (its file name when it has none), for descriptions.
std::string UndoMenuLabel(const std::string& menuPath);

// A range of bytes of a file; a length past the end of the file means "to the end".
struct ByteRange {
  uint64_t offset = 0;
  uint64_t length = 0;
};
inline constexpr uint64_t kToTheEnd = UINT64_MAX;

// Before a file of the program directory is written in place at these ranges (or cut, or grown):
// when the running step has linked the file, what the ranges hold now is saved for it and synced;
// when the undo folder shares the file otherwise, the file gets a copy of its own. Nothing when
// no step shares it. False (errno set) when that failed.
bool KeepOldBytes(const std::string& path, const std::vector<ByteRange>& ranges);

// KeepOldBytes for several files at once: Keep each file's ranges, then Sync once before the
// first of the writes, which flushes the saved bytes of all of them together.
class OldBytes {
 public:
  OldBytes() = default;
  OldBytes(const OldBytes&) = delete;
  OldBytes& operator=(const OldBytes&) = delete;
  bool Keep(const std::string& path, const std::vector<ByteRange>& ranges);
  bool Sync();

 private:
  struct Target {  // the RANGES file of a running step
    bool loaded = false;
    size_t end = 0;               // where its whole records end
    std::set<std::string> names;  // the files it holds
    std::string add;              // records still to write there
  };
  std::map<std::string, Target> targets_;
};

// Puts the saved ranges of file `name` (from the bytes of a RANGES or REDO file of the undo
// folder) into the open file: each range in turn (reverse: the last saved first, which restores
// the oldest bytes where ranges overlap), then the saved length, which goes to `length`. False
// (errno set) on a failed write, or EINVAL when the bytes hold no saved ranges of that file.
bool PutSavedRanges(int fd, std::string_view saved, const std::string& name, bool reverse, uint64_t& length);

// The steps, newest first.
std::vector<UndoStepInfo> ListUndoSteps(const std::string& dir);
// The step undo (the newest done one) or redo (the oldest undone one) would take.
std::optional<UndoStepInfo> StepToUndo(const std::string& dir);
std::optional<UndoStepInfo> StepToRedo(const std::string& dir);

struct UndoResult {
  bool nothing = false;       // no step to undo or redo
  UndoStepInfo step;          // the step taken back or done again
  platform::Failure failure;  // the file that could not be put back or kept, and why
  bool ok() const { return !nothing && !failure; }
};
UndoResult UndoLastStep(const LockedDirectory& dir);
UndoResult RedoNextStep(const LockedDirectory& dir);

// Recovery of the folder, after the journal is rolled forward: the step of an operation that was
// killed is ended with what it changed; half-written and orphaned files of the folder go.
void RecoverUndoFolder(const std::string& dir);

// Drops what recovery read of the folder for the next step's end: the lock of dir goes.
void ForgetLoadedSteps(const std::string& dir);

// Problems of the folder for check: a step that cannot be read, a saved version that is missing.
std::vector<std::string> CheckUndoFolder(const std::string& dir);

// Whether a name (relative to the program directory) lies in the undo folder: "PLUMO.UND/NAME".
bool IsUndoFolderName(const std::string& name);

}  // namespace plumo::db
