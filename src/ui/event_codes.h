#pragma once
// The closed table of event codes shared by the main loop (EventCode) and the modal loop
// (ModalCode), and the scan codes of the keys the loops and the common window handling act on.
// A handler answers by replacing the code it was given; the number never takes a local meaning.
// Nothing here draws or polls.
#include <cstdint>

namespace plumo::ui {

using EventCode = uint16_t;

namespace code {

// Cleared after dispatch; also set by a handler that consumed the event.
inline constexpr EventCode kNothing = 0;
// Produced by PollAndDispatch and RunModal for a left press; acted on by the window under the
// pointer (title bar, boxes, controls). Repeated on every pass while the button is held.
inline constexpr EventCode kLeftPress = 1;
// Produced by Alt-X and the system window's "quit"; ends the main loop.
inline constexpr EventCode kQuit = 2;
// Produced by a list control when a dragged item was dropped outside its list; for its window.
inline constexpr EventCode kDroppedOutside = 4;
// Produced by the close box, Alt-F4 or Esc on a window with a close box, and Enter in a history
// list; PollAndDispatch destroys the window, RunModal ends.
inline constexpr EventCode kClose = 5;
// Produced by a list control when an item was dragged to another place in its list; for its window.
inline constexpr EventCode kItemMoved = 6;
// Produced by dialog boxes (and the file and export dialogs) for "o k"; RunModal ends.
inline constexpr EventCode kOk = 7;
// Produced by Esc in RunModal and by dialog boxes for "cancel"; RunModal ends.
inline constexpr EventCode kCancel = 8;
// Produced by PollAndDispatch and RunModal for a key (KeyChar, KeyScan); for the top window.
inline constexpr EventCode kKey = 9;
// Produced by the export's file-exists dialog for its third answer; RunModal ends.
inline constexpr EventCode kThirdAnswer = 10;
// Produced by PollAndDispatch for a middle press; the main loop starts the screen saver.
inline constexpr EventCode kMiddlePress = 11;
// Produced by a list control for Enter (or Space in a plain list); for the list's window.
inline constexpr EventCode kItemChosen = 12;
// Produced by a maintenance or file list for Space, and a file list for Left or Right.
inline constexpr EventCode kListSpace = 13;
// Produced by the help text control when a topic was chosen; for the help window.
inline constexpr EventCode kTopicChosen = 14;
// Produced by F1 in both loops; for the help window (the index).
inline constexpr EventCode kHelpIndex = 15;
// Produced by Ctrl-F1 in both loops; for the help window (topic of the window under the pointer).
inline constexpr EventCode kHelpContext = 16;
// Produced by a right press in both loops; for the help window (as kHelpContext).
inline constexpr EventCode kHelpRightButton = 17;
// Produced by a list control for a double click on an item; for the list's window.
inline constexpr EventCode kItemDoubleClick = 18;

}  // namespace code

// BIOS character codes and extended scan codes the loops and the common window handling test.
namespace keys {

inline constexpr uint8_t kTab = 9;
inline constexpr uint8_t kEnter = 13;
inline constexpr uint8_t kEsc = 27;
inline constexpr uint8_t kCtrlZ = 26;  // undo; with Shift, redo (no designed key uses it)

inline constexpr uint8_t kScanShiftTab = 0x0F;
inline constexpr uint8_t kScanAltX = 0x2D;
inline constexpr uint8_t kScanF1 = 0x3B;
inline constexpr uint8_t kScanF5 = 0x3F;
inline constexpr uint8_t kScanF6 = 0x40;
inline constexpr uint8_t kScanF7 = 0x41;
inline constexpr uint8_t kScanHome = 0x47;
inline constexpr uint8_t kScanUp = 0x48;
inline constexpr uint8_t kScanPgUp = 0x49;
inline constexpr uint8_t kScanLeft = 0x4B;
inline constexpr uint8_t kScanRight = 0x4D;
inline constexpr uint8_t kScanEnd = 0x4F;
inline constexpr uint8_t kScanDown = 0x50;
inline constexpr uint8_t kScanPgDn = 0x51;
inline constexpr uint8_t kScanCtrlF1 = 0x5E;
inline constexpr uint8_t kScanCtrlF6 = 0x63;
inline constexpr uint8_t kScanAltF4 = 0x6B;
inline constexpr uint8_t kScanAltF6 = 0x6D;
inline constexpr uint8_t kScanAltF7 = 0x6E;
inline constexpr uint8_t kScanAltF8 = 0x6F;
inline constexpr uint8_t kScanAltF9 = 0x70;
inline constexpr uint8_t kScanAltF10 = 0x71;
inline constexpr uint8_t kScanAltTab = 0xA5;

// A move by keyboard: an arrow key's scan code moves (dx, dy) by step. False for any other.
inline bool StepByArrow(uint8_t scan, int step, int& dx, int& dy) {
  switch (scan) {
    case kScanUp: dy -= step; return true;
    case kScanDown: dy += step; return true;
    case kScanLeft: dx -= step; return true;
    case kScanRight: dx += step; return true;
    default: return false;
  }
}

}  // namespace keys

}  // namespace plumo::ui
