#pragma once
// The one place that holds the window system's state: the mouse and key state the loops fill, the
// two event codes, the window list (which owns its windows), the drawing pages, the placement
// counter, the option settings the window system reads, the restart of the idle timer and the
// handles of the fixed windows. Input polling, dispatch, the modal loop, the two-page protocol and
// automatic placement are its operations. A help key finding no help window and the undo keys are
// announced (HelpWindowWanted, UndoKeyPressed) for the shell to serve. It draws nothing itself but
// the erase of a full redraw; every picture comes from the windows.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/kit.h"
#include "ui/event_codes.h"
#include "ui/notices.h"
#include "ui/services.h"
#include "ui/window.h"

namespace plumo::ui {

// The user's settings as the option window holds them; read by zooming and placement, the main
// loop, printing and the help keys; saved and restored by the desktop file.
struct Options {
  uint8_t mouseShape = 1;     // 1 arrow, 2 cross, 3 hand
  uint8_t printerPort = 1;    // 0 NUL, 1 LPT1, 2 LPT2, 3 LPT3, 4 COM1, 5 COM2
  uint8_t autoTile = 1;       // 1: an opening window goes to free space
  uint8_t stickyZoomOff = 1;  // 0: a window keeps its place when zoomed
  uint8_t showTime = 1;
  uint8_t showMemory = 1;
  uint8_t showHelp = 1;
};

// The single fixed windows; none while absent. Cleared automatically when a window is freed.
struct FixedWindows {
  Window* system = nullptr;
  Window* option = nullptr;
  Window* maintenance = nullptr;
  Window* import = nullptr;
  Window* exportWindow = nullptr;
  Window* search = nullptr;
  Window* menus = nullptr;
  Window* help = nullptr;
  Window* memory = nullptr;
  Window* time = nullptr;
};

class Desktop {
 public:
  explicit Desktop(kit::Kit& kit);
  ~Desktop();  // frees every window still owned
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  kit::Kit& kit;

  // Mouse state, set by ReadMouse.
  bool mousePresent = false;
  int mouseX = 0, mouseY = 0;
  bool leftDown = false, rightDown = false, middleDown = false;
  bool doubleClick = false;

  // Keyboard state, set by both loops when a key is read.
  uint8_t keyChar = 0;
  uint8_t keyScan = 0;

  EventCode eventCode = code::kNothing;
  EventCode modalCode = code::kNothing;

  // The window list: topWindow is drawn last and gets the keys.
  Window* topWindow = nullptr;
  Window* bottomWindow = nullptr;

  // Two-page drawing: drawing goes to drawingPage, the other page is shown.
  int drawingPage = 1;
  bool fullRedraw = false;
  bool forcedHide = false;

  int placeCycle = 0;  // last fallback place used by AutoPlace, 0 at start-up
  Options options;

  bool passHadInput = false;  // the last loop pass found a button down or read a key
  bool idleReset = false;  // the next main-loop pass restarts the idle timer

  FixedWindows windows;
  // What windows announce to each other (a menu added or gone, menus, recipes or categories
  // changed); each window subscribes to what it shows.
  NoticeBus notices;
  // What the shell gives the windows beyond the window system (the database's lock, the menu
  // catalogue).
  Services services;

  // Work that runs beside the desktop (a print command): each task is called once a pass of
  // the main loop (PollAndDispatch) and dropped once it answers true. A task never blocks.
  std::vector<std::function<bool()>> background;
  void PollBackground();
  // Whether window is linked in the window list now (a task's window may have gone meanwhile).
  bool Holds(const Window* window) const;

  // --- Input (input.cpp) ---
  void InitMouse();
  void ReadMouse();
  void WaitButtonUp();
  void FlushKeys();
  bool MouseInRect(int x1, int x2, int y1, int y2) const;
  // Reads a waiting key into keyChar/keyScan; false (state unchanged) when none is waiting.
  bool ReadKeyIfWaiting();

  // --- Dispatch (dispatch.cpp) ---
  void PollAndDispatch();
  void NextWindow(bool forward);
  void RunModal();

  // --- The window list (desktop.cpp) ---
  // Builds a window, takes ownership and links it on top of the list.
  template <class W, class... Args>
  W* Create(Args&&... args) {
    auto window = std::make_unique<W>(*this, std::forward<Args>(args)...);
    W* raw = window.get();
    Adopt(std::move(window));
    return raw;
  }
  Window* Adopt(std::unique_ptr<Window> window);  // owns and links on top
  void LinkOnTop(Window& window);                  // links a window owned elsewhere
  void Unlink(Window& window);
  // Unlinks and, when the desktop owns it, frees the window; clears its fixed-window handle.
  void Destroy(Window* window);
  int WindowCount() const;

  // --- Two-page drawing (desktop.cpp) ---
  // Shows the drawing page, then copies the rectangle back onto the new drawing page, so both
  // pages always hold the same picture outside what is being drawn. Nothing while fullRedraw.
  void PresentRect(int x1, int x2, int y1, int y2);
  void PresentScreen();
  void RedrawAll();
  // Asks for one full redraw before the next input is read (by either loop); several asks, and a
  // RedrawAll meanwhile, make one. A window told of a change marks instead of redrawing, so the
  // window that made the change and every window told of it redraw the desktop once.
  void MarkRedraw() { redrawMarked_ = true; }
  void RedrawIfMarked() {
    if (redrawMarked_) RedrawAll();
  }
  void HideMouse();
  void ShowMouse();
  void HideMouseSoft();
  void ShowMouseSoft();

  // --- Placement (desktop.cpp) ---
  Window* FindOverlap(const Rect& candidate, const Window* self) const;
  void AutoPlace(Window& window);

 private:
  // Double-click detector, private to ReadMouse.
  bool dcArmed_ = false;
  bool dcReleased_ = false;
  uint32_t dcDeadline_ = 0;

  std::vector<std::unique_ptr<Window>> owned_;
  bool pollingBackground_ = false;
  bool redrawMarked_ = false;
  bool shown_ = false;  // the first full redraw has been made
};

// Hides the pointer (unless a full redraw hid it already) for the life of the guard, so a
// window can draw and present without the pointer in the picture.
class PointerHidden {
 public:
  explicit PointerHidden(Desktop& d) : d_(d) { d_.HideMouseSoft(); }
  ~PointerHidden() { d_.ShowMouseSoft(); }
  PointerHidden(const PointerHidden&) = delete;
  PointerHidden& operator=(const PointerHidden&) = delete;

 private:
  Desktop& d_;
};

// A request to close the program: Alt-X, which closing the desktop window also sends.
inline bool IsCloseRequest(const kit::Key& key) { return key.code == 0 && key.scan == keys::kScanAltX; }
// Puts a close request, read by a loop that does not end the program itself (a dialog, a move,
// a copy by keyboard), back behind the keys still waiting unless one waits already, so that the
// main loop ends the program as asked.
void KeepCloseRequest(kit::Kit& kit);

// Sets the kit's pointer to shape 1 (arrow), 2 (cross) or 3 (hand).
void SetPointerShape(kit::Kit& kit, int shape);

}  // namespace plumo::ui
