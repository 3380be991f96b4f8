// The search window on the real program, headless: its picture against the layout, searches
// started from the window giving the same SEARCH.MNU as the engine's own run, the histories'
// order, the pop-up lists, stopping a run, a failed run's message, and every byte given back at
// shutdown.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "db/database.h"
#include "e2e/app_harness.h"
#include "exchange/import_engine.h"
#include "exchange/generator/recipe_generator.h"
#include "kit/headless_backend.h"
#include "menus/menu_window.h"
#include "menus/menus_window.h"
#include "search/search_engine.h"
#include "search/windows/bar_watcher.h"
#include "search/windows/history_window.h"
#include "search/windows/search_window.h"
#include "support/files.h"
#include "support/locked.h"
#include "support/message_look.h"
#include "support/redraw_counter.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"
#include "ui/list_box.h"
#include "ui/scroll_bar.h"
#include "ui/palette.h"

namespace plumo::search {
namespace {

using test_support::ReadFile;

constexpr uint8_t kEnter = 13, kEsc = 27;
constexpr uint8_t kScanUp = 0x48;

// Imports `recipes` generated recipes into dir.
void ImportGenerated(const std::string& dir, int recipes, uint64_t seed) {
  test_support::TempDir source("srcin");
  exchange::GeneratorOptions options;
  options.recipes = recipes;
  options.seed = seed;
  test_support::WriteFile(source / "in.txt", exchange::GenerateRecipeText(options));
  exchange::ImportSettings settings = exchange::DefaultImportSettings(dir);
  settings.importFile = source / "in.txt";
  const exchange::ImportResult result = exchange::RunImport(test_support::Locked(dir), settings);
  ASSERT_TRUE(result.failure.Text().empty()) << result.failure.Text();
}

// The real program with its search window open on top.
struct SearchRun : e2e::AppRun {
  explicit SearchRun(int recipes = 0, uint64_t seed = 7) {
    if (recipes > 0) ImportGenerated(dir, recipes, seed);
  }
  SearchRun(std::unique_ptr<kit::HeadlessBackend> backend, int recipes, uint64_t seed) : AppRun(std::move(backend)) {
    ImportGenerated(dir, recipes, seed);
  }
  SearchWindow* Open() { return static_cast<SearchWindow*>(StartWithOnTop(&ui::FixedWindows::search)); }
  // The main loop until the script is used up, then shutdown and the heap check.
  void LoopAndEnd() {
    Loop();
    End();
  }
  // An edit begins by emptying the key buffer: the typing waits for it. The edit reads one key a
  // pass while the script hands out two, so the next steps wait until the typed keys are read.
  kit::HeadlessBackend& Edit(char key, const std::string& text) {
    script().Key(static_cast<uint8_t>(key)).Wait(10).Type(text).Key(kEnter);
    script().Wait(static_cast<int>(text.size()) + 10);
    return script();
  }
};

TEST(SearchWindowStart, IconPlaceIndexCreatedAndCategoriesLoaded) {
  SearchRun run;
  test_support::WriteFile(run.dir + "PLUMO.CAT", "soups\r\nbeef\r\nsoups\r\n");
  ASSERT_TRUE(run.app->StartUp());
  auto* w = static_cast<SearchWindow*>(run.desktop().windows.search);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->kind, ui::kind::kSearch);
  EXPECT_EQ(w->x1, 84);
  EXPECT_EQ(w->y1, 0);
  EXPECT_EQ(w->otherX, 0);
  EXPECT_EQ(w->otherY, 260);
  EXPECT_TRUE(test_support::Exists(run.dir + "PLUMO.IDX"));
  EXPECT_EQ(ReadFile(run.dir + "PLUMO.IDX").size(), 0u);
  // Each new name goes to the front; a repeated one is kept once.
  EXPECT_EQ(w->categoryList.names, (std::deque<std::string>{"beef", "soups"}));
  EXPECT_EQ(w->anyMatch, 1);
  EXPECT_EQ(w->wholeWords, 0);
  run.LoopAndEnd();
}

TEST(SearchWindowPicture, PanelsLampsAndTextsAtTheirPlaces) {
  SearchRun run;
  SearchWindow* w = run.Open();
  w->title = "chicken soup";
  w->anywhere = "rice";
  w->category = "soups";
  run.desktop().RedrawAll();
  const int x1 = w->x1, y1 = w->y1, x2 = w->x2;
  EXPECT_EQ(w->x2 - w->x1, 471);
  EXPECT_EQ(w->y2 - w->y1, 166);
  // Lamps: whole words off (face), any match on (green), start out, stop red.
  EXPECT_EQ(run.Shown(x1 + 17 + 11, y1 + 131 + 9), ui::kFace);
  EXPECT_EQ(run.Shown(x1 + 156 + 11, y1 + 131 + 9), ui::kLampOn);
  EXPECT_EQ(run.Shown(x1 + 279 + 11, y1 + 131 + 9), ui::kFace);
  EXPECT_EQ(run.Shown(x1 + 371 + 11, y1 + 131 + 9), ui::kRed);
  // The list buttons' glyph cells and the field backgrounds of the three panels.
  for (int top : {27, 55, 83}) {
    EXPECT_EQ(run.Shown(x2 - 17 - 10, y1 + top + 9), ui::kFace) << top;
    EXPECT_EQ(run.Shown(x2 - 17 - 30, y1 + top + 10), ui::kFieldBack) << top;
  }
  // The progress panel's inside, where the bar runs.
  EXPECT_EQ(run.Shown(x1 + 30, y1 + 120), ui::kFace);
  // Some text pixel in black within each field's first characters.
  auto anyBlack = [&](int x, int y) {
    for (int dx = 0; dx < 40; ++dx)
      for (int dy = -7; dy <= 0; ++dy)
        if (run.Shown(x + dx, y + dy) == ui::kBlack) return true;
    return false;
  };
  EXPECT_TRUE(anyBlack(x1 + 97, y1 + 44));
  EXPECT_TRUE(anyBlack(x1 + 73, y1 + 72));
  EXPECT_TRUE(anyBlack(x1 + 97, y1 + 100));
  run.Snap("search_window.png");
  run.LoopAndEnd();
}

// The mouse table: the lamps toggle and are repainted, a press on a field edits it, "start" runs.
TEST(SearchWindowMouse, LampsFieldsAndStartByClicks) {
  SearchRun run(60);
  SearchWindow* w = run.Open();
  const int x1 = w->x1, y1 = w->y1;
  run.script()
      .Click(x1 + 60, y1 + 140)  // whole words
      .Wait(5)
      .Click(x1 + 200, y1 + 140)  // any match
      .Wait(5)
      .Click(x1 + 200, y1 + 65)  // the title field
      .Wait(10)
      .Type("Stew")
      .Key(kEnter)
      .Wait(20)  // a press while typed keys still wait would end the edit first
      .Click(x1 + 320, y1 + 140)  // start
      .Wait(5);
  run.Loop();
  EXPECT_EQ(w->wholeWords, 1);
  EXPECT_EQ(w->anyMatch, 0);
  EXPECT_EQ(w->title, "stew");
  EXPECT_EQ(w->titleHistory, (std::deque<std::string>{"stew"}));
  EXPECT_EQ(run.Shown(x1 + 17 + 11, y1 + 131 + 9), ui::kLampOn);
  EXPECT_EQ(run.Shown(x1 + 156 + 11, y1 + 131 + 9), ui::kFace);
  EXPECT_TRUE(test_support::Exists(run.dir + "SEARCH.MNU"));
  run.app->Shutdown();
  EXPECT_EQ(run.app->heapDifference, 0);
}

struct SearchCase {
  const char* name;
  std::string title, category, anywhere;
  bool wholeWords, anyMatch;
};

// The window's keys for the three fields, whole words, any match and start: each in either case.
struct SearchKeys {
  char title, category, anywhere, wholeWords, anyMatch, start;
};

// Copies the database into `copy` (before the heap mark), opens the window, types the case by
// these keys, starts it and runs until the script is used up.
SearchWindow* TypeAndRun(SearchRun& run, const test_support::TempDir& copy, const SearchCase& c, const SearchKeys& k) {
  for (const char* f : {"PLUMO.IDX", "PLUMO.DRC", "PLUMO.CAT"})
    test_support::WriteFile(copy / f, ReadFile(run.dir + f));
  SearchWindow* w = run.Open();
  if (!c.title.empty()) run.Edit(k.title, c.title);
  if (!c.category.empty()) run.Edit(k.category, c.category);
  if (!c.anywhere.empty()) run.Edit(k.anywhere, c.anywhere);
  if (c.wholeWords) run.script().Key(static_cast<uint8_t>(k.wholeWords));
  if (!c.anyMatch) run.script().Key(static_cast<uint8_t>(k.anyMatch));
  run.script().Key(static_cast<uint8_t>(k.start));
  run.Loop();
  return w;
}

// The engine's own run of the case on the copy.
SearchResult EngineSearch(const test_support::TempDir& copy, const SearchCase& c) {
  SearchSettings settings;
  settings.title = c.title;
  settings.category = c.category;
  settings.anywhere = c.anywhere;
  settings.wholeWords = c.wholeWords;
  settings.anyMatch = c.anyMatch;
  return RunSearch(test_support::Recovered(copy.path()), settings);
}

// Types the case into the window by its keys, starts it, and compares SEARCH.MNU with the
// engine's run on a copy of the same database.
TEST(SearchWindowRun, GivesTheEnginesMenuByteForByte) {
  const SearchCase cases[] = {
      {"all empty", "", "", "", false, true},
      {"title any", "Soup", "", "", false, true},
      {"title whole", "soup", "", "", true, true},
      {"title or category", "stew", "desserts", "", false, true},
      {"all phrases anywhere", "", "", "Onion, sugar", false, false},
      {"category only all", "", "main dish", "", false, false},
      {"anywhere whole", "", "", "Butter", true, true},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    SearchRun run(300);
    test_support::TempDir copy("searchcopy");
    SearchWindow* w = TypeAndRun(run, copy, c, {'t', 'C', 'a', 'w', 'M', 's'});
    {  // everything compared is freed again before the heap check
      const SearchResult expected = EngineSearch(copy, c);
      ASSERT_TRUE(expected.ok());
      const std::string got = ReadFile(run.dir + "SEARCH.MNU");
      EXPECT_FALSE(got.empty());
      EXPECT_EQ(got, ReadFile(copy / "SEARCH.MNU"));
      EXPECT_EQ(w->lastMatches, expected.matches);
      // The fields show their text in lower case afterwards.
      EXPECT_EQ(w->title, expected.title);
      EXPECT_EQ(w->anywhere, expected.anywhere);
      EXPECT_EQ(w->wholeWords, c.wholeWords ? 1 : 0);
      EXPECT_EQ(w->anyMatch, c.anyMatch ? 1 : 0);
    }
    run.End();
  }
}

// Real recipes: three files of the recipe corpus imported, then searches typed into the window,
// each giving the engine's own SEARCH.MNU on a copy.
TEST(SearchWindowRun, RealRecipesGiveTheEnginesMenu) {
  const char* env = std::getenv("PLUMO_CORPUS_DIR");
  const std::string corpus = std::string(env != nullptr && *env != 0 ? env : PLUMO_CORPUS_DIR) + "/";
  for (const char* f : {"Chilis.mmf", "Garlic.mmf", "Dips.mmf"})
    if (!test_support::Exists(corpus + f)) GTEST_SKIP() << "the recipe corpus is not at " << corpus;
  const SearchCase cases[] = {
      {"anywhere garlic, whole words", "", "", "garlic", true, true},
      {"title chili or category dips", "chili", "dips", "", false, true},
      {"all of onion, cumin anywhere", "", "", "onion, cumin", false, false},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    SearchRun run;
    for (const char* f : {"Chilis.mmf", "Garlic.mmf", "Dips.mmf"}) {
      exchange::ImportSettings settings = exchange::DefaultImportSettings(run.dir);
      settings.importFile = corpus + f;
      ASSERT_TRUE(exchange::RunImport(test_support::Locked(run.dir), settings).failure.Text().empty());
    }
    test_support::TempDir copy("searchcopy");
    SearchWindow* w = TypeAndRun(run, copy, c, {'t', 'c', 'a', 'W', 'm', 'S'});
    {
      const SearchResult expected = EngineSearch(copy, c);
      ASSERT_TRUE(expected.ok());
      EXPECT_GT(expected.matches, 0);
      EXPECT_EQ(ReadFile(run.dir + "SEARCH.MNU"), ReadFile(copy / "SEARCH.MNU"));
      EXPECT_EQ(w->lastMatches, expected.matches);
    }
    run.End();
  }
}

TEST(SearchWindowHistory, NewestFirstRepeatedTextsOnceReorderingLasts) {
  SearchRun run(50);
  SearchWindow* w = run.Open();
  // Five searches, one a run (a run reads the keys): a text typed again in another case is the
  // same entry.
  for (auto [key, text] : {std::pair{'t', "Soup"}, {'t', "stew"}, {'t', "SOUP"}, {'a', "Onion"},
                           {'t', "pie"}}) {
    run.Edit(key, text).Key('s');
    run.Loop();
  }
  EXPECT_EQ(w->titleHistory, (std::deque<std::string>{"pie", "stew", "soup"}));
  EXPECT_EQ(w->anywhereHistory, (std::deque<std::string>{"onion"}));

  // Drag the third entry onto the first row of the title pop-up: the order lasts.
  const int px = w->x2 - 39, py = w->y1 + 60;
  auto row = [&](int r) { return py + 27 + 17 + 14 * r; };  // the middle of shown row r
  run.script()
      .Click(w->x2 - 30, w->y1 + 60)  // the title field's list button
      .Wait(10)
      .MoveMouse(px + 40, row(2))
      .Press()
      .Wait(1)  // the press is read where it was made
      .MoveMouse(px + 40, row(1))
      .MoveMouse(px + 40, row(0))
      .Release()
      .Key(kEsc);
  run.Loop();
  EXPECT_EQ(w->titleHistory, (std::deque<std::string>{"soup", "pie", "stew"}));
  EXPECT_EQ(w->title, "pie");  // reordering chose nothing

  // A click on the second entry picks it into the field.
  run.script().Click(w->x2 - 30, w->y1 + 60).Wait(10).Click(px + 40, row(1));
  run.Loop();
  EXPECT_EQ(w->title, "pie");
  run.script().Click(w->x2 - 30, w->y1 + 60).Wait(10).Click(px + 40, row(0));
  run.Loop();
  EXPECT_EQ(w->title, "soup");
  EXPECT_EQ(w->titleHistory, (std::deque<std::string>{"soup", "pie", "stew"}));
  run.app->Shutdown();
  EXPECT_EQ(run.app->heapDifference, 0);
}

TEST(SearchWindowPopup, UpAtTheEndOfAnEditHighlightsAndEnterPicks) {
  SearchRun run;
  test_support::WriteFile(run.dir + "PLUMO.CAT", "soups\r\nmain dish\r\nbeef\r\n");
  SearchWindow* w = run.Open();
  EXPECT_EQ(w->categoryList.names, (std::deque<std::string>{"beef", "main dish", "soups"}));
  // Up ends the edit with the text unchanged and opens the list with its first entry lit;
  // Down moves the highlight; Enter picks "main dish".
  w->category = "old";
  run.script().Key('c').Wait(10).Key(0, kScanUp).Wait(10).Key(0, 0x50).Key(kEnter);
  run.Loop();
  EXPECT_EQ(w->category, "main dish");
  // From the list button nothing is lit: the first key only lights the first shown row, so
  // Enter then picks it; Esc before that closes without a choice.
  run.script().Click(w->x2 - 30, w->y1 + 88).Wait(10).Key(kEsc);
  run.Loop();
  EXPECT_EQ(w->category, "main dish");
  run.script().Click(w->x2 - 30, w->y1 + 88).Wait(10).Key(0, 0x50).Key(' ');
  run.Loop();
  EXPECT_EQ(w->category, "beef");
  // The close box: no choice.
  const int px = w->x2 - 39 > 539 ? 539 : w->x2 - 39;
  run.script().Click(w->x2 - 30, w->y1 + 88).Wait(10).Click(px + 7, w->y1 + 88 + 7);
  run.Loop();
  EXPECT_EQ(w->category, "beef");
  run.app->Shutdown();
  EXPECT_EQ(run.app->heapDifference, 0);
}

TEST(SearchWindowPopup, PlacedOnTheScreenScrollKeptAndPictured) {
  SearchRun run;
  std::string cat;
  for (int i = 0; i < 30; ++i) cat += "category number " + std::to_string(100 + i) + "\r\n";
  test_support::WriteFile(run.dir + "PLUMO.CAT", cat);
  SearchWindow* w = run.Open();
  // The window at the right edge: its pop-up is moved back onto the screen.
  w->MoveTo(800 - 472, 600 - 167);
  HistoryWindow* popup = run.desktop().Create<HistoryWindow>(w->x2 - 39, w->y1 + 88,
                                                             w->categoryList.names);
  EXPECT_EQ(popup->kind, ui::kind::kSearchHistory);
  EXPECT_EQ(popup->frameFlags, ui::frame::kCloseBox);
  EXPECT_EQ(popup->x1, 539);
  EXPECT_EQ(popup->y1, 424);
  EXPECT_EQ(popup->x2, 799);
  EXPECT_EQ(popup->y2, 599);
  EXPECT_EQ(popup->list()->x1, 539 + 17);
  EXPECT_EQ(popup->list()->x2, 539 + 228);
  EXPECT_EQ(popup->list()->y2, 424 + 144);
  EXPECT_EQ(popup->verticalBar()->x1, 539 + 234);
  EXPECT_EQ(popup->horizontalBar()->y1, 424 + 150);
  popup->list()->keyCursor = 1;
  run.desktop().RedrawAll();
  bool brownTitle = false;  // the title "history" in colour 12
  for (int x = popup->x1 + 20; x < popup->x2 - 20; ++x)
    for (int y = popup->y1 + 2; y < popup->y1 + 18; ++y) brownTitle |= run.Shown(x, y) == ui::kBrown;
  EXPECT_TRUE(brownTitle);
  run.Snap("search_history_popup.png");
  popup->Done(true);
  // The title history's pop-up from its list button: nothing lit, newest first.
  w->MoveTo(0, 260);
  w->titleHistory = {"chicken soup", "rice, beans", "apple pie"};
  popup = run.desktop().Create<HistoryWindow>(w->x2 - 39, w->y1 + 60, w->titleHistory);
  EXPECT_EQ(popup->x1, w->x2 - 39);
  EXPECT_EQ(popup->y1, w->y1 + 60);
  run.desktop().RedrawAll();
  auto rowColours = [&](int row) {  // the colours of the text on a shown row of the list
    std::set<int> seen;
    const int baseline = popup->list()->y1 + 20 + 14 * row;
    for (int x = popup->list()->x1 + 12; x < popup->list()->x1 + 12 + 8 * 12; ++x)
      for (int y = baseline - 7; y <= baseline; ++y) seen.insert(run.Shown(x, y));
    return seen;
  };
  EXPECT_EQ(rowColours(0), (std::set<int>{ui::kBlack, ui::kFieldBack}));  // nothing lit
  EXPECT_EQ(rowColours(2), (std::set<int>{ui::kBlack, ui::kFieldBack}));
  EXPECT_EQ(rowColours(3), (std::set<int>{ui::kFieldBack}));
  run.Snap("search_title_history_popup.png");
  popup->Done(true);
  w->titleHistory = {};

  // The saved scroll position: kept, and lowered to the last page when the list is shorter.
  w->categoryScroll = 50;
  run.script().Click(w->x2 - 30, w->y1 + 88).Wait(10).Key(kEsc);
  run.Loop();
  EXPECT_EQ(w->categoryScroll, 30 - 7);
  w->titleScroll = -3;
  w->titleHistory = {"a", "b"};
  run.script().Click(w->x2 - 30, w->y1 + 60).Wait(10).Key(kEsc);
  run.Loop();
  EXPECT_EQ(w->titleScroll, 0);
  run.app->Shutdown();
  EXPECT_EQ(run.app->heapDifference, 0);
}

// "p", "P" or the stop button held down stop a run; the partial menu is announced all the same.
TEST(SearchWindowRun, POrTheStopButtonStopsTheRunAndThePartialMenuIsAnnounced) {
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    SearchRun run(400);
    SearchWindow* w = run.Open();
    std::vector<std::string> announced;
    ui::Subscription added = run.desktop().notices.Subscribe<ui::MenuAdded>(
        [&](const ui::MenuAdded& n) { announced.push_back(n.name + "|" + n.path); });
    run.script().Key('s');
    if (way == 0) run.script().Key('p');
    if (way == 1) run.script().Key('P');
    if (way == 2) run.script().MoveMouse(w->x1 + 400, w->y1 + 140).Press().Wait(3).Release();
    run.Loop();
    EXPECT_TRUE(w->lastStopped);
    EXPECT_LT(w->lastExamined, 50);
    EXPECT_EQ(announced, (std::vector<std::string>{"search|" + run.dir + "SEARCH.MNU"}));
    EXPECT_EQ(ReadFile(run.dir + "SEARCH.MNU").size(), 130u * (1 + static_cast<size_t>(w->lastMatches)));
    added.Reset();
    std::vector<std::string>().swap(announced);
    run.app->Shutdown();
    EXPECT_EQ(run.app->heapDifference, 0);
  }
}

// A search with the "search" menu window open: the menu window, told of the new menu, and the
// search window that made it redraw the desktop once between them.
TEST(SearchWindowRun, WithItsMenuWindowOpenASearchRedrawsTheDesktopOnce) {
  SearchRun run(30);
  SearchWindow* w = run.Open();
  run.script().Key('s');
  run.Loop();  // SEARCH.MNU now exists and the menus window lists it
  auto* menusWindow = static_cast<menus::MenusWindow*>(run.desktop().windows.menus);
  ASSERT_NE(menusWindow, nullptr);
  ui::ListItem* item = menusWindow->ItemOfPath(run.dir + "SEARCH.MNU");
  ASSERT_NE(item, nullptr);
  menusWindow->menuList()->selectedItem = item;
  menusWindow->ViewMenu();
  menus::MenuWindow* menuWindow = menusWindow->WindowOf(item);
  ASSERT_NE(menuWindow, nullptr);
  ASSERT_TRUE(menuWindow->IsOpen());
  auto* counter = run.desktop().Create<test_support::RedrawCounter>();
  w->BringToFront();
  run.script().Key('s');
  run.Loop();
  EXPECT_GT(w->lastMatches, 0);
  EXPECT_EQ(counter->fullRedraws, 1);
  run.app->Shutdown();
  EXPECT_EQ(run.app->heapDifference, 0);
}

// A run that cannot write SEARCH.MNU (its temporary file's name is taken by a directory) says
// so in a message box and announces no menu that does not exist.
TEST(SearchWindowRun, AMenuThatCouldNotBeWrittenIsNotAnnounced) {
  SearchRun run(30);
  SearchWindow* w = run.Open();
  std::filesystem::create_directory(run.dir + kSearchTempFile);
  int announced = 0;
  ui::Subscription added =
      run.desktop().notices.Subscribe<ui::MenuAdded>([&](const ui::MenuAdded&) { ++announced; });
  {  // the test's own strings go before the heap check
    test_support::SeenMessage seen;
    run.script().Key('s');
    test_support::LookAtMessage(run.script(), run.desktop(), seen);
    run.Loop();
    EXPECT_EQ(seen, (test_support::SeenMessage{"search failed", run.dir + kSearchTempFile, std::strerror(EISDIR)}));
  }
  EXPECT_FALSE(test_support::Exists(run.dir + "SEARCH.MNU"));
  EXPECT_EQ(announced, 0);
  EXPECT_EQ(w->lastMatches, 0);
  added.Reset();
  std::filesystem::remove(run.dir + kSearchTempFile);
  run.app->Shutdown();
  EXPECT_EQ(run.app->heapDifference, 0);
}

// The ways a run fails.
enum class Fault { kFullDisk, kFolderNotWritable, kTextsNotAFile, kTextsUnreadable };

constexpr uid_t kNobody = 65534;

// Runs as `kNobody` while alive, then as root again.
class AsNobody {
 public:
  AsNobody() : ok_(::setresgid(kNobody, kNobody, 0) == 0 && ::setresuid(kNobody, kNobody, 0) == 0) {}
  ~AsNobody() {
    if (::setresuid(0, 0, 0) != 0 || ::setresgid(0, 0, 0) != 0) std::abort();
  }
  AsNobody(const AsNobody&) = delete;
  AsNobody& operator=(const AsNobody&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

std::vector<std::string> ItemTexts(const ui::ListBox& list) {
  std::vector<std::string> texts;
  for (const ui::ListItem* item = list.firstItem; item != nullptr; item = item->next) texts.push_back(item->text);
  return texts;
}

// What a failed run leaves, worded: the message box, whether SEARCH.MNU kept its bytes, the
// notices of a new menu, and whether the open "search" menu window kept its list and selection.
// A first run makes the menu and its window is opened on it; then the fault, and a second run.
std::string FailedSearch(Fault fault) {
  // The heap check at shutdown counts what was made after start-up: the test's own strings are
  // made before it (the report's room) or freed before the check.
  std::string said;
  said.reserve(512);
  SearchRun run;
  if (fault == Fault::kFullDisk && !test_support::MountSmallDisk(run.dir, 4 << 20)) return test_support::kNoSmallDisk;
  ImportGenerated(run.dir, 30, 7);
  SearchWindow* w = run.Open();
  run.script().Key('s');  // every recipe
  run.Loop();
  std::optional<AsNobody> nobody;
  {
    const std::string menuPath = run.dir + "SEARCH.MNU";
    const std::string before = ReadFile(menuPath);
    auto* menusWindow = static_cast<menus::MenusWindow*>(run.desktop().windows.menus);
    ui::ListItem* item = menusWindow->ItemOfPath(menuPath);
    if (w->lastMatches < 3 || item == nullptr) return "(no first search)";
    menusWindow->menuList()->selectedItem = item;
    menusWindow->ViewMenu();
    menus::MenuWindow* menuWindow = menusWindow->WindowOf(item);
    if (menuWindow == nullptr || !menuWindow->IsOpen()) return "(no menu window)";
    menuWindow->recipeList()->selectedItem = menuWindow->recipeList()->Item(2);
    const std::vector<std::string> shown = ItemTexts(*menuWindow->recipeList());
    w->BringToFront();
    w->anywhere = "a";  // another search, whose menu would differ

    switch (fault) {
      case Fault::kFullDisk: test_support::FillDisk(run.dir + "filler"); break;
      case Fault::kFolderNotWritable:
      case Fault::kTextsUnreadable:
        for (const auto& e : std::filesystem::recursive_directory_iterator(run.dir))
          ::lchown(e.path().c_str(), kNobody, kNobody);
        ::chown(run.dir.c_str(), kNobody, kNobody);
        if (fault == Fault::kFolderNotWritable) ::chmod(run.dir.c_str(), 0555);
        if (fault == Fault::kTextsUnreadable) ::chmod((run.dir + "PLUMO.DRC").c_str(), 0);
        nobody.emplace();
        if (!nobody->ok()) return "(cannot run as nobody)";
        break;
      case Fault::kTextsNotAFile:
        std::filesystem::rename(run.dir + "PLUMO.DRC", run.dir + "DRC.OLD");
        std::filesystem::create_directory(run.dir + "PLUMO.DRC");
        break;
    }
    int announced = 0;
    ui::Subscription added = run.desktop().notices.Subscribe<ui::MenuAdded>([&](const ui::MenuAdded&) { ++announced; });
    test_support::SeenMessage seen;
    run.script().Key('s');
    // The box's picture, from a run as root (another user may not write the snapshots' folder).
    test_support::LookAtMessage(
        run.script(), run.desktop(), seen,
        fault == Fault::kTextsNotAFile ? std::string(PLUMO_SNAPSHOT_DIR) + "/search_window_failed.png" : "");
    run.Loop();
    nobody.reset();
    added.Reset();

    // The program directory's name is the run's own: it is worded "<dir>".
    if (seen.line1.rfind(run.dir, 0) == 0) seen.line1 = "<dir>" + seen.line1.substr(run.dir.size());
    std::ostringstream out;
    out << seen << "\n"
        << (ReadFile(menuPath) == before ? "SEARCH.MNU kept" : "SEARCH.MNU changed") << "\n"
        << announced << " announced\n"
        << (ItemTexts(*menuWindow->recipeList()) == shown && menuWindow->SelectedNumber() == 3 ? "menu window kept"
                                                                                                : "menu window changed")
        << "\n";
    said += out.str();
  }
  ::chmod(run.dir.c_str(), 0700);
  run.app->Shutdown();
  said += "heap " + std::to_string(run.app->heapDifference) + "\n";
  if (fault == Fault::kFullDisk) ::umount2(run.dir.c_str(), MNT_DETACH);  // the folder itself can go
  return said;
}

// A run that fails (a full disk, a folder the user may not write, the text file unreadable or no
// file at all) shows which file and why, keeps the old SEARCH.MNU and tells nobody of it: the open
// "search" menu window still shows the last search's recipes, where the user left it.
TEST(SearchWindowRun, AFailedRunSaysWhyAndLeavesTheLastMenuAsItWas) {
  const struct {
    Fault fault;
    const char* label;
    const char* file;
    int error;
  } cases[] = {
      {Fault::kFullDisk, "full disk", "T SEARCH.MNU", ENOSPC},
      {Fault::kFolderNotWritable, "folder not writable", "T SEARCH.MNU", EACCES},
      {Fault::kTextsUnreadable, "texts unreadable", "PLUMO.DRC", EACCES},
      {Fault::kTextsNotAFile, "texts not a file", "PLUMO.DRC", EISDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const bool needsRoot = c.fault != Fault::kTextsNotAFile;  // a mount or another user
    if (needsRoot && ::geteuid() != 0) {
      std::printf("skipped \"%s\": it needs root\n", c.label);
      continue;
    }
    std::string said;
    if (c.fault == Fault::kFullDisk) {
      const std::optional<std::string> inChild = test_support::InOwnMounts([] { return FailedSearch(Fault::kFullDisk); });
      if (!inChild) {
        std::printf("skipped \"%s\": no mount namespace here\n", c.label);
        continue;
      }
      said = *inChild;
    } else {
      said = FailedSearch(c.fault);
    }
    EXPECT_EQ(said, "[search failed | <dir>" + std::string(c.file) + " | " + std::strerror(c.error) +
                        "]\nSEARCH.MNU kept\n0 announced\nmenu window kept\nheap 0\n");
  }
}

// Closing the program while a search runs: the run goes on to its end and the program ends
// afterwards. Without the automatic Alt-X at the script's end, only the kept request ends it.
// Alt-X (also the desktop window's close) in a pop-up closes it without a choice and is kept, so
// that the main loop ends the program; the keys after it are never read.
TEST(SearchWindowPopup, AltXClosesItAndEndsTheProgram) {
  SearchRun run;
  test_support::WriteFile(run.dir + "PLUMO.CAT", "soups\r\nmain dish\r\nbeef\r\n");
  run.script().SetAltXWhenExhausted(false);
  SearchWindow* w = run.Open();
  run.app->maxPasses = 5000;
  w->category = "old";
  run.script().Click(w->x2 - 30, w->y1 + 88).Wait(10).Key(0, 0x50).Key(0, 0x2D).Wait(10).Key(kEnter);
  run.desktop().eventCode = ui::code::kNothing;
  run.app->MainLoop();
  EXPECT_FALSE(run.app->watchdogFired);
  EXPECT_EQ(w->category, "old");
  EXPECT_EQ(run.desktop().topWindow->kind, ui::kind::kSearch);
  run.app->Shutdown();
  EXPECT_EQ(run.app->heapDifference, 0);
}

TEST(SearchWindowRun, ACloseRequestDuringARunEndsTheProgramAfterIt) {
  SearchRun run(300);
  run.script().SetAltXWhenExhausted(false);
  SearchWindow* w = run.Open();
  run.app->maxPasses = 5000;
  run.script().Key('s').Key(0, 0x2D);
  run.desktop().eventCode = ui::code::kNothing;
  run.app->MainLoop();
  EXPECT_FALSE(run.app->watchdogFired);
  EXPECT_FALSE(w->lastStopped);
  EXPECT_EQ(w->lastExamined, db::CountRecipes(run.dir));
  run.app->Shutdown();
  EXPECT_EQ(run.app->heapDifference, 0);
}

// The bar of a run, seen on the shown page: it runs on its rows from x1 + 27, moves many times
// and is full (x1 + 444) after the last record.
TEST(SearchWindowRun, TheProgressBarIsShownWhileItRuns) {
  auto owned = std::make_unique<test_support::BarWatcher>();
  test_support::BarWatcher& watcher = *owned;
  SearchRun run(std::move(owned), 200, 3);
  SearchWindow* w = run.Open();
  test_support::ExpectTheBarFills(watcher, run, 's', w->x1 + 27, w->y1 + 120, w->x1 + 444);
  run.End();
}

TEST(SearchWindowLinks, FieldsForTheDesktopFileAndCategoryReload) {
  SearchRun run;
  SearchWindow* w = run.Open();
  ASSERT_TRUE(SearchWindowOf(run.desktop()) == w && run.desktop().notices.Listeners<ui::CategoriesChanged>() > 0);
  {  // freed before the heap check
    SearchFields f;
    f.title = std::string(90, 'x');
    f.category = "beef";
    f.anywhere = "rice";
    f.wholeWords = 1;
    f.anyMatch = 0;
    w->SetFields(f);
    EXPECT_EQ(w->title, std::string(80, 'x'));
    const SearchFields back = w->Fields();
    EXPECT_EQ(back.category, "beef");
    EXPECT_EQ(back.anywhere, "rice");
    EXPECT_EQ(back.wholeWords, 1);
    EXPECT_EQ(back.anyMatch, 0);
  }
  test_support::WriteFile(run.dir + "PLUMO.CAT", "pie\r\n");
  run.desktop().notices.Announce(ui::CategoriesChanged{});
  EXPECT_EQ(w->categoryList.names, (std::deque<std::string>{"pie"}));
  run.app->Shutdown();
  EXPECT_EQ(run.app->heapDifference, 0);
  EXPECT_EQ(SearchWindowOf(run.desktop()), nullptr);
}

}  // namespace
}  // namespace plumo::search
