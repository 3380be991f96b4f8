#pragma once
// The character sets that decide what may be typed into an entry, what the recipe editor
// accepts and where the search finds word boundaries. Membership is all that matters; each set
// is a string so that it can be stored as a field's allowed characters.
#include <cstdint>
#include <string>

namespace plumo::ui {

// Every printable character, codes 32 to 126 (names, categories, search phrases).
const std::string& TextChars();
// What a Linux path may hold: every printable character, codes 32 to 126.
const std::string& PathChars();
// Every printable character that is neither a letter nor a digit (33 characters).
const std::string& WordDelimiters();
// Every code from 32 to 254 (the recipe text editor).
const std::string& EditorChars();

// The characters a DOS file name may hold; used to derive file names from menu names.
bool NameChar(uint8_t c);

// True when c is one of the characters of set.
bool InCharSet(const std::string& set, uint8_t c);

}  // namespace plumo::ui
