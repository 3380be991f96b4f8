// A list box following the menu catalogue: filled from it, kept in step with each menu added,
// renamed or removed, told before an item goes, shown at once when its window is the open top
// window, and left alone once the following ends.
#include "db/windows/menu_list.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ui/window_test_support.h"

namespace plumo::db {
namespace {

struct ListFixture : ui::testing::DesktopFixture {
  ListFixture() {
    window = desktop.Create<ui::testing::PlainWindow>(100, 560, 80, 19, 100, 300, 200, 150);
    list = new ui::ListBox(110, 290, 320, 440, nullptr);
    window->SetControls(list);
  }
  std::vector<std::pair<std::string, std::string>> Items() const {
    std::vector<std::pair<std::string, std::string>> v;
    for (const ui::ListItem* i = list->firstItem; i != nullptr; i = i->next) v.emplace_back(i->text, i->secondText);
    return v;
  }
  // The shown pixels of the list's rectangle.
  std::vector<uint8_t> ListPicture() const {
    std::vector<uint8_t> v;
    for (int y = list->y1; y <= list->y2; ++y)
      for (int x = list->x1; x <= list->x2; ++x) v.push_back(Shown(x, y));
    return v;
  }
  MenuCatalogue catalogue;
  ui::testing::PlainWindow* window = nullptr;
  ui::ListBox* list = nullptr;
};

using Items = std::vector<std::pair<std::string, std::string>>;

TEST(MenuList, FilledFromTheCatalogueThenKeptInStep) {
  ListFixture f;
  f.catalogue.Add("alpha", "/p/A.MNU");
  f.catalogue.Add("bravo", "/p/B.MNU");
  std::vector<std::string> told;
  MenuCatalogue::Following following =
      ShowMenusInList(f.catalogue, *f.list, [&](ui::ListItem* item) { told.push_back(item->text); });
  EXPECT_EQ(f.Items(), (Items{{"alpha", "/p/A.MNU"}, {"bravo", "/p/B.MNU"}}));
  f.catalogue.Add("charlie", "/p/C.MNU");
  f.catalogue.Rename("/p/A.MNU", "apple", "/p/APPLE.MNU");
  f.list->selectedItem = MenuItemOfPath(f.list, "/p/B.MNU");
  f.catalogue.Remove("/p/B.MNU");
  EXPECT_EQ(f.Items(), (Items{{"apple", "/p/APPLE.MNU"}, {"charlie", "/p/C.MNU"}}));
  EXPECT_EQ(told, (std::vector<std::string>{"bravo"}));
  EXPECT_EQ(f.list->selectedItem, nullptr);
  EXPECT_EQ(MenuItemOfPath(f.list, "/p/B.MNU"), nullptr);
  EXPECT_EQ(MenuItemOfPath(nullptr, "/p/C.MNU"), nullptr);
  // Once the following ends the list is left as it is.
  following.Reset();
  f.catalogue.Add("delta", "/p/D.MNU");
  f.catalogue.Remove("/p/C.MNU");
  EXPECT_EQ(f.Items(), (Items{{"apple", "/p/APPLE.MNU"}, {"charlie", "/p/C.MNU"}}));
  EXPECT_EQ(f.catalogue.Followers(), 0);
}

TEST(MenuList, AMenuAddedIsShownAtOnceOnlyInTheOpenTopWindow) {
  for (const bool onTop : {true, false}) {
    SCOPED_TRACE(onTop);
    ListFixture f;
    f.window->ToggleZoom(true);
    if (!onTop) f.Open(0, 0, 50, 50);  // another window above it
    f.desktop.RedrawAll();
    MenuCatalogue::Following following = ShowMenusInList(f.catalogue, *f.list);
    const std::vector<uint8_t> before = f.ListPicture();
    f.catalogue.Add("lunch", "/p/LUNCH.MNU");
    EXPECT_EQ(f.ListPicture() != before, onTop);
    EXPECT_EQ(f.list->count, 1);
  }
}

}  // namespace
}  // namespace plumo::db
