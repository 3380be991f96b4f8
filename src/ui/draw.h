#pragma once
// The drawing layer: text in the program's own font, two-pixel bevels, boxes, the checker fill,
// buttons and panels. Free functions of (kit, rectangle, colours, texts, flags); they know no
// windows. Each draws on the kit's active page and leaves the kit's colour and position changed.
// Hiding the pointer and presenting the page are the caller's business.
//
// Coordinates are screen pixels, rectangles inclusive and passed as (x1, x2, y1, y2). Colours are
// palette indices (palette.h). Texts are null-terminated CP437 bytes; nullptr is an absent text
// and draws nothing. A text drawn at (x, y) has y as its bottom row: it covers x .. x + 8n - 1,
// y - 7 .. y.
//
// Text
//   DrawText              glyphs of t in colour c, the first at (x, y), 8 pixels apart
//   DrawTextCentred       DrawText at CentredStart(x1, x2, length)
//   DrawChar              one glyph
//   DrawTextOnBar         fill (x1..x2, y-7..y) in bg, then DrawText at (x1, y) in fg
//   DrawTextCentredOnBar  the same bar, then DrawTextCentred in fg
//   DrawCharOnBar         fill (x..x+7, y-7..y) in bg, then DrawChar in fg
//   TextLength, TextWidth, CentredStart   the metrics behind them
// Bevels and boxes
//   DrawRing              one ring: top-left line and bottom-right line, sharing no pixel
//   DrawRaisedEdge        raised two-pixel bevel (light top-left, dark bottom-right), inside left
//   DrawSunkenEdge        sunken two-pixel bevel (dark top-left, light bottom-right), inside left
//   DrawRaisedBox         fill the inside (x1+2..x2-2, y1+2..y2-2), raised bevel
//   DrawSunkenBox         fill the inside, sunken bevel
//   DrawRaisedRing        four bands of width w inside a raised bevel; the middle is left
//   DrawCheckBox          8 x 8 sunken box at (x, y) with a 4 x 4 middle in c, clipped
//   FillChecker           fill in base, every pixel with x + y odd in pattern
// Buttons (20 rows: y .. y+19) and panels (28 rows: y .. y+27); hot is the 1-based position of the
// underlined letter, 0 for none
//   DrawButton            raised face, label centred in black, hot-letter line
//   DrawLampButton        the same with a lamp at the left, label centred right of it
//   SetLamp               fill the lamp's 4 x 4 middle in c (kLampOn lit, kFace out)
//   DrawFieldPanel        raised face holding a text field in kFieldBack
//   DrawComboPanel        label, field and the list button (glyph 240) at the right
//   ShowComboText         the text of a combo panel, cut to fit
// Window frames (frames.h)
//   DrawDialogFrame, DrawZoomFrame, DrawCloseFrame, DrawCloseZoomFrame   open frames
//   DrawZoomIcon, DrawCloseZoomIcon                                      icons (title bar only)
// Paths (path_display.h)
//   ShortenPath           drop one leading directory: "/.../" plus the tail
//   ShowPathInField       the path in a field panel, shortened until it fits
//   ShowPathInCombo       the path in a combo panel, shortened until it fits
#include <cstdint>

#include "ui/frames.h"
#include "ui/palette.h"
#include "ui/path_display.h"

namespace plumo::kit {
class Kit;
}

namespace plumo::ui {

using kit::Kit;

// Text metrics.
int TextLength(const char* t);  // 0 for an absent text
inline int TextWidth(const char* t) { return 8 * TextLength(t); }
// Start of n characters centred between x1 and x2: x1 + floor((x2 - x1 - 8n) / 2), rounding
// down also when the text is wider than the space.
int CentredStart(int x1, int x2, int n);

// Text.
void DrawText(Kit& kit, int x, int y, int c, const char* t);
void DrawTextCentred(Kit& kit, int x1, int x2, int y, int c, const char* t);
void DrawChar(Kit& kit, int x, int y, int c, uint8_t code);
void DrawTextOnBar(Kit& kit, int x1, int x2, int y, int fg, int bg, const char* t);
void DrawTextCentredOnBar(Kit& kit, int x1, int x2, int y, int fg, int bg, const char* t);
void DrawCharOnBar(Kit& kit, int x, int y, int fg, int bg, uint8_t code);

// Bevels and boxes.
void DrawRing(Kit& kit, int x1, int x2, int y1, int y2, int topLeft, int bottomRight);
void DrawRaisedEdge(Kit& kit, int x1, int x2, int y1, int y2);
void DrawSunkenEdge(Kit& kit, int x1, int x2, int y1, int y2);
void DrawRaisedBox(Kit& kit, int x1, int x2, int y1, int y2, int fill);
void DrawSunkenBox(Kit& kit, int x1, int x2, int y1, int y2, int fill);
void DrawRaisedRing(Kit& kit, int x1, int x2, int y1, int y2, int fill, int w);
void DrawCheckBox(Kit& kit, int x, int y, int c);
void FillChecker(Kit& kit, int x1, int x2, int y1, int y2, int pattern, int base);

// Buttons.
void DrawButton(Kit& kit, int x1, int x2, int y, const char* label, int hot);
void DrawLampButton(Kit& kit, int x1, int x2, int y, const char* label, int hot);
void SetLamp(Kit& kit, int x1, int x2, int y, int c);

// Panels.
void DrawFieldPanel(Kit& kit, int x1, int x2, int y);
void DrawComboPanel(Kit& kit, int x1, int x2, int y, const char* label, int hot);
void ShowComboText(Kit& kit, int x1, int x2, int y, const char* label, const char* text);

}  // namespace plumo::ui
