// The base window: list linking through the desktop, raising, zooming between icon and open
// frame, moving (with the controls where they belong), the interactive outline move and the
// handling every window kind runs first.
#include "ui/window.h"

#include "kit/backend.h"
#include "kit/kit.h"
#include "ui/desktop.h"

namespace plumo::ui {

bool RectsOverlap(const Rect& a, const Rect& b) {
  auto edgeInside = [](const Rect& p, const Rect& q) {
    return (InRange(p.x1, q.x1, q.x2) || InRange(p.x2, q.x1, q.x2)) &&
           (InRange(p.y1, q.y1, q.y2) || InRange(p.y2, q.y1, q.y2));
  };
  return edgeInside(a, b) || edgeInside(b, a);
}

// --- Control head ---

Control::Control(int x1In, int x2In, int y1In, int y2In, Control* nextIn)
    : x1(x1In), x2(x2In), y1(y1In), y2(y2In), next(nextIn) {}

Control::~Control() = default;

void Control::Done(bool free) {
  if (free) delete this;
}

bool Control::ContainsMouse() const {
  return owner != nullptr && owner->desktop().MouseInRect(x1, x2, y1, y2);
}

void Control::ShiftBy(int dx, int dy) {
  x1 += dx;
  x2 += dx;
  y1 += dy;
  y2 += dy;
}

// --- Window ---

Window::Window(Desktop& desktop) : desktop_(desktop) {}

Window::~Window() {
  if (linked_) desktop_.Unlink(*this);
  FreeControls();
}

void Window::SetupIconWindow(uint8_t kindCode, uint8_t flags, int iconX, int iconY, int iconW,
                             int iconH, int openX, int openY, int openW, int openH) {
  kind = kindCode;
  state = kIcon;
  openWidth = openW;
  openHeight = openH;
  iconWidth = iconW;
  iconHeight = iconH;
  otherX = openX;
  otherY = openY;
  frameFlags = flags;
  x1 = iconX;
  x2 = iconX + iconW;
  y1 = iconY;
  y2 = iconY + iconH;
}

void Window::SetControls(Control* first) {
  FreeControls();
  controls = first;
  for (Control* c = controls; c != nullptr; c = c->next) c->owner = this;
}

void Window::FreeControls() {
  Control* c = controls;
  controls = nullptr;
  while (c != nullptr) {
    Control* next = c->next;
    c->Done(true);
    c = next;
  }
}

void Window::MoveControlsBy(int dx, int dy) {
  if (dx == 0 && dy == 0) return;
  for (Control* c = controls; c != nullptr; c = c->next) c->ShiftBy(dx, dy);
}

bool Window::IsTop() const { return linked_ && desktop_.topWindow == this; }

// Slot 0. Kinds free their own data first, then call this. With free set the object is gone
// when this returns.
void Window::Done(bool free) {
  FreeControls();
  title.clear();
  title.shrink_to_fit();
  Desktop& desktop = desktop_;
  if (linked_) desktop.Unlink(*this);
  desktop.RedrawAll();
  if (free) desktop.Destroy(this);
}

// Slot 2.
bool Window::ContainsMouse() const { return desktop_.MouseInRect(x1, x2, y1, y2); }

// Slot 4. Raising draws only the previous top window (now inactive) and this one.
void Window::BringToFront() {
  Desktop& d = desktop_;
  if (!linked_ || d.topWindow == this) return;
  Window* previousTop = d.topWindow;
  d.Unlink(*this);
  d.LinkOnTop(*this);
  PointerHidden hidden(d);
  if (previousTop != nullptr) previousTop->Draw();
  Draw();
  d.PresentScreen();
}

// Slot 5. Controls stay where the next opening starts from while the window is an icon, so
// closing never moves them; opening moves them with the frame.
void Window::ToggleZoom(bool redraw) {
  const Options& o = desktop_.options;
  const int oldX = x1, oldY = y1;
  if (state == kOpen) {
    state = kIcon;
    if (o.stickyZoomOff == 0) {
      x1 = x2 - iconWidth;  // the icon keeps the frame's top-right corner
      y2 = y1 + iconHeight;
    } else {
      x1 = otherX;
      x2 = x1 + iconWidth;
      y1 = otherY;
      y2 = y1 + iconHeight;
    }
  } else {
    state = kOpen;
    if (o.autoTile == 1) {
      // Tell AutoPlace where the controls stand now, then let it choose.
      if (o.stickyZoomOff == 0) {
        x1 = x2 - openWidth;
        y2 = y1 + openHeight;
      } else {
        x1 = otherX;
        y1 = otherY;
        // Completing the rectangle keeps it whole when AutoPlace finds no room at all.
        x2 = x1 + openWidth;
        y2 = y1 + openHeight;
      }
      desktop_.AutoPlace(*this);
    } else if (o.stickyZoomOff == 0) {
      x1 = x2 - openWidth;  // the frame keeps the icon's top-right corner
      y2 = y1 + openHeight;
      int shiftX = 0, shiftY = 0;
      if (x1 < 0) {
        shiftX = -x1;
        x1 = 0;
        x2 = openWidth;
      }
      if (y2 > kit::kHeight - 1) {
        const int newY1 = kit::kHeight - 1 - openHeight;
        shiftY = newY1 - y1;
        y2 = kit::kHeight - 1;
        y1 = newY1;
      }
      MoveControlsBy(shiftX, shiftY);
    } else {
      x1 = otherX;
      x2 = x1 + openWidth;
      y1 = otherY;
      y2 = y1 + openHeight;
    }
  }
  otherX = oldX;
  otherY = oldY;
  if (redraw) desktop_.RedrawAll();
}

// Slot 6. Called after "sticky zoom" changed: an icon's controls move between the remembered open
// place and the place anchored at the icon's top-right corner.
void Window::ReanchorControls() {
  if (state == kOpen) return;
  const int dx = x1 + iconWidth - openWidth - otherX;
  const int dy = y1 - otherY;
  if (desktop_.options.stickyZoomOff == 0) {
    MoveControlsBy(dx, dy);
  } else {
    MoveControlsBy(-dx, -dy);
  }
}

// Slot 7.
void Window::DrawControls() {
  for (Control* c = controls; c != nullptr; c = c->next) c->Draw();
}

// Slot 8.
void Window::MoveTo(int x, int y) { MoveBy(x - x1, y - y1); }

// Slot 9. An icon moved while sticky zoom is off keeps its controls at the remembered open place.
void Window::MoveBy(int dx, int dy) {
  x1 += dx;
  x2 += dx;
  y1 += dy;
  y2 += dy;
  if (state == kOpen || desktop_.options.stickyZoomOff == 0) MoveControlsBy(dx, dy);
  desktop_.RedrawAll();
}

// Slot 10. An XOR outline on the shown page follows the mouse or the keys; (x, y) returns the
// chosen top-left corner. The window itself is not moved here.
void Window::TrackMove(int& x, int& y, EventCode code) {
  Desktop& d = desktop_;
  kit::Kit& kit = d.kit;
  const bool byKeys = code == code::kKey;

  // Hide the pointer; start at the window's place.
  d.HideMouse();
  x = x1;
  y = y1;
  const int w = x2 - x1, h = y2 - y1;

  // Grab offset.
  const int grabX = byKeys ? w / 2 : d.mouseX - x1;
  const int grabY = byKeys ? 10 : d.mouseY - y1;

  // Outline colour; fresh motion counters; show the drawing page (both pages agree).
  kit.SetColor(4);
  int mdx = 0, mdy = 0;
  if (d.mousePresent) kit.MouseMotion(mdx, mdy);
  kit.SetActivePage(d.drawingPage);
  kit.SetVisualPage(d.drawingPage);

  bool mouseMoved = false;
  bool done = false;
  bool closeRequested = false;
  while (!done) {
    // 4.1 Outline at the current place.
    kit.XorOutline(x, x + w, y, y + h);
    // 4.2 Wait for a change.
    int dx = 0, dy = 0;
    for (;;) {
      // Input that ends during a poll is still read by the next one.
      const bool inputEnded = kit.backend().InputEnded();
      const int buttons = d.mousePresent ? kit.MouseButtons() : 0;
      done = byKeys ? buttons != 0 : buttons == 0;
      if (d.mousePresent) {
        kit.MouseMotion(mdx, mdy);
        if (mdx != 0 || mdy != 0) {
          mouseMoved = true;
          dx += mdx;
          dy += mdy;
        }
      }
      if (kit.KeyWaiting()) {
        const kit::Key key = kit.ReadKey();
        const int step = (kit.ShiftFlags() & 3) != 0 ? 20 : 1;
        if (IsCloseRequest(key)) {
          // A request to close the program gives the move up as Esc does and is kept below.
          closeRequested = true;
          dx = x1 - x;
          dy = y1 - y;
          done = true;
        } else if (key.code == 0 && !keys::StepByArrow(key.scan, step, dx, dy)) {
          switch (key.scan) {
            case keys::kScanHome: dx = -9999; dy = -9999; break;
            case keys::kScanEnd: dx = -9999; dy = 9999; break;
            case keys::kScanPgUp: dx = 9999; dy = -9999; break;
            case keys::kScanPgDn: dx = 9999; dy = 9999; break;
            default: break;
          }
        } else if (key.code == keys::kEnter) {
          done = true;
        } else if (key.code == keys::kEsc) {
          dx = x1 - x;
          dy = y1 - y;
          done = true;
        }
      }
      if (done || dx != 0 || dy != 0) break;
      if (inputEnded && kit.keysQueued() == 0) {
        // No input can come any more and all of it was read: give the move up as Esc does.
        dx = x1 - x;
        dy = y1 - y;
        done = true;
        break;
      }
      kit.Idle();
    }
    // 4.3 Erase the outline; 4.4 step, kept on the screen.
    kit.XorOutline(x, x + w, y, y + h);
    x += dx;
    y += dy;
    Clamp(x, 0, kit::kWidth - 1 - w);
    Clamp(y, 0, kit::kHeight - 1 - h);
  }

  // Pointer back; the other page shown again; pointer on.
  if (mouseMoved) {
    kit.MouseMove(x + grabX, y + grabY);
  } else {
    kit.MouseMove(d.mouseX, d.mouseY);
  }
  kit.SetVisualPage(1 - d.drawingPage);
  d.ShowMouse();
  if (closeRequested) KeepCloseRequest(kit);
}

// Slot 11.
bool Window::Overlaps(const Window& other) const { return RectsOverlap(rect(), other.rect()); }

// Slot 12.
void Window::Reload() {}

void Window::HandleCommon(EventCode& code) {
  Desktop& d = desktop_;
  if (code == code::kLeftPress) {
    if (!IsTop()) BringToFront();
    if (HasCloseBox() && d.MouseInRect(x1, x1 + 15, y1, y1 + 19)) {
      code = code::kClose;
      d.WaitButtonUp();
    } else if (HasZoomBox() && d.MouseInRect(x2 - 15, x2, y1, y1 + 19)) {
      ToggleZoom(true);
      code = code::kNothing;
      d.WaitButtonUp();
    } else if (d.MouseInRect(x1, x2 - 16, y1, y1 + 19)) {
      int x = 0, y = 0;
      TrackMove(x, y, code);
      if (x != x1 || y != y1) MoveTo(x, y);
      code = code::kNothing;
      d.WaitButtonUp();
    }
    return;
  }
  if (code != code::kKey) return;
  if (d.keyChar == keys::kEsc) {
    if (HasCloseBox()) code = code::kClose;
    return;
  }
  if (d.keyChar != 0) return;
  switch (d.keyScan) {
    case keys::kScanF5:
    case keys::kScanAltF8:
    case keys::kScanAltF9:
    case keys::kScanAltF10:
      if (HasZoomBox()) {
        ToggleZoom(true);
        code = code::kNothing;
      }
      return;
    case keys::kScanF7:
    case keys::kScanAltF7: {
      int x = 0, y = 0;
      TrackMove(x, y, code::kKey);
      if (x != x1 || y != y1) MoveTo(x, y);
      code = code::kNothing;
      return;
    }
    case keys::kScanAltF4:
      if (HasCloseBox()) code = code::kClose;
      return;
    default:
      break;
  }
  if (state != kIcon) return;
  switch (d.keyScan) {
    case keys::kScanUp: MoveBy(0, -1); break;
    case keys::kScanDown: MoveBy(0, 1); break;
    case keys::kScanLeft: MoveBy(-1, 0); break;
    case keys::kScanRight: MoveBy(1, 0); break;
    case keys::kScanHome: MoveBy(-20, 0); break;
    case keys::kScanEnd: MoveBy(20, 0); break;
    case keys::kScanPgUp: MoveBy(0, -20); break;
    case keys::kScanPgDn: MoveBy(0, 20); break;
    default: break;
  }
}

}  // namespace plumo::ui
