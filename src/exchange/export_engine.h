#pragma once
// The export: writes every recipe of one menu, in menu order, to a recipe text file in the exact
// block form that the import reads back. Asks through a callback what to do with an existing file.
// This engine neither draws nor polls input; it only reads the database and takes no lock: it runs
// under the caller's lock (db/locked_directory.h, a reader's is enough), held for the whole export.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db/locked_directory.h"
#include "db/recipe_record.h"
#include "platform/failure.h"
#include "platform/progress.h"

namespace plumo::exchange {

inline constexpr const char* kExportHeaderLine = "---------- Recipe via Plumo v0.0";

// The answers of the file-exists box, with their fixed codes.
enum class ExistingFile : int { Overwrite = 7, Cancel = 8, Append = 10 };

struct ExportResult {
  int32_t exported = 0;    // recipes written
  bool cancelled = false;  // the file existed and the answer was cancel: nothing written
  bool stopped = false;    // the stop callback ended the export early
  platform::Failure failure;  // an I/O failure or a refused file; none when all went well
  // Recipes written without (all of) their text: PLUMO.DRC missing, or the text's range lying
  // outside it. The first few titles are kept for the message.
  int32_t unreadableTexts = 0;
  std::vector<std::string> unreadableTitles;
  static constexpr size_t kUnreadableTitlesKept = 3;
  bool ok() const { return !failure; }
};

// Appends the recipe block of one recipe: header line, empty line, "     Title: ", "Categories: ",
// the text split at LF (CR dropped, bytes after the last LF not written), each line after the
// blanks the import takes off (one before the first, two before every other; none before a line
// too long for them that the import keeps as it is), cut to 255; "-----" and an empty line,
// every line ended by CR LF.
void AppendExportBlock(const db::RecipeRecord& record, std::string_view text, std::string& out);

class OutFile;

// For an overwrite of a regular file: opens `out` on a new file beside it (in the folder of the
// file a link names), with its permissions, to be renamed over it once complete (CommitBeside), so
// that a failure leaves the old file whole. `target` is then the file to replace and `temp` the
// new one; `target` stays empty when the file is to be written in place: no regular file (a
// device), or a folder that takes no new file. False (errno set) when the new file cannot be made.
bool OpenBeside(const std::string& path, OutFile& out, std::string& temp, std::string& target);
// Renames the complete (synced) new file over the target and syncs the folder; false (errno set).
bool CommitBeside(const std::string& temp, const std::string& target);

// Opens the export file as the user chooses: a new file is created (`created`); an existing one,
// asked about through `askIfExists`, is appended to (only when `mayAppend`) or overwritten, a
// regular file beside it (OpenBeside: `writing` the new file, `replaced` the old one). False with
// `result.cancelled` or `result.error` set.
bool OpenExportFile(const std::string& exportPath, const std::function<ExistingFile()>& askIfExists, bool mayAppend,
                    OutFile& out, std::string& writing, std::string& replaced, bool& created, ExportResult& result);

// Writes the menu at `menuPath` to `exportPath`. An export path that is one of the program
// directory's own files (platform::RefuseOutputPath) is refused before anything is asked or
// written. When the file exists, `askIfExists` chooses (no callback: cancel). A failure removes the
// file when this export created it, so no cut file is left. Progress reports (recipes written, records of the menu file); the stop
// callback is asked after every recipe.
ExportResult WriteExportFile(const db::HeldDirectory& dir, const std::string& menuPath, const std::string& exportPath,
                             const std::function<ExistingFile()>& askIfExists,
                             const platform::Progress& progress = {},
                             const platform::StopRequested& stopRequested = {});

}  // namespace plumo::exchange
