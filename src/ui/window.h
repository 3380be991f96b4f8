#pragma once
// The window object and the common head of every control. A Window is a rectangle with two
// forms (icon and open frame), a chain of controls it owns, and thirteen virtual operations in a
// fixed slot order. The window list (stacking order) and the drawing pages live in the Desktop;
// frame pictures come from the drawing layer. Nothing here polls input except the interactive
// move, which runs its own loop until it ends.
#include <cstdint>
#include <string>

#include "ui/event_codes.h"

namespace plumo::ui {

class Desktop;
class Window;

// Inclusive rectangle in screen pixels, stored as (x1, x2, y1, y2).
struct Rect {
  int x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

inline bool InRange(int v, int lo, int hi) { return lo <= v && v <= hi; }
inline void Clamp(int& v, int lo, int hi) {
  if (v < lo) v = lo;
  else if (v > hi) v = hi;
}
// True when an edge of one rectangle lies inside the other's span in both directions (bounds
// included). Two rectangles crossing like a plus sign do not count.
bool RectsOverlap(const Rect& a, const Rect& b);

// Frame flag bits.
namespace frame {
inline constexpr uint8_t kZoomBox = 1;
inline constexpr uint8_t kCloseBox = 2;
inline constexpr uint8_t kNoSwitch = 4;  // while on top, the window-switching keys do nothing
}  // namespace frame

// Window kind codes; the help window maps them to topics.
namespace kind {
inline constexpr uint8_t kSystem = 0;
inline constexpr uint8_t kOption = 1;
inline constexpr uint8_t kMaintenance = 2;
inline constexpr uint8_t kImport = 3;
inline constexpr uint8_t kExport = 4;
inline constexpr uint8_t kSearch = 5;
inline constexpr uint8_t kMenu = 6;
inline constexpr uint8_t kMessageBox = 7;
inline constexpr uint8_t kConfirmBox = 8;
inline constexpr uint8_t kFileExists = 9;
inline constexpr uint8_t kMenus = 10;
inline constexpr uint8_t kRecipe = 11;
inline constexpr uint8_t kHelp = 13;
inline constexpr uint8_t kTime = 15;
inline constexpr uint8_t kMemory = 16;
inline constexpr uint8_t kFile = 18;
inline constexpr uint8_t kSearchHistory = 19;
}  // namespace kind

// Window states.
inline constexpr uint8_t kIcon = 0;
inline constexpr uint8_t kOpen = 1;

// Common head of every control (lists, scroll bars). Controls are placed in absolute screen
// coordinates and moved by their window. The window owns its chain and destroys it in Done.
class Control {
 public:
  Control(int x1, int x2, int y1, int y2, Control* next);
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  virtual void Done(bool free);                   // slot 0: kinds free their data, then this
  virtual void Draw() = 0;                        // slot 1
  virtual bool ContainsMouse() const;             // slot 2: pointer inside the rectangle
  virtual void HandleEvent(EventCode& code) = 0;  // slot 3: a mouse press on the control

  // Shifts the rectangle; kinds with further coordinates of their own extend nothing here:
  // everything a control draws is computed from x1..y2.
  void ShiftBy(int dx, int dy);

  int x1, x2, y1, y2;
  Control* next = nullptr;
  Window* owner = nullptr;  // not owned
};

class Window {
 public:
  // Stores the desktop only; the kind sets the record, builds its controls, and the window is
  // linked on top of the list by Desktop::Create or Desktop::LinkOnTop when fully built.
  explicit Window(Desktop& desktop);
  virtual ~Window();  // C++ plumbing outside the slots: frees what Done did not
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  virtual void Done(bool free);                          // slot 0
  virtual void Draw() = 0;                               // slot 1
  virtual bool ContainsMouse() const;                    // slot 2
  virtual void HandleEvent(EventCode& code) = 0;         // slot 3
  virtual void BringToFront();                           // slot 4
  virtual void ToggleZoom(bool redraw);                  // slot 5
  virtual void ReanchorControls();                       // slot 6
  virtual void DrawControls();                           // slot 7
  virtual void MoveTo(int x, int y);                     // slot 8
  virtual void MoveBy(int dx, int dy);                   // slot 9
  virtual void TrackMove(int& x, int& y, EventCode code);  // slot 10
  virtual bool Overlaps(const Window& other) const;      // slot 11
  virtual void Reload();                                 // slot 12

  // The common handling every kind's HandleEvent runs first: raise, close box, zoom box, title
  // drag, the zoom/move/close keys and moving an icon with the arrow keys.
  void HandleCommon(EventCode& code);

  // Takes ownership of a control chain (first control) and sets each control's owner.
  void SetControls(Control* first);
  // Moves every control of the chain by (dx, dy).
  void MoveControlsBy(int dx, int dy);

  Desktop& desktop() const { return desktop_; }
  bool IsTop() const;
  bool IsOpen() const { return state == kOpen; }
  bool HasZoomBox() const { return (frameFlags & frame::kZoomBox) != 0; }
  bool HasCloseBox() const { return (frameFlags & frame::kCloseBox) != 0; }
  Rect rect() const { return {x1, x2, y1, y2}; }
  bool linked() const { return linked_; }

  // The window record: its rectangle, controls, sizes and state.
  int x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  Control* controls = nullptr;  // owned chain
  std::string title;            // dialog boxes' own titles; other kinds draw a fixed title
  int openWidth = 0, openHeight = 0;
  int iconWidth = 0, iconHeight = 0;
  int otherX = 0, otherY = 0;
  uint8_t state = kIcon;
  uint8_t frameFlags = 0;
  uint8_t kind = 0;
  Window* above = nullptr;
  Window* below = nullptr;

 protected:
  // Sets the record as a kind constructor does: icon rectangle at (iconX, iconY) with the icon
  // size, the open place remembered as the other place.
  void SetupIconWindow(uint8_t kindCode, uint8_t flags, int iconX, int iconY, int iconW, int iconH,
                       int openX, int openY, int openW, int openH);

 private:
  friend class Desktop;
  void FreeControls();

  Desktop& desktop_;
  bool linked_ = false;
};

}  // namespace plumo::ui
