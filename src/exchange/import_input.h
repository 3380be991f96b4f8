#pragma once
// What an import is given, made ready at the edge: the files of folders, each file's kind and
// encoding, and, for every file that is not already a recipe text file in code page 437, its
// recipes in that format and encoding, which the import then reads as it reads any such file.
// A recipe text file in code page 437 is read as it is, so its recipes are stored byte for byte.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "exchange/import_engine.h"
#include "exchange/text_encoding.h"
#include "platform/failure.h"
#include "platform/file_ops.h"

namespace plumo::exchange {

enum class InputKind { RecipeText, WebPage, Json, MasterCookText, MasterCookXml };

// "recipe text", "web page", "JSON-LD", "MasterCook text", "MasterCook XML".
const char* InputKindName(InputKind kind);

struct ImportFileList {
  std::vector<std::string> files;   // full paths, in the order given; a folder's in name order
  std::vector<platform::Failure> unreadable;  // the paths that could not be read, and why
  int32_t skipped = 0;              // files of folders that hold no recipes
  bool stopped = false;             // the walk was stopped before its end
};

// The files of a run from the paths the user named: a file as it is; a folder, the recipe files in
// it and below (recipe text, MasterCook exports, pages and JSON with schema.org Recipe data), in
// name order, sub-folders where their names come, names starting with "." left out, and so are
// the files of the program directory `programDir` (its database, menus and logs). A folder's walk
// stays on the file system the folder is on (as `find -xdev`), so "/" never walks into /proc,
// /sys or mounted disks. `stopRequested`, asked before each entry, ends the walk early.
ImportFileList ListImportFiles(const std::vector<std::string>& paths, const std::string& programDir = "",
                               const std::function<bool()>& stopRequested = {});

struct PreparedInput {
  std::string path;
  InputKind kind = InputKind::RecipeText;
  TextEncoding encoding = TextEncoding::Cp437;
  int64_t replaced = 0;  // characters without a code page 437 form
  int32_t recipes = -1;  // recipes found in a file of another format; -1 for recipe text
  bool converted = false;  // false: the file is read as it is
  std::string text;        // the converted recipe text, code page 437
  platform::Failure failure;  // when the file cannot be read or holds no recipe
  bool stopped = false;       // asked to stop before it was read: nothing else is set
};

// Reads the file, tells its kind and encoding (`encoding` forces the encoding of a recipe text or
// MasterCook text file) and converts it when needed. The encoding of a large recipe text file
// takes a read of all of it: `stopRequested` is asked between its pieces (about a megabyte).
PreparedInput PrepareImportInput(const std::string& path, std::optional<TextEncoding> encoding = std::nullopt,
                                 const std::function<bool()>& stopRequested = {});

// The sources of a run, in order, for the files prepared without error. Converted texts are held
// in memory files; those of files in a row go into one while each ends with an end line (so no
// block runs on from one file into the next), so thousands of pages need few descriptors.
struct RunSources {
  std::vector<ImportSource> sources;
  int files = 0;  // the files read, converted files in a row sharing one source
  std::vector<std::shared_ptr<platform::Fd>> held;  // the memory files, open while the run needs them
  platform::Failure failure;                        // a memory file that could not be made
};
RunSources SourcesOf(const std::vector<PreparedInput>& inputs);

// The summary line of one prepared file: "PATH: web page, utf-8, 3 recipes, 2 characters replaced".
std::string DescribeInput(const PreparedInput& input);

}  // namespace plumo::exchange
