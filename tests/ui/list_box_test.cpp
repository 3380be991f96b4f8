// List controls: item operations and their chain, hit-testing, drawing, the drag and pick
// presses with their drop codes and auto-scroll, and the key variants.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "control_fixture.h"

namespace plumo::ui::testing {
namespace {

// Walks the next pointers and never asks for an item by number, so it shows the chain alone;
// ExpectConsistent ties the chain to the numbering.
std::vector<std::string> Texts(const ListBox& list) {
  std::vector<std::string> v;
  for (ListItem* i = list.firstItem; i != nullptr; i = i->next) v.push_back(i->text);
  return v;
}

// The chain and the numbering agree, and count matches.
void ExpectConsistent(const ListBox& list) {
  // Item and IndexOf count from 0 and must be inverses along the chain. A failing ASSERT leaves
  // just this helper, not the calling test, so a caller that must stop has to ask for the failure
  // itself.
  int n = 0;
  for (ListItem* i = list.firstItem; i != nullptr; i = i->next, ++n) {
    ASSERT_EQ(list.Item(n), i) << n;
    ASSERT_EQ(list.IndexOf(i), n) << n;
  }
  EXPECT_EQ(n, list.count);
}

// k is a shown row, not an item index. Baselines are 14 pixels apart, so row 0 has y1 + 20 and row
// 5 has y1 + 90. The eight lines up to the baseline are searched over six 8-pixel character cells,
// the length of "item 1".
bool RowHasColour(const DesktopFixture& f, const ListBox& l, int k, int colour) {
  const int base = l.y1 + 20 + 14 * k;
  for (int y = base - 7; y <= base; ++y)
    for (int x = l.x1 + 12; x < l.x1 + 12 + 8 * 6; ++x)
      if (f.Shown(x, y) == colour) return true;
  return false;
}

// Positions count from 1 and name the place the new item takes, pushing the old holder down.
// Anything outside 1..count appends, so 0 serves as the usual way to add at the end.
TEST(ListItems, AddItemPlacesByPosition) {
  struct Case {
    int position;
    std::vector<std::string> want;
  } cases[] = {
      {1, {"new", "item 1", "item 2", "item 3"}},
      {2, {"item 1", "new", "item 2", "item 3"}},
      {3, {"item 1", "item 2", "new", "item 3"}},
      {4, {"item 1", "item 2", "item 3", "new"}},  // one past the end appends
      {0, {"item 1", "item 2", "item 3", "new"}},
      {99, {"item 1", "item 2", "item 3", "new"}},
  };
  for (const Case& c : cases) {
    ListFixture f;
    ListWindow* w = f.Make(3);
    ListItem* item = w->list->AddItem(c.position, "new", "second", 42);
    EXPECT_EQ(Texts(*w->list), c.want) << "position " << c.position;
    EXPECT_EQ(item->secondText, "second");
    EXPECT_EQ(item->data, 42);
    ExpectConsistent(*w->list);
  }
}

TEST(ListItems, AppendingToALongListShowsTheNewItemInTheLastRow) {
  ListFixture f;
  ListWindow* w = f.Make(10);
  EXPECT_EQ(w->list->topRow, 0);
  w->list->AddItem(0, "eleven", "", 0);
  EXPECT_EQ(w->list->count, 11);
  // Six rows are shown, so the largest top row is 11 - 6 = 5 and the new item, index 10, stands in
  // row 5. The bar's thumb is then at the end of its travel.
  EXPECT_EQ(w->list->topRow, 5);
  EXPECT_EQ(w->RowText(5), "eleven");
  EXPECT_EQ(w->vbar->thumb, w->vbar->travel);
  // Inserting in the middle keeps the top row.
  w->list->topRow = 2;
  w->list->AddItem(3, "middle", "", 0);
  EXPECT_EQ(w->list->topRow, 2);
}

// The new item goes directly behind the given one, so "b", added after "c" but behind a, ends up
// between them. The pointers a and c stay usable while other items are inserted.
TEST(ListItems, AppendItemInsertsAfterTheGivenItemWithoutDrawing) {
  ListFixture f;
  ListWindow* w = f.Make(0);
  ListItem* a = w->list->AppendItem("a", "", nullptr);
  ListItem* c = w->list->AppendItem("c", "", a);
  w->list->AppendItem("b", "", a);
  w->list->AppendItem("d", "", c);
  EXPECT_EQ(Texts(*w->list), (std::vector<std::string>{"a", "b", "c", "d"}));
  ExpectConsistent(*w->list);
}

TEST(ListItems, RemoveAndClearFreeItemsAndForgetTheSelection) {
  ListFixture f;
  ListWindow* w = f.Make(10);
  ListBox& l = *w->list;
  // 4 is the last possible top row for ten items in six rows. Removing one leaves 9 - 6 = 3, which
  // forces the clamp checked below.
  l.topRow = 4;
  l.selectedItem = l.Item(2);
  l.RemoveItem(l.Item(9));
  EXPECT_EQ(l.count, 9);
  // The selection is dropped although the selected item, index 2, was not the one removed.
  EXPECT_EQ(l.selectedItem, nullptr);
  EXPECT_EQ(l.topRow, 3);  // clamped by the bar's recalculation
  ExpectConsistent(l);
  // Removing the first item is a case of its own: firstItem has to pass to its successor.
  l.RemoveItem(l.Item(0));
  EXPECT_EQ(l.firstItem->text, "item 2");
  ExpectConsistent(l);
  l.selectedItem = l.Item(0);
  l.ClearItems();
  EXPECT_EQ(l.count, 0);
  EXPECT_EQ(l.firstItem, nullptr);
  EXPECT_EQ(l.selectedItem, nullptr);
}

TEST(ListItems, SetItemTextsRecalculatesTheLongestText) {
  ListFixture f;
  ListWindow* w = f.Make(3, 103, ListMouse::kDrag, ListKeys::kPlain, true);
  // The length of "item 1" in characters.
  EXPECT_EQ(w->list->longest, 6);
  w->list->SetItemTexts(w->list->Item(1), std::string(40, 'x'), "two");
  // Forty characters are more than the list shows at once, so the horizontal bar's thumb must
  // become shorter than its track.
  EXPECT_EQ(w->list->longest, 40);
  EXPECT_EQ(w->list->Item(1)->secondText, "two");
  EXPECT_LT(w->hbar->thumbLength, w->hbar->TrackLength());
}

// The target is the position the item holds after the move, counted from 1: item 1 moved to 3
// stands behind items 2 and 3. A target past the end, such as 20, means the last place. In that
// case the list follows by a single row, from 0 to 1, while a top row already at its limit of 8 -
// 6 = 2 stays.
TEST(ListItems, MoveItemRemembersWhereItStoodAndKeepsTheTopRowInRange) {
  struct Case {
    int from, to, top;
    std::vector<std::string> want;
    int wantTop;
  } cases[] = {
      {1, 3, 0, {"item 2", "item 3", "item 1", "item 4", "item 5", "item 6", "item 7", "item 8"}, 0},
      {4, 1, 0, {"item 4", "item 1", "item 2", "item 3", "item 5", "item 6", "item 7", "item 8"}, 0},
      {2, 20, 0, {"item 1", "item 3", "item 4", "item 5", "item 6", "item 7", "item 8", "item 2"}, 1},
      {1, 8, 2, {"item 2", "item 3", "item 4", "item 5", "item 6", "item 7", "item 8", "item 1"}, 2},
  };
  for (const Case& c : cases) {
    ListFixture f;
    ListWindow* w = f.Make(8);
    w->list->topRow = c.top;
    // Item counts from 0 but MoveItem's target and movedFrom count from 1, hence the subtraction
    // for the source alone.
    w->list->MoveItem(w->list->Item(c.from - 1), c.to);
    EXPECT_EQ(Texts(*w->list), c.want) << c.from << " -> " << c.to;
    EXPECT_EQ(w->list->movedFrom, c.from);
    EXPECT_EQ(w->list->topRow, c.wantTop) << c.from << " -> " << c.to;
    ExpectConsistent(*w->list);
  }
}

// The cases sit on the borders. Horizontally x1 + 8 and x2 - 8 still hit and one pixel further out
// misses. Vertically row 0 ends at y1 + 23, row 1 starts at y1 + 24, and row 5 starts at 24 + 4 *
// 14 = 80. With topRow 2 these rows are the items with indexes 2, 3 and 7.
TEST(ListItems, ItemAtFindsTheRowUnderThePointer) {
  ListFixture f;
  ListWindow* w = f.Make(8);
  ListBox& l = *w->list;
  l.topRow = 2;
  struct Case {
    int x, y;
    int wantIndex;  // -1: none
  } cases[] = {
      {l.x1 + 8, l.y1 + 8, 2},     {l.x1 + 20, l.y1 + 23, 2},  {l.x1 + 20, l.y1 + 24, 3},
      {l.x2 - 8, l.y1 + 80, 7},    {l.x1 + 7, l.y1 + 20, -1},  {l.x2 - 7, l.y1 + 20, -1},
      {l.x1 + 20, l.y1 + 7, -1},   {l.x1 + 20, l.y2 - 10, -1},  // row 6: past the last item
  };
  for (const Case& c : cases) {
    // ItemAt takes the pointer from the desktop's fields, so they are set directly and no mouse
    // script is run.
    f.desktop.mouseX = c.x;
    f.desktop.mouseY = c.y;
    const ItemHit hit = l.ItemAt();
    EXPECT_EQ(hit.index, c.wantIndex) << c.x << "," << c.y;
    if (c.wantIndex >= 0) {
      EXPECT_EQ(hit.item, l.Item(c.wantIndex));
      EXPECT_EQ(hit.textX, l.x1 + 12);
      // The baseline belongs to the shown row, so the top row is subtracted: index 3 is row 1, at
      // y1 + 34.
      EXPECT_EQ(hit.baseline, l.y1 + 20 + 14 * (c.wantIndex - 2));
    }
  }
}

TEST(ListDrawing, RowsFrameAndHighlight) {
  ListFixture f;
  ListWindow* w = f.Make(3);
  ListBox& l = *w->list;
  // Raised ring, field background, black text; the rows below the items are background.
  EXPECT_EQ(f.Shown(l.x1, l.y1), kHighlight);
  EXPECT_EQ(f.Shown(l.x2, l.y2), kShadow);
  EXPECT_EQ(f.Shown(l.x1 + 4, l.y1 + 4), kFace);
  EXPECT_TRUE(RowHasColour(f, l, 0, kBlack));
  EXPECT_TRUE(RowHasColour(f, l, 2, kBlack));
  EXPECT_FALSE(RowHasColour(f, l, 3, kBlack));
  EXPECT_FALSE(RowHasColour(f, l, 0, kPink));
  // The key cursor counts items from 1, with 0 for no highlight, so 2 marks the second item, drawn
  // in row 1.
  l.keyCursor = 2;
  l.Draw();
  // Shown reads what has been presented, so the drawing has to be brought to the screen before it
  // is checked.
  f.desktop.PresentScreen();
  EXPECT_TRUE(RowHasColour(f, l, 1, kPink));
  EXPECT_FALSE(RowHasColour(f, l, 1, kBlack));
  EXPECT_FALSE(RowHasColour(f, l, 0, kPink));
}

TEST(ListDrawing, OnlyTheShownColumnsOfATextAreDrawn) {
  ListFixture f;
  ListWindow* w = f.Make(0, 103, ListMouse::kDrag, ListKeys::kPlain, true);
  ListBox& l = *w->list;
  // 62 characters; with two scrolled off at the left 60 remain, far more than fit, so text that is
  // not cut would run into the strip searched below.
  l.AddItem(0, "ab" + std::string(60, 'x'), "", 0);
  l.leftColumn = 2;
  EXPECT_EQ(l.columns, 27);
  l.Draw();
  f.desktop.PresentScreen();
  // Nothing is drawn beyond columns characters: the last text column ends before x2 - 8.
  const int base = l.y1 + 20;
  for (int y = base - 7; y <= base; ++y)
    for (int x = l.x1 + 12 + 8 * 27; x <= l.x2 - 8; ++x) EXPECT_EQ(f.Shown(x, y), kFieldBack);
}

// The array that numbers the items must stay in step with their chain whatever is done to the
// list; a plain vector of texts is the reference.
TEST(ListItems, RandomOperationsKeepChainAndNumberingInStep) {
  ListFixture f;
  ListWindow* w = f.Make(0, 103, ListMouse::kDrag, ListKeys::kPlain, true);
  ListBox& l = *w->list;
  std::vector<std::string> model;
  // The fixed seed, together with the plain modulo in pick, repeats the same sequence of
  // operations on each run, so a failing step number can be reached again.
  std::mt19937 rng(7);
  int serial = 0;
  // Gives 0..n - 1. n must be positive, as a modulo by zero is undefined; the branches below
  // therefore test n before using it bare.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int step = 0; step < 3000; ++step) {
    const int op = pick(10);
    const int n = static_cast<int>(model.size());
    // The serial number makes each text unique, so two swapped items cannot look alike, and the
    // random tail varies the longest text.
    const std::string text = "t" + std::to_string(serial++) + std::string(pick(30), 'x');
    // Of ten draws, five insert and two remove, so the list grows well past the rows shown. While
    // it is empty, the removing, moving and text-changing draws do nothing.
    if (op < 3) {
      const int position = pick(n + 3);  // 0 and past the end append
      l.AddItem(position, text, "", 0);
      if (position == 0 || position > n) model.push_back(text);
      else model.insert(model.begin() + (position - 1), text);
    } else if (op < 5) {
      // With n items this gives -1..n - 1, where -1 stands for a null predecessor. An empty list
      // has no item to name, so it takes -1 directly.
      const int after = n == 0 ? -1 : pick(n + 1) - 1;  // -1: no item given, append
      l.AppendItem(text, "", after < 0 ? nullptr : l.Item(after));
      model.insert(after < 0 ? model.end() : model.begin() + after + 1, text);
    } else if (op < 7 && n > 0) {
      const int index = pick(n);
      l.RemoveItem(l.Item(index));
      model.erase(model.begin() + index);
    } else if (op < 9 && n > 0) {
      const int from = pick(n), to = 1 + pick(n + 2);
      l.MoveItem(l.Item(from), to);
      std::string moved = model[static_cast<size_t>(from)];
      model.erase(model.begin() + from);
      // The item is erased first, so to - 1 indexes the shortened vector. Of five items, moving
      // index 0 to 3 leaves four and inserts before index 2, which makes it the third.
      model.insert(to - 1 >= static_cast<int>(model.size()) ? model.end() : model.begin() + (to - 1),
                   moved);
      EXPECT_EQ(l.movedFrom, from + 1);
    } else if (n > 0) {
      const int index = pick(n);
      l.SetItemTexts(l.Item(index), text, "");
      model[static_cast<size_t>(index)] = text;
    }
    ASSERT_EQ(Texts(l), model) << "step " << step;
    ExpectConsistent(l);
    // ExpectConsistent cannot end this test by its own ASSERT, so the loop stops here at the first
    // broken step instead of working on with a damaged list.
    if (::testing::Test::HasFailure()) return;
    EXPECT_GE(l.topRow, 0);
    EXPECT_LE(l.topRow, std::max(0, l.count - l.rows));
  }
  int longest = 0;
  for (const std::string& t : model) longest = std::max(longest, static_cast<int>(t.size()));
  // The longest text is compared after an explicit recalculation, not after every single
  // operation.
  w->hbar->Recalculate();
  EXPECT_EQ(l.longest, longest);
}

// --- Drag presses ---

TEST(ListDrag, DropCodes) {
  // Pressed and released on its own row an item stays put, and just the click count decides
  // between kNothing and kItemDoubleClick. On another row it moves there: row 1 dropped on row 3
  // becomes position 4. Outside the list the order is kept and the code alone tells of the drop.
  struct Case {
    const char* name;
    int pressRow;
    int dropX, dropRow;  // dropX < 0: left of the window, outside the list
    bool doubleClick;
    EventCode want;
    std::vector<std::string> wantOrder;
  } cases[] = {
      {"own row", 1, 0, 1, false, code::kNothing, {"item 1", "item 2", "item 3", "item 4"}},
      {"own row, double", 1, 0, 1, true, code::kItemDoubleClick,
       {"item 1", "item 2", "item 3", "item 4"}},
      {"two rows lower", 1, 0, 3, false, code::kItemMoved,
       {"item 1", "item 3", "item 4", "item 2"}},
      {"to the top", 2, 0, 0, false, code::kItemMoved, {"item 3", "item 1", "item 2", "item 4"}},
      {"outside", 1, -1, 1, false, code::kDroppedOutside,
       {"item 1", "item 2", "item 3", "item 4"}},
  };
  for (const Case& c : cases) {
    ListFixture f;
    ListWindow* w = f.Make(4);
    const int x = w->list->x1 + 20;
    if (c.doubleClick) {  // a first click arms the double-click detector
      f.Click(x, ListFixture::RowY(w, c.pressRow));
      f.RunScript();
    }
    // The arming click has left answers of its own, which must not be taken for those of the drag.
    w->answers.clear();
    f.Hold(x, ListFixture::RowY(w, c.pressRow));
    f.backend.MoveMouse(c.dropX < 0 ? 5 : x, ListFixture::RowY(w, c.dropRow)).Wait(2);
    f.backend.Release().Wait(2);
    f.RunScript();
    ASSERT_FALSE(w->answers.empty()) << c.name;
    EXPECT_EQ(w->answers.back(), c.want) << c.name;
    EXPECT_EQ(Texts(*w->list), c.wantOrder) << c.name;
    // The selection stays with the pressed item wherever it was dropped, so its text follows from
    // the press row: row 1 gives "item 2".
    EXPECT_EQ(w->list->selectedItem->text, "item " + std::to_string(c.pressRow + 1)) << c.name;
    EXPECT_TRUE(f.PagesEqual()) << c.name;
  }
}

TEST(ListDrag, HeldAtTheLowerEdgeTheListScrollsAndAwayItScrollsBack) {
  ListFixture f;
  ListWindow* w = f.Make(100);
  ListBox& l = *w->list;
  const int x = l.x1 + 20;
  // Held at the lower edge, released there: the list scrolled, the item moves down with it.
  f.Hold(x, ListFixture::RowY(w, 1));
  f.backend.MoveMouse(x, l.y2 - 5).Wait(12).Release().Wait(2);
  f.RunScript();
  // A lower bound, since the number of scroll steps depends on how many readings the wait lasts.
  EXPECT_GE(l.topRow, 5);
  EXPECT_EQ(w->vbar->thumb, w->vbar->ThumbFor(l.topRow));
  EXPECT_EQ(w->answers.back(), code::kItemMoved);
  // The position before the drag, counted from 1: row 1 of the unscrolled list.
  EXPECT_EQ(l.movedFrom, 2);
  // Dropped below the last shown row: the item goes one past it and the list follows it by a row.
  EXPECT_EQ(l.IndexOf(l.selectedItem), l.topRow + 5);
  // Scrolled down, then taken away from the list: the list returns to where it started.
  ListFixture g;
  ListWindow* v = g.Make(100);
  g.Hold(x, ListFixture::RowY(v, 1));
  g.backend.MoveMouse(x, v->list->y2 - 5).Wait(12).MoveMouse(5, v->list->y2 - 5).Wait(4);
  g.backend.Release().Wait(2);
  g.RunScript();
  EXPECT_EQ(v->list->topRow, 0);
  EXPECT_EQ(v->vbar->thumb, 0);
  EXPECT_EQ(v->answers.back(), code::kDroppedOutside);
  EXPECT_TRUE(g.PagesEqual());
}

TEST(ListDrag, TheUpperEdgeScrollsUpAndAShortListNeverScrolls) {
  ListFixture f;
  ListWindow* w = f.Make(100);
  // Starts in the middle so that there is room to scroll upwards.
  w->vbar->ScrollTo(50);
  const int x = w->list->x1 + 20;
  f.Hold(x, ListFixture::RowY(w, 1));
  f.backend.MoveMouse(x, w->list->y1 + 5).Wait(6).Release().Wait(2);
  f.RunScript();
  EXPECT_LT(w->list->topRow, 50);
  ListFixture g;
  // Four items fit into six rows, so the top row has no value but 0 and the edge must have no
  // effect.
  ListWindow* v = g.Make(4);
  g.Hold(x, ListFixture::RowY(v, 1));
  g.backend.MoveMouse(x, v->list->y2 - 5).Wait(6).Release().Wait(2);
  g.RunScript();
  EXPECT_EQ(v->list->topRow, 0);
}

TEST(ListPick, APressHighlightsUntilReleaseAndSelects) {
  ListFixture f;
  ListWindow* w = f.Make(5, 103, ListMouse::kPick);
  // Set beforehand to show that a press takes the key highlight away.
  w->list->keyCursor = 3;
  f.Click(w->list->x1 + 20, ListFixture::RowY(w, 2));
  f.RunScript();
  EXPECT_EQ(w->list->selectedItem, w->list->Item(2));
  EXPECT_EQ(w->list->keyCursor, 0);
  EXPECT_EQ(w->answers.back(), code::kNothing);
  EXPECT_EQ(Texts(*w->list).size(), 5u);
  EXPECT_FALSE(RowHasColour(f, *w->list, 2, kPink));  // drawn plain again after the release
  // A press beside the items selects nothing and leaves the code.
  f.Click(w->list->x1 + 20, ListFixture::RowY(w, 5));
  f.RunScript();
  // Missing the items also gives up the selection made by the click before.
  EXPECT_EQ(w->list->selectedItem, nullptr);
  EXPECT_EQ(w->answers.back(), code::kLeftPress);
}

// --- Keys ---

// Removing the highlighted last item leaves the highlight on the new last row: Enter then
// chooses that item, and an emptied list has no highlight at all.
TEST(ListKeysTest, RemovingItemsKeepsTheKeyCursorOnARowThatExists) {
  // The cursor is a position counted from 1, not tied to an item. Removing index 0 under cursor 3
  // leaves it at 3, where "item 4" now stands. Just when the position no longer exists does it
  // step back: 5 becomes 4 when four items are left, and 1 becomes 0 when the list is empty.
  struct Case {
    const char* name;
    int items, cursor;
    int removeIndex;  // from 0
    int wantCursor;
    const char* wantChosen;  // after Enter; nullptr: nothing selected
  } cases[] = {
      {"the highlighted last item", 5, 5, 4, 4, "item 4"},
      {"an item above the highlight", 5, 3, 0, 3, "item 4"},
      {"an item below the highlight", 5, 2, 4, 2, "item 2"},
      {"the only item", 1, 1, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    ListFixture f;
    ListWindow* w = f.Make(c.items);
    ListBox& l = *w->list;
    l.keyCursor = c.cursor;
    l.RemoveItem(l.Item(c.removeIndex));
    EXPECT_EQ(l.keyCursor, c.wantCursor) << c.name;
    f.backend.Key(keys::kEnter, 0).Wait(1);
    f.RunScript();
    // The emptied list still gets its Enter, but there is no item whose choice could be checked.
    if (c.wantChosen == nullptr) continue;
    EXPECT_EQ(w->answers.back(), code::kItemChosen) << c.name;
    ASSERT_NE(l.selectedItem, nullptr) << c.name;
    EXPECT_EQ(l.selectedItem->text, c.wantChosen) << c.name;
  }
}

TEST(ListKeysTest, TheFirstKeyOnlyHighlightsTheFirstShownRow) {
  ListFixture f;
  ListWindow* w = f.Make(100);
  w->vbar->ScrollTo(10);
  f.backend.Key(0, keys::kScanDown).Wait(1);
  f.RunScript();
  // The first shown row has index 10, which is 11 in the cursor's counting from 1; the top row
  // itself stays.
  EXPECT_EQ(w->list->keyCursor, 11);
  EXPECT_EQ(w->list->topRow, 10);
  // The key that merely brings up the highlight keeps its code, while the next one, which moves
  // it, is answered with kNothing.
  EXPECT_EQ(w->answers.back(), code::kKey);
  EXPECT_TRUE(RowHasColour(f, *w->list, 0, kPink));
  EXPECT_FALSE(RowHasColour(f, *w->list, 1, kPink));
  // The next Down moves the highlight.
  f.backend.Key(0, keys::kScanDown).Wait(1);
  f.RunScript();
  EXPECT_EQ(w->list->keyCursor, 12);
  EXPECT_EQ(w->answers.back(), code::kNothing);
  EXPECT_TRUE(RowHasColour(f, *w->list, 1, kPink));
  EXPECT_FALSE(RowHasColour(f, *w->list, 0, kPink));
}

// With 100 items and six rows the top row ends at 94. The top row moves when the cursor would
// leave the shown rows: cursor 6 under top row 0 is the last of them, so Down gives 7 and top row
// 1. A page is five rows, one less than shown, and both values are clamped: 98 and 93 become 100
// and 94.
TEST(ListKeysTest, CursorKeysMoveTheHighlightAndTheTopRow) {
  struct Case {
    const char* name;
    uint8_t scan;
    int cursor, top;
    int wantCursor, wantTop;
  } cases[] = {
      {"down inside", keys::kScanDown, 3, 0, 4, 0},
      {"down past the last row", keys::kScanDown, 6, 0, 7, 1},
      {"down at the end", keys::kScanDown, 100, 94, 100, 94},
      {"up inside", keys::kScanUp, 5, 2, 4, 2},
      {"up past the first row", keys::kScanUp, 5, 4, 4, 3},
      {"up at the start", keys::kScanUp, 1, 0, 1, 0},
      {"page down", keys::kScanPgDn, 1, 0, 6, 5},
      {"page down at the end", keys::kScanPgDn, 98, 93, 100, 94},
      {"page up", keys::kScanPgUp, 10, 8, 5, 3},
      {"page up at the start", keys::kScanPgUp, 3, 2, 1, 0},
      {"home", keys::kScanHome, 50, 47, 1, 0},
      {"end", keys::kScanEnd, 1, 0, 100, 94},
  };
  for (const Case& c : cases) {
    ListFixture f;
    ListWindow* w = f.Make(100);
    w->list->topRow = c.top;
    // topRow was written directly, so the bar has to be brought into line before the key is
    // handled.
    w->vbar->Recalculate();
    w->list->keyCursor = c.cursor;
    f.backend.Key(0, c.scan).Wait(1);
    f.RunScript();
    EXPECT_EQ(w->list->keyCursor, c.wantCursor) << c.name;
    EXPECT_EQ(w->list->topRow, c.wantTop) << c.name;
    EXPECT_EQ(w->vbar->thumb, w->vbar->ThumbFor(c.wantTop)) << c.name;
    // Holds at either end too, where the key changes nothing but is still used up.
    EXPECT_EQ(w->answers.back(), code::kNothing) << c.name;
  }
}

// The keys act on the top row itself, with the same page of five rows and the same limits: 92 goes
// to 94 and 3 goes to 0.
TEST(ListKeysTest, TheTextVariantScrollsWithoutAKeyCursor) {
  struct Case {
    uint8_t scan;
    int top, wantTop;
  } cases[] = {
      {keys::kScanDown, 0, 1},  {keys::kScanDown, 94, 94}, {keys::kScanUp, 0, 0},
      {keys::kScanUp, 7, 6},    {keys::kScanPgDn, 0, 5},   {keys::kScanPgDn, 92, 94},
      {keys::kScanPgUp, 3, 0},  {keys::kScanHome, 40, 0},  {keys::kScanEnd, 0, 94},
  };
  for (const Case& c : cases) {
    ListFixture f;
    ListWindow* w = f.Make(100, 103, ListMouse::kDrag, ListKeys::kText);
    w->list->topRow = c.top;
    w->vbar->Recalculate();
    f.backend.Key(0, c.scan).Wait(1);
    f.RunScript();
    EXPECT_EQ(w->list->topRow, c.wantTop) << int(c.scan) << " from " << c.top;
    EXPECT_EQ(w->list->keyCursor, 0);
  }
}

// Each pair of variant and key runs in a fresh window. Enter and Space differ most: they choose,
// close, report kListSpace, or in the text variant stay kKey. Left is used up even at column 0,
// where nothing can scroll.
TEST(ListKeysTest, EachVariantAnswersEnterSpaceLeftAndRight) {
  struct Case {
    ListKeys variant;
    const char* name;
    EventCode enter, space, left, right;
    // 0 for the file variant, which answers Right with kListSpace instead of scrolling by a
    // column.
    int leftColumnAfterRight;
  } cases[] = {
      {ListKeys::kPlain, "plain", code::kItemChosen, code::kItemChosen, code::kNothing,
       code::kNothing, 1},
      {ListKeys::kMaintenance, "maintenance", code::kItemChosen, code::kListSpace,
       code::kNothing, code::kNothing, 1},
      {ListKeys::kFile, "file", code::kItemChosen, code::kListSpace, code::kListSpace,
       code::kListSpace, 0},
      {ListKeys::kHistory, "history", code::kClose, code::kClose, code::kNothing,
       code::kNothing, 1},
      {ListKeys::kText, "text", code::kKey, code::kKey, code::kNothing, code::kNothing, 1},
  };
  for (const Case& c : cases) {
    struct Press {
      uint8_t ch, scan;
      EventCode want;
      const char* key;
    } presses[] = {{keys::kEnter, 0, c.enter, "enter"},
                   {' ', 0, c.space, "space"},
                   {0, keys::kScanLeft, c.left, "left"},
                   {0, keys::kScanRight, c.right, "right"}};
    for (const Press& p : presses) {
      ListFixture f;
      ListWindow* w = f.Make(0, 103, ListMouse::kDrag, c.variant, true);
      // Forty characters do not fit the shown width, which gives Right something to scroll. The
      // data value i equals the item's position and identifies the chosen item below.
      for (int i = 1; i <= 10; ++i) w->list->AddItem(0, std::string(40, 'a' + i), "", i);
      // Without a cursor the first cursor key would just highlight a row, so one is set where the
      // variant uses it.
      if (c.variant != ListKeys::kText) w->list->keyCursor = 3;
      f.backend.Key(p.ch, p.scan).Wait(1);
      f.RunScript();
      ASSERT_FALSE(w->answers.empty());
      EXPECT_EQ(w->answers.back(), p.want) << c.name << " " << p.key;
      if (p.want == code::kItemChosen || p.want == code::kClose) {
        ASSERT_NE(w->list->selectedItem, nullptr) << c.name << " " << p.key;
        // Choosing and closing both select the item under the cursor, so data 3 matches the cursor
        // set above.
        EXPECT_EQ(w->list->selectedItem->data, 3) << c.name << " " << p.key;
      }
      if (p.scan == keys::kScanRight) {
        EXPECT_EQ(w->list->leftColumn, c.leftColumnAfterRight) << c.name;
      }
    }
  }
}

}  // namespace
}  // namespace plumo::ui::testing
