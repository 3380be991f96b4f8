// Mouse polling: the double-click detector, held buttons, waiting for release, no mouse.
#include <gtest/gtest.h>

#include <string>

#include "window_test_support.h"

namespace plumo::ui {
namespace {

using testing::DesktopFixture;

// Applies one script step and reads the mouse once (each read of the kit takes one step).
void ReadAfter(DesktopFixture& f) { f.desktop.ReadMouse(); }

TEST(DoubleClick, SecondPressWithinFiveTicksOfTheFirstCompletesIt) {
  struct Case {
    uint32_t gap;  // ticks from the first press to the second
    bool doubleClick;
  };
  for (const Case& c : {Case{0, true}, Case{4, true}, Case{5, true}, Case{6, false}}) {
    SCOPED_TRACE(c.gap);
    DesktopFixture f;
    f.backend.SetTicks(1000);
    f.backend.MoveMouse(10, 10);
    ReadAfter(f);
    f.backend.Press();
    ReadAfter(f);
    EXPECT_TRUE(f.desktop.leftDown);
    EXPECT_FALSE(f.desktop.doubleClick);
    f.backend.Release();
    ReadAfter(f);
    f.backend.SetTicks(1000 + c.gap);
    f.backend.Press();
    ReadAfter(f);
    EXPECT_TRUE(f.desktop.leftDown);
    EXPECT_EQ(f.desktop.doubleClick, c.doubleClick);
    // Held on: the same press again, no longer a double click.
    f.backend.Wait();
    ReadAfter(f);
    EXPECT_TRUE(f.desktop.leftDown);
    EXPECT_FALSE(f.desktop.doubleClick);
  }
}

TEST(DoubleClick, APressAfterADoubleClickStartsANewDetectionAndALateSecondPressIsItsFirst) {
  for (uint32_t secondGap : {2u, 9u}) {
    SCOPED_TRACE(secondGap);
    DesktopFixture f;
    uint32_t t = 500;
    auto click = [&](uint32_t at) {
      f.backend.SetTicks(at);
      f.backend.Press();
      ReadAfter(f);
      const bool dc = f.desktop.doubleClick;
      f.backend.Release();
      ReadAfter(f);
      return dc;
    };
    const bool second = secondGap <= 5;
    EXPECT_FALSE(click(t));
    EXPECT_EQ(click(t + secondGap), second);
    // After a double click the next press arms the detector again; a late second press has
    // armed it itself, so the press after it completes a double click.
    EXPECT_EQ(click(t + secondGap + 1), !second);
    if (second) EXPECT_TRUE(click(t + secondGap + 3));
  }
}

TEST(ReadMouse, ButtonsAndPosition) {
  DesktopFixture f;
  f.backend.MoveMouse(321, 123);
  ReadAfter(f);
  EXPECT_EQ(f.desktop.mouseX, 321);
  EXPECT_EQ(f.desktop.mouseY, 123);
  struct Case {
    int bits;
    bool left, right, middle;
  };
  for (const Case& c : {Case{kit::kLeftButton, true, false, false},
                        Case{kit::kRightButton, false, true, false},
                        Case{kit::kMiddleButton, false, false, true}}) {
    f.backend.Press(c.bits);
    ReadAfter(f);
    EXPECT_EQ(f.desktop.leftDown, c.left);
    EXPECT_EQ(f.desktop.rightDown, c.right);
    EXPECT_EQ(f.desktop.middleDown, c.middle);
    f.backend.Release(c.bits);
    ReadAfter(f);
  }
}

TEST(ReadMouse, WithoutAMouseEveryQueryReportsNoButtonsAtTheOrigin) {
  DesktopFixture f(/*noMouse=*/true);
  EXPECT_FALSE(f.desktop.mousePresent);
  f.backend.MoveMouse(300, 300).Press(kit::kLeftButton | kit::kMiddleButton);
  for (int i = 0; i < 3; ++i) {
    ReadAfter(f);
    EXPECT_FALSE(f.desktop.leftDown || f.desktop.rightDown || f.desktop.middleDown);
    EXPECT_FALSE(f.desktop.doubleClick);
    EXPECT_EQ(f.desktop.mouseX, 0);
    EXPECT_EQ(f.desktop.mouseY, 0);
  }
  f.desktop.WaitButtonUp();  // returns at once
  EXPECT_TRUE(f.desktop.MouseInRect(0, 0, 0, 0));
}

TEST(WaitButtonUp, ReadsUntilNoButtonIsDownKeepingThePositionCurrent) {
  DesktopFixture f;
  f.backend.MoveMouse(50, 50).Press();
  ReadAfter(f);
  ReadAfter(f);
  ASSERT_TRUE(f.desktop.leftDown);
  f.backend.Wait(3).MoveMouse(60, 70).Release(kit::kLeftButton);
  f.desktop.WaitButtonUp();
  EXPECT_FALSE(f.desktop.leftDown);
  EXPECT_EQ(f.desktop.mouseX, 60);
  EXPECT_EQ(f.desktop.mouseY, 70);
  EXPECT_TRUE(f.backend.ScriptExhausted());
}

TEST(MouseInRect, BoundsIncluded) {
  DesktopFixture f;
  f.backend.MoveMouse(10, 20);
  ReadAfter(f);
  EXPECT_TRUE(f.desktop.MouseInRect(10, 10, 20, 20));
  EXPECT_TRUE(f.desktop.MouseInRect(0, 10, 0, 20));
  EXPECT_FALSE(f.desktop.MouseInRect(11, 30, 0, 30));
  EXPECT_FALSE(f.desktop.MouseInRect(0, 30, 21, 30));
}

TEST(FlushKeys, EmptiesTheQueue) {
  DesktopFixture f;
  f.kit.PushKey({'a', 0});
  f.kit.PushKey({0, 0x3B});
  f.desktop.FlushKeys();
  EXPECT_FALSE(f.desktop.ReadKeyIfWaiting());
}

TEST(FlushKeys, KeysTypedAfterTheFlushAreKept) {
  DesktopFixture f;
  f.kit.PushKey({'a', 0});
  // 'b' arrives with the flush's look at the keyboard; 'c' and 'd' come after it.
  f.backend.Key('b').Key('c').Key('d');
  f.desktop.FlushKeys();
  std::string read;
  for (int i = 0; i < 4; ++i) {
    if (f.desktop.ReadKeyIfWaiting()) read += static_cast<char>(f.desktop.keyChar);
  }
  EXPECT_EQ(read, "cd");
}

TEST(PointerShape, ScreenMaskIsTheComplementOfTheCursorMask) {
  DesktopFixture f;
  for (int shape = 1; shape <= 3; ++shape) {
    SetPointerShape(f.kit, shape);
    const auto& m = f.kit.pointer().masks;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(uint16_t(m[i] ^ m[16 + i]), 0xFFFF);
  }
  SetPointerShape(f.kit, 2);
  EXPECT_EQ(f.kit.pointer().masks[16 + 7], 0xF83E);
  EXPECT_EQ(f.kit.pointer().hotX, 7);
  SetPointerShape(f.kit, 1);
  EXPECT_EQ(f.kit.pointer().masks[16], 0xC000);
  EXPECT_EQ(f.kit.pointer().hotX, 0);
}

}  // namespace
}  // namespace plumo::ui
