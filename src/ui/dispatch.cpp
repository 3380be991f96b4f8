// The two loops' passes: PollAndDispatch turns one reading of the mouse and keyboard into one
// event code for one window; RunModal serves only the top window until it answers.
#include "kit/backend.h"
#include "kit/kit.h"
#include "platform/shift_flags.h"
#include "ui/desktop.h"
#include "ui/dialogs.h"

namespace plumo::ui {

namespace {

bool IsHelpCode(EventCode c) {
  return c == code::kHelpIndex || c == code::kHelpContext || c == code::kHelpRightButton;
}

// Hands a help code to the help window, creating it when it is absent. The help window
// clears the code; without one the code is dropped.
void ServeHelp(Desktop& d, EventCode& c) {
  if (d.windows.help == nullptr && d.notices.Listeners<HelpWindowWanted>() > 0) {
    d.notices.Announce(HelpWindowWanted{});
    d.options.showHelp = 1;
  }
  if (d.windows.help != nullptr) d.windows.help->HandleEvent(c);
  if (IsHelpCode(c)) c = code::kNothing;
}

// Scope guard: releases the pointer confinement whichever way RunModal ends.
struct PointerConfinement {
  kit::Kit& kit;
  ~PointerConfinement() { kit.MouseLimits(0, kit::kWidth - 1, 0, kit::kHeight - 1); }
};

void ConfineToTop(Desktop& d) {
  if (d.topWindow == nullptr) return;
  const Window& w = *d.topWindow;
  d.kit.MouseLimits(w.x1, w.x2, w.y1, w.y2);
}

}  // namespace

void Desktop::PollBackground() {
  if (pollingBackground_ || background.empty()) return;
  pollingBackground_ = true;  // a task that shows a box runs no other task meanwhile
  std::vector<std::function<bool()>> tasks;
  tasks.swap(background);
  std::vector<std::function<bool()>> left;
  for (auto& task : tasks) {
    if (!task()) left.push_back(std::move(task));
  }
  // Tasks started while these ran come after them.
  for (auto& task : background) left.push_back(std::move(task));
  background.swap(left);
  if (background.empty()) std::vector<std::function<bool()>>().swap(background);
  pollingBackground_ = false;
}

bool Desktop::Holds(const Window* window) const {
  for (const Window* w = topWindow; w != nullptr; w = w->below) {
    if (w == window) return true;
  }
  return false;
}

void Desktop::PollAndDispatch() {
  EventCode& ec = eventCode;
  passHadInput = false;
  // Work beside the desktop goes on (a print command); it never waits.
  PollBackground();
  RedrawIfMarked();
  // A screenshot that could not be written is told, as any other failed write.
  if (std::optional<platform::Failure> shot = kit.TakeScreenshotFailure()) {
    ShowFailure(*this, "cannot write the screenshot", *shot);
    return;
  }

  // Buttons; later tests win.
  ReadMouse();
  if (leftDown) ec = code::kLeftPress;
  if (rightDown) ec = code::kHelpRightButton;
  if (middleDown) ec = code::kMiddlePress;
  passHadInput = leftDown || rightDown || middleDown;

  // A waiting key; the global keys.
  if (ReadKeyIfWaiting()) {
    passHadInput = true;
    ec = code::kKey;
    if (keyChar == 0) {
      switch (keyScan) {
        case keys::kScanF1: ec = code::kHelpIndex; break;
        case keys::kScanCtrlF1: ec = code::kHelpContext; break;
        case keys::kScanAltX: ec = code::kQuit; break;
        case keys::kScanShiftTab:
        case keys::kScanCtrlF6:
          NextWindow(false);
          ec = code::kNothing;
          break;
        case keys::kScanF6:
        case keys::kScanAltF6:
        case keys::kScanAltTab:
          NextWindow(true);
          ec = code::kNothing;
          break;
        default: break;
      }
    } else if (keyChar == keys::kTab) {
      NextWindow(true);
      ec = code::kNothing;
    } else if (keyChar == keys::kCtrlZ) {
      notices.Announce(UndoKeyPressed{platform::ShiftHeld(kit.ShiftFlags())});
      ec = code::kNothing;
    }
  }

  // Help codes go to the help window, created when absent.
  if (IsHelpCode(ec)) ServeHelp(*this, ec);

  // Nothing to hand on; the middle button is left for the main loop.
  if (ec == code::kNothing || ec == code::kMiddlePress) return;

  // Input restarts the idle period.
  idleReset = true;

  // The target: the top window for a key, else the topmost window under the pointer.
  Window* target = nullptr;
  if (ec == code::kKey) {
    target = topWindow;
  } else {
    for (Window* w = topWindow; w != nullptr; w = w->below) {
      if (w->ContainsMouse()) {
        target = w;
        break;
      }
    }
  }

  // Hand it over; an answer of 5 destroys the window.
  if (target != nullptr) {
    target->HandleEvent(ec);
    if (ec == code::kClose) target->Done(true);
  }

  // Clear the code unless it ends the loop or starts the saver.
  if (ec != code::kQuit && ec != code::kMiddlePress) ec = code::kNothing;
}

void Desktop::NextWindow(bool forward) {
  if (topWindow != nullptr && (topWindow->frameFlags & frame::kNoSwitch) != 0) return;
  Window* candidate = forward ? bottomWindow : (topWindow != nullptr ? topWindow->below : nullptr);
  if (candidate != nullptr) candidate->BringToFront();
}

void Desktop::RunModal() {
  // Confine the pointer to the dialog; start with no keys and no button down.
  HideMouse();
  ConfineToTop(*this);
  ShowMouse();
  PointerConfinement release{kit};
  FlushKeys();
  WaitButtonUp();

  // Serve the top window until it answers.
  for (;;) {
    // Input that ends during a pass is still read by the next one.
    const bool inputEnded = kit.backend().InputEnded();
    RedrawIfMarked();
    // 2.1 Buttons.
    modalCode = code::kNothing;
    ReadMouse();
    if (leftDown) modalCode = code::kLeftPress;
    if (rightDown) eventCode = code::kHelpRightButton;
    bool input = leftDown || rightDown;

    // 2.2 A key: Esc answers cancel; the help keys set the main code. A request to close the
    // program answers as Esc does and stays queued, so the main loop ends the program.
    if (ReadKeyIfWaiting()) {
      input = true;
      modalCode = code::kKey;
      if (keyChar == keys::kEsc) {
        modalCode = code::kCancel;
      } else if (IsCloseRequest(kit::Key{keyChar, keyScan})) {
        modalCode = code::kCancel;
        KeepCloseRequest(kit);
      } else if (keyChar == 0 && keyScan == keys::kScanF1) {
        eventCode = code::kHelpIndex;
      } else if (keyChar == 0 && keyScan == keys::kScanCtrlF1) {
        eventCode = code::kHelpContext;
      }
    }

    // 2.3 Help, then the dialog back on top.
    if (IsHelpCode(eventCode)) {
      Window* dialog = topWindow;
      ServeHelp(*this, eventCode);
      if (dialog != nullptr) dialog->BringToFront();
    }

    // 2.4 The dialog handles the code; it may have moved, so confine again.
    if (modalCode != code::kNothing && topWindow != nullptr) {
      topWindow->HandleEvent(modalCode);
      ConfineToTop(*this);
    }

    // 2.5 Until answered.
    if (modalCode == code::kClose || modalCode == code::kOk || modalCode == code::kCancel ||
        modalCode == code::kThirdAnswer) {
      break;
    }
    if (inputEnded && kit.keysQueued() == 0) {
      // No input can come any more and all of it was read: the dialog is answered "cancel".
      modalCode = code::kCancel;
      break;
    }
    if (!input) kit.Idle();
  }
  // The guard releases the pointer: limits 0..799 x 0..599.
}

}  // namespace plumo::ui
