// The option window: the seven settings drawn and changed by mouse and keys.
#include "utility/option_window.h"

#include <cctype>

#include "kit/kit.h"
#include "ui/desktop.h"
#include "ui/draw.h"
#include "utility/memory_window.h"
#include "utility/time_window.h"

namespace plumo::utility {

using ui::Desktop;
using ui::EventCode;
namespace code = ui::code;

namespace {

constexpr int kIconW = 80, kIconH = 19;
constexpr int kOpenW = 327, kOpenH = 183;

// Cursor masks of the three pointer shapes, rows from the top (the kit's pointer uses the same).
constexpr uint16_t kShapeRows[3][16] = {
    {0xC000, 0xF000, 0x7C00, 0x7F00, 0x3FC0, 0x3FF0, 0x1FFC, 0x1FFE, 0x0FC0, 0x0F80, 0x0700,
     0x0700, 0x0300, 0x0300, 0x0100, 0x0000},
    {0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0000, 0x0000, 0xF83E, 0x0000, 0x0000, 0x0100,
     0x0100, 0x0100, 0x0100, 0x0100, 0x0000},
    {0x0C00, 0x1200, 0x1200, 0x1200, 0x13C0, 0x5278, 0xB24E, 0x924A, 0x9249, 0x9249, 0x9001,
     0x8001, 0x8001, 0x8001, 0x4002, 0x2004},
};

// The three port boxes of a row: left edges relative to x1, and their right edges.
constexpr int kPortX1[3] = {99, 170, 240};
constexpr int kPortX2[3] = {169, 239, 310};
constexpr int kPortTextX[3] = {127, 198, 268};
// Port numbers as stored in printerPort, in the same order as the labels in kPortText: 1 to 3 are
// lpt1 to lpt3, 4 and 5 are com1 and com2, and 0 is none. The two tables must change together.
constexpr uint8_t kPortOfBox[2][3] = {{1, 2, 3}, {4, 5, 0}};
constexpr const char* kPortText[2][3] = {{"lpt1", "lpt2", "lpt3"}, {"com1", "com2", "none"}};

void HotLine(kit::Kit& kit, int xa, int xb, int y) {
  kit.SetColor(ui::kBlack);
  kit.MoveTo(xa, y);
  kit.DrawTo(xb, y);
}

// An 8 x 8 indicator or lamp with its top-left corner at (x, y).
void Indicator(kit::Kit& kit, int x, int y, bool lit, int fill) {
  // Unlit draws the edge alone and leaves the inside as it is, so the raised box beneath must be
  // painted first to wipe out an earlier lit fill.
  if (lit) ui::DrawSunkenBox(kit, x, x + 7, y, y + 7, fill);
  else ui::DrawSunkenEdge(kit, x, x + 7, y, y + 7);
}

// A shape's 16 x 16 picture with its lower-left corner at (x, y), in the pointer's colour.
void ShapePicture(kit::Kit& kit, int shape, int x, int y) {
  kit.SetColor(15);
  const uint16_t* rows = kShapeRows[shape - 1];
  // Bit 15 is the leftmost pixel, and row 0 lands at y - 15 so that row 15 lies on y. The first
  // row of shape 1, 0xC000, sets columns 0 and 1.
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 16; ++c) {
      if ((rows[r] & (0x8000u >> c)) != 0) kit.SetPixel(x + c, y - 15 + r);
    }
  }
}

// The five on/off switches, in the order they are drawn and tested: the box (from x1 and y1; a
// right edge of kToRight is x2 - 17), the label with its underlined letter and the lamp (from
// x1), whether it is lit, and what a click on the box does.
constexpr int kToRight = -1;
struct Switch {
  int bx1, bx2, by1, by2;
  const char* label;
  int textX, hotX, lampX;
  bool (*lit)(const ui::Options& o);
  void (OptionWindow::*toggle)();
};
constexpr Switch kSwitches[] = {
    {17, 155, 111, 138, "auto tile", 58, 57, 27, [](const ui::Options& o) { return o.autoTile == 1; },
     &OptionWindow::ToggleAutoTile},
    {156, kToRight, 111, 138, "sticky zoom", 197, 196, 166,
     [](const ui::Options& o) { return o.stickyZoomOff == 0; }, &OptionWindow::ToggleStickyZoom},
    {17, 109, 139, 166, "time", 53, 52, 27, [](const ui::Options& o) { return o.showTime == 1; },
     &OptionWindow::ToggleTime},
    {110, 217, 139, 166, "memory", 144, 151, 120, [](const ui::Options& o) { return o.showMemory == 1; },
     &OptionWindow::ToggleMemory},
    {218, kToRight, 139, 166, "help", 254, 253, 228, [](const ui::Options& o) { return o.showHelp == 1; },
     &OptionWindow::ToggleHelp},
};

int SwitchRight(const Switch& sw, int x1, int x2) { return sw.bx2 == kToRight ? x2 - 17 : x1 + sw.bx2; }

}  // namespace

// A shape outside 1 to 3 gives the rows of shape 1. The result points into a static table of 16
// values per shape, so it stays valid and must not be freed.
const uint16_t* PointerShapeRows(int shape) {
  return kShapeRows[(shape >= 1 && shape <= 3) ? shape - 1 : 0];
}

OptionWindow::OptionWindow(Desktop& desktop, int iconX, int iconY, int openX, int openY)
    : Window(desktop) {
  SetupIconWindow(ui::kind::kOption, ui::frame::kZoomBox, iconX, iconY, kIconW, kIconH, openX,
                  openY, kOpenW, kOpenH);
  // Replaces the whole options record, so settings that are to be kept must be stored after the
  // window is built.
  desktop.options = ui::Options{};
}

OptionWindow* CreateOptionWindow(Desktop& desktop, int iconX, int iconY, int openX, int openY) {
  OptionWindow* w = desktop.Create<OptionWindow>(iconX, iconY, openX, openY);
  desktop.windows.option = w;
  return w;
}

void OptionWindow::Draw() {
  kit::Kit& kit = desktop().kit;
  const ui::Options& o = desktop().options;
  if (!ui::DrawZoomWindow(kit, x1, x2, y1, y2, IsOpen(), IsTop(), ui::kOptionColours, "option")) return;
  auto box = [&](int bx1, int bx2, int by1, int by2) {
    ui::DrawRaisedBox(kit, bx1, bx2, by1, by2, ui::kFace);
  };
  auto text = [&](int x, int y, const char* t) { ui::DrawText(kit, x, y, ui::kBlack, t); };

  // Mouse shape.
  box(x1 + 17, x1 + 121, y1 + 27, y1 + 54);
  text(x1 + 27, y1 + 43, "mouse shape");
  HotLine(kit, x1 + 26, x1 + 33, y1 + 46);
  box(x1 + 122, x1 + 184, y1 + 27, y1 + 54);
  box(x1 + 185, x1 + 247, y1 + 27, y1 + 54);
  box(x1 + 248, x1 + 310, y1 + 27, y1 + 54);
  ShapePicture(kit, 1, x1 + 145, y1 + 50);
  ShapePicture(kit, 2, x1 + 208, y1 + 49);
  ShapePicture(kit, 3, x1 + 271, y1 + 48);

  // Printer port.
  box(x1 + 17, x1 + 98, y1 + 55, y1 + 110);
  text(x1 + 27, y1 + 85, "print to");
  HotLine(kit, x1 + 26, x1 + 33, y1 + 88);
  for (int row = 0; row < 2; ++row) {
    const int by = y1 + (row == 0 ? 55 : 83);
    for (int i = 0; i < 3; ++i) {
      box(x1 + kPortX1[i], x1 + kPortX2[i], by, by + 27);
      text(x1 + kPortTextX[i], by + 16, kPortText[row][i]);
      Indicator(kit, x1 + kPortX1[i] + 9, by + 10, o.printerPort == kPortOfBox[row][i], ui::kYellow);
    }
  }

  // Auto tile and sticky zoom; time, memory, help.
  for (const Switch& sw : kSwitches) {
    box(x1 + sw.bx1, SwitchRight(sw, x1, x2), y1 + sw.by1, y1 + sw.by2);
    text(x1 + sw.textX, y1 + sw.by1 + 16, sw.label);
    HotLine(kit, x1 + sw.hotX, x1 + sw.hotX + 7, y1 + sw.by1 + 19);
    Indicator(kit, x1 + sw.lampX, y1 + sw.by1 + 10, sw.lit(o), ui::kLampOn);
  }
}

void OptionWindow::RedrawAndShow() {
  Desktop& d = desktop();
  ui::PointerHidden hidden(d);
  Draw();
  d.PresentRect(x1, x2, y1, y2);
}

void OptionWindow::SetMouseShape(int v) {
  // The range check comes before the comparison so that callers can pass the current shape plus
  // one: 3 + 1 = 4 becomes 1 and the cycle starts again.
  if (v < 1 || v > 3) v = 1;
  ui::Options& o = desktop().options;
  if (v == o.mouseShape) return;
  o.mouseShape = static_cast<uint8_t>(v);
  if (desktop().mousePresent) ui::SetPointerShape(desktop().kit, v);
}

void OptionWindow::SetPrinterPort(int v) {
  if (v < 0 || v > 5) v = 0;
  ui::Options& o = desktop().options;
  if (v == o.printerPort) return;
  o.printerPort = static_cast<uint8_t>(v);
  RedrawAndShow();
}

void OptionWindow::ToggleAutoTile() {
  ui::Options& o = desktop().options;
  o.autoTile = o.autoTile == 1 ? 0 : 1;
  RedrawAndShow();
}

void OptionWindow::ToggleStickyZoom() {
  Desktop& d = desktop();
  d.options.stickyZoomOff = d.options.stickyZoomOff == 1 ? 0 : 1;
  RedrawAndShow();
  // The link is read after the call, so ReanchorControls must leave the window in the list.
  for (ui::Window* w = d.bottomWindow; w != nullptr; w = w->above) w->ReanchorControls();
}

// A window made again: drawn and shown, then this window back on top and redrawn, so that the
// next keys still reach the settings (the new window would otherwise take them).
void OptionWindow::CreateShown(ui::Window* created) {
  Desktop& d = desktop();
  d.HideMouseSoft();
  if (created != nullptr) {
    created->Draw();
    d.PresentRect(created->x1, created->x2, created->y1, created->y2);
  }
  if (!IsTop()) {
    d.Unlink(*this);
    d.LinkOnTop(*this);
  }
  Draw();
  d.PresentRect(x1, x2, y1, y2);
  d.ShowMouseSoft();
}

namespace {
// Flips the option of a window that is shown or not; closes the window when it is there, else
// tells the caller to make it.
bool FlipShown(uint8_t& option, ui::Window* shown) {
  option = option == 1 ? 0 : 1;
  if (shown == nullptr) return true;
  shown->Done(true);
  return false;
}
}  // namespace

void OptionWindow::ToggleTime() {
  Desktop& d = desktop();
  if (FlipShown(d.options.showTime, d.windows.time)) CreateShown(CreateTimeWindow(d, 244, 0));
}

void OptionWindow::ToggleMemory() {
  Desktop& d = desktop();
  if (FlipShown(d.options.showMemory, d.windows.memory)) CreateShown(CreateMemoryWindow(d, 244, 22));
}

void OptionWindow::ToggleHelp() {
  Desktop& d = desktop();
  if (FlipShown(d.options.showHelp, d.windows.help) && d.notices.Listeners<ui::HelpWindowWanted>() > 0) {
    d.notices.Announce(ui::HelpWindowWanted{});
    CreateShown(d.windows.help);
  }
}

void OptionWindow::HandleEvent(EventCode& code) {
  HandleCommon(code);
  if (!IsOpen()) return;
  Desktop& d = desktop();
  const ui::Options& o = d.options;
  if (code == code::kLeftPress) {
    const int mx = d.mouseX;
    if (d.MouseInRect(x1 + 17, x1 + 310, y1 + 27, y1 + 54)) {
      int v = o.mouseShape + 1;
      if (mx > x1 + 247) v = 3;
      else if (mx > x1 + 184) v = 2;
      else if (mx > x1 + 121) v = 1;
      SetMouseShape(v);
    } else if (d.MouseInRect(x1 + 17, x1 + 310, y1 + 55, y1 + 110)) {
      int v = o.printerPort + 1;
      const int row = d.mouseY > y1 + 82 ? 1 : 0;
      for (int i = 0; i < 3; ++i) {
        if (ui::InRange(mx, x1 + kPortX1[i], x1 + kPortX2[i])) v = kPortOfBox[row][i];
      }
      SetPrinterPort(v);
    } else {
      for (const Switch& sw : kSwitches) {
        if (d.MouseInRect(x1 + sw.bx1, SwitchRight(sw, x1, x2), y1 + sw.by1, y1 + sw.by2)) {
          (this->*sw.toggle)();
          break;
        }
      }
    }
    d.WaitButtonUp();
    return;
  }
  if (code != code::kKey) return;
  switch (std::tolower(d.keyChar)) {
    case 'a': ToggleAutoTile(); break;
    case 'e': ToggleMemory(); break;
    case 'h': ToggleHelp(); break;
    case 'm': SetMouseShape(o.mouseShape + 1); break;
    case 'p': SetPrinterPort(o.printerPort + 1); break;
    case 's': ToggleStickyZoom(); break;
    case 't': ToggleTime(); break;
    default: break;
  }
}

}  // namespace plumo::utility
