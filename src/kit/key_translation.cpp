// SDL keyboard events as the keys a PC BIOS delivers.
#include "kit/key_translation.h"

#include <SDL.h>

#include <array>

#include "platform/cp437.h"

namespace plumo::kit {
namespace {

// PC scan codes of the letters a..z.
constexpr std::array<uint8_t, 26> kLetterScan = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Extended codes of a cursor or editing key: plain (and Shift), Ctrl, Alt.
struct NavKey {
  // The keypad key gives the same codes as sym, but just while Num Lock is off.
  SDL_Keycode sym, keypad;
  uint8_t plain, ctrl, alt;
};
constexpr NavKey kNavKeys[] = {
    {SDLK_HOME, SDLK_KP_7, 0x47, 0x77, 0x97},     {SDLK_UP, SDLK_KP_8, 0x48, 0x8D, 0x98},
    {SDLK_PAGEUP, SDLK_KP_9, 0x49, 0x84, 0x99},   {SDLK_LEFT, SDLK_KP_4, 0x4B, 0x73, 0x9B},
    {SDLK_RIGHT, SDLK_KP_6, 0x4D, 0x74, 0x9D},    {SDLK_END, SDLK_KP_1, 0x4F, 0x75, 0x9F},
    {SDLK_DOWN, SDLK_KP_2, 0x50, 0x91, 0xA0},     {SDLK_PAGEDOWN, SDLK_KP_3, 0x51, 0x76, 0xA1},
    {SDLK_INSERT, SDLK_KP_0, 0x52, 0x92, 0xA2},   {SDLK_DELETE, SDLK_KP_PERIOD, 0x53, 0x93, 0xA3},
};

Key Extended(uint8_t scan) { return Key{0, scan}; }

}  // namespace

// Capitals are folded to small letters first. The digit row runs 1 to 9 and then 0, so '1' is
// 0x02, '9' is 0x0A and '0' follows as 0x0B.
uint8_t ScanCodeOf(char c) {
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (c >= 'a' && c <= 'z') return kLetterScan[c - 'a'];
  if (c >= '1' && c <= '9') return static_cast<uint8_t>(0x02 + (c - '1'));
  if (c == '0') return 0x0B;
  return 0;
}

// Where several modifiers are held, Alt is tested first, then Ctrl, then Shift, so Ctrl-Alt-F1
// gives the Alt code.
std::optional<Key> TranslateKeyDown(int32_t sym, uint16_t mod) {
  const bool shift = mod & KMOD_SHIFT;
  const bool ctrl = mod & KMOD_CTRL;
  const bool alt = mod & KMOD_ALT;
  const bool numLock = mod & KMOD_NUM;

  // Each modifier has its own run of ten codes: Alt-F3 is 0x68 + 2 = 0x6A.
  if (sym >= SDLK_F1 && sym <= SDLK_F10) {
    const uint8_t i = static_cast<uint8_t>(sym - SDLK_F1);
    if (alt) return Extended(0x68 + i);
    if (ctrl) return Extended(0x5E + i);
    if (shift) return Extended(0x54 + i);
    return Extended(0x3B + i);
  }
  // These two cannot extend the runs above, which lie end to end: Shift-F1 plus ten would be 0x5E,
  // the code of Ctrl-F1.
  if (sym == SDLK_F11 || sym == SDLK_F12) {
    const uint8_t i = sym == SDLK_F12;
    if (alt) return Extended(0x8B + i);
    if (ctrl) return Extended(0x89 + i);
    if (shift) return Extended(0x87 + i);
    return Extended(0x85 + i);
  }
  for (const NavKey& nav : kNavKeys) {
    // With Num Lock on, a keypad digit matches nothing here and ends as nullopt, leaving its
    // character to text input.
    if (sym == nav.sym || (sym == nav.keypad && !numLock)) {
      if (alt) return Extended(nav.alt);
      if (ctrl) return Extended(nav.ctrl);
      return Extended(nav.plain);
    }
  }
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      if (alt) return Extended(0x1C);
      return Key{static_cast<uint8_t>(ctrl ? 10 : 13), 0x1C};
    case SDLK_ESCAPE:
      return alt ? Extended(0x01) : Key{27, 0x01};
    case SDLK_BACKSPACE:
      if (alt) return Extended(0x0E);
      return Key{static_cast<uint8_t>(ctrl ? 127 : 8), 0x0E};
    case SDLK_TAB:
      if (alt) return Extended(0xA5);
      if (ctrl) return Extended(0x94);
      if (shift) return Extended(0x0F);
      return Key{9, 0x0F};
    default:
      break;
  }
  if (sym >= SDLK_a && sym <= SDLK_z) {
    const char letter = static_cast<char>(sym);
    if (alt) return Extended(ScanCodeOf(letter));
    // Ctrl maps a..z to 1..26: Ctrl-C gives code 3 with the letter's own scan code, 0x2E.
    if (ctrl) return Key{static_cast<uint8_t>(letter - 'a' + 1), ScanCodeOf(letter)};
    return std::nullopt;
  }
  if (sym >= SDLK_0 && sym <= SDLK_9 && alt) {
    // Alt-1 .. Alt-9 are 78..80, Alt-0 is 81.
    return Extended(sym == SDLK_0 ? 0x81 : static_cast<uint8_t>(0x78 + (sym - SDLK_1)));
  }
  return std::nullopt;
}

// Printable ASCII maps to itself and 127 has its own character, so the search covers just the
// upper half of the code page.
int Cp437FromUnicode(char32_t c) {
  if (c >= 32 && c < 127) return static_cast<int>(c);
  if (c == 0x2302) return 127;
  for (int b = 128; b < 256; ++b)
    if (platform::Cp437ToUnicode(static_cast<uint8_t>(b)) == c) return b;
  return -1;
}

// The lead byte tells how many continuation bytes follow, and each adds six bits. The bytes C3 A9
// give 3, then 3 * 64 + 0x29 = 0xE9, which is stored as the CP437 byte 0x82.
std::string Utf8ToCp437(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t c = 0;
    if (lead < 0x80) {
      c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      c = lead & 0x1F;
      extra = 1;
    } else if ((lead & 0xF0) == 0xE0) {
      c = lead & 0x0F;
      extra = 2;
    } else if ((lead & 0xF8) == 0xF0) {
      c = lead & 0x07;
      extra = 3;
    } else {
      ++i;  // stray continuation or invalid lead byte
      continue;
    }
    size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < extra; ++k, ++j) {
      if (j >= text.size() || (static_cast<unsigned char>(text[j]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
    }
    // After a broken sequence just the lead byte is skipped, so the byte that broke it is read
    // afresh: C3 41 still yields 'A'.
    i = ok ? j : i + 1;
    if (!ok) continue;
    const int byte = Cp437FromUnicode(c);
    if (byte >= 0) out.push_back(static_cast<char>(byte));
  }
  return out;
}

}  // namespace plumo::kit
