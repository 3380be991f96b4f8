// Message and confirm boxes: geometry, pictures, answers by key and by click, Esc, dragging by
// the title with the pointer kept inside, and help keys inside a dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "ui/dialogs.h"
#include "ui/draw.h"
#include "window_test_support.h"

namespace plumo::ui::testing {
namespace {

// A message box that remembers where the pointer was at each press it is handed.
class ProbeBox : public MessageBox {
 public:
  using MessageBox::MessageBox;
  // The press is recorded before the base class runs, because the handler gets code by reference
  // and may change it, and a drag started there moves the box.
  void HandleEvent(EventCode& code) override {
    if (code == code::kLeftPress) presses.push_back({desktop().mouseX, desktop().mouseY});
    MessageBox::HandleEvent(code);
  }
  std::vector<std::pair<int, int>> presses;
};

// Saves the picture as a file in the snapshot directory, creating that first. It sets the default
// palette on the fixture's kit, so both tests call it last, after their pixel checks.
void Snapshot(DesktopFixture& f, const std::string& name) {
  std::filesystem::create_directories(PLUMO_SNAPSHOT_DIR);
  SetDefaultPalette(f.kit);
  EXPECT_TRUE(f.backend.Snapshot(std::string(PLUMO_SNAPSHOT_DIR) + "/" + name));
}

TEST(DialogGeometry, BoxesAreAsWideAsTheirLongestTextPlus100) {
  // Characters are 8 pixels wide and the box is centred on the 800 pixel screen: 35 of them give
  // 280 + 100 = 380, so x1 is (800 - 380) / 2 = 210 and x2 is 590. The longest text is line1 in
  // the first two cases and the title in the third; with no text only the 100 remain.
  struct Case {
    std::string title, line1, line2;
    int wantX1, wantX2;
  } cases[] = {
      {std::string(10, 't'), std::string(35, 'a'), std::string(27, 'b'), 210, 590},
      {"hardware problem", "printer is offline, out of paper,", "disconnected, or turned off",
       218, 582},
      {std::string(40, 't'), "a", "", 190, 610},
      {"", "", "", 350, 450},
  };
  for (const Case& c : cases) {
    // A new desktop for each case, so no box of an earlier case can be the top window.
    DesktopFixture f;
    MessageBox* box = f.desktop.Create<MessageBox>(c.title, c.line1, c.line2);
    EXPECT_EQ(box->x1, c.wantX1) << c.title;
    EXPECT_EQ(box->x2, c.wantX2) << c.title;
    EXPECT_EQ(box->y1, 200);
    EXPECT_EQ(box->y2, 340);
    EXPECT_EQ(box->kind, kind::kMessageBox);
    EXPECT_EQ(box->frameFlags, 0);
    EXPECT_TRUE(box->IsOpen());
    EXPECT_EQ(f.desktop.topWindow, box);
  }
  DesktopFixture f;
  ConfirmBox* q = OpenConfirmBox(f.desktop, "save changes to recipe?");
  // The question has 23 characters, so the box is 184 + 100 = 284 wide and starts at 258.
  EXPECT_EQ(q->x2 - q->x1, 8 * 23 + 100);
  EXPECT_EQ(q->x1, (800 - 284) / 2);
  EXPECT_EQ(q->y1, 200);
  EXPECT_EQ(q->y2, 265);
  EXPECT_EQ(q->kind, kind::kConfirmBox);
  // It shows itself at once.
  EXPECT_EQ(f.Shown(q->x1, q->y1 + 30), kHighlight);
}

TEST(DialogDrawing, MessageBoxPanelsButtonAndHotLetter) {
  DesktopFixture f;
  MessageBox* b = f.desktop.Create<MessageBox>("hardware problem",
                                               "printer is offline, out of paper,",
                                               "disconnected, or turned off");
  // Unlike OpenConfirmBox, Create does not leave the box on show here, so it is drawn and its
  // rectangle presented by hand. The pointer is hidden meanwhile to keep it out of the drawing.
  f.desktop.HideMouseSoft();
  b->Draw();
  f.desktop.PresentRect(b->x1, b->x2, b->y1, b->y2);
  f.desktop.ShowMouseSoft();
  const int x1 = b->x1, x2 = b->x2, y1 = b->y1, y2 = b->y2;
  EXPECT_EQ(f.Shown(x1 + 17, y1 + 27), kHighlight);  // text panel
  EXPECT_EQ(f.Shown(x2 - 17, y1 + 80), kShadow);
  EXPECT_EQ(f.Shown(x1 + 30, y1 + 70), kFace);
  EXPECT_EQ(f.Shown(x1 + 17, y1 + 86), kHighlight);  // button
  EXPECT_EQ(f.Shown(x2 - 17, y2 - 17), kShadow);
  // The hot line hangs on the label's first letter. The label is three characters, 24 pixels,
  // centred in the box: at a width of 364 it starts at x1 + 170, and the line begins one pixel
  // before that.
  const int tx = x1 + (x2 - x1 - 24) / 2;
  for (int x = tx - 1; x <= tx + 7; ++x) EXPECT_EQ(f.Shown(x, y1 + 109), kBlack) << x;
  EXPECT_EQ(f.Shown(tx - 2, y1 + 109), kFace);
  Snapshot(f, "message_box.png");
}

TEST(DialogDrawing, ConfirmBoxButtons) {
  DesktopFixture f;
  ConfirmBox* q = OpenConfirmBox(f.desktop, "save changes to recipe?");
  const int m = q->Middle();
  EXPECT_EQ(m, q->x1 + 142);
  EXPECT_EQ(f.Shown(q->x1 + 10, q->y1 + 20), kHighlight);
  EXPECT_EQ(f.Shown(m, q->y2 - 10), kShadow);
  EXPECT_EQ(f.Shown(m + 1, q->y1 + 20), kHighlight);
  EXPECT_EQ(f.Shown(q->x2 - 10, q->y2 - 10), kShadow);
  // Each label is centred in its own button, x1 + 10..m and m + 1..x2 - 10, so 34 is 10 + 24 for
  // "o k" and 59 is 11 + 48 for "cancel". With m at x1 + 142 the labels start at x1 + 64 and x1 +
  // 184.
  const int okX = q->x1 + 10 + (m - q->x1 - 34) / 2;
  const int cancelX = m + 1 + (q->x2 - m - 59) / 2;
  // Only the first and last pixel of each hot line are sampled.
  for (int x : {okX - 1, okX + 7, cancelX - 1, cancelX + 7}) {
    EXPECT_EQ(f.Shown(x, q->y1 + 43), kBlack) << x;
  }
  Snapshot(f, "confirm_box.png");
}

TEST(DialogAnswers, KeysAnswerBothBoxes) {
  struct Case {
    bool confirm;
    uint8_t key;
    EventCode want;
  } cases[] = {
      {false, keys::kEsc, code::kCancel}, {false, keys::kEnter, code::kOk},
      {false, 'o', code::kOk},            {false, 'O', code::kOk},
      {true, keys::kEsc, code::kCancel},  {true, keys::kEnter, code::kOk},
      {true, 'o', code::kOk},             {true, 'O', code::kOk},
      {true, 'c', code::kCancel},         {true, 'C', code::kCancel},
  };
  for (const Case& c : cases) {
    DesktopFixture f;
    f.Open(50, 50, 300, 300);
    // The script is queued beforehand because the call below returns only once the box is
    // answered. 'x' answers neither box, so it must leave the dialog running for the key under
    // test.
    f.backend.Wait(3).Key('x').Wait(2).Key(c.key);
    const EventCode got = c.confirm ? AskConfirm(f.desktop, "delete it?")
                                    : ShowMessage(f.desktop, "title", "line one", "line two");
    EXPECT_EQ(got, c.want) << (c.confirm ? "confirm " : "message ") << int(c.key);
    EXPECT_EQ(f.desktop.WindowCount(), 1);  // the box is gone again
  }
}

TEST(DialogAnswers, ClicksAnswerWhereTheButtonsAre) {
  struct Case {
    const char* name;
    bool confirm;
    int dx, dy;  // from the box's (x1, y1)
    // Where the click should do nothing, this is the answer of the fallback key. The working
    // cancel clicks fall back on 'o', since Esc would give kCancel even if the click were ignored.
    EventCode want;
    // Ends the dialog when the click did not; it answers otherwise than the click should.
    uint8_t fallback;
  } cases[] = {
      {"message text panel below row 66", false, 40, 70, code::kOk, keys::kEsc},
      {"message button", false, 80, 110, code::kOk, keys::kEsc},
      {"message panel above row 66 does nothing", false, 40, 60, code::kCancel, keys::kEsc},
      {"message frame edge does nothing", false, 5, 70, code::kCancel, keys::kEsc},
      // "delete it?" gives a box 180 wide: "o k" spans 10..90, "cancel" 91..170.
      {"confirm o k", true, 20, 30, code::kOk, keys::kEsc},
      {"confirm o k at the middle", true, 90, 30, code::kOk, keys::kEsc},
      {"confirm cancel", true, 150, 30, code::kCancel, 'o'},
      {"confirm cancel next to the middle", true, 91, 54, code::kCancel, 'o'},
      {"confirm between rows does nothing", true, 20, 15, code::kCancel, keys::kEsc},
      {"confirm right of cancel does nothing", true, 175, 30, code::kCancel, keys::kEsc},
  };
  for (const Case& c : cases) {
    DesktopFixture f;
    // It covers the whole screen, so a press that got past the box would land in it.
    Window* under = f.Open(0, 0, 799, 599);
    Window* box = c.confirm ? static_cast<Window*>(OpenConfirmBox(f.desktop, "delete it?"))
                            : f.desktop.Create<MessageBox>("title", "line one", "line two");
    f.backend.Wait(3).MoveMouse(box->x1 + c.dx, box->y1 + c.dy).Press().Wait(3).Release();
    f.backend.Wait(3).Key(c.fallback);
    f.desktop.RunModal();
    EXPECT_EQ(f.desktop.modalCode, c.want) << c.name;
    // RunModal leaves the box in place with its answer in modalCode, so the test closes it;
    // AskConfirm and ShowMessage do that themselves.
    box->Done(true);
    // The press was used up by the box: the window under it never sees it.
    f.desktop.PollAndDispatch();
    EXPECT_TRUE(static_cast<PlainWindow*>(under)->received.empty()) << c.name;
  }
}

TEST(DialogMove, DraggedByItsTitleTheBoxMovesAndKeepsThePointerInside) {
  DesktopFixture f;
  f.Open(0, 0, 799, 599);
  ProbeBox* box = f.desktop.Create<ProbeBox>("a title", "line one", "line two");
  f.desktop.RedrawAll();
  // The starting corner is copied because the drag changes the box's own, and both the script and
  // the checks count from it.
  const int x1 = box->x1, y1 = box->y1;
  // Drag the title bar by (+40, +30); then try to press far below-left of the box; then "o".
  f.backend.Wait(3).MoveMouse(x1 + 50, y1 + 10).Press().Wait(3);
  f.backend.MoveMouse(x1 + 90, y1 + 40).Wait(3).Release().Wait(3);
  f.backend.MoveMouse(0, 599).Press().Wait(3).Release().Wait(3).Key('o');
  f.desktop.RunModal();
  EXPECT_EQ(f.desktop.modalCode, code::kOk);
  EXPECT_EQ(box->x1, x1 + 40);
  EXPECT_EQ(box->y1, y1 + 30);
  // This one must stop the test, as back() on an empty vector is undefined.
  ASSERT_FALSE(box->presses.empty());
  // The press aimed at (0, 599) landed on the box's new lower-left corner.
  EXPECT_EQ(box->presses.back(), std::make_pair(x1 + 40, y1 + 30 + 140));
  box->Done(true);
}

TEST(DialogHelp, HelpKeysInsideADialogLeaveItOnTopAndModal) {
  DesktopFixture f;
  PlainWindow* help = nullptr;
  // The handler stands in for the application: it opens the help window while the dialog is
  // running and registers it with the desktop. It writes to help by reference, so help is declared
  // first and outlives the subscription.
  const ui::Subscription wanted = f.desktop.notices.Subscribe<ui::HelpWindowWanted>([&](const ui::HelpWindowWanted&) {
    Desktop& d = f.desktop;
    help = d.Create<PlainWindow>(Rect{100, 400, 0, 300}, frame::kZoomBox, 9);
    help->isHelp = true;
    d.windows.help = help;
  });
  MessageBox* box = f.desktop.Create<MessageBox>("title", "line one", "line two");
  f.desktop.RedrawAll();
  // Function keys come with character 0 and are told apart by their scan code.
  f.backend.Wait(3).Key(0, keys::kScanF1).Wait(3).Key(0, keys::kScanCtrlF1).Wait(3);
  f.backend.Key('x').Wait(3).Key('o');
  f.desktop.RunModal();
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->received.size(), 2u);
  // The help window was created after the box, yet the box must be on top again and still take the
  // 'o'.
  EXPECT_EQ(f.desktop.topWindow, box);
  EXPECT_EQ(f.desktop.modalCode, code::kOk);
  box->Done(true);
}

}  // namespace
}  // namespace plumo::ui::testing
