// The file window: drives, directories and files listed, chosen by mouse or keys, the path field,
// and the directory where the next one starts.
#include "utility/file_window.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <vector>

#include "kit/kit.h"
#include "platform/chosen_path.h"
#include "platform/drive_list.h"
#include "platform/program_dir.h"
#include "ui/char_sets.h"
#include "ui/desktop.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/edit_field.h"
#include "ui/list_box.h"
#include "ui/path_display.h"
#include "ui/scroll_bar.h"

namespace plumo::utility {

using ui::Desktop;
using ui::EventCode;
namespace code = ui::code;

namespace {

// Geometry, relative to the window's rectangle.
constexpr int kWidth = 292, kHeight = 326;
// The largest top-left corner that keeps the whole frame within 799 x 599: 799 - 292 = 507 and 599
// - 326 = 273.
constexpr int kMaxX = 799 - kWidth, kMaxY = 599 - kHeight;
// Bars are ten pixels wide, so the left one covers 119 to 128 and ends before the right list
// starts at 139.
constexpr int kLeftX1 = 17, kLeftX2 = 113, kLeftBarX = 119;
constexpr int kRightX1 = 139, kRightX2 = 259, kRightBarX = 265;
constexpr int kListY1 = 27, kListY2 = 256;
constexpr int kFieldFromBottom = 63;
constexpr int kButtonsFromBottom = 35;
constexpr int kNewX2 = 95, kCancelX1 = 96, kCancelX2 = 185, kOkX1 = 186;
constexpr int kEntryX = 29, kEntryFromBottom = 46, kEntryWidth = 28;
// Paths up to this length can be typed; longer ones are shown shortened, never cut.
constexpr uint8_t kMaxTyped = 255;

// The remembered path, in a fixed buffer (no heap memory between two openings). A path longer
// than the buffer is not remembered.
std::array<char, 4097> gRemembered{};
// Zero means that no path is remembered. The length alone marks the end of the path, as no
// terminator is stored in the buffer.
size_t gRememberedLength = 0;

// Follows symbolic links, so a link to a directory counts as one. A path that cannot be examined
// gives false.
bool IsDirectory(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The result ends in '/' in every case, the form DirectoryOf and ParentOf work with. On failure
// the root stands in.
std::string CurrentDirectory() {
  std::error_code ec;
  std::string dir = std::filesystem::current_path(ec).string();
  if (ec || dir.empty()) return "/";
  if (dir.back() != '/') dir += '/';
  return dir;
}

// The names of a directory, directories and other entries apart, each in ascending byte order.
// False when the directory cannot be read.
bool ReadDirectory(const std::string& dir, std::vector<std::string>& dirs,
                   std::vector<std::string>& files) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return false;
  const int dfd = ::dirfd(d);
  while (dirent* e = ::readdir(d)) {
    const char* name = e->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    bool isDir = e->d_type == DT_DIR;
    // For most entries the type in the directory record is enough. A link or an unknown type needs
    // a look at the target: flags of 0 make fstatat follow links, and dfd lets it resolve the bare
    // name against the open directory. A link whose target is missing fails here and is listed
    // among the files.
    if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      struct stat st{};
      isDir = ::fstatat(dfd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    (isDir ? dirs : files).emplace_back(name);
  }
  ::closedir(d);
  // Byte order puts capitals before small letters: "Zest" comes before "apple".
  std::sort(dirs.begin(), dirs.end());
  std::sort(files.begin(), files.end());
  return true;
}

// The directory part of a full path (up to and including its last '/').
std::string DirectoryOf(const std::string& full) {
  // "/home/a.txt" gives "/home/", and "/home/" gives itself, which is why a directory must carry
  // its final '/' before it gets here.
  const size_t slash = full.rfind('/');
  return slash == std::string::npos ? std::string("/") : full.substr(0, slash + 1);
}

// The search starts before the final '/', or it would find that one and return the same directory.
// For "/home/ann/" (10 characters) it starts at index 8, finds the '/' at 5 and returns "/home/".
// The root is its own parent.
std::string ParentOf(const std::string& dir) {
  if (dir.size() <= 1) return "/";
  const size_t slash = dir.rfind('/', dir.size() - 2);
  return slash == std::string::npos ? std::string("/") : dir.substr(0, slash + 1);
}

// Key cursors count rows from 1, with 0 for no row, so the count itself is a valid value.
void ClampCursor(int& cursor, const ui::ListBox& list) {
  if (cursor > list.count) cursor = list.count;
  if (cursor < 0) cursor = 0;
}

}  // namespace

// --- Shared path services ---

std::string RememberedPath() {
  // Until a path has been remembered, the program's directory is the starting point.
  if (gRememberedLength == 0) return platform::ProgramDir();
  return std::string(gRemembered.data(), gRememberedLength);
}

void SetRememberedPath(const std::string& path) {
  // A path of up to 4096 bytes fits. An empty or longer one leaves the earlier remembered path in
  // force.
  if (path.empty() || path.size() >= gRemembered.size()) return;
  std::memcpy(gRemembered.data(), path.data(), path.size());
  gRememberedLength = path.size();
}

void ResetRememberedPath() { gRememberedLength = 0; }

// --- The window ---

FileWindow::FileWindow(Desktop& desktop, int x, int y, const std::string& startPath)
    : Window(desktop), path(startPath) {
  kind = ui::kind::kFile;
  frameFlags = ui::frame::kCloseBox;
  state = ui::kOpen;
  openWidth = kWidth;
  openHeight = kHeight;
  // This window has no icon form: it starts open, has a close box but no zoom box, and its other
  // place equals its first.
  iconWidth = iconHeight = 0;
  x1 = x;
  y1 = y;
  x2 = x + kWidth;
  y2 = y + kHeight;
  otherX = x;
  otherY = y;
  // The controls are linked from the tail, giving the chain right bar, right list, left bar, left
  // list. SetControls therefore gets the right bar, from which the other three are reached, owned
  // and later freed.
  left_ = new ui::ListBox(x1 + kLeftX1, x1 + kLeftX2, y1 + kListY1, y1 + kListY2, nullptr,
                          ui::ListMouse::kPick, ui::ListKeys::kFile);
  leftBar_ = ui::ScrollBar::Vertical(x1 + kLeftBarX, y1 + kListY1, y1 + kListY2, left_);
  right_ = new ui::ListBox(x1 + kRightX1, x1 + kRightX2, y1 + kListY1, y1 + kListY2, leftBar_,
                           ui::ListMouse::kPick, ui::ListKeys::kFile);
  rightBar_ = ui::ScrollBar::Vertical(x1 + kRightBarX, y1 + kListY1, y1 + kListY2, right_);
  SetControls(rightBar_);
  // Both directions of the tie must stand before ListDirectory runs, since it reaches each bar
  // through its list and the bar computes its thumb from the list.
  for (auto [list, bar] : {std::pair{left_, leftBar_}, std::pair{right_, rightBar_}}) {
    list->verticalBar = bar;
    bar->list = list;
    bar->trackPattern = ui::kFileColours.pattern;
    bar->trackBase = ui::kFileColours.base;
  }
  focused_ = right_;
  // Passing the member itself lets the listing replace the start path with its expanded form.
  ListDirectory(path);
}

void FileWindow::Done(bool free) {
  // The pointers are dropped without deleting anything: the controls belong to the chain, which
  // Window::Done frees. With free set the object is gone after that call, so nothing may follow
  // it.
  left_ = right_ = focused_ = nullptr;
  leftBar_ = rightBar_ = nullptr;
  path.clear();
  path.shrink_to_fit();
  Window::Done(free);
}

// Drives first, then (below the root) the root unless a drive is the root, and the parent, then
// the directories; the files
// in the right list. A directory that cannot be read falls back to the root; when that cannot be
// read either, only the drives are listed and the path stays as it was.
void FileWindow::ListDirectory(std::string& p) {
  left_->ClearItems();
  right_->ClearItems();
  ui::ListItem* last = nullptr;
  const std::vector<platform::Drive> drives = platform::DriveList();
  for (const platform::Drive& drive : drives) last = left_->AppendItem(drive.label, drive.path, last);
  // Drives are appended before anything else, so they take the first driveCount rows of the left
  // list.
  driveCount = static_cast<int>(drives.size());

  std::string full = p.empty() ? CurrentDirectory() : platform::ExpandFullPath(p);
  // Without the added '/', DirectoryOf would take the last part for a file name: "/home/ann" would
  // list "/home/" rather than "/home/ann/".
  if (full.back() != '/' && IsDirectory(full)) full += '/';
  std::string dir = DirectoryOf(full);
  std::vector<std::string> dirs, files;
  bool listed = ReadDirectory(dir, dirs, files);
  if (!listed) {
    // The name part survives the fallback: when "/gone/" cannot be read, "/gone/a.txt" becomes
    // "/a.txt".
    const std::string name = full.substr(dir.size());
    dir = "/";
    full = dir + name;
    dirs.clear();
    files.clear();
    listed = ReadDirectory(dir, dirs, files);
  }
  if (listed) {
    // The change holds for the whole process. It also makes CurrentDirectory return the listed
    // directory, which is what TypeName enters when the field is left empty.
    if (::chdir(dir.c_str()) != 0) {
      // The listing stands even when the directory cannot be made current.
    }
    p = full;
    if (dir != "/") {
      // The root is a drive already: a second "/" row would only repeat it.
      const bool rootIsDrive = std::any_of(drives.begin(), drives.end(),
                                           [](const platform::Drive& drive) { return drive.path == "/"; });
      if (!rootIsDrive) last = left_->AppendItem("/", "/", last);
      // Each row pairs the text shown with the full path it stands for; ChooseLeft and ChooseRight
      // use the second one.
      last = left_->AppendItem("../", ParentOf(dir), last);
    }
    // The lists cannot scroll sideways: names too long for their column are shortened so that
    // they stay apart and show their end; a directory keeps its "/".
    std::vector<std::string> shown;
    for (const std::string& name : dirs) shown.push_back(ui::DisplayName(name));
    // One column is held back for the '/' added below. Shortening touches the shown text alone,
    // while the paths are built from the unaltered names.
    shown = ui::FitNames(shown, left_->columns - 1);
    for (size_t i = 0; i < dirs.size(); ++i) {
      last = left_->AppendItem(shown[i] + "/", dir + dirs[i] + "/", last);
    }
    shown.clear();
    for (const std::string& name : files) shown.push_back(ui::DisplayName(name));
    shown = ui::FitNames(shown, right_->columns);
    ui::ListItem* lastFile = nullptr;
    for (size_t i = 0; i < files.size(); ++i) {
      lastFile = right_->AppendItem(shown[i], dir + files[i], lastFile);
    }
  }
  // Both lists start again at the top with nothing selected, also when no directory could be read.
  // The key cursors are left alone here; EnterDirectory clamps them to the new counts.
  for (ui::ListBox* list : {left_, right_}) {
    list->topRow = 0;
    list->leftColumn = 0;
    list->selectedItem = nullptr;
    list->verticalBar->Recalculate();
  }
}

void FileWindow::Present() {
  ui::PointerHidden hidden(desktop());
  desktop().PresentRect(x1, x2, y1, y2);
}

void FileWindow::ShowPath() {
  const int fx1 = x1 + 17, fx2 = x2 - 17;
  // The field runs from x1 + 17 to x1 + 275, so the limit is (258 - 20) / 8 = 29 characters.
  const std::string shown = ui::FitPath(ui::DisplayName(path), (fx2 - fx1 - 20) / 8);
  ui::ShowPathInField(desktop().kit, fx1, fx2, y2 - kFieldFromBottom, shown.c_str());
}

// Draws without presenting, so callers follow it with PresentRect. The path comes after the field
// panel, which would otherwise cover it.
void FileWindow::Draw() {
  kit::Kit& kit = desktop().kit;
  const ui::FrameColours& c = ui::kFileColours;
  ui::DrawCloseFrame(kit, x1, x2, y1, y2, "disk files", c.title, c.pattern, c.base, IsTop());
  ui::DrawFieldPanel(kit, x1 + 17, x2 - 17, y2 - kFieldFromBottom);
  const int by = y2 - kButtonsFromBottom;
  ui::DrawLampButton(kit, x1 + 17, x1 + kNewX2, by, "new", 1);
  ui::DrawButton(kit, x1 + kCancelX1, x1 + kCancelX2, by, " cancel", 2);
  ui::DrawButton(kit, x1 + kOkX1, x2 - 17, by, "o k", 1);
  DrawControls();
  ShowPath();
}

// next is a copy because ListDirectory clears both lists before reading its argument, and
// ChooseLeft passes a path taken from a row. The listing rewrites next to the full path, so it is
// remembered and stored after that call.
void FileWindow::EnterDirectory(std::string next) {
  ListDirectory(next);
  SetRememberedPath(next);
  path = next;
  ClampCursor(left_->keyCursor, *left_);
  ClampCursor(right_->keyCursor, *right_);
  // The saved cursor belongs to the list without the focus, so it is clamped against that one.
  ClampCursor(savedKeyCursor, focused_ == left_ ? *right_ : *left_);
}

void FileWindow::ChooseLeft(int index) {
  const ui::ListItem* item = left_->Item(index);
  if (item == nullptr) return;
  EnterDirectory(item->secondText);  // a drive's directory or the directory's path
  // The frame and buttons have not changed, so the lists, their bars and the path field are all
  // that is redrawn.
  ui::PointerHidden hidden(desktop());
  for (ui::ListBox* list : {left_, right_}) {
    list->Draw();
    list->verticalBar->Draw();
  }
  ShowPath();
  desktop().PresentRect(x1, x2, y1, y2);
}

void FileWindow::ChooseRight(int index) {
  const ui::ListItem* item = right_->Item(index);
  if (item == nullptr) return;
  // Choosing a file changes the path and nothing else: the lists stay, and the remembered path is
  // not updated.
  path = item->secondText;
  ui::PointerHidden hidden(desktop());
  ShowPath();
  desktop().PresentRect(x1, x2, y1, y2);
}

void FileWindow::SwitchFocus() {
  ui::ListBox* other = focused_ == left_ ? right_ : left_;
  // The saved cursor must be read before it is overwritten two lines below. Say the right list has
  // the focus at row 5, nothing is saved and the left list has rows: the left cursor becomes 1,
  // the saved one 5 and the right one 0. Switching back restores row 5 on the right and saves 1
  // for the left.
  other->keyCursor = savedKeyCursor > 0 ? savedKeyCursor : (other->count > 0 ? 1 : 0);
  ClampCursor(other->keyCursor, *other);
  savedKeyCursor = focused_->keyCursor;
  focused_->keyCursor = 0;
  focused_ = other;
  ui::PointerHidden hidden(desktop());
  Draw();
  desktop().PresentRect(x1, x2, y1, y2);
}

void FileWindow::TypeName() {
  Desktop& d = desktop();
  const int by = y2 - kButtonsFromBottom;
  {
    // The inner block ends the hiding of the pointer before the edit field starts.
    ui::PointerHidden hidden(d);
    ui::SetLamp(d.kit, x1 + 17, x1 + kNewX2, by, ui::kLampOn);
    d.PresentRect(x1, x2, y1, y2);
  }
  ui::TextField field;
  // A selected file offers its full path for editing. Entering a directory clears the selection,
  // so after that the remembered path is offered.
  field.text = right_->selectedItem != nullptr ? right_->selectedItem->secondText : RememberedPath();
  field.allowed = std::string(ui::PathChars());
  field.x = x1 + kEntryX;
  field.y = y2 - kEntryFromBottom;
  field.maxLength = kMaxTyped;
  field.width = kEntryWidth;
  field.colour = ui::kBlack;
  field.upDown = 0;
  ui::EditField(d, field);
  // A typed path is treated like a chosen directory: it is expanded, listed and remembered, and a
  // file name at its end stays in the path.
  EnterDirectory(field.text.empty() ? CurrentDirectory() : platform::ExpandFullPath(field.text));
  ui::PointerHidden hidden(d);
  Draw();
  d.PresentRect(x1, x2, y1, y2);
}

void FileWindow::HandleEvent(EventCode& code) {
  Desktop& d = desktop();
  d.kit.MouseLimits(0, kit::kWidth - 1, 0, kit::kHeight - 1);
  HandleCommon(code);
  // Computed after the common handling, which may have moved the window by its title bar and
  // changed y2.
  const int by = y2 - kButtonsFromBottom;
  if (code == code::kLeftPress) {
    if (leftBar_->ContainsMouse()) {
      leftBar_->HandleEvent(code);
    } else if (rightBar_->ContainsMouse()) {
      rightBar_->HandleEvent(code);
    } else if (left_->count > 0 && left_->ContainsMouse()) {
      left_->HandleEvent(code);
      // The list leaves its pick in selectedItem, which is turned into the row index that the
      // choose methods share with the key path.
      if (left_->selectedItem != nullptr) ChooseLeft(left_->IndexOf(left_->selectedItem));
    } else if (right_->count > 0 && right_->ContainsMouse()) {
      right_->HandleEvent(code);
      if (right_->selectedItem != nullptr) ChooseRight(right_->IndexOf(right_->selectedItem));
    } else if (d.MouseInRect(x1 + 17, x1 + kNewX2, by, by + 19)) {
      // The button must be up before typing starts, because TypeName does not return until the
      // edit is over.
      d.WaitButtonUp();
      TypeName();
    } else if (d.MouseInRect(x1 + kOkX1, x2 - 17, by, by + 19)) {
      code = code::kOk;
    } else if (d.MouseInRect(x1 + kCancelX1, x1 + kCancelX2, by, by + 19)) {
      code = code::kCancel;
    }
    // A press that led to neither kOk nor kCancel is used up here; those two codes pass on to the
    // caller.
    if (code == code::kLeftPress) code = code::kNothing;
    d.WaitButtonUp();
    return;
  }
  if (code != code::kKey) return;
  // The focused list answers through the code: kItemChosen for a chosen row, kListSpace to change
  // lists, or kKey unchanged, in which case the letters below get their turn.
  focused_->HandleKey(code);
  if (code == code::kItemChosen) {
    // The cursor counts from 1 and rows from 0, so cursor 3 chooses row 2.
    const int index = focused_->keyCursor - 1;
    if (focused_ == left_) ChooseLeft(index);
    else ChooseRight(index);
    code = code::kNothing;
    return;
  }
  if (code == code::kListSpace) {
    SwitchFocus();
    code = code::kNothing;
    return;
  }
  if (code != code::kKey) return;
  if (d.keyChar == 0 && d.keyScan == ui::keys::kScanAltX) {
    // The program is to end: the choice is cancelled and the request kept for the main loop.
    code = code::kCancel;
    ui::KeepCloseRequest(d.kit);
    return;
  }
  switch (d.keyChar) {
    case ui::keys::kEsc:
    case 'c':
    case 'C': code = code::kCancel; break;
    case 'o':
    case 'O': code = code::kOk; break;
    case 'n':
    case 'N':
      code = code::kNothing;
      TypeName();
      break;
    default: break;
  }
}

void FileWindowOrigin(const ui::Window& caller, int& x, int& y) {
  // The window opens near the caller's top-right corner, then is pushed back onto the screen: a
  // caller with x2 = 700 gives 661, which is clamped to 507.
  x = caller.x2 - 39;
  y = caller.y1 + 32;
  ui::Clamp(x, 0, kMaxX);
  ui::Clamp(y, 0, kMaxY);
}

std::string OpenFileWindow(ui::Window& caller) {
  Desktop& d = caller.desktop();
  int x = 0, y = 0;
  FileWindowOrigin(caller, x, y);
  FileWindow* window = d.Create<FileWindow>(x, y, RememberedPath());
  {
    ui::PointerHidden hidden(d);
    window->Draw();
    d.PresentRect(window->x1, window->x2, window->y1, window->y2);
  }
  d.RunModal();
  // The path is copied out before Done(true) destroys the window. An empty result tells the caller
  // that the choice was cancelled.
  std::string result = d.modalCode == code::kCancel ? std::string() : window->path;
  window->Done(true);
  return result;
}

}  // namespace plumo::utility
