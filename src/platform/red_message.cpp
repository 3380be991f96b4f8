// The red start-up messages and their key wait.
#include "platform/red_message.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace plumo::platform {

// Words the start-up failure messages and shows them in red until a key is pressed.
// VideoFailureText names the adapter through ChipsetName, which gives an empty name outside 0 to
// 19. ShowRedMessage colours a text with RedText, flushes it so that it is visible, then waits in
// WaitAnyKeyIfTerminal, which returns at once when standard input is not a terminal.
std::string ChipsetName(int chipset) {
  if (chipset < 0 || chipset > 19) return "";
  if (chipset == 0) return "no SVGA";
  if (chipset == 1) return "VESA BIOS";
  // Lower numbers have already returned, so each upper bound closes a range: 2 and 3 here, 4 to 6
  // next.
  if (chipset <= 3) return "AHEAD SVGA";
  if (chipset <= 6) return "ATI SVGA";
  if (chipset <= 9) return "Chips & Technologies SVGA";
  if (chipset == 10) return "Genoa SVGA";
  if (chipset == 11) return "Oak SVGA";
  if (chipset <= 14) return "Paradise SVGA";
  if (chipset <= 16) return "Trident SVGA";
  if (chipset <= 18) return "Tseng SVGA";
  return "Video 7 SVGA";
}

std::string MemoryFailureText() { return "Plumo requires at least 384 kb free memory.\n\npress any key"; }

std::string VideoFailureText(int chipset, int memoryKb) {
  std::string text = "Plumo requires a SVGA video system with at least 512 kb memory.\n\n  found ";
  text += ChipsetName(chipset);
  if (chipset != 0) text += " with " + std::to_string(memoryKb) + " kb memory\n";
  text += "  press any key";
  return text;
}

std::string RedText(std::string_view message) {
  std::string text = "\x1b[31;40m";
  text += message;
  text += "\x1b[0m";
  return text;
}

void WaitAnyKeyIfTerminal() {
  if (!isatty(STDIN_FILENO)) return;
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  // Drops keys typed before the wait, which would otherwise dismiss the message at once.
  tcflush(STDIN_FILENO, TCIFLUSH);
  char c;
  // Only a read interrupted by a signal is repeated; end of input or another error ends the wait.
  while (read(STDIN_FILENO, &c, 1) < 0 && errno == EINTR) {
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

void ShowRedMessage(std::string_view message, std::FILE* out) {
  if (out == nullptr) out = stderr;  // a caller's stream that could not be opened
  const std::string text = RedText(message);
  std::fwrite(text.data(), 1, text.size(), out);
  std::fflush(out);
  WaitAnyKeyIfTerminal();
  std::fputc('\n', out);
  std::fflush(out);
}

}  // namespace plumo::platform
