#pragma once
// The sixteen palette entries and the role each plays on screen, the colour sets the windows
// pass to their frames, and the operation that loads the default palette into the kit.
#include <array>
#include <cstdint>

namespace plumo::kit {
class Kit;
}

namespace plumo::ui {

// Colour roles: palette indices 0..15.
inline constexpr int kBlack = 0;       // text, glyphs on buttons
inline constexpr int kShadow = 1;      // darkest grey: shadow edge of bevels
inline constexpr int kFace = 2;        // frames, title bars, buttons, panels; lamp off
inline constexpr int kHighlight = 3;   // light grey: highlight edge of bevels
inline constexpr int kFieldBack = 4;   // lightest grey: text field background
inline constexpr int kPurple = 5;      // window accent
inline constexpr int kLampOn = 6;      // green: lamp on
inline constexpr int kRed = 7;         // lamp state
inline constexpr int kYellow = 8;      // lamp state
inline constexpr int kViolet = 9;      // window accent (a second purple)
inline constexpr int kBlue = 10;       // window accent
inline constexpr int kDarkGreen = 11;  // window accent
inline constexpr int kBrown = 12;      // window accent
inline constexpr int kDarkBlue = 13;   // window accent
inline constexpr int kDarkRed = 14;    // window accent
inline constexpr int kPink = 15;       // highlighted list item or line

// Red, green, blue (0..63 each) of entries 0..15, three bytes an entry.
extern const std::array<uint8_t, 48> kDefaultPalette;

// Loads kDefaultPalette as one block of entries 0..15.
void SetDefaultPalette(kit::Kit& kit);

// The colours a window hands to its frame functions.
struct FrameColours {
  int title;
  int pattern;
  int base;
};

inline constexpr FrameColours kSystemColours{kDarkRed, kDarkRed, kFace};
inline constexpr FrameColours kOptionColours{kDarkGreen, kDarkGreen, kShadow};
inline constexpr FrameColours kMaintenanceColours{kDarkGreen, kDarkGreen, kShadow};
inline constexpr FrameColours kImportColours{kViolet, kPurple, kHighlight};
inline constexpr FrameColours kExportColours{kViolet, kPurple, kHighlight};
inline constexpr FrameColours kSearchColours{kPurple, kPurple, kFace};
inline constexpr FrameColours kMenusColours{kDarkBlue, kDarkBlue, kShadow};
inline constexpr FrameColours kHelpColours{kDarkRed, kDarkRed, kFace};
inline constexpr FrameColours kMenuColours{kBlue, kDarkBlue, kFace};
inline constexpr FrameColours kRecipeColours{kBlue, kDarkBlue, kFace};
inline constexpr FrameColours kFileColours{kBrown, kBrown, kShadow};
inline constexpr FrameColours kHistoryColours{kBrown, kBrown, kShadow};
inline constexpr FrameColours kMessageBoxColours{kDarkRed, kBlack, kHighlight};
inline constexpr FrameColours kConfirmBoxColours{kBlack, kBlack, kHighlight};

}  // namespace plumo::ui
