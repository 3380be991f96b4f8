// Both dispatch loops: the global key table of the main pass and of the modal loop, targets of
// presses and keys, window switching, the help window, and the answers the loops act on.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "support/message_look.h"
#include "window_test_support.h"

namespace plumo::ui {
namespace {

using testing::DesktopFixture;
using testing::PlainWindow;
namespace ks = keys;

// Help window at the bottom, then A, B, C (top); all open, apart from one another.
struct Stacked : DesktopFixture {
  Stacked() {
    help = Open(600, 400, 150, 150);
    help->isHelp = true;
    help->common = false;
    desktop.windows.help = help;
    a = Open(0, 100, 150, 100);
    b = Open(200, 100, 150, 100);
    c = Open(400, 100, 150, 100);
    for (PlainWindow* w : {a, b, c}) w->common = false;
  }
  // Takes the help window and its option away: the next help request creates `created` at the
  // help window's place, common to every window as `common` says.
  void WithoutHelp(bool common) {
    help->Done(true);
    desktop.options.showHelp = 0;
    helpWanted = desktop.notices.Subscribe<ui::HelpWindowWanted>([this, common](const ui::HelpWindowWanted&) {
      created = desktop.Create<PlainWindow>(168, 0, 72, 19, 100, 0, 391, 400);
      created->isHelp = true;
      created->common = common;
      desktop.windows.help = created;
    });
  }
  PlainWindow *help, *a, *b, *c;
  PlainWindow* created = nullptr;
  ui::Subscription helpWanted;
};

// The modal tests' dialog, over the middle of the screen.
const Rect kDialog{250, 450, 250, 350};

// The stacked windows and, above them, the modal tests' dialog (not yet linked).
struct WithDialog : Stacked {
  PlainWindow dialog{desktop, kDialog, 0, 7};
  std::vector<int> limits;  // the pointer's, where the dialog noted them
};

// Where the pointer may go: min x, max x, min y, max y.
std::vector<int> PointerLimits(const kit::Kit& kit) {
  const auto& p = kit.pointer();
  return {p.minx, p.maxx, p.miny, p.maxy};
}

// Puts the dialog on top, answering OK to the key 'k'.
void OnTopOkOnK(Desktop& desktop, PlainWindow& dialog) {
  dialog.answerKey = 'k';
  dialog.answerOnKey = code::kOk;
  desktop.LinkOnTop(dialog);
}

// A key as the pair the keyboard queue holds. Keys with ch 0 are told apart by scan alone, so both
// halves are needed; name just labels the failure trace.
struct GlobalKey {
  const char* name;
  uint8_t ch, scan;
};

const GlobalKey kF1{"F1", 0, ks::kScanF1}, kCtrlF1{"Ctrl-F1", 0, ks::kScanCtrlF1},
    kAltX{"Alt-X", 0, ks::kScanAltX}, kTab{"Tab", 9, 0x0F}, kF6{"F6", 0, ks::kScanF6},
    kAltF6{"Alt-F6", 0, ks::kScanAltF6}, kAltTab{"Alt-Tab", 0, ks::kScanAltTab},
    kShiftTab{"Shift-Tab", 0, ks::kScanShiftTab}, kCtrlF6{"Ctrl-F6", 0, ks::kScanCtrlF6},
    kEsc{"Esc", 27, 0x01};

// Every case gets a fresh Stacked, one key and a single pass, because a pass may reorder the
// windows. A help key raises the help window and hands it a code. A switching key changes the top
// window and is handed to nobody, while a key outside the global table reaches the top window as
// kKey.
TEST(PollAndDispatch, GlobalKeys) {
  enum Top { kHelp, kA, kB, kC };
  struct Case {
    GlobalKey key;
    Top top;                 // on top after the pass
    EventCode code;          // EventCode after the pass
    EventCode helpGot;       // 0: nothing
    EventCode topGot;        // what C (the old top window) was handed; 0: nothing
  };
  const Case cases[] = {
      {kF1, kHelp, 0, code::kHelpIndex, 0},
      {kCtrlF1, kHelp, 0, code::kHelpContext, 0},
      {kAltX, kC, code::kQuit, 0, 0},  // the pointer is over no window
      {kTab, kHelp, 0, 0, 0},          // next: the bottom window comes up
      {kF6, kHelp, 0, 0, 0},
      {kAltF6, kHelp, 0, 0, 0},
      {kAltTab, kHelp, 0, 0, 0},
      {kShiftTab, kB, 0, 0, 0},        // previous: the window below the top comes up
      {kCtrlF6, kB, 0, 0, 0},
      {kEsc, kC, 0, 0, code::kKey},    // an ordinary key for the top window
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.key.name);
    Stacked f;
    f.kit.PushKey({t.key.ch, t.key.scan});
    f.desktop.PollAndDispatch();
    // Indexed by Top, so the order here must match the enum.
    PlainWindow* tops[] = {f.help, f.a, f.b, f.c};
    EXPECT_EQ(f.desktop.topWindow, tops[t.top]);
    EXPECT_EQ(f.desktop.eventCode, t.code);
    // front() of an empty vector is undefined, so an empty record is compared as 0, the table's
    // mark for nothing received.
    EXPECT_EQ(f.help->received.empty() ? 0 : f.help->received.front(), t.helpGot);
    EXPECT_EQ(f.c->received.empty() ? 0 : f.c->received.front(), t.topGot);
    // B is raised by Shift-Tab and Ctrl-F6, yet coming to the top hands it no event.
    EXPECT_TRUE(f.a->received.empty());
    EXPECT_TRUE(f.b->received.empty());
    EXPECT_EQ(f.desktop.keyChar, t.key.ch);
    EXPECT_EQ(f.desktop.keyScan, t.key.scan);
  }
}

TEST(RunModal, GlobalKeysAreOrdinaryExceptHelpAndEsc) {
  struct Case {
    GlobalKey key;
    EventCode helpGot;
    EventCode dialogGot;  // first code the dialog was handed
    EventCode answer;     // ModalCode at the end
  };
  const Case cases[] = {
      {kF1, code::kHelpIndex, code::kKey, code::kOk},
      {kCtrlF1, code::kHelpContext, code::kKey, code::kOk},
      // Closing the program answers as Esc does; the request stays queued for the main loop.
      {kAltX, 0, code::kCancel, code::kCancel},
      {kTab, 0, code::kKey, code::kOk},
      {kF6, 0, code::kKey, code::kOk},
      {kAltF6, 0, code::kKey, code::kOk},
      {kAltTab, 0, code::kKey, code::kOk},
      {kShiftTab, 0, code::kKey, code::kOk},
      {kCtrlF6, 0, code::kKey, code::kOk},
      {kEsc, 0, code::kCancel, code::kCancel},  // answered before the dialog sees the key
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.key.name);
    WithDialog f;
    OnTopOkOnK(f.desktop, f.dialog);
    f.desktop.RedrawAll();
    f.backend.MoveMouse(300, 300).Wait(3).Key(t.key.ch, t.key.scan).Wait(3).Key('k');
    f.desktop.RunModal();
    EXPECT_EQ(f.desktop.modalCode, t.answer);
    ASSERT_FALSE(f.dialog.received.empty());
    EXPECT_EQ(f.dialog.received.front(), t.dialogGot);
    if (t.dialogGot == code::kKey) {
      EXPECT_EQ(f.dialog.keysSeen.front().code, t.key.ch);
      EXPECT_EQ(f.dialog.keysSeen.front().scan, t.key.scan);
    }
    EXPECT_EQ(f.help->received.empty() ? 0 : f.help->received.front(), t.helpGot);
    // Still strictly modal: the dialog on top, nobody else served, nothing switched.
    EXPECT_EQ(f.desktop.topWindow, &f.dialog);
    EXPECT_EQ(f.dialog.below, t.helpGot != 0 ? static_cast<Window*>(f.help) : f.c);
    EXPECT_TRUE(f.a->received.empty() && f.b->received.empty() && f.c->received.empty());
    EXPECT_NE(f.desktop.eventCode, code::kQuit);
    if (t.key.scan == kAltX.scan && t.key.ch == 0) {
      ASSERT_TRUE(f.kit.KeyWaiting());
      const kit::Key kept = f.kit.ReadKey();
      EXPECT_EQ(kept.code, 0);
      EXPECT_EQ(kept.scan, keys::kScanAltX);
    }
    // The pointer is free again.
    EXPECT_EQ(PointerLimits(f.kit), (std::vector<int>{0, 799, 0, 599}));
    f.dialog.Done(false);
  }
}

TEST(RunModal, ConfinesThePointerToTheDialogAndServesOnlyIt) {
  WithDialog f;
  f.dialog.onEvent = [&](EventCode& code) {
    f.limits = PointerLimits(f.kit);
    if (code == code::kLeftPress) code = code::kThirdAnswer;
  };
  f.desktop.LinkOnTop(f.dialog);
  // The pointer is sent over window A, but cannot leave the dialog.
  f.backend.Wait(3).MoveMouse(10, 300).Press();
  f.desktop.RunModal();
  EXPECT_EQ(f.desktop.modalCode, code::kThirdAnswer);
  EXPECT_EQ(f.limits, (std::vector<int>{250, 450, 250, 350}));
  EXPECT_TRUE(f.a->received.empty());
  EXPECT_EQ(f.desktop.mouseX, 250);
  f.dialog.Done(false);
}

TEST(RunModal, KeysThatArriveAsInputEndsAreAllServed) {
  WithDialog f;
  OnTopOkOnK(f.desktop, f.dialog);
  f.backend.Wait(3).Type("abcdefgh").Key('k');
  f.desktop.RunModal();
  EXPECT_EQ(f.desktop.modalCode, code::kOk);
  EXPECT_EQ(f.dialog.received, (std::vector<EventCode>(9, code::kKey)));
  f.dialog.Done(false);
}

TEST(RunModal, FollowsTheDialogWhenItMoves) {
  WithDialog f;
  f.dialog.onEvent = [&](EventCode& code) {
    if (code == code::kKey && f.desktop.keyChar == 'm') f.dialog.MoveTo(100, 120);
    if (code == code::kLeftPress) {
      f.limits = PointerLimits(f.kit);
      code = code::kOk;
    }
  };
  f.desktop.LinkOnTop(f.dialog);
  f.backend.Wait(3).Key('m').Wait(3).MoveMouse(790, 590).Wait(2).Press();
  f.desktop.RunModal();
  EXPECT_EQ(f.desktop.modalCode, code::kOk);
  EXPECT_EQ(f.limits, (std::vector<int>{100, 300, 120, 220}));
  EXPECT_EQ(f.desktop.mouseX, 300);
  EXPECT_EQ(f.desktop.mouseY, 220);
  f.dialog.Done(false);
}

TEST(RunModal, KeysTypedBeforeAndAButtonHeldFromBeforeNeverReachTheDialog) {
  WithDialog f;
  OnTopOkOnK(f.desktop, f.dialog);
  // The press that opened the dialog is still held, and a key is waiting.
  f.backend.MoveMouse(300, 300).Press();
  f.desktop.ReadMouse();
  f.desktop.ReadMouse();
  ASSERT_TRUE(f.desktop.leftDown);
  f.kit.PushKey({'x', 0});
  f.backend.Wait(8).Release().Wait(3).Key('k');
  f.desktop.RunModal();
  EXPECT_EQ(f.desktop.modalCode, code::kOk);
  EXPECT_EQ(f.dialog.received, (std::vector<EventCode>{code::kKey}));
  EXPECT_EQ(f.dialog.keysSeen.front().code, 'k');
  f.dialog.Done(false);
}

TEST(RunModal, ARightPressShowsHelpCreatedWhenAbsentAndTheDialogStaysOnTop) {
  Stacked f;
  f.WithoutHelp(false);
  PlainWindow*& created = f.created;
  PlainWindow dialog(f.desktop, kDialog, 0, 7);
  OnTopOkOnK(f.desktop, dialog);
  f.backend.MoveMouse(300, 300).Wait(3).Press(kit::kRightButton).Wait(2);
  f.backend.Release(kit::kRightButton).Wait(3).Key('k');
  f.desktop.RunModal();
  EXPECT_EQ(f.desktop.modalCode, code::kOk);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(f.desktop.windows.help, created);
  EXPECT_EQ(f.desktop.options.showHelp, 1);
  ASSERT_FALSE(created->received.empty());
  EXPECT_EQ(created->received.front(), code::kHelpRightButton);
  EXPECT_EQ(f.desktop.eventCode, code::kNothing);
  // The right press is no code of the dialog's own, and the dialog is on top again.
  EXPECT_EQ(dialog.received, (std::vector<EventCode>{code::kKey}));
  EXPECT_EQ(f.desktop.topWindow, &dialog);
  EXPECT_EQ(dialog.below, created);
  dialog.Done(false);
}

TEST(RunModal, WhenInputEndsTheDialogIsCancelled) {
  WithDialog f;
  f.desktop.LinkOnTop(f.dialog);
  f.desktop.RunModal();
  EXPECT_EQ(f.desktop.modalCode, code::kCancel);
  f.dialog.Done(false);
}

TEST(PollAndDispatch, AHeldButtonIsAPressOnEveryPassForTheTopmostWindowUnderThePointer) {
  Stacked f;
  auto* over = f.Open(100, 150, 150, 100);  // on top of A and B where they meet
  over->common = false;
  f.backend.MoveMouse(120, 160).Press();
  for (int i = 0; i < 5; ++i) {
    // Cleared before every pass, so the final check speaks for the last pass and not for an
    // earlier one.
    f.desktop.idleReset = false;
    f.desktop.PollAndDispatch();
    EXPECT_EQ(f.desktop.eventCode, code::kNothing);
  }
  // The first pass took the move and the press as its two readings.
  EXPECT_EQ(over->received, (std::vector<EventCode>(4, code::kLeftPress)));
  EXPECT_TRUE(f.a->received.empty());
  EXPECT_TRUE(f.desktop.idleReset);
}

TEST(PollAndDispatch, ButtonsOverTheBareBackground) {
  struct Case {
    int buttons;
    EventCode code;      // left after the pass
    EventCode helpGot;
    bool idleReset;
  };
  const Case cases[] = {
      {kit::kLeftButton, 0, 0, true},
      {kit::kRightButton, 0, code::kHelpRightButton, false},
      {kit::kMiddleButton, code::kMiddlePress, 0, false},
      {kit::kLeftButton | kit::kMiddleButton, code::kMiddlePress, 0, false},  // later tests win
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.buttons);
    Stacked f;
    f.backend.MoveMouse(780, 20).Press(t.buttons);
    // This pass uses up the move and the press. The next one, with the flag cleared, finds the
    // button held and is the one judged.
    f.desktop.PollAndDispatch();
    f.desktop.idleReset = false;
    f.desktop.PollAndDispatch();
    EXPECT_EQ(f.desktop.eventCode, t.code);
    EXPECT_EQ(f.help->received.empty() ? 0 : f.help->received.front(), t.helpGot);
    EXPECT_EQ(f.desktop.idleReset, t.idleReset);
    EXPECT_TRUE(f.a->received.empty() && f.b->received.empty() && f.c->received.empty());
  }
}

TEST(PollAndDispatch, MovingThePointerAloneIsNoInput) {
  Stacked f;
  // The two positions lie in A and in C, so a move treated as an event would leave a code in one
  // of them.
  f.backend.MoveMouse(120, 160).MoveMouse(420, 150);
  for (int i = 0; i < 3; ++i) {
    f.desktop.idleReset = false;
    f.desktop.PollAndDispatch();
    EXPECT_FALSE(f.desktop.idleReset);
    EXPECT_FALSE(f.desktop.passHadInput);
  }
  EXPECT_TRUE(f.a->received.empty() && f.b->received.empty() && f.c->received.empty());
}

TEST(PollAndDispatch, AnswersOfTheTargetAndWhatTheDispatcherLeaves) {
  struct Case {
    const char* name;
    EventCode answer;
    EventCode left;  // EventCode after the pass
    bool destroyed;
  };
  const Case cases[] = {
      {"quit is kept for the main loop", code::kQuit, code::kQuit, false},
      {"close destroys the window", code::kClose, code::kNothing, true},
      {"middle press is kept for the saver", code::kMiddlePress, code::kMiddlePress, false},
      {"item chosen is cleared", code::kItemChosen, code::kNothing, false},
      {"consumed", code::kNothing, code::kNothing, false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    Stacked f;
    f.c->onEvent = [&](EventCode& code) { code = t.answer; };
    f.kit.PushKey({'a', 0x1E});
    f.desktop.PollAndDispatch();
    EXPECT_EQ(f.desktop.eventCode, t.left);
    EXPECT_EQ(f.desktop.WindowCount(), t.destroyed ? 3 : 4);
    // Compares two truth values, so B must be on top after a close and must not be there
    // otherwise.
    EXPECT_EQ(f.desktop.topWindow == f.b, t.destroyed);
    EXPECT_TRUE(f.desktop.idleReset);
  }
}

// Here the window's own key handling supplies the answer: opened with a close box, it turns Esc
// into kClose, and the dispatcher then destroys it. Of five windows the four of Stacked remain.
TEST(PollAndDispatch, AnswerCloseDestroysTheTarget) {
  Stacked f;
  auto* closable = f.Open(100, 300, 200, 100, frame::kCloseBox);
  f.kit.PushKey({27, 1});
  f.desktop.PollAndDispatch();
  EXPECT_EQ(f.desktop.WindowCount(), 4);
  EXPECT_EQ(f.desktop.topWindow, f.c);
  (void)closable;
}

TEST(PollAndDispatch, AHelpKeyCreatesTheHelpWindowWhenItIsAbsent) {
  Stacked f;
  f.WithoutHelp(true);
  PlainWindow*& created = f.created;
  f.kit.PushKey({0, ks::kScanF1});
  f.desktop.PollAndDispatch();
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(f.desktop.windows.help, created);
  EXPECT_EQ(f.desktop.options.showHelp, 1);
  EXPECT_EQ(created->received, (std::vector<EventCode>{code::kHelpIndex}));
  EXPECT_EQ(f.desktop.eventCode, code::kNothing);
}

// Ctrl-Z is announced for whoever serves undo, Shift-Ctrl-Z as a redo; no window gets the key.
TEST(PollAndDispatch, TheUndoKeysAreAnnouncedAndGoNoFurther) {
  const struct {
    uint8_t shift;
    bool redo;
  } cases[] = {{0, false}, {1, true}, {2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.shift));
    Stacked f;
    std::vector<bool> heard;
    const ui::Subscription undo = f.desktop.notices.Subscribe<ui::UndoKeyPressed>(
        [&](const ui::UndoKeyPressed& k) { heard.push_back(k.redo); });
    f.backend.Key(keys::kCtrlZ, 0, c.shift);
    f.kit.Pump();
    f.desktop.PollAndDispatch();
    EXPECT_EQ(heard, std::vector<bool>{c.redo});
    EXPECT_EQ(f.desktop.eventCode, code::kNothing);
    for (ui::Window* w = f.desktop.topWindow; w != nullptr; w = w->below) {
      if (auto* plain = dynamic_cast<PlainWindow*>(w)) EXPECT_TRUE(plain->received.empty());
    }
  }
}

// A screenshot the backend could not write is told once, by the file and the reason, and the
// pass hands nothing to any window.
TEST(PollAndDispatch, AScreenshotThatCouldNotBeWrittenIsToldOnce) {
  Stacked f;
  f.kit.ReportScreenshotFailure(platform::FailureOf("/home/cook/plumo/PLUMO004.PNG", ENOSPC));
  test_support::SeenMessage seen;
  test_support::LookAtMessage(f.backend, f.desktop, seen);
  f.desktop.PollAndDispatch();
  EXPECT_EQ(seen, (test_support::SeenMessage{"cannot write the screenshot", "/home/cook/plumo/PLUMO004.PNG",
                                             "No space left on device"}));
  EXPECT_EQ(f.desktop.topWindow, f.c);
  EXPECT_FALSE(f.kit.TakeScreenshotFailure());
  for (PlainWindow* w : {f.a, f.b, f.c}) EXPECT_TRUE(w->received.empty());
}

// Forward lifts the bottom window each time, so four steps restore the order. Backward lifts the
// one below the top, which swaps the upper two: help,A,B,C becomes help,A,C,B and then help,A,B,C
// again.
TEST(NextWindow, ForwardCyclesThroughAllAndBackwardTwiceReturns) {
  Stacked f;
  std::vector<Window*> order;
  for (int i = 0; i < 4; ++i) {
    f.kit.PushKey({9, 0x0F});
    f.desktop.PollAndDispatch();
    order.push_back(f.desktop.topWindow);
  }
  EXPECT_EQ(order, (std::vector<Window*>{f.help, f.a, f.b, f.c}));
  for (int i = 0; i < 2; ++i) {
    f.kit.PushKey({0, ks::kScanShiftTab});
    f.desktop.PollAndDispatch();
    EXPECT_EQ(f.desktop.topWindow, i == 0 ? static_cast<Window*>(f.b) : f.c);
  }
}

TEST(NextWindow, ATopWindowThatForbidsSwitchingKeepsItsPlace) {
  Stacked f;
  auto* recipe = f.Open(0, 0, 799, 599, frame::kCloseBox | frame::kNoSwitch);
  recipe->common = false;
  // One fixture serves all six keys because none of them may change anything. The keys are used up
  // as well: the window is not handed them as kKey.
  for (GlobalKey k : {kTab, kF6, kAltF6, kAltTab, kShiftTab, kCtrlF6}) {
    SCOPED_TRACE(k.name);
    f.kit.PushKey({k.ch, k.scan});
    f.desktop.PollAndDispatch();
    EXPECT_EQ(f.desktop.topWindow, recipe);
  }
  EXPECT_TRUE(recipe->received.empty());
}

}  // namespace
}  // namespace plumo::ui
