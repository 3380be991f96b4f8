#pragma once
// The character sets that decide what may be typed into an entry, what the recipe editor
// accepts and where the search finds word boundaries. Membership is all that matters; each set
// is a run of characters that can be stored as a field's allowed characters. The sets are
// fixed at compile time, so they hold no heap memory.
#include <cstdint>
#include <string_view>

namespace plumo::ui {

// Every printable character, codes 32 to 126 (names, categories, search phrases).
std::string_view TextChars();
// What a Linux path may hold: every printable character, codes 32 to 126.
std::string_view PathChars();
// Every printable character that is neither a letter nor a digit (33 characters).
std::string_view WordDelimiters();
// Every code from 32 to 254 (the recipe text editor).
std::string_view EditorChars();

// The characters a DOS file name may hold; used to derive file names from menu names.
bool NameChar(uint8_t c);

// True when c is one of the characters of set.
bool InCharSet(std::string_view set, uint8_t c);

}  // namespace plumo::ui
