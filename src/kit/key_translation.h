#pragma once
// From SDL keyboard events to the keys a PC BIOS delivers: (character code, scan code), with
// extended keys as code 0 plus the extended scan code; and from UTF-8 text to code page 437.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kit/kit.h"

namespace plumo::kit {

// The key a key press gives by itself, for keys that produce no text: Enter, Esc, Backspace, Tab,
// Ctrl-letter, Alt-letter, Alt-digit, function, cursor and editing keys (the keypad ones when
// Num Lock is off). nullopt for a key whose character comes from text input, for bare modifiers
// and for keys with no BIOS form. sym is an SDL_Keycode, mod an SDL_Keymod.
std::optional<Key> TranslateKeyDown(int32_t sym, uint16_t mod);

// The PC scan code of a letter or digit key ('a'..'z', '0'..'9'), 0 for others.
uint8_t ScanCodeOf(char c);

// Code page 437 byte of a Unicode character 32..; -1 when it has none.
int Cp437FromUnicode(char32_t c);

// UTF-8 text to CP437 bytes; characters without a CP437 form and malformed bytes are dropped.
std::string Utf8ToCp437(std::string_view text);

}  // namespace plumo::kit
