// The system window: the information text and "quit".
#include "ui/system_window.h"

#include "kit/kit.h"
#include "ui/desktop.h"
#include "ui/draw.h"
#include "ui/list_box.h"
#include "ui/scroll_bar.h"

namespace plumo::ui {

namespace {

// Geometry, relative to the open place (ox, oy).
constexpr int kIconW = 80, kIconH = 19;
constexpr int kOpenW = 327, kOpenH = 170;
constexpr int kListX1 = 17, kListX2 = 294, kListY1 = 27, kListY2 = 130;
// The bar is ten pixels wide, so it covers 300 to 309 and its right edge lines up with that of the
// quit button.
constexpr int kBarX = 300;
constexpr int kQuitX1 = 221, kQuitX2 = 309, kQuitFromBottom = 35;

}  // namespace

// At most 32 characters a line: what the list shows without scrolling sideways.
// Compile-time data: the text holds no heap memory of its own.
constexpr std::string_view kInfoLines[] = {
  "plumo keeps your recipes.",
  "",
  "recipes live in one database;",
  "menus are named lists of them.",
  "import reads recipe text files,",
  "export writes a menu out again,",
  "search finds phrases in titles,",
  "categories or the whole text.",
  "",
  "keys everywhere:",
  "  tab, f6      next window",
  "  shift-tab    previous window",
  "  f5           open or close",
  "  f7           move the window",
  "  arrows       move an icon",
  "  f1           help index",
  "  ctrl-f1      help on a window",
  "  right button help on a window",
  "  alt-x        end plumo",
  "",
  "in this window: q or the quit",
  "button ends plumo.",
  "",
  "where the data lives:",
  "PLUMO.DRC  the recipe texts",
  "PLUMO.IDX  the recipe index",
  "PLUMO.CAT  the category names",
  "*.MNU      one file a menu",
  "PLUMO.DSK  your settings",
  "all in the program directory,",
  "or in $PLUMO_HOME when it is",
  "set. plumoctl works on the",
  "same files from a terminal.",
};

std::span<const std::string_view> SystemInfoText() { return kInfoLines; }

SystemWindow::SystemWindow(Desktop& desktop, int iconX, int iconY, int openX, int openY)
    : Window(desktop) {
  SetupIconWindow(kind::kSystem, frame::kZoomBox, iconX, iconY, kIconW, kIconH, openX, openY,
                  kOpenW, kOpenH);
  // The chain is built from its tail: the list has no next control, the bar takes the list as its
  // next, and SetControls receives the bar as head. Handing over the list instead would leave the
  // bar without an owner, and ContainsMouse is false for a control without one.
  list_ = new ListBox(openX + kListX1, openX + kListX2, openY + kListY1, openY + kListY2, nullptr,
                      ListMouse::kDrag, ListKeys::kText);
  bar_ = ScrollBar::Vertical(openX + kBarX, openY + kListY1, openY + kListY2, list_);
  SetControls(bar_);
  list_->verticalBar = bar_;
  bar_->list = list_;
  bar_->trackPattern = kSystemColours.pattern;
  bar_->trackBase = kSystemColours.base;
  ListItem* last = nullptr;
  for (std::string_view line : SystemInfoText()) {
    last = list_->AppendItem(std::string(line), "", last);
  }
  // The thumb depends on the list's count, so this waits until the bar knows its list and the last
  // line is in.
  bar_->Recalculate();
}

// The items go first, while the list still exists, because Window::Done destroys the control
// chain. The null list_ lets a repeated call skip the items and makes HandleEvent return early.
void SystemWindow::Done(bool free) {
  if (list_ != nullptr) list_->ClearItems();
  list_ = nullptr;
  bar_ = nullptr;
  Window::Done(free);
}

void SystemWindow::Draw() {
  Kit& kit = desktop().kit;
  if (!DrawZoomWindow(kit, x1, x2, y1, y2, IsOpen(), IsTop(), kSystemColours, "system")) return;
  // The button is placed from the bottom edge: with y2 = y1 + 170 its top is y1 + 135. HandleEvent
  // tests the same rectangle, so the two must change together.
  DrawButton(kit, x1 + kQuitX1, x1 + kQuitX2, y2 - kQuitFromBottom, "quit", 1);
  DrawControls();
}

void SystemWindow::HandleEvent(EventCode& code) {
  // This may consume the event or zoom the window to an icon, so the open state is tested
  // afterwards.
  HandleCommon(code);
  if (!IsOpen() || list_ == nullptr) return;
  Desktop& d = desktop();
  if (code == code::kLeftPress) {
    if (bar_->ContainsMouse()) {
      bar_->HandleEvent(code);
    } else if (d.MouseInRect(x1 + kQuitX1, x1 + kQuitX2, y2 - kQuitFromBottom,
                             y2 - kQuitFromBottom + 19)) {
      code = code::kQuit;
    }
    d.WaitButtonUp();
  } else if (code == code::kKey) {
    // The list gets the key first; q counts when the list leaves the code at kKey.
    list_->HandleKey(code);
    if (code == code::kKey && (d.keyChar == 'Q' || d.keyChar == 'q')) code = code::kQuit;
  }
}

}  // namespace plumo::ui
