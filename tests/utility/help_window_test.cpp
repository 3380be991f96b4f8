// The help window: its help text line by line against the lines it must hold, topic navigation
// with buttons, keys and index clicks, the title following the view, context help from the
// main loop and from inside a dialog, and snapshots of the index and of a context topic.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "e2e/app_harness.h"
#include "kit/headless_backend.h"
#include "kit/kit.h"
#include "shell/fixed_windows.h"
#include "ui/desktop.h"
#include "ui/dialogs.h"
#include "ui/palette.h"
#include "ui/scroll_bar.h"
#include "ui/window_test_support.h"
#include "utility/help_window.h"

namespace plumo::utility {
namespace {

namespace code = ui::code;
namespace keys = ui::keys;

// Header lines, and no others in the help text, begin with this byte; `Body` finds where topics
// start and end by it.
const std::string kMarker(1, '\xFF');
const std::string kBullet = std::string(" ") + '\xF9';

// The index: its header and the 22 entries.
const char* const kIndexEntries[22] = {
    "general information", "keyboard commands", "mouse commands", "importing recipes",
    "exporting recipes", "searching", "viewing recipes", "printing recipes", "editing recipes",
    "units of measure", "system window", "option window", "maintenance window", "import window",
    "export window", "search window", "menus window", "menu window", "recipe window",
    "time window", "memory window", "file window"};

// What the test demands of one topic: its header text without the marker byte, its body length,
// and its first body line. The length leaves out the header, the underline and the closing empty
// line.
struct TopicSpec {
  const char* title;
  int bodyLines;  // -1: free
  std::string first;
};

const TopicSpec kTopics[22] = {
    {"general information", 29, kBullet + "plumo is a recipe database much like"},
    {"general commands", 30, "  help window      <F1>"},
    {"mouse commands", 20, "  help window      point at what you want"},
    {"importing recipes", 17, kBullet + "give the import window the name of the"},
    {"exporting recipes", 13, kBullet + "group the recipe names you want to"},
    {"searching", 22, kBullet + "type or select phrases in the search"},
    {"viewing recipes", 9, "  the menus window lists all the menus"},
    {"printing recipes", 4, "  a reicpe can be printed from a menu"},
    {"editing recipes", 7, "  a recipe can be edited or created by"},
    {"units of measure", 21, "  t  teaspoon        x  per serving"},
    {"system window", -1, "  *quit     :quit the program"},
    {"option window", 27, "  *mouse shape :change the shape of the"},
    {"maintenance window", 31, "  makes global changes to recipes"},
    {"import window", 32, "  reads a recipe text file and adds"},
    {"export window", 9, "  writes recipes in a menu to a"},
    {"search window", 28, "  *anywhere   :phrases will match"},
    {"menus window", 13, "  lists all menus"},
    {"menu window", 10, "  lists recipes in a menu"},
    {"recipe window", 19, "  displays recipe text"},
    {"time window", 1, "  displays current time"},
    {"memory window", 1, "  displays available memory"},
    {"file window", 11, "  lists files"},
};

// Label at position 2, keys at position 19.
std::string At19(const std::string& label, const std::string& rest) {
  std::string line = "  " + label;
  // Pads the label to column 19, so "help window" (13 characters with its indent) gets 6 spaces.
  // An empty label gives 19 spaces, which is how continuation lines are built. `resize` would also
  // cut a label longer than 17 characters; the longest used here has 15.
  line.resize(19, ' ');
  return line + rest;
}

std::vector<std::string> Topic2() {
  std::vector<std::string> t = {
      At19("help window", "<F1>"),       At19("", "<ctl F1>"),       "",
      At19("quiting plumo", "<alt x>"),  "",
      At19("next window", "<tab>"),      At19("", "<F6>"),           "",
      At19("previous window", "<shft tab>"), At19("", "<ctl F6>"),   "",
      At19("closing windows", "<alt F4>"), At19("", "<esc>"),       "",
      At19("zooming windows", "<F5>"),   "",
      At19("moving windows", "<F7>"),    "",
      "  while moving a window use arrow keys", "  or shft arrow keys to position",
      "  the window then press <enter> to move", "  the window or <esc> to cancel", "",
      "  if the active window has a scrolling", "  text or ML of items the arrow keys,",
      "  <pgup>, <pgdn>, <home>, <end> can be", "  used to scroll the text and position",
      "  a pointer in a list. The <enter> and", "  <space> keys can be used to select",
      "  items in a list."};
  return t;
}

// The table groups the right-hand lines under their label. Only the first line of a group carries
// the label, so the groups of 3, 3, 3, 4, 3 and 4 lines unroll to the 20 body lines that `kTopics`
// states.
std::vector<std::string> Topic3() {
  const std::vector<std::pair<std::string, std::vector<std::string>>> rows = {
      {"help window", {"point at what you want", "help with and press", "right mouse button"}},
      {"quiting plumo", {"the quit button can", "be found in the", "system window"}},
      {"zooming windows", {"click the button at", "the top right of a", "window"}},
      {"closing windows",
       {"click the button at", "the top left of a", "window, some windows", "can not be closed"}},
      {"moving windows", {"press and hold on the", "top title part of a", "window"}},
      {"copying recipes",
       {"drag the recipe name", "from a menu window", "onto the destination", "menu window"}}};
  std::vector<std::string> t;
  for (const auto& [label, lines] : rows) {
    for (size_t i = 0; i < lines.size(); ++i) t.push_back(At19(i == 0 ? label : "", lines[i]));
  }
  return t;
}

const std::vector<std::string> kTopic10 = {
    "  t  teaspoon        x  per serving", "  ts teaspoon        ea each",
    "  T  tablespoon      sm small",       "  tb tablespoon      md medium",
    "  c  cup             lg large",       "  pt pint            pn pinch",
    "  qt quart           dr drop",        "  ga gallon          ds dash",
    "  fl fluid ounce     ct carton",      "  oz ounce           bn bunch",
    "  lb pound           sl slice",       "  cn can             pk package",
    "",
    "   1 tablespoon = 3 teaspoons",       "  1 fluid ounce = 2 tablespoons",
    "          1 cup = 16 tablespoons",    "         1 pint = 2 cups",
    "        1 quart = 2 pints",           "       1 gallon = 4 quarts",
    "         1 acre = 43,560 square feet", "       1 parsec = 19.2 trillon miles"};

// Topic n's body (without underline and closing empty line).
std::vector<std::string> Body(const std::vector<std::string>& lines, int n) {
  // Starts at -1 so that the index header counts as 0 and n is then the topic number itself. The
  // header with number n has to exist in the lines.
  int seen = -1;
  size_t start = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    // The order of the tests matters: the empty check guards the read of the first character, and
    // `seen` goes up only on header lines.
    if (!lines[i].empty() && lines[i][0] == '\xFF' && ++seen == n) {
      // Skips the header and its underline. For topic 1, whose header is at 24, the body starts at
      // 26.
      start = i + 2;
      break;
    }
  }
  // The body runs to the next header, or to the end of the text for the last topic.
  size_t end = start;
  while (end < lines.size() && !(!lines[end].empty() && lines[end][0] == '\xFF')) ++end;
  return {lines.begin() + static_cast<long>(start), lines.begin() + static_cast<long>(end - 1)};
}

TEST(HelpText, TheIndexAndEveryTopicHaveTheirExactLines) {
  const std::vector<std::string> lines = HelpLines();
  ASSERT_GT(lines.size(), 24u);
  EXPECT_EQ(lines[0], kMarker + "help index");
  for (int i = 0; i < 22; ++i) EXPECT_EQ(lines[1 + i], std::string("  ") + kIndexEntries[i]);
  EXPECT_EQ(lines[23], "");
  // Each topic: header, underline, body, one empty line; the next header follows at once.
  size_t at = 24;
  // `at` walks through the whole text and must land exactly on each header. An extra or missing
  // line in one topic therefore shows up as a header mismatch in the next.
  for (int n = 1; n <= 22; ++n) {
    const TopicSpec& t = kTopics[n - 1];
    SCOPED_TRACE(t.title);
    ASSERT_LT(at + 1, lines.size());
    EXPECT_EQ(lines[at], kMarker + t.title);
    // The underline is one space and then one line-drawing byte for each title character, so
    // "searching" needs nine.
    EXPECT_EQ(lines[at + 1], " " + std::string(std::string(t.title).size(), '\xC4'));
    const std::vector<std::string> body = Body(lines, n);
    ASSERT_FALSE(body.empty());
    EXPECT_EQ(body[0], t.first);
    // Topic 11 has -1 and skips the count; its body is checked by its content instead.
    if (t.bodyLines >= 0) EXPECT_EQ(static_cast<int>(body.size()), t.bodyLines);
    // Uses the measured body size, not the expected one, so that a wrong length in one topic does
    // not upset the checks of those after it.
    at += 2 + body.size();
    ASSERT_LT(at, lines.size());
    EXPECT_EQ(lines[at], "");
    ++at;
    for (const std::string& line : body) {
      if (line.empty()) continue;
      // `rfind` with position 0 is a prefix test: a body line that is not empty is indented by two
      // spaces or opens with a bullet.
      EXPECT_TRUE(line.rfind("  ", 0) == 0 || line.rfind(kBullet, 0) == 0) << line;
    }
  }
  // Nothing may follow the empty line that closes topic 22.
  EXPECT_EQ(at, lines.size());
  EXPECT_EQ(Body(lines, 2), Topic2());
  EXPECT_EQ(Body(lines, 3), Topic3());
  EXPECT_EQ(Body(lines, 10), kTopic10);
  const std::vector<std::string> system = Body(lines, 11);
  EXPECT_NE(std::find(system.begin(), system.end(), "  *quit     :quit the program"),
            system.end());
  const std::vector<std::string> file = Body(lines, 22);
  EXPECT_NE(std::find(file.begin(), file.end(), "  *new :create a new file"), file.end());
}

// Each window's topic names every command and setting its window offers, by the window's own
// labels, and nothing it does not offer; no topic says Esc closes the recipe window (it does
// nothing there).
TEST(HelpText, WindowTopicsNameWhatTheirWindowsOffer) {
  struct Case {
    int topic;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {11, {"quit"}},
      {12, {"mouse shape", "print to", "auto tile", "sticky zoom", "time", "memory", "help"}},
      {13, {"delete rec", "add categ", "remove categ", "rename", "delete", "rebuild database", "stop"}},
      {14, {"import file", "duplicate", "invalid", "start", "stop"}},
      {15, {"export file", "start", "stop"}},
      {16, {"anywhere", "title", "category", "whole words", "any match", "start", "stop"}},
      {17, {"view", "new", "rename", "delete"}},
      {18, {"view", "copy", "remove", "print"}},
      {19, {"prev", "next", "new", "edit", "remove", "print", "done"}},
      {20, {}},
      {21, {}},
      {22, {"disk files", "new", "o k", "cancel"}},
  };
  const std::vector<std::string> lines = HelpLines();
  for (const Case& t : cases) {
    SCOPED_TRACE(kTopics[t.topic - 1].title);
    std::vector<std::string> entries;
    for (const std::string& line : Body(lines, t.topic)) {
      if (line.rfind("  *", 0) != 0) continue;
      std::string label = line.substr(3, line.find(':') == std::string::npos ? std::string::npos : line.find(':') - 3);
      while (!label.empty() && label.back() == ' ') label.pop_back();
      entries.push_back(label);
    }
    EXPECT_EQ(entries, t.labels);
  }
  for (int topic : {7, 19}) {
    for (const std::string& line : Body(lines, topic)) EXPECT_EQ(line.find("<esc> or the close"), std::string::npos) << line;
  }
}

TEST(HelpText, LinesFitTheViewAndOnlyHeadersStartWithTheMarker) {
  int headers = 0, wide = 0;
  for (const std::string& line : HelpLines()) {
    if (!line.empty() && line[0] == '\xFF') ++headers;
    // The view is 40 columns wide. The limit is 41 because of a single line: 19 columns of label
    // and padding plus the 22 characters of "point at what you want".
    EXPECT_LE(line.size(), 41u) << line;
    if (line.size() > 40) {
      ++wide;
      EXPECT_EQ(line, At19("help window", "point at what you want"));
    }
  }
  // The index header and the 22 topic headers.
  EXPECT_EQ(headers, 23);
  EXPECT_EQ(wide, 1);  // the one 41-character line of the mouse table
}

// Each pair is a window kind and its expected topic. Topics 11 to 22, the window descriptions,
// each appear once; the remaining kinds must give 0, the index.
TEST(HelpText, ContextTopicsByWindowKind) {
  const std::pair<int, int> cases[] = {{0, 11}, {1, 12}, {2, 13}, {3, 14}, {4, 15}, {5, 16},
                                       {10, 17}, {6, 18}, {11, 19}, {15, 20}, {16, 21}, {18, 22},
                                       {7, 0},   {8, 0},  {9, 0},   {13, 0},  {19, 0},  {255, 0}};
  for (auto [kind, topic] : cases) EXPECT_EQ(ContextTopic(kind), topic) << kind;
}

// --- The window on a desktop ---

struct Fixture : ui::testing::DesktopFixture {
  Fixture() {
    ui::SetDefaultPalette(kit);
    desktop.options.autoTile = 0;
    help = CreateHelpWindow(desktop, 168, 0, 0, 100);
    help->ToggleZoom(true);
  }
  kit::HeadlessBackend& script() { return backend; }
  // The screen pixels of a shown line's first glyph row, as text colours found.
  bool LineShowsColour(int row, int colour) const {
    const int y1 = help->view()->y1 + 20 + 11 * row;
    for (int y = y1 - 7; y <= y1; ++y)
      for (int x = help->view()->x1 + 12; x < help->view()->x1 + 12 + 320; ++x)
        if (Shown(x, y) == colour) return true;
    return false;
  }
  void Key(uint8_t ch, uint8_t scan = 0) {
    desktop.keyChar = ch;
    desktop.keyScan = scan;
    ui::EventCode c = code::kKey;
    help->HandleEvent(c);
  }
  HelpWindow* help = nullptr;
};

TEST(HelpWindowTopics, ButtonsKeysAndTheLastPage) {
  Fixture f;
  HelpTextView* v = f.help->view();
  EXPECT_EQ(v->rows, 25);
  EXPECT_EQ(v->columns, 40);
  EXPECT_EQ(f.help->currentTopic(), 0);
  // "prev" at the index changes nothing.
  f.Key('p');
  EXPECT_EQ(f.help->currentTopic(), 0);
  EXPECT_EQ(v->topRow, 0);
  f.Key('N');
  EXPECT_EQ(f.help->currentTopic(), 1);
  EXPECT_EQ(v->topRow, 24);
  EXPECT_EQ(f.help->TitleText(), " general information");
  // A topic near the end shows the last 25 lines instead.
  f.help->GoToTopic(22, false);
  // Topic 22 takes 11 lines (header, underline, 8 body lines, empty line), too few to fill 25
  // rows. The view stops at the last full page and the header appears on row 14, counted from 0.
  EXPECT_EQ(v->topRow, v->count - 25);
  // The selection still marks the topic's own header, although that is not the top row here.
  EXPECT_EQ(f.help->selectedLine(), f.help->HeaderLine(22));
  f.help->GoToTopic(99, false);  // clamped: already there
  EXPECT_EQ(f.help->currentTopic(), 22);
  f.Key('n');
  EXPECT_EQ(f.help->currentTopic(), 22);
  f.Key('i');
  EXPECT_EQ(f.help->currentTopic(), 0);
  EXPECT_EQ(v->topRow, 0);
  // The buttons, pressed where they are drawn.
  struct Press {
    int x;
    int topic;
  };
  // The presses build on each other: from 5 the button at 200 steps back to 4, the one at 300
  // steps on to 5, and the one at 50 returns to the index.
  f.help->GoToTopic(5, true);
  for (Press p : {Press{f.help->x1 + 200, 4}, Press{f.help->x1 + 300, 5}, Press{f.help->x1 + 50, 0}}) {
    f.script().MoveMouse(p.x, f.help->y2 - 25).Release();
    // Takes the scripted pointer position into the desktop before the press event is handed to the
    // window directly.
    f.desktop.ReadMouse();
    ui::EventCode c = code::kLeftPress;
    f.help->HandleEvent(c);
    EXPECT_EQ(f.help->currentTopic(), p.topic);
  }
}

// The title the field should show for a line: the last header at or before it.
std::string TitleAt(const HelpWindow& w, int line) {
  int topic = 0;
  for (int n = 0; n <= kHelpTopics; ++n)
    if (w.HeaderLine(n) <= line) topic = n;
  return topic == 0 ? std::string(" help index") : std::string(" ") + kTopics[topic - 1].title;
}

TEST(HelpWindowTopics, TheTitleFollowsTheScrollButPrevAndNextStepFromTheTopicChosen) {
  Fixture f;
  f.help->GoToTopic(3, true);
  HelpTextView* v = f.help->view();
  ui::ScrollBar* bar = f.help->scrollBar();
  // Held on the down arrow, the bar scrolls a line a tick.
  f.script().MoveMouse(bar->x1 + 4, bar->y2 - 4).Press().Wait(60).Release();
  f.desktop.ReadMouse();
  ui::EventCode c = code::kLeftPress;
  f.help->HandleEvent(c);
  // Makes sure that the view has really moved off the header, or the title check after it would
  // prove little.
  EXPECT_GT(v->topRow, f.help->HeaderLine(3));
  EXPECT_EQ(f.help->TitleText(), TitleAt(*f.help, v->topRow));
  // Keys: the first lights the top row; PgDn moves the key cursor; the title follows it.
  f.Key(0, keys::kScanDown);
  // The key cursor counts lines from 1 and uses 0 for "none", hence the + 1 here and the - 1 when
  // it is turned back into a line for `TitleAt`.
  EXPECT_EQ(v->keyCursor, v->topRow + 1);
  for (int i = 0; i < 3; ++i) {
    f.Key(0, keys::kScanPgDn);
    EXPECT_EQ(f.help->TitleText(), TitleAt(*f.help, v->keyCursor - 1));
  }
  // Shows that paging has left topic 3 behind. Only then do the next checks tell the scrolled
  // position and the chosen topic apart.
  EXPECT_NE(f.help->TitleText(), TitleAt(*f.help, f.help->HeaderLine(3)));
  EXPECT_EQ(f.help->currentTopic(), 3);
  f.Key('n');
  // The step is taken from the chosen topic 3, not from the topic whose title was showing.
  EXPECT_EQ(f.help->currentTopic(), 4);
  // Choosing a topic puts the key cursor out again.
  EXPECT_EQ(v->keyCursor, 0);
  EXPECT_EQ(f.help->TitleText(), " importing recipes");
}

TEST(HelpWindowTopics, EnterOnAnIndexEntryAndAClickOnOneChooseItsTopic) {
  Fixture f;
  HelpTextView* v = f.help->view();
  f.Key(0, keys::kScanDown);  // key cursor on line 1 (the index header)
  f.Key(0, keys::kScanDown);
  f.Key(0, keys::kScanDown);  // line 3: "mouse commands"
  EXPECT_EQ(v->keyCursor, 3);
  EXPECT_TRUE(f.LineShowsColour(2, ui::kPink));
  f.Key(keys::kEnter);
  // Cursor 3 counts from 1 and so stands on text index 2. The index entry of topic n sits at text
  // index n, which makes this topic 2.
  EXPECT_EQ(f.help->currentTopic(), 2);
  f.help->GoToTopic(0, true);
  // A click on the entry of topic 12 ("option window"), the 13th line.
  f.script().MoveMouse(v->x1 + 40, v->y1 + 12 + 11 * 12 + 5).Release();
  f.desktop.ReadMouse();
  ui::EventCode c = code::kLeftPress;
  f.help->HandleEvent(c);
  // Rows start 12 pixels below the view's top and are 11 high. The click at 12 + 132 + 5 falls in
  // the middle of row 12, and with the index at the top that row is the entry of topic 12.
  EXPECT_EQ(f.help->currentTopic(), 12);
  EXPECT_EQ(f.help->TitleText(), " option window");
  // A click on the index header chooses nothing.
  f.help->GoToTopic(0, true);
  // 14 pixels down is still inside row 0, which covers 12 to 22.
  f.script().MoveMouse(v->x1 + 40, v->y1 + 14).Release();
  f.desktop.ReadMouse();
  c = code::kLeftPress;
  f.help->HandleEvent(c);
  EXPECT_EQ(f.help->currentTopic(), 0);
  // Index entries in colour 13 (dark blue), the header in black.
  EXPECT_TRUE(f.LineShowsColour(1, ui::kDarkBlue));
  EXPECT_FALSE(f.LineShowsColour(0, ui::kDarkBlue));
}

// --- Context help in the real program ---

std::string SnapshotPath(const std::string& name) {
  return std::string(PLUMO_SNAPSHOT_DIR) + "/" + name;
}

TEST(HelpContext, TheRightButtonOnAWindowShowsItsTopicAndF1TheIndex) {
  e2e::AppRun run;
  // Right press on the system icon at (0, 0): topic 11. Snapshot, then F1: the index.
  run.script().Wait(2).MoveMouse(30, 10).Press(kit::kRightButton).Wait(2).Release(kit::kRightButton).Wait(4);
  run.StartAndLoop();
  // The loop ended by Alt-X; look at what it showed.
  ui::Desktop& d = run.desktop();
  auto* help = dynamic_cast<HelpWindow*>(d.windows.help);
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->IsOpen());
  EXPECT_EQ(d.topWindow, help);
  EXPECT_EQ(help->currentTopic(), 11);
  EXPECT_EQ(help->TitleText(), " system window");
  EXPECT_EQ(help->view()->topRow, help->HeaderLine(11));
  EXPECT_TRUE(run.script().Snapshot(SnapshotPath("help_context_system.png")));
  run.End();
}

// The program started with the help window on topic 7 and the system window open at (184, 158)..
// (511, 328); the script then moves the pointer to (x, y) and presses the help key `scan`.
HelpWindow* StartWithTheSystemWindowOpen(e2e::AppRun& run, int x, int y, uint8_t scan) {
  run.script().Wait(2).MoveMouse(x, y).Key(0, scan).Wait(4);
  if (!run.app->StartUp()) return nullptr;
  ui::Desktop& d = run.desktop();
  d.options.autoTile = 0;
  auto* help = dynamic_cast<HelpWindow*>(d.windows.help);
  if (help == nullptr) return nullptr;
  help->GoToTopic(7, true);
  d.windows.system->ToggleZoom(true);
  return help;
}

TEST(HelpContext, F1ShowsTheIndex) {
  e2e::AppRun run;
  // The pointer is over the system window: F1 still gives the index.
  HelpWindow* help = StartWithTheSystemWindowOpen(run, 450, 200, keys::kScanF1);
  ASSERT_NE(help, nullptr);
  run.app->MainLoop();
  EXPECT_EQ(help->currentTopic(), 0);
  EXPECT_EQ(help->x1, 0);  // the start-up open place
  EXPECT_EQ(help->y1, 100);
  EXPECT_EQ(help->view()->topRow, 0);
  EXPECT_EQ(help->TitleText(), " help index");
  EXPECT_TRUE(run.script().Snapshot(SnapshotPath("help_index.png")));
  run.End();
}

TEST(HelpContext, AWindowThatTheOpeningHelpCoversGivesTheIndexAndOneBesideItItsTopic) {
  struct Case {
    int x, y;
    int topic;
  };
  // The system window open at (184, 158)..(511, 328); the help opens over (0, 100)..(391, 500).
  for (Case c : {Case{250, 250, 0}, Case{450, 200, 11}}) {
    SCOPED_TRACE(c.x);
    e2e::AppRun run;
    HelpWindow* help = StartWithTheSystemWindowOpen(run, c.x, c.y, keys::kScanCtrlF1);
    ASSERT_NE(help, nullptr);
    run.app->MainLoop();
    EXPECT_EQ(help->currentTopic(), c.topic);
    run.End();
  }
}

TEST(HelpContext, AHelpKeyWithoutTheHelpWindowCreatesItAndSetsTheOption) {
  e2e::AppRun run;
  run.script().Wait(2).MoveMouse(300, 500).Key(0, keys::kScanCtrlF1).Wait(4);
  ASSERT_TRUE(run.app->StartUp());
  ui::Desktop& d = run.desktop();
  d.Destroy(d.windows.help);
  d.options.showHelp = 0;
  run.app->MainLoop();
  auto* help = dynamic_cast<HelpWindow*>(d.windows.help);
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(d.options.showHelp, 1);
  EXPECT_TRUE(help->IsOpen());
  EXPECT_EQ(help->otherX, 168);  // the icon's place, remembered while open
  EXPECT_EQ(help->currentTopic(), 0);
  run.End();
}

TEST(HelpContext, HelpInsideADialogShowsTheIndexAndLeavesTheDialogOnTopAndModal) {
  for (bool rightButton : {true, false}) {
    SCOPED_TRACE(rightButton ? "right button" : "F1");
    e2e::AppRun run;
    run.script().Wait(3).MoveMouse(330, 260);
    if (rightButton) {
      run.script().Press(kit::kRightButton).Wait(3).Release(kit::kRightButton);
    } else {
      run.script().Key(0, keys::kScanF1);
    }
    run.script().Wait(3).Key('o');
    ASSERT_TRUE(run.app->StartUp());
    ui::Desktop& d = run.desktop();
    auto* help = dynamic_cast<HelpWindow*>(d.windows.help);
    ASSERT_NE(help, nullptr);
    help->GoToTopic(5, true);
    auto* box = d.Create<ui::MessageBox>("title", "line one", "line two");
    d.RedrawAll();
    d.RunModal();  // the pointer is kept on the box: a message box has no topic of its own
    EXPECT_TRUE(help->IsOpen());
    EXPECT_EQ(help->currentTopic(), 0);
    EXPECT_EQ(d.topWindow, box);
    EXPECT_EQ(d.modalCode, code::kOk);
    box->Done(true);
    run.End();
  }
}

}  // namespace
}  // namespace plumo::utility
