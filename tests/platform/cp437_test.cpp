/*
 * Pins down how code page 437 bytes become Unicode at three levels: whole strings to UTF-8, one
 * code point to its UTF-8 bytes, and one byte to its code point.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace plumo::platform {
namespace {

TEST(Cp437, DecodesToUtf8) {
  struct Case {
    std::string bytes;
    std::string utf8;
  };
  // Literals are closed and reopened where 5, C or e follows an escape, because a hex escape
  // swallows every hex digit after it.
  const Case cases[] = {
      {"Plain ASCII 0-9", "Plain ASCII 0-9"},
      {"Cr\x8ame br\x96l\x82""e", "Crème brûlée"},
      {"Gr\x94\xe1""e", "Größe"},                       // ö ß
      {"\x9c""5 \xf8""C \xae""x\xaf \xab", "£5 °C «x» ½"},
      {"\xc9\xcd\xbb", "╔═╗"},
      {"\xe0\xe3\xea", "απΩ"},
      {"\xff", "\u00a0"},
      // No control character reaches the terminal: an escape shows as its glyph, a tab stays.
      {"a\x1b[31mb", "a←[31mb"},
      {"a\tb", "a\tb"},
      {std::string("a\0b", 3), "a b"},
      {"\x01\x7f", "☺⌂"},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437ToUtf8(c.bytes), c.utf8) << c.bytes;
}

TEST(Cp437, AppendUtf8TakesTheShortestFormAtEachBoundary) {
  struct Case {
    char32_t c;
    std::string utf8;
  };
  const Case cases[] = {
      {0x7F, "\x7f"},
      {0x80, "\xc2\x80"},
      {0x7FF, "\xdf\xbf"},
      {0x800, "\xe0\xa0\x80"},
      {0xFFFD, "\xef\xbf\xbd"},
      {0xFFFF, "\xef\xbf\xbf"},
      {0x10000, "\xf0\x90\x80\x80"},
      {0x1F600, "\xf0\x9f\x98\x80"},
      {0x10FFFF, "\xf4\x8f\xbf\xbf"},
  };
  for (const auto& c : cases) {
    // Starting from "x" shows that the bytes are appended and the earlier text stays.
    std::string out = "x";
    AppendUtf8(c.c, out);
    EXPECT_EQ(out, "x" + c.utf8) << std::hex << static_cast<uint32_t>(c.c);
  }
}

TEST(Cp437, EveryByteButNulHasItsOwnCharacter) {
  std::set<char32_t> seen;
  // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
  for (int b = 0; b < 256; ++b) seen.insert(Cp437ToUnicode(static_cast<uint8_t>(b)));
  EXPECT_EQ(seen.size(), 255u);  // 0 and 32 are both a space
}

}  // namespace
}  // namespace plumo::platform
