#pragma once
// Start-up failure messages: red text on standard error, then a key wait when a user can answer.
#include <cstdio>
#include <string>
#include <string_view>

namespace plumo::platform {

// The memory failure text.
std::string MemoryFailureText();
// The display failure text for a chipset number (0 none, 1 VESA, ...) and its memory in kb.
std::string VideoFailureText(int chipset, int memoryKb);
// "no SVGA", "VESA BIOS", "AHEAD SVGA", ...; "" outside 0..19.
std::string ChipsetName(int chipset);

// message in red on black, between the ANSI sequences that set and reset the colour.
std::string RedText(std::string_view message);

// Writes RedText(message) and a line break to out; then, when standard input is a terminal,
// empties its pending input and waits for one key.
void ShowRedMessage(std::string_view message, std::FILE* out = stderr);

// Empties pending terminal input and waits for one key, without echo; nothing when standard
// input is not a terminal.
void WaitAnyKeyIfTerminal();

}  // namespace plumo::platform
