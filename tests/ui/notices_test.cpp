// The notice bus: listeners told in order, subscriptions that end with their holder, listeners
// that come or go while a notice is being told.
#include "ui/notices.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace plumo::ui {
namespace {

TEST(NoticeBus, EachNoticeReachesOnlyItsOwnListenersInOrder) {
  NoticeBus bus;
  std::vector<std::string> heard;
  Subscription a = bus.Subscribe<MenuAdded>([&](const MenuAdded& n) { heard.push_back("a " + n.name + " " + n.path); });
  Subscription b = bus.Subscribe<MenuAdded>([&](const MenuAdded& n) { heard.push_back("b " + n.name); });
  Subscription gone = bus.Subscribe<MenuGone>([&](const MenuGone& n) { heard.push_back("gone " + n.path); });
  Subscription cats = bus.Subscribe<CategoriesChanged>([&](const CategoriesChanged&) { heard.push_back("cats"); });
  bus.Announce(MenuAdded{"search", "/d/SEARCH.MNU"});
  bus.Announce(RecipesChanged{});  // nobody listens: nothing happens
  bus.Announce(MenuGone{"/d/A.MNU"});
  bus.Announce(CategoriesChanged{});
  EXPECT_EQ(heard, (std::vector<std::string>{"a search /d/SEARCH.MNU", "b search", "gone /d/A.MNU", "cats"}));
  EXPECT_EQ(bus.Listeners<MenuAdded>(), 2);
  EXPECT_EQ(bus.Listeners<RecipesChanged>(), 0);
}

TEST(NoticeBus, ASubscriptionEndsWhenItsHolderGoesOrIsReset) {
  NoticeBus bus;
  int told = 0;
  std::optional<Subscription> held;
  held.emplace(bus.Subscribe<MenusChanged>([&](const MenusChanged&) { ++told; }));
  Subscription moved = std::move(*held);
  held.reset();  // the moved-from one ends nothing
  bus.Announce(MenusChanged{});
  EXPECT_EQ(told, 1);
  {
    Subscription other = bus.Subscribe<MenusChanged>([&](const MenusChanged&) { told += 10; });
    bus.Announce(MenusChanged{});
    EXPECT_EQ(told, 12);
  }
  bus.Announce(MenusChanged{});
  EXPECT_EQ(told, 13);
  moved.Reset();
  moved.Reset();  // twice: nothing
  bus.Announce(MenusChanged{});
  EXPECT_EQ(told, 13);
  EXPECT_EQ(bus.Listeners<MenusChanged>(), 0);
}

// A window that closes on a notice may end another's subscription, or its own; one that opens
// on a notice is told from the next notice on.
TEST(NoticeBus, ListenersThatComeOrGoWhileANoticeIsTold) {
  NoticeBus bus;
  std::vector<std::string> heard;
  Subscription second, third, late;
  bool lateMade = false;
  Subscription first = bus.Subscribe<MenuGone>([&](const MenuGone&) {
    heard.push_back("first");
    third.Reset();
    if (!lateMade) {
      lateMade = true;
      late = bus.Subscribe<MenuGone>([&](const MenuGone&) { heard.push_back("late"); });
    }
  });
  second = bus.Subscribe<MenuGone>([&](const MenuGone&) {
    heard.push_back("second");
    second.Reset();  // its own: the closure it runs in stays alive until it returns
  });
  third = bus.Subscribe<MenuGone>([&](const MenuGone&) { heard.push_back("third"); });
  bus.Announce(MenuGone{"/d/A.MNU"});
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "second"}));
  heard.clear();
  bus.Announce(MenuGone{"/d/A.MNU"});
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "late"}));
}

}  // namespace
}  // namespace plumo::ui
