// The default palette and its loading into the kit.
#include "ui/palette.h"

#include "kit/kit.h"

namespace plumo::ui {

const std::array<uint8_t, 48> kDefaultPalette = {
    0,  0,  0,   // 0 black
    22, 22, 22,  // 1 darkest grey
    28, 28, 28,  // 2 face
    34, 34, 34,  // 3 light grey
    46, 46, 46,  // 4 lightest grey
    23, 1,  31,  // 5 purple
    0,  60, 12,  // 6 green
    63, 0,  0,   // 7 red
    63, 63, 0,   // 8 yellow
    30, 1,  34,  // 9 purple
    3,  11, 48,  // 10 blue
    3,  17, 3,   // 11 dark green
    26, 7,  1,   // 12 brown
    0,  10, 33,  // 13 dark blue
    33, 0,  8,   // 14 dark red
    63, 8,  32,  // 15 pink
};

void SetDefaultPalette(kit::Kit& kit) { kit.SetPaletteBlock(0, 16, kDefaultPalette.data()); }

}  // namespace plumo::ui
