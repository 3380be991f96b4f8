// Mouse and keyboard polling: the mouse state with its double-click detector, waiting for the
// buttons to come up, emptying the key buffer, and the three pointer shapes.
#include <array>
#include <vector>

#include "kit/backend.h"
#include "kit/kit.h"
#include "ui/desktop.h"

namespace plumo::ui {

namespace {

// Cursor masks, rows from the top, most significant bit leftmost; hot spots.
struct PointerShape {
  std::array<uint16_t, 16> cursor;
  int hotX, hotY;
};

constexpr std::array<PointerShape, 3> kShapes{{
    {{0xC000, 0xF000, 0x7C00, 0x7F00, 0x3FC0, 0x3FF0, 0x1FFC, 0x1FFE, 0x0FC0, 0x0F80, 0x0700,
      0x0700, 0x0300, 0x0300, 0x0100, 0x0000},
     0, 0},  // arrow
    {{0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0000, 0x0000, 0xF83E, 0x0000, 0x0000, 0x0100,
      0x0100, 0x0100, 0x0100, 0x0100, 0x0000},
     7, 7},  // cross
    {{0x0C00, 0x1200, 0x1200, 0x1200, 0x13C0, 0x5278, 0xB24E, 0x924A, 0x9249, 0x9249, 0x9001,
      0x8001, 0x8001, 0x8001, 0x4002, 0x2004},
     4, 0},  // hand
}};

}  // namespace

void SetPointerShape(kit::Kit& kit, int shape) {
  const PointerShape& s = kShapes[(shape >= 1 && shape <= 3) ? shape - 1 : 0];
  uint16_t masks[32];
  for (int i = 0; i < 16; ++i) {
    masks[i] = static_cast<uint16_t>(~s.cursor[i]);  // the shape solid, the rest shows through
    masks[16 + i] = s.cursor[i];
  }
  kit.MousePointerShape(masks, s.hotX, s.hotY);
}

void Desktop::InitMouse() {
  mousePresent = kit.MouseInit() > 0;
  if (mousePresent) SetPointerShape(kit, 1);
  dcArmed_ = false;
  dcReleased_ = false;
  dcDeadline_ = 0;
  forcedHide = false;
}

// A held button reports the same press on every call. The first press arms the detector; a
// second press after a release, no later than 5 ticks after the first, is the double click; a
// late second press only disarms it.
void Desktop::ReadMouse() {
  if (!mousePresent) {
    leftDown = rightDown = middleDown = false;
    doubleClick = false;
    mouseX = mouseY = 0;
    return;
  }
  int buttons = 0;
  kit.MouseRead(mouseX, mouseY, buttons);
  leftDown = (buttons & 1) != 0;
  rightDown = (buttons & 2) != 0;
  middleDown = (buttons & 4) != 0;
  doubleClick = false;
  if (!leftDown) {
    dcReleased_ = true;
    return;
  }
  // A second press in time completes a double click; one that comes too late starts a new
  // detection itself, so a double click right after a single click is not missed.
  if (!dcArmed_) {
    dcArmed_ = true;
    dcDeadline_ = kit.Ticks() + 5;
  } else if (dcReleased_) {
    doubleClick = kit.Ticks() <= dcDeadline_;
    dcArmed_ = !doubleClick;
    if (dcArmed_) dcDeadline_ = kit.Ticks() + 5;
  }
  dcReleased_ = false;
}

void Desktop::WaitButtonUp() {
  if (!mousePresent) return;
  ReadMouse();
  while (leftDown || rightDown || middleDown) {
    if (kit.backend().InputEnded()) return;
    kit.Idle();
    ReadMouse();
  }
}

// Empties the key buffer as it stands: one look takes in what has been typed so far, and all of
// it is discarded. Keys typed after that are read as usual.
void Desktop::FlushKeys() {
  if (kit.KeyWaiting()) kit.FlushKeys();
}

bool Desktop::MouseInRect(int x1, int x2, int y1, int y2) const {
  return x1 <= mouseX && mouseX <= x2 && y1 <= mouseY && mouseY <= y2;
}

void KeepCloseRequest(kit::Kit& kit) {
  std::vector<kit::Key> waiting;
  bool present = false;
  while (kit.keysQueued() > 0) {
    const kit::Key key = kit.ReadKey();
    if (IsCloseRequest(key)) present = true;
    waiting.push_back(key);
  }
  // As a full key buffer would, the keys beyond its size are dropped, never the request.
  if (!present && waiting.size() >= kit::kKeyQueueSize) waiting.resize(kit::kKeyQueueSize - 1);
  for (const kit::Key& key : waiting) kit.PushKey(key);
  if (!present) kit.PushKey(kit::Key{0, keys::kScanAltX});
}

bool Desktop::ReadKeyIfWaiting() {
  if (!kit.KeyWaiting()) return false;
  const kit::Key key = kit.ReadKey();
  keyChar = key.code;
  keyScan = key.scan;
  return true;
}

}  // namespace plumo::ui
