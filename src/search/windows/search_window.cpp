// The search window: its fields and switches, their histories, and the search run from "start".
#include "search/windows/search_window.h"

#include <vector>

#include "db/menu_file.h"
#include "kit/kit.h"
#include "platform/file_ops.h"
#include "search/search_engine.h"
#include "search/windows/history_window.h"
#include "ui/char_sets.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/edit_field.h"
#include "ui/long_run.h"
#include "ui/palette.h"
#include "db/windows/locked_database.h"

namespace plumo::search {

using ui::EventCode;
namespace code = ui::code;

namespace {

constexpr int kIconW = 80, kIconH = 19;
constexpr int kOpenW = 471, kOpenH = 166;
constexpr const char* kLabels[3] = {"anywhere", "title", "category"};
// Top row of each combo panel; the panels are 28 rows high, one under the other.
constexpr int kPanelY[3] = {27, 55, 83};
// Where the text of each field starts (x from x1) and how many characters it shows (W + 1).
constexpr int kTextX[3] = {97, 73, 97};
constexpr int kTextWidth[3] = {40, 43, 40};
// The buttons' row and x ranges (from x1; the stop button ends at x2 - 17).
constexpr int kButtonY = 131;
constexpr int kWholeX1 = 17, kWholeX2 = 155;
constexpr int kAnyX1 = 156, kAnyX2 = 278;
constexpr int kStartX1 = 279, kStartX2 = 370;
constexpr int kStopX1 = 371;
// The progress bar's rows and its extent.
constexpr int kBarY1 = 119, kBarY2 = 122;
constexpr int kBarLeft = 27, kBarSpan = 418, kBarMin = 28, kBarMax = 444;
constexpr int kBarColour = ui::kDarkBlue;
constexpr int kStopLamp = ui::kRed;

int Lamp(uint8_t on) { return on != 0 ? ui::kLampOn : ui::kFace; }

}  // namespace

SearchWindow::SearchWindow(ui::Desktop& desktop, int iconX, int iconY, int openX, int openY)
    : Window(desktop) {
  SetupIconWindow(ui::kind::kSearch, ui::frame::kZoomBox, iconX, iconY, kIconW, kIconH, openX,
                  openY, kOpenW, kOpenH);
  if (db::LockedDatabase(desktop) != nullptr) {  // none in tests that run windows without a database
    db::EnsureIndexExists(*db::LockedDatabase(desktop));
    db::LoadCategoryList(*db::LockedDatabase(desktop), categoryList);
  }
  categoriesChanged_ = desktop.notices.Subscribe<ui::CategoriesChanged>(
      [this](const ui::CategoriesChanged&) { ReloadCategories(); });
}

void SearchWindow::Done(bool free) {
  categoriesChanged_.Reset();
  // The window owns its lists: they go with it.
  titleHistory = {};
  anywhereHistory = {};
  categoryList.names = {};
  Window::Done(free);
}

std::string& SearchWindow::FieldText(Field field) {
  return field == kAnywhere ? anywhere : field == kTitle ? title : category;
}

std::deque<std::string>& SearchWindow::PopupEntries(Field field) {
  return field == kAnywhere ? anywhereHistory : field == kTitle ? titleHistory : categoryList.names;
}

int& SearchWindow::PopupScroll(Field field) {
  return field == kAnywhere ? anywhereScroll : field == kTitle ? titleScroll : categoryScroll;
}

void SearchWindow::Draw() {
  kit::Kit& kit = desktop().kit;
  if (!ui::DrawZoomWindow(kit, x1, x2, y1, y2, IsOpen(), IsTop(), ui::kSearchColours, "search")) return;
  for (int f = 0; f < 3; ++f) ui::DrawComboPanel(kit, x1 + 17, x2 - 17, y1 + kPanelY[f], kLabels[f], 1);
  ui::DrawRaisedBox(kit, x1 + 17, x2 - 17, y1 + 111, y1 + 130, ui::kFace);
  ui::DrawSunkenEdge(kit, x1 + 25, x2 - 25, y1 + 117, y1 + 124);
  ui::DrawLampButton(kit, x1 + kWholeX1, x1 + kWholeX2, y1 + kButtonY, "whole words", 1);
  ui::DrawLampButton(kit, x1 + kAnyX1, x1 + kAnyX2, y1 + kButtonY, "any match", 5);
  ui::DrawLampButton(kit, x1 + kStartX1, x1 + kStartX2, y1 + kButtonY, "start", 1);
  ui::DrawLampButton(kit, x1 + kStopX1, x2 - 17, y1 + kButtonY, "stop", 4);
  DrawLamps();
  ui::SetLamp(kit, x1 + kStopX1, x2 - 17, y1 + kButtonY, kStopLamp);
  DrawFieldTexts();
}

void SearchWindow::DrawLamps() {
  kit::Kit& kit = desktop().kit;
  ui::SetLamp(kit, x1 + kWholeX1, x1 + kWholeX2, y1 + kButtonY, Lamp(wholeWords));
  ui::SetLamp(kit, x1 + kAnyX1, x1 + kAnyX2, y1 + kButtonY, Lamp(anyMatch));
}

void SearchWindow::DrawFieldTexts() {
  kit::Kit& kit = desktop().kit;
  for (int f = 0; f < 3; ++f) {
    ui::ShowComboText(kit, x1 + 17, x2 - 17, y1 + kPanelY[f], kLabels[f],
                      FieldText(static_cast<Field>(f)).c_str());
  }
}

void SearchWindow::ShowWindow() { desktop().PresentRect(x1, x2, y1, y2); }

void SearchWindow::HandleEvent(EventCode& code) {
  HandleCommon(code);
  if (!IsOpen()) return;
  ui::Desktop& d = desktop();
  if (code == code::kLeftPress) {
    // The first rule that holds: the three fields, their list buttons, then the buttons.
    bool done = false;
    for (int f = 0; f < 3 && !done; ++f) {
      const int top = y1 + 27 + 28 * f;
      if (d.MouseInRect(x1 + 17, x2 - 44, top, top + 27)) {
        EditFieldText(static_cast<Field>(f));
        done = true;
      } else if (d.MouseInRect(x2 - 43, x2 - 17, top, top + 27)) {
        OpenPopup(static_cast<Field>(f), false);
        done = true;
      }
    }
    const int by = y1 + kButtonY;
    if (!done && d.MouseInRect(x1 + kWholeX1, x1 + kWholeX2, by, by + 19)) {
      ToggleWholeWords();
    } else if (!done && d.MouseInRect(x1 + kAnyX1, x1 + kAnyX2, by, by + 19)) {
      ToggleAnyMatch();
    } else if (!done && d.MouseInRect(x1 + kStartX1, x1 + kStartX2, by, by + 19)) {
      Start();
    }
    d.WaitButtonUp();
    code = code::kNothing;
  } else if (code == code::kKey) {
    switch (d.keyChar) {
      case 'A': case 'a': EditFieldText(kAnywhere); break;
      case 'T': case 't': EditFieldText(kTitle); break;
      case 'C': case 'c': EditFieldText(kCategory); break;
      case 'W': case 'w': ToggleWholeWords(); break;
      case 'M': case 'm': ToggleAnyMatch(); break;
      case 'S': case 's': Start(); break;
      default: return;
    }
    code = code::kNothing;
  }
}

void SearchWindow::EditFieldText(Field field) {
  ui::Desktop& d = desktop();
  ui::TextField edit;
  edit.text = FieldText(field);
  edit.allowed = std::string(ui::TextChars());
  edit.x = x1 + kTextX[field];
  edit.y = y1 + kPanelY[field] + 17;
  edit.maxLength = kFieldLength;
  edit.width = static_cast<uint8_t>(kTextWidth[field]);
  edit.colour = ui::kBlack;
  edit.upDown = 1;
  ui::EditField(d, edit);
  FieldText(field) = edit.text.substr(0, kFieldLength);
  {
    ui::PointerHidden hidden(d);
    DrawFieldTexts();
    ShowWindow();
  }
  if (edit.upDown != 0) OpenPopup(field, true);
}

void SearchWindow::OpenPopup(Field field, bool highlightFirst) {
  const int at = y1 + kPanelY[field] + 5;
  std::optional<std::string> choice = RunHistoryPopup(desktop(), x2 - 39, at, PopupEntries(field),
                                                      PopupScroll(field), highlightFirst);
  if (!choice) return;
  FieldText(field) = *choice;
  ui::PointerHidden hidden(desktop());
  DrawFieldTexts();
  ShowWindow();
}

void SearchWindow::ToggleWholeWords() {
  wholeWords = wholeWords != 0 ? 0 : 1;
  ui::PointerHidden hidden(desktop());
  DrawLamps();
  ShowWindow();
}

void SearchWindow::ToggleAnyMatch() {
  anyMatch = anyMatch != 0 ? 0 : 1;
  ui::PointerHidden hidden(desktop());
  DrawLamps();
  ShowWindow();
}

void SearchWindow::Start() {
  ui::Desktop& d = desktop();
  kit::Kit& kit = d.kit;
  if (db::LockedDatabase(d) == nullptr) return;
  const db::LockedDirectory& database = *db::LockedDatabase(d);
  {
    ui::PointerHidden hidden(d);
    ui::SetLamp(kit, x1 + kStartX1, x1 + kStartX2, y1 + kButtonY, ui::kLampOn);
    ui::SetLamp(kit, x1 + kStopX1, x2 - 17, y1 + kButtonY, ui::kFace);
    ShowWindow();
  }

  SearchSettings settings;
  settings.title = title;
  settings.category = category;
  settings.anywhere = anywhere;
  settings.wholeWords = wholeWords != 0;
  settings.anyMatch = anyMatch != 0;
  settings.titleHistory.assign(titleHistory.begin(), titleHistory.end());
  settings.anywhereHistory.assign(anywhereHistory.begin(), anywhereHistory.end());

  // The bar is drawn straight onto the shown page whenever its end moves; input is read then,
  // and at least every few milliseconds, so the bar shows, "p" and the stop button work and the
  // desktop window answers the system. A request to close the program is kept for afterwards.
  // The clock is read every 64 records only: a record takes well under a microsecond.
  ui::LongRun run(d, {x1 + kStopX1, x2 - 17, y1 + kButtonY, y1 + kButtonY + 19}, 64);
  int barEnd = x1 + kBarLeft;
  const platform::Progress progress = [&](int64_t n, int64_t total) {
    if (total <= 0) return;
    int end = x1 + static_cast<int>(n * kBarSpan / total + kBarLeft);
    ui::Clamp(end, x1 + kBarMin, x1 + kBarMax);
    if (end == barEnd) return;
    barEnd = end;
    run.FillShown(x1 + kBarLeft, end, y1 + kBarY1, y1 + kBarY2, kBarColour);
    run.Show();
  };
  const platform::StopRequested stop = [&]() { return run.StopRequested(); };

  const SearchResult result = RunSearch(database, settings, progress, stop);
  title = result.title;
  category = result.category;
  anywhere = result.anywhere;
  if (result.titleHistoryAddition) titleHistory.push_front(*result.titleHistoryAddition);
  if (result.anywhereHistoryAddition) anywhereHistory.push_front(*result.anywhereHistoryAddition);
  lastExamined = result.examined;
  lastMatches = result.matches;
  lastStopped = result.stopped;
  run.Finish();

  // A failed run left SEARCH.MNU as it was: it is not announced as this run's, and the box says
  // which file failed and why. A stopped run's menu is announced like a finished one's.
  if (result.failure) {
    d.RedrawAll();
    ui::ShowFailure(d, "search failed", result.failure);
    return;
  }
  const std::string menuPath = database.path() + db::kSearchMenuFile;
  if (platform::FileExists(menuPath)) d.notices.Announce(ui::MenuAdded{"search", menuPath});
  d.RedrawAll();
}

void SearchWindow::ReloadCategories() {
  if (db::LockedDatabase(desktop()) != nullptr) db::LoadCategoryList(*db::LockedDatabase(desktop()), categoryList);
}

SearchFields SearchWindow::Fields() const {
  SearchFields f;
  f.title = title;
  f.category = category;
  f.anywhere = anywhere;
  f.wholeWords = wholeWords;
  f.anyMatch = anyMatch;
  return f;
}

void SearchWindow::SetFields(const SearchFields& f) {
  title = f.title.substr(0, kFieldLength);
  category = f.category.substr(0, kFieldLength);
  anywhere = f.anywhere.substr(0, kFieldLength);
  wholeWords = f.wholeWords != 0 ? 1 : 0;
  anyMatch = f.anyMatch != 0 ? 1 : 0;
}

ui::Window* CreateSearchWindow(ui::Desktop& desktop, int iconX, int iconY, int openX, int openY) {
  desktop.windows.search = desktop.Create<SearchWindow>(iconX, iconY, openX, openY);
  return desktop.windows.search;
}

SearchWindow* SearchWindowOf(ui::Desktop& desktop) { return static_cast<SearchWindow*>(desktop.windows.search); }

}  // namespace plumo::search
