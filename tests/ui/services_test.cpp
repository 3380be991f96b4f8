// The services the shell gives the windows: found by their type, replaced and withdrawn, and no
// kind lost for want of room.
#include "ui/services.h"

#include <gtest/gtest.h>

namespace plumo::ui {
namespace {

template <int N>
struct Kind {
  int value = N;
};

TEST(Services, EachKindIsFoundByItsTypeUntilWithdrawn) {
  Services s;
  Kind<1> one;
  Kind<2> two, otherTwo;
  const Kind<3> three;
  EXPECT_EQ(s.Find<Kind<1>>(), nullptr);  // none provided: found as none
  s.Provide(&one);
  s.Provide(&two);
  s.Provide(&three);
  EXPECT_EQ(s.Find<Kind<1>>(), &one);
  EXPECT_EQ(s.Find<Kind<2>>(), &two);
  EXPECT_EQ(s.Find<const Kind<3>>(), &three);
  EXPECT_EQ(s.Find<Kind<4>>(), nullptr);
  s.Provide(&otherTwo);  // provided again: the new one replaces the old
  EXPECT_EQ(s.Find<Kind<2>>(), &otherTwo);
  s.Provide<Kind<1>>(nullptr);
  EXPECT_EQ(s.Find<Kind<1>>(), nullptr);
  EXPECT_EQ(s.Find<Kind<2>>(), &otherTwo);
  s.WithdrawAll();
  EXPECT_EQ(s.Find<Kind<2>>(), nullptr);
  EXPECT_EQ(s.Find<const Kind<3>>(), nullptr);
}

// Four kinds provided: the room the services have.
struct FourKinds {
  Kind<1> a;
  Kind<2> b;
  Kind<3> c;
  Kind<4> d;
  void ProvideTo(Services& s) {
    s.Provide(&a);
    s.Provide(&b);
    s.Provide(&c);
    s.Provide(&d);
  }
};

TEST(Services, AWithdrawnKindGivesItsRoomBack) {
  static_assert(Services::kCapacity == 4);
  Services s;
  FourKinds four;
  Kind<5> e;
  four.ProvideTo(s);
  s.Provide<Kind<6>>(nullptr);  // withdrawing a kind never provided takes no room
  s.Provide<Kind<2>>(nullptr);
  s.Provide(&e);
  EXPECT_EQ(s.Find<Kind<1>>(), &four.a);
  EXPECT_EQ(s.Find<Kind<2>>(), nullptr);
  EXPECT_EQ(s.Find<Kind<3>>(), &four.c);
  EXPECT_EQ(s.Find<Kind<4>>(), &four.d);
  EXPECT_EQ(s.Find<Kind<5>>(), &e);
}

TEST(ServicesDeathTest, OneKindMoreThanItsRoomEndsTheProgramSayingSo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Services s;
  FourKinds four;
  Kind<5> e;
  four.ProvideTo(s);
  EXPECT_DEATH(s.Provide(&e), "ui::Services holds 4 kinds; one more was provided");
}

}  // namespace
}  // namespace plumo::ui
