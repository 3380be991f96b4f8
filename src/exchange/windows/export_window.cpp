// The export window: its menu list, file name and bar, the file-exists box, and the export run
// from "start".
#include "exchange/windows/export_window.h"

#include <algorithm>
#include <optional>

#include "db/locked_directory.h"
#include "exchange/windows/run_lock.h"
#include "kit/kit.h"
#include "platform/chosen_path.h"
#include "platform/program_dir.h"
#include "ui/char_sets.h"
#include "ui/desktop.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/edit_field.h"
#include "ui/list_box.h"
#include "ui/long_run.h"
#include "ui/path_display.h"
#include "ui/scroll_bar.h"
#include "utility/file_window.h"
#include "db/windows/locked_database.h"
#include "db/windows/menu_list.h"

namespace plumo::exchange {

using ui::Desktop;
using ui::EventCode;
namespace code = ui::code;

namespace {

constexpr int kIconW = 80, kIconH = 19;
constexpr int kOpenW = 351, kOpenH = 274;
constexpr uint8_t kMaxTyped = 255;
constexpr int kNameChars = 37;
// The longest name the file-exists box shows whole: its title then just fits the screen (the box
// is 8 x (5 + 73 + 7) + 112 = 792 wide; one more and its right edge, x1 + 800, is off the screen).
constexpr int kDialogNameChars = 73;

// Underlines the first letter of a label starting at tx; for the box's labels these are O, A and
// C, the keys its HandleEvent takes.
void HotLine(kit::Kit& kit, int tx, int row) {
  kit.SetColor(ui::kBlack);
  kit.FillRect(tx - 1, tx + 7, row, row);
}

}  // namespace

// 50 of 100 records give 50 * 298 / 100 + 27 = 176. Nothing done gives 27 and is raised to 28; all
// done gives 325 and is cut to 324. A total of 0 counts as 1, which avoids a division by zero.
int ExportBarPosition(int64_t exported, int64_t total) {
  if (total <= 0) total = 1;
  return static_cast<int>(std::clamp<int64_t>(exported * 298 / total + 27, 28, 324));
}

// --- The window ---

ExportWindow::ExportWindow(Desktop& desktop, int iconX, int iconY, int openX, int openY)
    : Window(desktop) {
  SetupIconWindow(ui::kind::kExport, ui::frame::kZoomBox, iconX, iconY, kIconW, kIconH, openX,
                  openY, kOpenW, kOpenH);
  list_ = new ui::ListBox(openX + 17, openX + 319, openY + 60, openY + 163, nullptr,
                          ui::ListMouse::kDrag, ui::ListKeys::kPlain);
  vertical_ = ui::ScrollBar::Vertical(openX + 325, openY + 60, openY + 163, list_);
  horizontal_ = ui::ScrollBar::Horizontal(openX + 17, openX + 319, openY + 169, vertical_);
  SetControls(horizontal_);
  list_->verticalBar = vertical_;
  list_->horizontalBar = horizontal_;
  for (ui::ScrollBar* bar : {vertical_, horizontal_}) {
    bar->list = list_;
    bar->trackPattern = ui::kExportColours.pattern;
    bar->trackBase = ui::kExportColours.base;
    bar->Recalculate();
  }
  if (auto* catalogue = desktop.services.Find<db::MenuCatalogue>()) menus_ = db::ShowMenusInList(*catalogue, *list_);
}

ExportWindow::~ExportWindow() = default;

void ExportWindow::Done(bool free) {
  menus_.Reset();
  if (list_ != nullptr) list_->ClearItems();
  list_ = nullptr;
  vertical_ = horizontal_ = nullptr;
  exportFile.clear();
  exportFile.shrink_to_fit();
  lastResult = {};
  Window::Done(free);
}

void ExportWindow::DrawNameText() {
  std::string name;
  if (list_ != nullptr && list_->selectedItem != nullptr) name = list_->selectedItem->text.substr(0, kNameChars);
  ui::DrawTextOnBar(desktop().kit, x1 + 29, x2 - 27, y1 + 202, ui::kBlack, ui::kFieldBack, name.c_str());
}

void ExportWindow::Draw() {
  kit::Kit& kit = desktop().kit;
  if (!ui::DrawZoomWindow(kit, x1, x2, y1, y2, IsOpen(), IsTop(), ui::kExportColours, "export")) return;
  ui::DrawComboPanel(kit, x1 + 17, x2 - 17, y1 + 27, "export file", 1);
  const std::string shown = ui::FitPath(ui::DisplayName(exportFile), (x2 - 17 - 8 * 11 - (x1 + 17) - 45) / 8);
  ui::ShowPathInCombo(kit, x1 + 17, x2 - 17, y1 + 27, "export file", shown.c_str());
  DrawControls();
  ui::DrawFieldPanel(kit, x1 + 17, x2 - 17, y1 + 185);
  ui::DrawRaisedBox(kit, x1 + 17, x2 - 17, y1 + 218, y1 + 237, ui::kFace);
  ui::DrawSunkenEdge(kit, x1 + 25, x2 - 25, y1 + 224, y1 + 231);
  // The last export's bar stays until the next one starts, so a stopped export shows how far it came.
  if (barEnd > 0) {
    kit.SetColor(ui::kDarkBlue);
    kit.FillRect(x1 + 27, x1 + barEnd, y1 + 226, y1 + 229);
  }
  ui::DrawLampButton(kit, x1 + 17, x1 + 200, y1 + 238, "start", 1);
  ui::DrawLampButton(kit, x1 + 201, x2 - 17, y1 + 238, "stop", 4);
  ui::SetLamp(kit, x1 + 201, x2 - 17, y1 + 238, ui::kRed);
  DrawNameText();
}

void ExportWindow::Redraw() {
  ui::PointerHidden hidden(desktop());
  Draw();
  desktop().PresentRect(x1, x2, y1, y2);
}

void ExportWindow::LightLamps() {
  ui::PointerHidden hidden(desktop());
  ui::SetLamp(desktop().kit, x1 + 17, x1 + 200, y1 + 238, ui::kLampOn);
  ui::SetLamp(desktop().kit, x1 + 201, x2 - 17, y1 + 238, ui::kFace);
  desktop().PresentRect(x1, x2, y1, y2);
}

void ExportWindow::TypeName(bool byKey) {
  Desktop& d = desktop();
  d.WaitButtonUp();  // a press still held would end the edit at once
  ui::TextField field;
  field.text = exportFile;
  field.allowed = std::string(ui::PathChars());
  field.x = x1 + 121;
  field.y = y1 + 44;
  field.maxLength = kMaxTyped;
  field.width = 22;
  field.colour = ui::kBlack;
  field.upDown = 1;
  ui::EditField(d, field);
  const bool upDown = field.upDown != 0;
  if (!upDown) {
    if (field.text.empty()) exportFile.clear();
    else TakeName(platform::ExpandFullPath(field.text));
  }
  if (byKey && upDown) {
    Redraw();
    ChooseName();
    return;
  }
  Redraw();
}

void ExportWindow::ChooseName() {
  const std::string chosen = utility::OpenFileWindow(*this);
  if (!chosen.empty()) TakeName(chosen);
  Redraw();
}

bool ExportWindow::TakeName(const std::string& full) {
  // A name that fails the open-or-create test leaves the stored name as it was, and says why.
  if (const std::string why = platform::WritingRefusal(full); !why.empty()) {
    Redraw();
    ui::ShowFileProblem(desktop(), "cannot write the export file", full, why);
    return false;
  }
  exportFile = full;
  return true;
}

void ExportWindow::Start() {
  if (exportFile.empty() || list_ == nullptr || list_->selectedItem == nullptr) return;
  Desktop& d = desktop();
  // The name was tested when it was stored; what stands there now is tested again, so that a
  // FIFO, a directory or one of the program's own files is never opened as the export file.
  if (const std::string why = platform::WritingRefusal(exportFile); !why.empty()) {
    Redraw();
    ui::ShowFileProblem(d, "cannot write the export file", exportFile, why);
    return;
  }
  const std::string menuPath = list_->selectedItem->secondText;
  const std::string dir = platform::ProgramDir();
  std::optional<db::LockedDirectory> ownLock;
  const db::LockedDirectory* lock = RunLock(db::LockedDatabase(d), dir, ownLock);
  if (lock == nullptr) return;

  // A fresh bar, the lamps lit.
  barEnd = 0;
  {
    ui::PointerHidden hidden(d);
    Draw();
  }
  LightLamps();

  // The export.
  d.FlushKeys();
  ui::LongRun pacer(d, {x1 + 201, x2 - 17, y1 + 238, y1 + 257});
  int drawn = 27;
  auto ask = [&] {
    const ExistingFile answer = AskFileExists(d, exportFile);
    LightLamps();  // the box's going redrew everything with the lamps out
    return answer;
  };
  auto progress = [&](int64_t done, int64_t total) {
    const int position = ExportBarPosition(done, total);
    barEnd = position;
    if (position == drawn || !pacer.FrameDue()) return;
    drawn = position;
    pacer.FillShown(x1 + 27, x1 + position, y1 + 226, y1 + 229, ui::kDarkBlue);
  };
  auto stop = [&] { return pacer.StopRequested(); };
  lastResult = WriteExportFile(*lock, menuPath, exportFile, ask, progress, stop);
  ownLock.reset();
  pacer.Finish();

  // The lamps back to their idle colours; a failure says so (a full disk, a file that could
  // not be read or written), and its bar is taken away: it would show recipes as written.
  if (lastResult.failure) barEnd = 0;
  Redraw();
  if (lastResult.failure) ui::ShowFailure(d, "export failed", lastResult.failure);
}

// A left press goes to the first control under the pointer and is then consumed, hit or not. The
// stop button has no branch here, since the pacer of a running export watches it. Waiting for the
// release keeps one press from acting twice.
void ExportWindow::HandleEvent(EventCode& code) {
  HandleCommon(code);
  if (!IsOpen() || list_ == nullptr) return;
  Desktop& d = desktop();
  if (code == code::kLeftPress) {
    if (vertical_->ContainsMouse()) {
      vertical_->HandleEvent(code);
    } else if (horizontal_->ContainsMouse()) {
      horizontal_->HandleEvent(code);
    } else if (list_->count > 0 && list_->ContainsMouse()) {
      list_->HandleEvent(code);
      if (list_->selectedItem != nullptr) {
        ui::PointerHidden hidden(d);
        DrawNameText();
        d.PresentRect(x1, x2, y1, y2);
      }
    } else if (d.MouseInRect(x1 + 17, x2 - 44, y1 + 27, y1 + 54)) {
      TypeName(false);
    } else if (d.MouseInRect(x2 - 43, x2 - 17, y1 + 27, y1 + 54)) {
      ChooseName();
    } else if (d.MouseInRect(x1 + 17, x1 + 200, y1 + 238, y1 + 257)) {
      Start();
    }
    code = code::kNothing;
    d.WaitButtonUp();
    return;
  }
  if (code != code::kKey) return;
  // The list sees keys first; only those it leaves as kKey reach the letters below, and a new
  // choice updates the name shown.
  list_->HandleKey(code);
  if (code == code::kItemChosen) {
    ui::PointerHidden hidden(d);
    DrawNameText();
    d.PresentRect(x1, x2, y1, y2);
    code = code::kNothing;
    return;
  }
  if (code != code::kKey) return;
  switch (d.keyChar) {
    case 'E':
    case 'e':
      code = code::kNothing;
      TypeName(true);
      break;
    case 'S':
    case 's':
      code = code::kNothing;
      Start();
      break;
    default: break;
  }
}

ExportWindow* CreateExportWindow(Desktop& desktop, int iconX, int iconY, int openX, int openY) {
  ExportWindow* w = desktop.Create<ExportWindow>(iconX, iconY, openX, openY);
  desktop.windows.exportWindow = w;
  return w;
}

// --- The file-exists box ---

FileExistsDialog::FileExistsDialog(Desktop& desktop, const std::string& name) : Window(desktop) {
  title = "file " + ui::FitPath(ui::DisplayName(name), kDialogNameChars) + " exists";
  const int w = 8 * static_cast<int>(title.size()) + 112;
  kind = ui::kind::kFileExists;
  frameFlags = 0;
  state = ui::kOpen;
  openWidth = w;
  openHeight = 105;
  x1 = (800 - w) / 2;
  x2 = x1 + w;
  y1 = 200;
  y2 = y1 + 105;
  otherX = x1;
  otherY = y1;
}

// HandleEvent repeats these three rectangles as numbers, so both places have to change together.
void FileExistsDialog::Draw() {
  kit::Kit& kit = desktop().kit;
  ui::DrawDialogFrame(kit, x1, x2, y1, y2, title.c_str(), ui::kBlack, ui::kBlack, ui::kHighlight, IsTop());
  const int m = Middle();
  struct Box {
    int bx1, bx2, by1, by2;
    const char* label;
  } boxes[] = {{x1 + 17, m - 3, y1 + 27, y1 + 56, "overwrite"},
               {m + 3, x2 - 17, y1 + 27, y1 + 56, "append"},
               {x1 + 17, x2 - 17, y1 + 61, y1 + 90, "cancel"}};
  for (const Box& b : boxes) {
    ui::DrawRaisedBox(kit, b.bx1, b.bx2, b.by1, b.by2, ui::kFace);
    const int baseline = b.by1 + 18;
    ui::DrawTextCentred(kit, b.bx1, b.bx2, baseline, ui::kBlack, b.label);
    HotLine(kit, ui::CentredStart(b.bx1, b.bx2, ui::TextLength(b.label)), baseline + 3);
  }
}

void FileExistsDialog::HandleEvent(EventCode& code) {
  HandleCommon(code);
  Desktop& d = desktop();
  const int m = Middle();
  if (code == code::kLeftPress) {
    if (d.MouseInRect(x1 + 17, m - 3, y1 + 27, y1 + 56)) code = code::kOk;
    else if (d.MouseInRect(m + 3, x2 - 17, y1 + 27, y1 + 56)) code = code::kThirdAnswer;
    else if (d.MouseInRect(x1 + 17, x2 - 17, y1 + 61, y1 + 90)) code = code::kCancel;
    if (code != code::kLeftPress) d.WaitButtonUp();  // the press must not reach the window below
  } else if (code == code::kKey) {
    if (d.keyChar == 0 && d.keyScan == ui::keys::kScanAltX) {
      // The program is to end: nothing is written and the request is kept for the main loop.
      code = code::kCancel;
      ui::KeepCloseRequest(d.kit);
      return;
    }
    switch (d.keyChar) {
      case 'O':
      case 'o': code = code::kOk; break;
      case 'A':
      case 'a': code = code::kThirdAnswer; break;
      case 'C':
      case 'c':
      case ui::keys::kEsc: code = code::kCancel; break;
      default: break;
    }
  }
}

ExistingFile AskFileExists(Desktop& desktop, const std::string& name) {
  FileExistsDialog* box = desktop.Create<FileExistsDialog>(name);
  {
    ui::PointerHidden hidden(desktop);
    box->Draw();
    desktop.PresentRect(box->x1, box->x2, box->y1, box->y2);
  }
  desktop.RunModal();
  const EventCode answer = desktop.modalCode;
  box->Done(true);
  // Anything but the two writing answers counts as cancel, so an unforeseen end of the modal loop
  // does not choose overwriting.
  if (answer == code::kOk) return ExistingFile::Overwrite;
  if (answer == code::kThirdAnswer) return ExistingFile::Append;
  return ExistingFile::Cancel;
}

}  // namespace plumo::exchange
