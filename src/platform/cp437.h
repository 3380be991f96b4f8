#pragma once
// Code page 437, the character set of the stored titles, categories and texts, as UTF-8 for a
// terminal or a pipe.
#include <cstdint>
#include <string>
#include <string_view>

namespace plumo::platform {

// The Unicode code point of a code page 437 byte. Bytes 1 to 31 and 127 are the glyphs the screen
// shows for them (so that no control character reaches a terminal), 0 is a space, 9 stays a tab.
char32_t Cp437ToUnicode(uint8_t byte);

// Every byte decoded as above, encoded as UTF-8.
std::string Cp437ToUtf8(std::string_view bytes);

// Appends the UTF-8 form of a code point (up to U+10FFFF) to out.
void AppendUtf8(char32_t c, std::string& out);

}  // namespace plumo::platform
