// The menus window: its record, the listing at start-up, the three lists in step, new, rename,
// delete and view, the fixed menus found by path, and the catalogue the other lists follow.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "menu_window_fixture.h"
#include "support/message_look.h"
#include "ui/list_box.h"
#include "db/windows/menu_list.h"

namespace plumo::menus::testing {
namespace {

using ui::ListBox;
using ui::ListItem;

// A stand-in for the export or maintenance window: a window holding one menu list that follows
// the catalogue as theirs do.
struct OtherList {
  OtherList(MenusFixture& f, int x) {
    window = f.desktop.Create<ui::testing::PlainWindow>(x, 560, 80, 19, x, 300, 200, 150);
    list = new ListBox(x + 10, x + 190, 320, 440, nullptr);
    window->SetControls(list);
  }
  ui::testing::PlainWindow* window = nullptr;
  ListBox* list = nullptr;
};

struct ListsFixture : MenusFixture {
  ListsFixture() {
    desktop.services.Provide(&catalogue);
    exportFollows = db::ShowMenusInList(catalogue, *exportList.list);
    maintenanceFollows = db::ShowMenusInList(catalogue, *maintenanceList.list);
  }
  // Text and path of every item of a list, for comparing the three lists.
  std::vector<std::pair<std::string, std::string>> Items(const ListBox& l) const {
    std::vector<std::pair<std::string, std::string>> v;
    for (const ListItem* i = l.firstItem; i != nullptr; i = i->next) v.emplace_back(i->text, i->secondText);
    return v;
  }
  void ExpectListsInStep(const MenusWindow& w, const std::vector<std::pair<std::string, std::string>>& want) {
    EXPECT_EQ(Items(*w.menuList()), want);
    EXPECT_EQ(Items(*exportList.list), want);
    EXPECT_EQ(Items(*maintenanceList.list), want);
  }
  MenusWindow* OpenMenus() {
    MenusWindow* w = CreateMenusWindow();
    w->ToggleZoom(true);
    return w;
  }
  ListItem* Select(MenusWindow& w, int index) {
    w.menuList()->selectedItem = w.menuList()->Item(index);
    return w.menuList()->selectedItem;
  }
  // Presses a button of the open menus window at (0, 30): new, rename, view, delete.
  void Button(const MenusWindow& w, int x) { Click(w.x1 + x, w.y2 - 25); }

  db::MenuCatalogue catalogue;
  OtherList exportList{*this, 500};
  OtherList maintenanceList{*this, 600};
  db::MenuCatalogue::Following exportFollows, maintenanceFollows;
};

TEST(MenusWindowRecord, IconOpenPlaceControlsAndLinks) {
  ListsFixture f;
  MenusWindow* w = f.CreateMenusWindow();
  EXPECT_EQ(w->kind, ui::kind::kMenus);
  EXPECT_EQ(w->frameFlags, ui::frame::kZoomBox);
  EXPECT_EQ(ui::testing::Edges(w->rect()), (std::vector<int>{168, 240, 22, 41}));
  EXPECT_EQ(w->openWidth, 351);
  EXPECT_EQ(w->openHeight, 216);
  const ListBox& l = *w->menuList();
  EXPECT_EQ(ui::testing::ListPlace(l), (std::vector<int>{17, 319, 57, 160, 6, 35}));
  EXPECT_EQ(l.mouseVariant, ui::ListMouse::kDrag);
  EXPECT_EQ(w->verticalBar()->x1, 325);
  EXPECT_EQ(w->verticalBar()->y2, 160);
  EXPECT_EQ(w->horizontalBar()->y1, 166);
  EXPECT_EQ(w->horizontalBar()->x2, 319);
  EXPECT_EQ(w->verticalBar()->trackPattern, ui::kDarkBlue);
  EXPECT_EQ(w->verticalBar()->trackBase, ui::kShadow);
  w->ToggleZoom(true);
  EXPECT_EQ(w->rect().x1, 0);
  EXPECT_EQ(w->rect().y1, 30);
  EXPECT_EQ(w->menuList()->y1, 57);
  const ui::NoticeBus& bus = f.desktop.notices;
  const auto listening = [&] {
    return bus.Listeners<ui::MenuAdded>() + bus.Listeners<ui::MenuGone>() + bus.Listeners<ui::MenusChanged>();
  };
  EXPECT_TRUE(listening() == 3 && f.catalogue.Followers() == 3);  // the two other lists and its own
  EXPECT_EQ(&w->catalogue(), &f.catalogue);
  w->Done(true);
  EXPECT_FALSE(listening() > 0 || f.catalogue.Followers() != 2);
  EXPECT_EQ(f.desktop.windows.menus, nullptr);
}

TEST(MenusWindowListing, MenusOnDiskInDirectoryOrderInAllThreeLists) {
  ListsFixture f;
  f.WriteMenu("SEARCH.MNU", "search", Entries({1}));
  f.WriteMenu("B.MNU", "bravo", {});
  f.WriteMenu("A.MNU", "alpha", Entries({2, 3}));
  test_support::WriteFile(f.Path("C.MNU"), MenuBytes("rebuilt", {}).replace(62, 6, "3menu3"));
  test_support::WriteFile(f.Path("NOTES.TXT"), "not a menu");
  test_support::WriteFile(f.Path(".HIDDEN.MNU"), MenuBytes("hidden", {}));
  MenusWindow* w = f.CreateMenusWindow();
  f.ExpectListsInStep(*w, {{"alpha", f.Path("A.MNU")}, {"bravo", f.Path("B.MNU")}, {"search", f.Path("SEARCH.MNU")}});
  EXPECT_EQ(w->menuList()->topRow, 0);
  for (const ListItem* i = w->menuList()->firstItem; i != nullptr; i = i->next) EXPECT_EQ(w->WindowOf(i), nullptr);
  // Without the other windows the menus window lists alone.
  MenusFixture g;
  g.WriteMenu("A.MNU", "alpha", {});
  MenusWindow* alone = g.CreateMenusWindow();
  EXPECT_EQ(alone->menuList()->count, 1);
  // An empty directory: an empty list, and a press on it reaches no button.
  MenusFixture e;
  MenusWindow* empty = e.CreateMenusWindow();
  empty->ToggleZoom(true);
  e.Click(100, 80);
  e.Run();
  EXPECT_EQ(empty->menuList()->count, 0);
}

TEST(MenusWindowPicture, OpenFrameListNamePanelAndButtons) {
  ListsFixture f;
  for (int i = 0; i < 9; ++i) f.WriteMenu("M" + std::to_string(i) + ".MNU", "menu number " + std::to_string(i), {});
  MenusWindow* w = f.OpenMenus();
  f.Select(*w, 2);
  w->BringToFront();
  f.desktop.RedrawAll();
  ASSERT_TRUE(f.backend.Snapshot(Snap("menus_window.png")));
  // The checker of the client area in 13 on 1; the name bar in the field colour.
  EXPECT_EQ(f.Shown(11, 51), (11 + 51) % 2 ? ui::kDarkBlue : ui::kShadow);
  EXPECT_EQ(f.Shown(351 - 28, 246 - 47), ui::kFieldBack);
  // Lamps of "new" and "rename" are out; the four button faces stand at y2 - 35.
  EXPECT_EQ(f.Shown(17 + 11, 246 - 35 + 9), ui::kFace);
  EXPECT_EQ(f.Shown(90 + 11, 246 - 35 + 9), ui::kFace);
  for (int x : {20, 93, 190, 256}) EXPECT_EQ(f.Shown(x, 246 - 34), ui::kHighlight) << x;
}

TEST(MenusWindowNew, ANameMakesItsFileAndAnItemInEachList) {
  ListsFixture f;
  f.WriteMenu("A.MNU", "alpha", {});
  MenusWindow* w = f.OpenMenus();
  f.backend.Key('n').Wait(4).Type("Chicken soup").Key(ui::keys::kEnter);
  f.Run();
  EXPECT_TRUE(f.Bytes("Chickens.MNU") == MenuBytes("Chicken soup", {}));
  // The same first eight characters: the next free MENU counter.
  f.Button(*w, 30);  // "new"
  f.backend.Wait(4).Type("Chicken soups").Key(ui::keys::kEnter);
  f.Run();
  EXPECT_TRUE(f.Bytes("MENU2.MNU") == MenuBytes("Chicken soups", {}));
  // Blank or cancelled: nothing.
  f.backend.Key('N').Wait(4).Type("   ").Key(ui::keys::kEnter);
  f.backend.Key('n').Wait(4).Type("never").Key(ui::keys::kEsc);
  f.Run();
  f.ExpectListsInStep(*w, {{"alpha", f.Path("A.MNU")},
                           {"Chicken soup", f.Path("Chickens.MNU")},
                           {"Chicken soups", f.Path("MENU2.MNU")}});
  EXPECT_FALSE(test_support::Exists(f.Path("never.MNU")));
  // Both lamps are out again.
  EXPECT_EQ(f.Shown(17 + 11, 246 - 35 + 9), ui::kFace);
}

TEST(MenusWindowNew, AUserMenuNamedLikeAFixedMenuGetsAnItemOfItsOwn) {
  ListsFixture f;
  f.WriteMenu("SEARCH.MNU", "search", Entries({1}));
  MenusWindow* w = f.OpenMenus();
  f.backend.Key('n').Wait(4).Type("search").Key(ui::keys::kEnter);
  f.Run();
  ASSERT_EQ(w->menuList()->count, 2);
  const ListItem* mine = w->menuList()->Item(1);
  EXPECT_EQ(mine->text, "search");
  EXPECT_NE(mine->secondText, f.Path("SEARCH.MNU"));
  EXPECT_TRUE(f.Bytes("SEARCH.MNU") == MenuBytes("search", Entries({1})));
  // After a restart both are listed once each.
  f.desktop.Destroy(w);
  MenusWindow* again = f.CreateMenusWindow();
  EXPECT_EQ(again->menuList()->count, 2);
}

TEST(MenusWindowRename, FileHeaderListsAndTheOpenWindowFollow) {
  ListsFixture f;
  f.WriteMenu("LUNCH.MNU", "lunch", Entries({1, 2, 3}));
  MenusWindow* w = f.OpenMenus();
  ListItem* item = f.Select(*w, 0);
  w->ViewMenu();
  MenuWindow* mw = w->WindowOf(item);
  ASSERT_NE(mw, nullptr);
  w->BringToFront();
  f.backend.Key('r').Wait(4).Type("brunch").Key(ui::keys::kEnter);
  f.Run();
  const std::string path = f.Path("brunch.MNU");
  EXPECT_FALSE(test_support::Exists(f.Path("LUNCH.MNU")));
  EXPECT_TRUE(f.Bytes("brunch.MNU") == MenuBytes("brunch", Entries({1, 2, 3})));
  f.ExpectListsInStep(*w, {{"brunch", path}});
  EXPECT_EQ(mw->title, "menu: brunch");
  EXPECT_EQ(mw->path(), path);
  // The window now works on the new file: nothing comes back under the old name.
  mw->recipeList()->selectedItem = mw->recipeList()->Item(0);
  mw->RemoveAction();
  EXPECT_EQ(f.Numbers("brunch.MNU"), (std::vector<int>{2, 3}));
  EXPECT_FALSE(test_support::Exists(f.Path("LUNCH.MNU")));
  // The name left as it is: the old file still exists, so a MENU counter name.
  f.Select(*w, 0);
  w->BringToFront();
  f.Button(*w, 120);  // "rename"
  f.backend.Wait(4).Key(ui::keys::kEnter);
  f.Run();
  EXPECT_TRUE(f.Bytes("MENU2.MNU") == MenuBytes("brunch", Entries({2, 3})));
  EXPECT_FALSE(test_support::Exists(path));
  EXPECT_EQ(mw->path(), f.Path("MENU2.MNU"));
  f.ExpectListsInStep(*w, {{"brunch", f.Path("MENU2.MNU")}});
}

TEST(MenusWindowDelete, FileWindowAndItemsGo) {
  ListsFixture f;
  f.WriteMenu("A.MNU", "alpha", Entries({1}));
  f.WriteMenu("B.MNU", "bravo", Entries({2}));
  MenusWindow* w = f.OpenMenus();
  ListItem* item = f.Select(*w, 0);
  w->ViewMenu();
  ASSERT_NE(w->WindowOf(item), nullptr);
  const int windows = f.desktop.WindowCount();
  w->BringToFront();
  f.backend.Key('d');
  f.Run();
  EXPECT_FALSE(test_support::Exists(f.Path("A.MNU")));
  EXPECT_EQ(f.desktop.WindowCount(), windows - 1);
  f.ExpectListsInStep(*w, {{"bravo", f.Path("B.MNU")}});
  // Without a selection nothing is deleted.
  w->menuList()->selectedItem = nullptr;
  f.Button(*w, 280);
  f.Run();
  EXPECT_TRUE(test_support::Exists(f.Path("B.MNU")));
}

// A menu file that cannot be renamed or deleted is not shown as done: a message names the file and
// the reason, and the three lists show the menu files as they stand. A file already gone is
// deleted without a word.
TEST(MenusWindowFailures, ARenameOrDeleteThatFailsSaysSoAndTheListsFollowTheFiles) {
  struct Case {
    const char* name;
    bool asDirectory;  // A.MNU becomes a folder that cannot be unlinked, else it is removed
    std::string keys;  // typed with the first menu selected
    test_support::SeenMessage seen;
  };
  const Case cases[] = {
      {"rename a menu whose file went", false, "rgamma\r", {"menu not renamed", "", "No such file or directory"}},
      {"delete what is no file", true, "d", {"menu not deleted", "", "Is a directory"}},
      {"delete a menu whose file went", false, "d", {"(no message box)", "", ""}},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    ListsFixture f;
    f.WriteMenu("A.MNU", "alpha", Entries({1}));
    f.WriteMenu("B.MNU", "bravo", Entries({2}));
    MenusWindow* w = f.OpenMenus();
    f.Select(*w, 0);
    ASSERT_EQ(::unlink(f.Path("A.MNU").c_str()), 0);
    if (c.asDirectory) {
      ASSERT_EQ(::mkdir(f.Path("A.MNU").c_str(), 0755), 0);
      test_support::WriteFile(f.Path("A.MNU") + "/x", "x");
    }
    if (c.seen.title != "(no message box)") c.seen.line1 = f.Path("A.MNU");
    w->BringToFront();
    f.backend.Key(c.keys[0]).Wait(4);
    if (c.keys.size() > 1) f.backend.Type(c.keys.substr(1, c.keys.size() - 2)).Key(ui::keys::kEnter);
    test_support::SeenMessage seen;
    test_support::LookAtMessage(f.backend, f.desktop, seen, "", 200);
    f.Run();
    EXPECT_EQ(seen, c.seen);
    EXPECT_FALSE(test_support::Exists(f.Path("gamma.MNU")));
    f.ExpectListsInStep(*w, {{"bravo", f.Path("B.MNU")}});
  }
}

TEST(MenusWindowView, ButtonKeyDoubleClickAndDragOutOpenTheMenu) {
  struct Case {
    const char* name;
    int how;  // 0 button, 1 key, 2 double click, 3 drag out of the list
  };
  for (const Case& c : {Case{"button", 0}, Case{"key", 1}, Case{"double click", 2}, Case{"drag out", 3}}) {
    ListsFixture f;
    f.WriteMenu("A.MNU", "alpha", Entries({1, 2}));
    f.WriteMenu("B.MNU", "bravo", Entries({3}));
    MenusWindow* w = f.OpenMenus();
    const int rowY = MenusFixture::RowY(w->menuList()->y1, 1);
    switch (c.how) {
      case 0: f.Select(*w, 1); f.Button(*w, 200); break;
      case 1: f.Select(*w, 1); f.backend.Key('V'); break;
      case 2: f.Click(60, rowY); f.Click(60, rowY); break;
      default: f.Hold(60, rowY); f.MoveTo(600, 450); f.Release(); break;
    }
    f.Run();
    MenuWindow* mw = w->WindowOf(w->menuList()->Item(1));
    ASSERT_NE(mw, nullptr) << c.name;
    EXPECT_TRUE(mw->IsOpen()) << c.name;
    EXPECT_EQ(mw->title, "menu: bravo") << c.name;
    EXPECT_EQ(f.Texts(*mw->recipeList()), (std::vector<std::string>{"Recipe 3"})) << c.name;
    EXPECT_EQ(w->WindowOfPath(f.Path("B.MNU")), mw) << c.name;
  }
}

TEST(MenusWindowView, AClosedMenuWindowLeavesNoDanglingItemAndOpensAgain) {
  ListsFixture f;
  f.WriteMenu("A.MNU", "alpha", Entries({1, 2}));
  MenusWindow* w = f.OpenMenus();
  ListItem* item = f.Select(*w, 0);
  w->ViewMenu();
  MenuWindow* first = w->WindowOf(item);
  ASSERT_NE(first, nullptr);
  // Its close box.
  f.Click(first->x1 + 7, first->y1 + 8);
  f.Run();
  EXPECT_EQ(w->WindowOf(item), nullptr);
  EXPECT_EQ(w->WindowOfPath(f.Path("A.MNU")), nullptr);
  w->ViewMenu();  // a new window, not the freed one
  MenuWindow* second = w->WindowOf(item);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->IsOpen());
  // Iconised, "view" opens it again; open, it stays as it is.
  second->ToggleZoom(true);
  w->ViewMenu();
  EXPECT_TRUE(second->IsOpen());
  EXPECT_EQ(w->WindowOf(item), second);
}

TEST(MenusWindowView, AMenuTooBigForTheMemoryShowsTheBoxAndStaysClosed) {
  ListsFixture f;
  f.WriteMenu("A.MNU", "alpha", Entries({1, 2, 3, 4, 5, 6}));
  MenusWindow* w = f.OpenMenus();
  ListItem* item = f.Select(*w, 0);
  const int windows = f.desktop.WindowCount();
  w->freeMemory = [] { return uint64_t{kLowMemoryBytes + 100}; };
  // The "d" goes to the box (which ignores it), not to "delete".
  f.backend.Key('v').Wait(3).Key('d').Wait(3);
  f.Run();
  w->freeMemory = nullptr;
  EXPECT_EQ(w->WindowOf(item), nullptr);
  EXPECT_EQ(f.desktop.WindowCount(), windows);
  EXPECT_TRUE(test_support::Exists(f.Path("A.MNU")));
  EXPECT_EQ(w->menuList()->count, 1);
  // With memory back it opens.
  w->ViewMenu();
  ASSERT_NE(w->WindowOf(item), nullptr);
  EXPECT_EQ(w->WindowOf(item)->recipeList()->count, 6);
}

TEST(MenusWindowLinks, FixedMenusByPathReloadTheirOpenWindow) {
  ListsFixture f;
  MenusWindow* w = f.OpenMenus();
  const std::string search = f.Path("SEARCH.MNU");
  f.WriteMenu("SEARCH.MNU", "search", Entries({1}));
  f.desktop.notices.Announce(ui::MenuAdded{"search", search});
  f.desktop.notices.Announce(ui::MenuAdded{"search", search});  // a second search: no second item
  f.ExpectListsInStep(*w, {{"search", search}});
  f.Select(*w, 0);
  w->ViewMenu();
  MenuWindow* mw = w->WindowOf(w->menuList()->Item(0));
  ASSERT_NE(mw, nullptr);
  f.WriteMenu("SEARCH.MNU", "search", Entries({4, 5}));
  f.desktop.notices.Announce(ui::MenuAdded{"search", search});
  EXPECT_EQ(f.Texts(*mw->recipeList()), (std::vector<std::string>{"Recipe 4", "Recipe 5"}));
  // A user's menu of that name at another path is a menu of its own.
  f.WriteMenu("search.MNU", "search", {});
  f.desktop.notices.Announce(ui::MenuAdded{"search", f.Path("search.MNU")});
  EXPECT_EQ(w->menuList()->count, 2);
  // The import menu likewise, by its path.
  f.WriteMenu("IMPORT.MNU", "import", Entries({6}));
  f.desktop.notices.Announce(ui::MenuAdded{"import", f.Path("IMPORT.MNU")});
  f.desktop.notices.Announce(ui::MenuAdded{"import", f.Path("IMPORT.MNU")});
  EXPECT_EQ(w->menuList()->count, 3);
  // Menus changed: every open menu window reads its file again.
  f.WriteMenu("SEARCH.MNU", "search", Entries({7}));
  f.desktop.notices.Announce(ui::MenusChanged{});
  EXPECT_EQ(f.Texts(*mw->recipeList()), (std::vector<std::string>{"Recipe 7"}));
  // A menu gone: the window closes and the items leave all three lists.
  const int windows = f.desktop.WindowCount();
  f.desktop.notices.Announce(ui::MenuGone{search});
  EXPECT_EQ(f.desktop.WindowCount(), windows - 1);
  f.ExpectListsInStep(*w, {{"search", f.Path("search.MNU")}, {"import", f.Path("IMPORT.MNU")}});
  f.desktop.notices.Announce(ui::MenuGone{f.Path("NOPE.MNU")});  // unknown: nothing
  EXPECT_EQ(w->menuList()->count, 2);
}

}  // namespace
}  // namespace plumo::menus::testing
