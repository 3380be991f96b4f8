#pragma once
// The file window: a modal chooser of a file on disk for the import and export windows. The left
// list holds the "drives" (the root, the home directory and the sample recipes), then the
// directories of the current directory; the right list its files; the field shows the chosen
// path. OpenFileWindow places it next to its caller, runs it under RunModal and hands back the
// path ("" when cancelled).
//
// Alongside it, the path services its callers share: expanding a typed path to a full one, the
// display form of names that are not code page 437, shortening a path to a given length, and the
// open tests a chosen path must pass before a window keeps it.
#include <cstdint>
#include <string>
#include <vector>

#include "ui/desktop.h"
#include "ui/window.h"

namespace plumo::kit {
class Kit;
}

namespace plumo::ui {
class ListBox;
class ScrollBar;
}  // namespace plumo::ui

namespace plumo::utility {

class FileWindow : public ui::Window {
 public:
  // The window with its top-left corner at (x, y), listing `path` at once.
  FileWindow(ui::Desktop& desktop, int x, int y, const std::string& path);

  void Done(bool free) override;
  void Draw() override;
  void HandleEvent(ui::EventCode& code) override;

  // Refills both lists from the directory of `path`; the path may change (see the .cpp).
  void ListDirectory(std::string& path);

  ui::ListBox* leftList() const { return left_; }
  ui::ListBox* rightList() const { return right_; }
  ui::ScrollBar* leftBar() const { return leftBar_; }
  ui::ScrollBar* rightBar() const { return rightBar_; }
  ui::ListBox* focusedList() const { return focused_; }

  std::string path;        // shown in the field; the result handed back
  int savedKeyCursor = 1;  // key cursor of the list that lost the focus
  int driveCount = 0;      // the first items of the left list that are drives

 private:
  void ChooseLeft(int index);   // from 0
  void ChooseRight(int index);  // from 0
  void SwitchFocus();
  void TypeName();
  void ShowPath();
  void Present();

  ui::ListBox* left_ = nullptr;  // owned through the control chain
  ui::ListBox* right_ = nullptr;
  ui::ScrollBar* leftBar_ = nullptr;
  ui::ScrollBar* rightBar_ = nullptr;
  ui::ListBox* focused_ = nullptr;
};

// Creates the file window next to the caller (top-left at caller x2 - 39, y1 + 32, kept on the
// screen), runs it modally and destroys it. The path on "o k" or the close box; "" on cancel.
std::string OpenFileWindow(ui::Window& caller);
// Where OpenFileWindow puts the window's top-left corner for this caller.
void FileWindowOrigin(const ui::Window& caller, int& x, int& y);

// Where every new file window starts: the program directory at first, then the directory last
// chosen. Kept in a fixed buffer, so that it holds no heap memory between openings.
std::string RememberedPath();
void SetRememberedPath(const std::string& path);
// Back to the program directory (start-up).
void ResetRememberedPath();

// A typed path as a full one: a leading "~" is the home directory, a relative path is taken from
// the current directory, "." and ".." are resolved in the text. "" stays "".
std::string ExpandFullPath(const std::string& text);

// The code page 437 form of a name from disk: ASCII as it is, UTF-8 characters by their code page
// 437 equivalent, anything else (control bytes, characters without an equivalent, bytes that are
// no UTF-8) as '?'. For showing only: the bytes on disk stay the path.
std::string DisplayName(const std::string& bytes);

// The mark where a name too long for its column was cut (code page 437 "»"; no typed or
// plain-ASCII name holds it).
inline constexpr char kCutMark = '\xAF';

// The forms of a list's names (display forms, as DisplayName gives them) in a column of `width`
// characters: a name that fits stays as it is; a longer one keeps its start and its end (with
// the extension) around kCutMark, and names that are different stay different: where two
// shortened names would look alike, their group is cut at another place (more of the end first),
// and when no single cut tells them apart each gets a form of its own (a second cut, around the
// part where it differs).
std::vector<std::string> FitNames(const std::vector<std::string>& names, int width);

// The display form of a path of at most `limit` characters: leading directories are dropped
// ("/.../tail") while that keeps the last name; a last name too long by itself keeps its end.
std::string FitPath(const std::string& path, int limit);

// Why a path fails the open test below, "" when it passes: "not a regular file", the reason of a
// failed open or creation (strerror), "is the database file PLUMO.IDX", "is the file being
// imported", "no file named".
std::string ReadingRefusal(const std::string& path);
std::string WritingRefusal(const std::string& path, const std::string& inputPath = "");

// A message box naming a file and what went wrong with it: the title, the path (its display form,
// shortened to fit the screen) and the reason.
void ShowFileProblem(ui::Desktop& desktop, const std::string& title, const std::string& path,
                     const std::string& reason);
// The same for an engine's error text "PATH: reason".
void ShowFileError(ui::Desktop& desktop, const std::string& title, const std::string& error);

// The open tests of a path handed back by the file window or typed in a field:
// an input: an existing regular file that can be opened for reading without blocking, and none
// of the program directory's own files;
bool CanOpenForReading(const std::string& path);
// an output: not one of the program directory's own files nor `inputPath` (when set), and either
// an existing regular file that can be opened for writing without blocking, or a missing file
// that can be created (the test file is removed again at once).
bool CanOpenOrCreate(const std::string& path, const std::string& inputPath = "");

}  // namespace plumo::utility
