/*
 * Checks how keyboard input is translated for the kit. A key press from SDL either becomes a Key,
 * a pair of character code and scan code, or gives nothing. Plain letters and digits give nothing
 * there because they come in as text instead, and that text is reduced from UTF-8 to code page 437
 * bytes. The last test walks the character table behind that reduction from the Unicode side.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kit/key_translation.h"

namespace plumo::kit {
namespace {

// Ctrl with a letter gives the letter's place in the alphabet, so Ctrl-Y is 25, while Alt
// combinations and function keys give code 0 and are told apart by scan code alone. Function keys
// count up from a base for each modifier: plain F1 is 0x3B and F5 is 0x3F, Ctrl-F1 is 0x5E and
// Ctrl-F6 is 0x63.
TEST(KeyTranslation, SdlKeysGiveBiosCodes) {
  struct Case {
    const char* name;
    SDL_Keycode sym;
    uint16_t mod;
    // An empty value means the press must produce no Key, either because the character comes as
    // text or because the key has no code here.
    std::optional<Key> want;
  } cases[] = {
      {"Enter", SDLK_RETURN, KMOD_NONE, Key{13, 0x1C}},
      {"keypad Enter", SDLK_KP_ENTER, KMOD_NONE, Key{13, 0x1C}},
      {"Esc", SDLK_ESCAPE, KMOD_NONE, Key{27, 0x01}},
      {"Backspace", SDLK_BACKSPACE, KMOD_NONE, Key{8, 0x0E}},
      {"Tab", SDLK_TAB, KMOD_NONE, Key{9, 0x0F}},
      {"Shift-Tab", SDLK_TAB, KMOD_LSHIFT, Key{0, 0x0F}},
      {"Alt-Tab", SDLK_TAB, KMOD_LALT, Key{0, 0xA5}},
      {"Ctrl-Y", SDLK_y, KMOD_LCTRL, Key{25, 0x15}},
      {"Ctrl-A", SDLK_a, KMOD_RCTRL, Key{1, 0x1E}},
      {"Ctrl-Z", SDLK_z, KMOD_LCTRL, Key{26, 0x2C}},
      {"Alt-X", SDLK_x, KMOD_LALT, Key{0, 0x2D}},
      {"Alt-Q", SDLK_q, KMOD_RALT, Key{0, 0x10}},
      {"Alt-M", SDLK_m, KMOD_LALT, Key{0, 0x32}},
      {"Alt-1", SDLK_1, KMOD_LALT, Key{0, 0x78}},
      {"Alt-0", SDLK_0, KMOD_LALT, Key{0, 0x81}},
      {"F1", SDLK_F1, KMOD_NONE, Key{0, 0x3B}},
      {"F5", SDLK_F5, KMOD_NONE, Key{0, 0x3F}},
      {"F6", SDLK_F6, KMOD_NONE, Key{0, 0x40}},
      {"F7", SDLK_F7, KMOD_NONE, Key{0, 0x41}},
      {"F10", SDLK_F10, KMOD_NONE, Key{0, 0x44}},
      {"Ctrl-F1", SDLK_F1, KMOD_LCTRL, Key{0, 0x5E}},
      {"Ctrl-F6", SDLK_F6, KMOD_RCTRL, Key{0, 0x63}},
      {"Shift-F1", SDLK_F1, KMOD_LSHIFT, Key{0, 0x54}},
      {"Alt-F4", SDLK_F4, KMOD_LALT, Key{0, 0x6B}},
      {"Alt-F6", SDLK_F6, KMOD_LALT, Key{0, 0x6D}},
      {"Alt-F7", SDLK_F7, KMOD_LALT, Key{0, 0x6E}},
      {"Alt-F8", SDLK_F8, KMOD_LALT, Key{0, 0x6F}},
      {"Alt-F9", SDLK_F9, KMOD_LALT, Key{0, 0x70}},
      {"Alt-F10", SDLK_F10, KMOD_LALT, Key{0, 0x71}},
      {"Home", SDLK_HOME, KMOD_NONE, Key{0, 0x47}},
      {"Up", SDLK_UP, KMOD_NONE, Key{0, 0x48}},
      {"PgUp", SDLK_PAGEUP, KMOD_NONE, Key{0, 0x49}},
      {"Left", SDLK_LEFT, KMOD_NONE, Key{0, 0x4B}},
      {"Right", SDLK_RIGHT, KMOD_NONE, Key{0, 0x4D}},
      {"End", SDLK_END, KMOD_NONE, Key{0, 0x4F}},
      {"Down", SDLK_DOWN, KMOD_NONE, Key{0, 0x50}},
      {"PgDn", SDLK_PAGEDOWN, KMOD_NONE, Key{0, 0x51}},
      {"Ins", SDLK_INSERT, KMOD_NONE, Key{0, 0x52}},
      {"Del", SDLK_DELETE, KMOD_NONE, Key{0, 0x53}},
      {"Shift-Up keeps the scan code", SDLK_UP, KMOD_RSHIFT, Key{0, 0x48}},
      {"Ctrl-Left", SDLK_LEFT, KMOD_LCTRL, Key{0, 0x73}},
      {"keypad 8 without Num Lock", SDLK_KP_8, KMOD_NONE, Key{0, 0x48}},
      {"keypad . without Num Lock", SDLK_KP_PERIOD, KMOD_NONE, Key{0, 0x53}},
      {"keypad 8 with Num Lock: text", SDLK_KP_8, KMOD_NUM, std::nullopt},
      {"plain letter: text", SDLK_a, KMOD_NONE, std::nullopt},
      {"shifted letter: text", SDLK_a, KMOD_LSHIFT, std::nullopt},
      {"Caps Lock letter: text", SDLK_a, KMOD_CAPS, std::nullopt},
      {"space: text", SDLK_SPACE, KMOD_NONE, std::nullopt},
      {"digit: text", SDLK_5, KMOD_NONE, std::nullopt},
      {"bare Shift", SDLK_LSHIFT, KMOD_LSHIFT, std::nullopt},
      {"Print Screen", SDLK_PRINTSCREEN, KMOD_NONE, std::nullopt},
  };
  for (const auto& c : cases) {
    std::optional<Key> got = TranslateKeyDown(c.sym, c.mod);
    // This has to be an ASSERT: it ends the test on a mismatch, so c.want is known to hold a value
    // when it is dereferenced below.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
    if (got) {
      EXPECT_EQ(got->code, c.want->code) << c.name;
      EXPECT_EQ(got->scan, c.want->scan) << c.name;
    }
  }
}

// A character with a CP437 form becomes one byte, and anything else vanishes without a
// placeholder. The bytes C3 A9 are U+00E9 and come out as 0x82.
TEST(KeyTranslation, Utf8TextBecomesCp437) {
  struct Case {
    const char* name;
    std::string in, want;
  } cases[] = {
      {"ascii", "Ab ~", "Ab ~"},
      {"e acute", "\xC3\xA9", "\x82"},
      {"n tilde", "\xC3\xB1", "\xA4"},
      {"u umlaut", "\xC3\xBC", "\x81"},
      {"sharp s and degree", "\xC3\x9F\xC2\xB0", "\xE1\xF8"},
      {"box drawing", "\xE2\x95\x94", "\xC9"},
      {"no CP437 form (euro) dropped", "a\xE2\x82\xAC" "b", "ab"},
      {"emoji dropped", "x\xF0\x9F\x98\x80y", "xy"},
      {"truncated sequence dropped", "a\xC3", "a"},
      {"stray continuation dropped", "\x80z", "z"},
      {"control characters have no text form", "\x01", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToCp437(c.in), c.want) << c.name;
}

TEST(KeyTranslation, EveryHighCp437ByteComesBackFromItsCharacter) {
  // The table is a bijection on 128..255: no two bytes share a character.
  int found = 0;
  // The highest character of the code page, U+25A0, lies below this bound, so the scan meets the
  // whole upper half.
  for (char32_t c = 0x80; c < 0x2600; ++c) {
    int b = Cp437FromUnicode(c);
    if (b >= 128) ++found;
  }
  // Two bytes sharing one character would leave the count at 127 or less.
  EXPECT_EQ(found, 128);
  // Byte 127 has a character too, but the loop above counts from 128, so it is checked by itself.
  EXPECT_EQ(Cp437FromUnicode(0x2302), 127);
  EXPECT_EQ(Cp437FromUnicode(U'A'), 65);
  EXPECT_EQ(Cp437FromUnicode(0x20AC), -1);
}

}  // namespace
}  // namespace plumo::kit
