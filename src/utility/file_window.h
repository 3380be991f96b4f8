#pragma once
// The file window: a modal chooser of a file on disk for the import and export windows. The left
// list holds the "drives" (the root, the home directory and the sample recipes), then the
// directories of the current directory; the right list its files; the field shows the chosen
// path. OpenFileWindow places it next to its caller, runs it under RunModal and hands back the
// path ("" when cancelled).
// Where every new file window starts is kept here too.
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
  // Lists a directory (as ListDirectory, which may change the path), remembers it for the next
  // file window, shows it in the field and keeps both key cursors inside their lists.
  void EnterDirectory(std::string next);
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

}  // namespace plumo::utility
