#pragma once
// The program's own 8 x 8 font: 256 glyphs, 8 bytes each, indexed by character code.
// Byte 0 of a glyph is its bottom row and byte 7 its top row, most significant bit leftmost,
// so a glyph goes to the kit's bitmap operation unchanged (1 byte wide, 8 rows high).
#include <array>
#include <cstdint>

namespace plumo::ui {

inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 8;

// All 2048 bytes; glyph c starts at byte 8 * c.
const std::array<uint8_t, 2048>& FontData();

// The 8 bytes of one glyph.
inline const uint8_t* Glyph(uint8_t code) { return FontData().data() + 8 * code; }

}  // namespace plumo::ui
