// The menu window: its record and geometry, the load with its memory check, icon placement, and
// the drag, copy, remove and print actions with the menu files they leave.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>

#include "kit/kit.h"
#include "menu_window_fixture.h"
#include "menus/print_action.h"
#include "support/message_look.h"
#include "print/printer.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/scroll_bar.h"

namespace plumo::menus::testing {
namespace {

using ui::kind::kMenu;

struct MenuFixture : MenusFixture {
  MenuFixture() {
    WriteMenu("LUNCH.MNU", "lunch", Entries({1, 2, 3, 4, 5}));
    WriteMenu("SUPPER.MNU", "supper", Entries({7, 8}));
  }
};

// Waits until a print command (a child of this process) has ended, without reaping it: the
// next pass of the loop then finds it ended.
void WaitForPrintCommand() {
  siginfo_t info{};
  ::waitid(P_ALL, 0, &info, WEXITED | WNOWAIT);
}

TEST(MenuWindowRecord, IconPlaceOpenFrameAndControls) {
  MenuFixture f;
  MenuWindow* w = f.desktop.Create<MenuWindow>("menu: lunch", f.Path("LUNCH.MNU"));
  EXPECT_EQ(w->kind, kMenu);
  EXPECT_EQ(w->frameFlags, 3);
  EXPECT_EQ(w->title, "menu: lunch");
  EXPECT_FALSE(w->IsOpen());
  EXPECT_EQ(ui::testing::Edges(w->rect()), (std::vector<int>{309, 309 + 250, 0, 19}));
  w->ToggleZoom(true);
  EXPECT_EQ(ui::testing::Edges(w->rect()), (std::vector<int>{100, 491, 100, 344}));
  const RecipeList& l = *w->recipeList();
  EXPECT_EQ(ui::testing::ListPlace(l), (std::vector<int>{117, 459, 127, 258, 8, 40}));
  const ui::ScrollBar& v = *w->verticalBar();
  const ui::ScrollBar& h = *w->horizontalBar();
  EXPECT_EQ(v.x1, 465);
  EXPECT_EQ(v.y1, 127);
  EXPECT_EQ(v.y2, 258);
  EXPECT_EQ(h.x1, 117);
  EXPECT_EQ(h.x2, 459);
  EXPECT_EQ(h.y1, 264);
  for (const ui::ScrollBar* bar : {&v, &h}) {
    EXPECT_EQ(bar->trackPattern, ui::kDarkBlue);
    EXPECT_EQ(bar->trackBase, ui::kFace);
  }
  EXPECT_EQ(f.Texts(l), (std::vector<std::string>{"Recipe 1", "Recipe 2", "Recipe 3", "Recipe 4", "Recipe 5"}));
}

TEST(MenuWindowRecord, ControlsOpenWithTheFrameWhateverTheZoomSettings) {
  for (int sticky : {0, 1}) {
    for (int tile : {0, 1}) {
      MenuFixture f;
      f.desktop.options.stickyZoomOff = static_cast<uint8_t>(sticky);
      f.desktop.options.autoTile = static_cast<uint8_t>(tile);
      // An icon at the right edge: opened anchored at its top-right corner it would start left
      // of the screen, so the frame is pushed right.
      f.desktop.Create<ui::testing::PlainWindow>(309, 0, 250, 19, 0, 0, 0, 0);
      f.desktop.Create<ui::testing::PlainWindow>(309, 22, 250, 19, 0, 0, 0, 0);
      MenuWindow* w = f.desktop.Create<MenuWindow>("menu: lunch", f.Path("LUNCH.MNU"));
      w->ToggleZoom(true);
      const RecipeList& l = *w->recipeList();
      EXPECT_EQ(l.x1, w->x1 + 17) << sticky << tile;
      EXPECT_EQ(l.y1, w->y1 + 27) << sticky << tile;
      EXPECT_EQ(w->verticalBar()->x1, w->x1 + 365) << sticky << tile;
      EXPECT_EQ(w->horizontalBar()->y1, w->y1 + 164) << sticky << tile;
      w->ToggleZoom(true);
      w->ToggleZoom(true);
      EXPECT_EQ(l.x1, w->x1 + 17) << sticky << tile;
      EXPECT_EQ(l.y1, w->y1 + 27) << sticky << tile;
    }
  }
}

TEST(MenuWindowPicture, OpenFrameNamePanelAndButtons) {
  MenuFixture f;
  MenuWindow* w = f.OpenMenu("LUNCH.MNU", "a menu whose name is far too long for the title bar");
  w->recipeList()->selectedItem = w->recipeList()->Item(1);
  f.desktop.RedrawAll();
  ASSERT_TRUE(f.backend.Snapshot(Snap("menu_window.png")));
  const int x1 = w->x1, y2 = w->y2, x2 = w->x2;
  // Client area checker in 13 and 2; the name bar in the field colour with the title in black.
  EXPECT_EQ(f.Shown(x1 + 11, w->y1 + 21), (x1 + 11 + w->y1 + 21) % 2 ? ui::kDarkBlue : ui::kFace);
  EXPECT_EQ(f.Shown(x2 - 28, y2 - 47), ui::kFieldBack);
  bool black = false;
  for (int x = x1 + 29; x < x1 + 29 + 64; ++x) black = black || f.Shown(x, y2 - 49) == ui::kBlack;
  EXPECT_TRUE(black);
  // Buttons: faces from y2 - 35 to y2 - 16 at their x ranges; the print lamp is out.
  for (int bx : {x1 + 20, x1 + 100, x1 + 180, x1 + 276}) {
    EXPECT_EQ(f.Shown(bx, y2 - 34), ui::kHighlight) << bx;  // the raised bevel's light edge
  }
  EXPECT_NE(f.Shown(x1 + 17, y2 - 15), ui::kHighlight);
  // A title this long leaves no room for the active lines: none is drawn, neither across the
  // close and zoom boxes nor outside the frame.
  const int row = w->y1 + 10;
  for (int x : {x1 - 3, x1 - 1, x1 + 2, x1 + 10, x1 + 20, x2 - 10, x2 - 3, x2 + 2}) {
    EXPECT_NE(f.Shown(x, row), ui::kMenuColours.title) << x;
  }
}

TEST(MenuWindowLoad, TheFreeMemoryIsReadOnceAndALoadStopsBelowTheLimit) {
  MenuFixture f;
  int readings = 0;
  MenuWindow* w = f.desktop.Create<MenuWindow>("menu: lunch", f.Path("LUNCH.MNU"), [&] {
    ++readings;
    return uint64_t{kLowMemoryBytes + 300};  // room for about two items
  });
  EXPECT_EQ(readings, 1);
  EXPECT_TRUE(w->lowMemory());
  EXPECT_LT(w->recipeList()->count, 5);
  EXPECT_GE(w->recipeList()->count, 1);
  w->Reload();
  EXPECT_EQ(readings, 2);
  w->freeMemory = nullptr;  // the system's figure
  w->Reload();
  EXPECT_FALSE(w->lowMemory());
  EXPECT_EQ(w->recipeList()->count, 5);
  // An unreadable file gives an empty list.
  MenuWindow* gone = f.desktop.Create<MenuWindow>("menu: gone", f.Path("GONE.MNU"));
  EXPECT_EQ(gone->recipeList()->count, 0);
  EXPECT_FALSE(gone->lowMemory());
}

TEST(PlaceMenuIcon, RowsFromTheRightOfTheBlockThenCentred) {
  MenusFixture f;
  // The fixed icons of the top rows (system, search, help, time) end left of x 309.
  f.desktop.Create<ui::testing::PlainWindow>(244, 0, 59, 19, 0, 0, 0, 0);
  EXPECT_EQ(PlaceMenuIcon(f.desktop).x1, 309);
  EXPECT_EQ(PlaceMenuIcon(f.desktop).y1, 0);
  // Each new menu icon: right of the last one, then the next row (bottom + 3).
  std::vector<std::pair<int, int>> places;
  for (int i = 0; i < 4; ++i) {
    const ui::Rect r = PlaceMenuIcon(f.desktop);
    places.emplace_back(r.x1, r.y1);
    f.desktop.Create<ui::testing::PlainWindow>(r.x1, r.y1, 250, 19, 0, 0, 0, 0);
  }
  EXPECT_EQ(places, (std::vector<std::pair<int, int>>{{309, 0}, {309, 22}, {309, 44}, {309, 66}}));
  // An open window counts with its icon place (its other place).
  ui::testing::PlainWindow* open = f.desktop.Create<ui::testing::PlainWindow>(
      ui::Rect{400, 700, 300, 500}, ui::frame::kZoomBox, 5);
  open->otherX = 309;
  open->otherY = 88;
  open->iconWidth = 250;
  open->iconHeight = 19;
  EXPECT_EQ(PlaceMenuIcon(f.desktop).y1, 110);
  // A column of icons down the whole screen: no row is free.
  MenusFixture g;
  for (int y = 0; y < 600; y += 22) g.desktop.Create<ui::testing::PlainWindow>(309, y, 250, 19, 0, 0, 0, 0);
  const ui::Rect centred = PlaceMenuIcon(g.desktop);
  EXPECT_EQ(centred.x1, 274);
  EXPECT_EQ(centred.y1, 325);
}

// A press on row `from` of w's list, moves to (x, y), release.
void Drag(MenuFixture& f, MenuWindow* w, int from, int x, int y) {
  const RecipeList& l = *w->recipeList();
  f.Hold(l.x1 + 30, MenusFixture::RowY(l.y1, from));
  f.MoveTo((l.x1 + 30 + x) / 2, y);
  f.MoveTo(x, y);
  f.Release();
  f.Run();
}

TEST(MenuWindowDrag, ADropInItsOwnListReordersListAndFile) {
  struct Case {
    const char* name;
    int from;   // row, from 0
    int toRow;  // row under the pointer at the release; 5 and more are below the last row
    std::vector<int> want;
  };
  const Case cases[] = {
      {"down", 0, 2, {2, 3, 1, 4, 5}},
      {"up", 4, 1, {1, 5, 2, 3, 4}},
      {"below the last row goes to the end", 1, 6, {1, 3, 4, 5, 2}},
  };
  for (const Case& c : cases) {
    MenuFixture f;
    MenuWindow* w = f.OpenMenu("LUNCH.MNU", "lunch");
    const RecipeList& l = *w->recipeList();
    Drag(f, w, c.from, l.x1 + 30, MenusFixture::RowY(l.y1, c.toRow));
    std::vector<std::string> titles;
    for (int k : c.want) titles.push_back(Entry(k).title);
    EXPECT_TRUE(f.Holds("LUNCH.MNU", "lunch", c.want)) << c.name;
    EXPECT_EQ(f.Texts(l), titles) << c.name;
  }
}

TEST(MenuWindowDrag, APlainClickSelectsAndRewritesNothing) {
  MenuFixture f;
  MenuWindow* w = f.OpenMenu("LUNCH.MNU", "lunch");
  const ino_t before = Inode(f.Path("LUNCH.MNU"));
  const RecipeList& l = *w->recipeList();
  f.Click(l.x1 + 40, MenusFixture::RowY(l.y1, 3));
  f.Run();
  EXPECT_EQ(w->SelectedNumber(), 4);
  EXPECT_EQ(Inode(f.Path("LUNCH.MNU")), before);
  EXPECT_TRUE(f.Holds("LUNCH.MNU", "lunch", {1, 2, 3, 4, 5}));
  // The name panel shows the selected title.
  bool black = false;
  for (int x = w->x1 + 29; x < w->x1 + 29 + 64; ++x) black = black || f.Shown(x, w->y2 - 49) == ui::kBlack;
  EXPECT_TRUE(black);
}

TEST(MenuWindowDrag, ADropOnAnotherMenuWindowCopiesOnceAndOntoAnIconAppends) {
  MenuFixture f;
  MenuWindow* supper = f.OpenMenu("SUPPER.MNU", "supper", 400, 340);
  MenuWindow* lunch = f.OpenMenu("LUNCH.MNU", "lunch");
  const RecipeList& sl = *supper->recipeList();
  // Recipe 3 onto supper's first row: it goes in after that row, as record 2.
  Drag(f, lunch, 2, sl.x1 + 40, MenusFixture::RowY(sl.y1, 0));
  EXPECT_TRUE(f.Holds("SUPPER.MNU", "supper", {7, 3, 8}));
  EXPECT_EQ(f.Texts(sl), (std::vector<std::string>{"Recipe 7", "Recipe 3", "Recipe 8"}));
  EXPECT_TRUE(f.Holds("LUNCH.MNU", "lunch", {1, 2, 3, 4, 5}));
  EXPECT_EQ(f.desktop.topWindow, lunch);  // the source comes back on top
  // The same recipe again: supper holds it already.
  const ino_t before = Inode(f.Path("SUPPER.MNU"));
  Drag(f, lunch, 2, sl.x1 + 40, MenusFixture::RowY(sl.y1, 1));
  EXPECT_EQ(Inode(f.Path("SUPPER.MNU")), before);
  EXPECT_EQ(sl.count, 3);
  // Onto supper's title bar: a drop on the window outside its list appends.
  Drag(f, lunch, 0, supper->x1 + 100, supper->y1 + 8);
  EXPECT_TRUE(f.Holds("SUPPER.MNU", "supper", {7, 3, 8, 1}));
  // Onto supper's icon: appended at the end.
  supper->ToggleZoom(true);
  ASSERT_FALSE(supper->IsOpen());
  Drag(f, lunch, 4, supper->x1 + 60, supper->y1 + 8);
  EXPECT_TRUE(f.Holds("SUPPER.MNU", "supper", {7, 3, 8, 1, 5}));
  // A drop on no menu window changes nothing.
  Drag(f, lunch, 1, 780, 590);
  EXPECT_TRUE(f.Holds("SUPPER.MNU", "supper", {7, 3, 8, 1, 5}));
  EXPECT_TRUE(f.Holds("LUNCH.MNU", "lunch", {1, 2, 3, 4, 5}));
}

TEST(MenuWindowDrag, HoldingTheLabelAtTheBottomEdgeScrollsAndLeavingRestoresTheTopRow) {
  std::vector<db::RecipeRecord> many;
  for (int k = 1; k <= 30; ++k) many.push_back(Entry(k));
  // The menu of thirty open, its first row's label held and moved to the list's lower edge, where
  // it stays for `wait` passes.
  auto holdAtTheLowerEdge = [&many](MenusFixture& f, int wait) -> const RecipeList& {
    f.WriteMenu("LONG.MNU", "long", many);
    MenuWindow* w = f.OpenMenu("LONG.MNU", "long");
    const RecipeList& l = *w->recipeList();
    f.Hold(l.x1 + 30, MenusFixture::RowY(l.y1, 0));
    f.backend.MoveMouse(l.x1 + 30, l.y2 - 5).Wait(wait);
    return l;
  };
  // Held at the lower edge, then moved away from the list: the list goes back to its top row and
  // the release far from any menu window changes nothing.
  {
    MenusFixture f;
    const RecipeList& l = holdAtTheLowerEdge(f, 6);
    f.MoveTo(700, 20);
    f.Release();
    f.Run();
    EXPECT_EQ(l.topRow, 0);
    EXPECT_TRUE(f.Bytes("LONG.MNU") == MenuBytes("long", many));
  }
  // Released at the edge after scrolling: the title lands where the list shows it, and the
  // file follows the list.
  MenusFixture f;
  const RecipeList& l = holdAtTheLowerEdge(f, 4);
  f.Release();
  f.Run();
  EXPECT_GT(l.topRow, 0);
  EXPECT_EQ(l.Item(0)->text, "Recipe 2");
  EXPECT_NE(l.Item(29)->text, "Recipe 1");
  std::vector<db::RecipeRecord> file;
  for (const std::string& t : f.Texts(l)) file.push_back(Entry(std::stoi(t.substr(7))));
  EXPECT_TRUE(f.Bytes("LONG.MNU") == MenuBytes("long", file));
}

// Steers a copy's label by keys from lunch's list onto supper's row 2: right 12 x 25 = 300 and
// down 20 x 5 (Shift) = 100.
void SteerOntoSuppersSecondRow(kit::HeadlessBackend& keys) {
  for (int i = 0; i < 25; ++i) keys.Key(0, ui::keys::kScanRight);
  for (int i = 0; i < 5; ++i) keys.Key(0, ui::keys::kScanDown, 1);
}

TEST(MenuWindowCopy, KeysSteerTheLabelEnterDropsEscCancels) {
  MenuFixture f;
  f.OpenMenu("SUPPER.MNU", "supper", 400, 340);
  MenuWindow* lunch = f.OpenMenu("LUNCH.MNU", "lunch");
  lunch->recipeList()->selectedItem = lunch->recipeList()->Item(1);  // Recipe 2
  // The label starts at (x1 + 29, y2 - 46) = (129, 298); supper's list is at 417..759, 367..498.
  // Steered by 300 right and 100 down: (429, 398), supper's row 2.
  f.backend.Key('c');
  SteerOntoSuppersSecondRow(f.backend);
  f.backend.Key(ui::keys::kEnter);
  f.Run();
  // (398 - 367 + 4) div 14 + 0 + 1 = 3.
  EXPECT_TRUE(f.Holds("SUPPER.MNU", "supper", {7, 8, 2}));
  EXPECT_EQ(f.desktop.topWindow, lunch);
  // Esc: nothing changes anywhere.
  lunch->recipeList()->selectedItem = lunch->recipeList()->Item(3);
  f.backend.Key('C');
  SteerOntoSuppersSecondRow(f.backend);
  f.backend.Key(ui::keys::kEsc);
  f.Run();
  EXPECT_TRUE(f.Holds("SUPPER.MNU", "supper", {7, 8, 2}));
  EXPECT_TRUE(f.Holds("LUNCH.MNU", "lunch", {1, 2, 3, 4, 5}));
  // Without a selection "copy" does nothing.
  lunch->recipeList()->selectedItem = nullptr;
  f.backend.Key('c').Key(ui::keys::kEnter);
  f.Run();
  EXPECT_TRUE(f.Holds("SUPPER.MNU", "supper", {7, 8, 2}));
}

// Closing the program (Alt-X, as closing the desktop window sends it) during a copy by keys
// cancels it as Esc does, and the request stays queued for the main loop.
TEST(MenuWindowCopy, ClosingTheProgramCancelsTheCopyAndStaysQueued) {
  MenuFixture f;
  f.OpenMenu("SUPPER.MNU", "supper", 400, 340);
  MenuWindow* lunch = f.OpenMenu("LUNCH.MNU", "lunch");
  lunch->recipeList()->selectedItem = lunch->recipeList()->Item(1);
  SteerOntoSuppersSecondRow(f.backend);
  f.backend.Key(0, ui::keys::kScanAltX);
  lunch->CopyAction(true);
  EXPECT_EQ(f.Numbers("SUPPER.MNU"), (std::vector<int>{7, 8}));
  ASSERT_TRUE(f.kit.KeyWaiting());
  const kit::Key kept = f.kit.ReadKey();
  EXPECT_EQ(kept.code, 0);
  EXPECT_EQ(kept.scan, ui::keys::kScanAltX);
  EXPECT_EQ(f.desktop.topWindow, lunch);
}

// A slow print command never holds up the desktop: the lit lamp is shown before the command
// starts, keys are handled while it runs, and the lamp goes out once it has ended. The command
// waits for a gate file, so the test decides when it ends.
TEST(MenuWindowPrint, ASlowPrintCommandRunsBesideTheDesktop) {
  MenuFixture f;
  test_support::WriteFile(f.Path("PLUMO.DRC"), std::string(1030, ' ') + "Bread\r\nBu");
  const std::string gate = f.Path("gate"), out = f.Path("printed.txt");
  // At most 5 s: a program that waited for the command would see it end, late, and fail.
  ::setenv("PLUMO_COM2", ("|i=0; while [ ! -e '" + gate + "' ] && [ $i -lt 500 ]; do sleep 0.01; i=$((i+1)); done; cat > '" +
                          out + "'").c_str(), 1);
  f.desktop.options.printerPort = 5;
  MenuWindow* w = f.OpenMenu("LUNCH.MNU", "lunch");
  w->recipeList()->selectedItem = w->recipeList()->Item(2);
  const int lampX = w->x1 + 273 + 11, lampY = w->y2 - 35 + 9;
  const uint64_t shownBefore = f.backend.shows();
  f.backend.Key('p').Wait(3);
  f.Run();
  // The print has started and waits; the lamp is lit on the screen.
  EXPECT_GT(f.backend.shows(), shownBefore);
  EXPECT_EQ(f.Shown(lampX, lampY), ui::kLampOn);
  ASSERT_TRUE(f.backend.Snapshot(Snap("menu_window_printing.png")));
  // A key meanwhile is handled at once: "r" removes the selected recipe; a second "p" does not
  // start another print while this one runs.
  f.backend.Key('r').Wait(3);
  f.Run();
  EXPECT_EQ(f.Numbers("LUNCH.MNU"), (std::vector<int>{1, 2, 4, 5}));
  EXPECT_FALSE(test_support::Exists(out));
  EXPECT_EQ(f.Shown(lampX, lampY), ui::kLampOn);
  // The gate opens; once the command has ended, the next pass puts the lamp out.
  test_support::WriteFile(gate, "");
  f.backend.Call(WaitForPrintCommand).Wait(3);
  f.Run();
  EXPECT_EQ(f.Shown(lampX, lampY), ui::kFace);
  EXPECT_TRUE(f.desktop.background.empty());
  EXPECT_EQ(test_support::ReadFile(out), "     title: Recipe 3\r\ncategories: cat3\r\nBread\r\n");
  ::unsetenv("PLUMO_COM2");
}

// The box of a failed print says what failed: the designed box for a parallel printer that is
// not ready, the target and the reason for one that cannot be opened, the status of a command.
TEST(MenuWindowPrint, TheFailureBoxSaysWhatFailed) {
  struct Case {
    const char* name;
    int port;
    std::string target;
    PrintMessage message;
  };
  MenuFixture f;
  const std::string missing = f.Path("no such dir/ttyS1");  // a device that is not there
  const Case cases[] = {
      {"parallel port not ready", 1, f.Path("no such dir/lp"),
       {"hardware problem", "printer is offline, out of paper,", "disconnected, or turned off"}},
      {"serial device missing", 5, missing,
       {"print failed", "cannot open " + missing, "No such file or directory"}},
      {"command fails", 4, "|exit 3", {"print failed", "print command failed: status 3", "exit 3"}},
  };
  const char* names[] = {"NUL", "LPT1", "LPT2", "LPT3", "COM1", "COM2"};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    const std::string variable = std::string("PLUMO_") + names[t.port];
    ::setenv(variable.c_str(), t.target.c_str(), 1);
    print::PrintJob job(f.dir.path(), db::RecipeRecord{}, static_cast<uint8_t>(t.port));
    job.Wait();
    const PrintMessage m = PrintFailureMessage(job.report());
    EXPECT_EQ(m.title, t.message.title);
    EXPECT_EQ(m.line1, t.message.line1);
    EXPECT_EQ(m.line2, t.message.line2);
    ::unsetenv(variable.c_str());
  }
}

TEST(MenuWindowRemove, TheButtonAndTheKeyRemoveTheSelectedEntry) {
  MenuFixture f;
  MenuWindow* w = f.OpenMenu("LUNCH.MNU", "lunch");
  RecipeList& l = *w->recipeList();
  l.selectedItem = l.Item(2);
  f.Click(w->x1 + 200, w->y2 - 25);  // "remove"
  f.Run();
  EXPECT_TRUE(f.Holds("LUNCH.MNU", "lunch", {1, 2, 4, 5}));
  EXPECT_EQ(l.count, 4);
  EXPECT_EQ(l.selectedItem, nullptr);
  for (int k : {1, 2, 4, 5}) {
    l.selectedItem = l.firstItem;
    f.backend.Key(k % 2 ? 'r' : 'R');
    f.Run();
  }
  EXPECT_TRUE(f.Bytes("LUNCH.MNU") == MenuBytes("lunch", {}));
  EXPECT_EQ(l.count, 0);
}

// A rewrite that cannot be made (here the file went away behind the window's back) is not shown
// as done: a message names the file and the reason, and the list shows the file as it stands.
TEST(MenuWindowRewrite, AFailedRewriteSaysSoAndTheListFollowsTheFile) {
  struct Case {
    const char* name;
    bool lunchGone;  // LUNCH.MNU taken away before the action, else SUPPER.MNU
    std::function<void(MenuFixture&, MenuWindow* lunch, MenuWindow* supper)> act;
  };
  const Case cases[] = {
      {"remove", true,
       [](MenuFixture& f, MenuWindow* lunch, MenuWindow*) {
         lunch->recipeList()->selectedItem = lunch->recipeList()->Item(2);
         f.Click(lunch->x1 + 200, lunch->y2 - 25);
       }},
      {"reorder", true,
       [](MenuFixture& f, MenuWindow* lunch, MenuWindow*) {
         const RecipeList& l = *lunch->recipeList();
         f.Hold(l.x1 + 30, MenusFixture::RowY(l.y1, 0));
         f.MoveTo(l.x1 + 30, MenusFixture::RowY(l.y1, 2));
         f.Release();
       }},
      {"copy", false,
       [](MenuFixture& f, MenuWindow* lunch, MenuWindow* supper) {
         const RecipeList& l = *lunch->recipeList();
         const RecipeList& sl = *supper->recipeList();
         f.Hold(l.x1 + 30, MenusFixture::RowY(l.y1, 2));
         f.MoveTo(sl.x1 + 40, MenusFixture::RowY(sl.y1, 0));
         f.Release();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuFixture f;
    MenuWindow* supper = f.OpenMenu("SUPPER.MNU", "supper", 400, 340);
    MenuWindow* lunch = f.OpenMenu("LUNCH.MNU", "lunch");
    const std::string gone = f.Path(c.lunchGone ? "LUNCH.MNU" : "SUPPER.MNU");
    ASSERT_EQ(::unlink(gone.c_str()), 0);
    c.act(f, lunch, supper);
    test_support::SeenMessage seen;
    test_support::LookAtMessage(f.backend, f.desktop, seen);
    f.Run();
    EXPECT_EQ(seen, (test_support::SeenMessage{"menu not changed", gone, "No such file or directory"}));
    EXPECT_FALSE(test_support::Exists(gone));
    EXPECT_EQ((c.lunchGone ? lunch : supper)->recipeList()->count, 0);
    if (c.lunchGone) EXPECT_TRUE(f.Holds("SUPPER.MNU", "supper", {7, 8}));
    else EXPECT_TRUE(f.Holds("LUNCH.MNU", "lunch", {1, 2, 3, 4, 5}));
  }
}

TEST(MenuWindowPrint, ThePrintedBlockGoesToThePortAndNotReadyShowsTheBox) {
  MenuFixture f;
  test_support::WriteFile(f.Path("PLUMO.DRC"), std::string(1030, ' ') + "Bread\r\nBu");
  // Recipe 3's text is at offset 1030, 10 bytes long.
  const std::string out = f.Path("printed.txt");
  ::setenv("PLUMO_LPT2", out.c_str(), 1);
  f.desktop.options.printerPort = 2;
  MenuWindow* w = f.OpenMenu("LUNCH.MNU", "lunch");
  w->recipeList()->selectedItem = w->recipeList()->Item(2);
  f.backend.Key('p');
  f.Run();
  EXPECT_EQ(test_support::ReadFile(out), "     title: Recipe 3\r\ncategories: cat3\r\nBread\r\n");
  // The lamp is out again.
  EXPECT_EQ(f.Shown(w->x1 + 273 + 11, w->y2 - 35 + 9), ui::kFace);
  // A parallel port that cannot be opened is not ready: the box, and nothing printed.
  ::setenv("PLUMO_LPT2", f.Path("no such dir/lp").c_str(), 1);
  // The "r" after "P" goes to the box (which ignores it), not to the menu window's "remove".
  f.backend.Key('P').Wait(3).Key('r').Wait(3);
  f.Run();
  EXPECT_EQ(f.Numbers("LUNCH.MNU"), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(f.desktop.topWindow, w);  // the box was answered and destroyed
  // A command that fails is a failed print: a box that says so, and the program goes on.
  ::setenv("PLUMO_LPT2", "|exit 1", 1);
  std::string boxLine;
  f.backend.Key('p').Wait(3).Call(WaitForPrintCommand).Wait(3).Call([&] {
    if (auto* box = dynamic_cast<ui::MessageBox*>(f.desktop.topWindow)) boxLine = box->line1;
  });
  f.backend.Key('r').Wait(3);
  f.Run();
  EXPECT_EQ(boxLine, "print command failed: status 1");
  EXPECT_EQ(f.Numbers("LUNCH.MNU"), (std::vector<int>{1, 2, 3, 4, 5}));
  // A working command: no box, so the "r" removes the selected recipe.
  const std::string piped = f.Path("piped.txt");
  ::setenv("PLUMO_LPT2", ("|cat > '" + piped + "'").c_str(), 1);
  f.backend.Key('p').Wait(3).Call(WaitForPrintCommand).Wait(3).Key('r').Wait(3);
  f.Run();
  EXPECT_EQ(test_support::ReadFile(piped), "     title: Recipe 3\r\ncategories: cat3\r\nBread\r\n");
  EXPECT_EQ(f.Numbers("LUNCH.MNU"), (std::vector<int>{1, 2, 4, 5}));
  EXPECT_EQ(test_support::ReadFile(out), "     title: Recipe 3\r\ncategories: cat3\r\nBread\r\n");
  ::unsetenv("PLUMO_LPT2");
}

}  // namespace
}  // namespace plumo::menus::testing
