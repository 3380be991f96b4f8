// The default palette, and a specimen sheet of every glyph and every frame, button and panel
// form, written as a PNG for people to look at.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "draw_fixture.h"
#include "ui/frames.h"
#include "ui/palette.h"

namespace plumo::ui::drawtest {
namespace {

// Compares red, green and blue entry by entry on the scale the palette stores, where the largest
// value here is 63, so 8-bit colour values would fail. The index is the colour number, which means
// swapping two entries fails too.
TEST(DrawPalette, DefaultPaletteLoadsAllSixteenEntries) {
  const int expected[16][3] = {{0, 0, 0},   {22, 22, 22}, {28, 28, 28}, {34, 34, 34},
                               {46, 46, 46}, {23, 1, 31},  {0, 60, 12},  {63, 0, 0},
                               {63, 63, 0},  {30, 1, 34},  {3, 11, 48},  {3, 17, 3},
                               {26, 7, 1},   {0, 10, 33},  {33, 0, 8},   {63, 8, 32}};
  Canvas c;
  SetDefaultPalette(c.kit);
  for (int i = 0; i < 16; ++i) {
    const kit::Rgb& e = c.kit.palette()[static_cast<size_t>(i)];
    EXPECT_EQ(e.r, expected[i][0]) << i;
    EXPECT_EQ(e.g, expected[i][1]) << i;
    EXPECT_EQ(e.b, expected[i][2]) << i;
  }
}

// Paints the sheet at fixed coordinates on the 800 x 600 page, later pieces over earlier ones. The
// test below reads back one glyph of the grid and one point of the first frame, so moving either
// means changing those checks.
void DrawSpecimen(Kit& kit) {
  SetDefaultPalette(kit);
  kit.SetColor(kShadow);
  kit.FillRect(0, 799, 0, 599);

  // All 256 glyphs, 16 to a row, code = 16 * row + column, in black on the field colour.
  DrawSunkenBox(kit, 4, 215, 4, 215, kFieldBack);
  const char* hex = "0123456789ABCDEF";
  // The headings share the grid's 12-pixel pitch: the left digit is the high half of a code, the
  // top digit the low half.
  for (int i = 0; i < 16; ++i) {
    DrawChar(kit, 22 + 12 * i, 17, kBlue, static_cast<uint8_t>(hex[i]));
    DrawChar(kit, 9, 31 + 12 * i, kBlue, static_cast<uint8_t>(hex[i]));
  }
  // Code 171 (AB hex) lands in row 10, column 11, at x 22 + 132 = 154 and base row 31 + 120 = 151.
  // The counter is an int because a uint8_t would wrap at 255 and never end the loop.
  for (int code = 0; code < 256; ++code)
    DrawChar(kit, 22 + 12 * (code % 16), 31 + 12 * (code / 16), kBlack, static_cast<uint8_t>(code));

  // Open frames: active zoom, inactive close-zoom, active dialog, close.
  DrawZoomFrame(kit, 224, 509, 4, 163, "search", kSearchColours.title, kSearchColours.pattern,
                kSearchColours.base, true);
  DrawCloseZoomFrame(kit, 516, 795, 4, 163, "dinner", kMenuColours.title, kMenuColours.pattern,
                     kMenuColours.base, false);
  DrawDialogFrame(kit, 224, 509, 170, 289, "save changes to recipe?", kConfirmBoxColours.title,
                  kConfirmBoxColours.pattern, kConfirmBoxColours.base, true);
  DrawButton(kit, 254, 333, 250, "o k", 1);
  DrawButton(kit, 400, 479, 250, "cancel", 1);
  DrawCloseFrame(kit, 516, 795, 170, 289, "file", kFileColours.title, kFileColours.pattern,
                 kFileColours.base, true);

  // Icons, active and not.
  DrawZoomIcon(kit, 4, 83, 224, 242, "system", kSystemColours.title, true);
  DrawZoomIcon(kit, 88, 167, 224, 242, "option", kOptionColours.title, false);
  DrawCloseZoomIcon(kit, 4, 103, 248, 266, "lunch", kMenuColours.title, true);
  DrawCloseZoomIcon(kit, 108, 207, 248, 266, "dinner", kMenuColours.title, false);

  // Buttons and lamps.
  DrawButton(kit, 4, 83, 276, "view", 1);
  DrawButton(kit, 88, 167, 276, "edit", 2);
  DrawLampButton(kit, 4, 103, 300, "import", 1);
  // A lamp is addressed by the same x1, x2 and y as its button, and is set after the button is
  // drawn. "stop" gets no SetLamp call, so it shows the state DrawLampButton leaves.
  SetLamp(kit, 4, 103, 300, kLampOn);
  DrawLampButton(kit, 108, 207, 300, "stop", 1);
  DrawLampButton(kit, 4, 103, 324, "print", 1);
  SetLamp(kit, 4, 103, 324, kRed);
  DrawLampButton(kit, 108, 207, 324, "search", 3);
  SetLamp(kit, 108, 207, 324, kYellow);

  // Panels.
  DrawFieldPanel(kit, 224, 509, 296);
  // Room for (509 - 224 - 20) / 8 = 33 characters. The path has 57, and five shortening steps
  // bring it to "/.../winter/a-very-long-name.mmf", which has 32.
  ShowPathInField(kit, 224, 509, 296, "/home/ann/recipes/lunch/soups/winter/a-very-long-name.mmf");
  DrawComboPanel(kit, 516, 795, 296, "file", 1);
  // The label takes its share: (795 - 32 - 516 - 45) / 8 = 25 characters. The path goes from 33
  // through 32 and 28 to 20, "/.../lunch/soups.mmf".
  ShowPathInCombo(kit, 516, 795, 296, "file", "/home/ann/recipes/lunch/soups.mmf");
  DrawComboPanel(kit, 224, 509, 328, "menu", 2);
  ShowComboText(kit, 224, 509, 328, "menu", "christmas baking and other long names");
  DrawFieldPanel(kit, 516, 795, 328);
  ShowPathInField(kit, 516, 795, 328, "/home/ann/a.mmf");

  // Boxes: check boxes, a raised ring, a sunken edge, a raised box.
  DrawRaisedBox(kit, 4, 207, 350, 420, kFace);
  DrawCheckBox(kit, 14, 360, kBlack);
  DrawCheckBox(kit, 30, 360, kFace);
  DrawText(kit, 46, 367, kBlack, "check");
  DrawRaisedRing(kit, 14, 120, 376, 412, kFace, 6);
  DrawSunkenEdge(kit, 130, 196, 376, 412);
  DrawTextCentredOnBar(kit, 132, 194, 398, kBlack, kPink, "pink");

  // Text samples on a checker client area.
  DrawZoomFrame(kit, 224, 795, 360, 595, "text", kHelpColours.title, kHelpColours.pattern,
                kHelpColours.base, false);
  // A hex escape in C++ swallows every hex digit after it, so a plain "e" or "b" right behind one
  // would become part of it. That is why those letters are written as \x65 and \x62 here.
  const char* lines[] = {
      "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG",
      "the quick brown fox jumps over the lazy dog",
      "0123456789 !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~",
      "Cr\x8Ame br\x96l\x82\x65, 180\xF8, \xAB cup \xAC tsp, Se\xA4or, \x9A\x62\x65r",
      "\xDA\xC4\xC4\xC2\xC4\xC4\xBF \xC9\xCD\xCD\xCB\xCD\xCD\xBB \xB0\xB1\xB2\xDB\xDC\xDD\xDE\xDF",
      "\xC3\xC4\xC4\xC5\xC4\xC4\xB4 \xCC\xCD\xCD\xCE\xCD\xCD\xB9 \x18\x19\x1A\x1B \xF0 \xF9 \xFE",
      "\xC0\xC4\xC4\xC1\xC4\xC4\xD9 \xC8\xCD\xCD\xCA\xCD\xCD\xBC \xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xEB",
  };
  // Seven lines, 12 rows apart, run from 392 to 464. The loop leaves y at 476, which puts the
  // centred line below them at 486.
  int y = 392;
  for (const char* line : lines) {
    DrawTextOnBar(kit, 240, 779, y, kBlack, kFieldBack, line);
    y += 12;
  }
  DrawTextCentred(kit, 224, 795, y + 10, kBlack, "centred on the frame");
}

TEST(DrawSpecimen, WritesTheSheetAsAPng) {
  Canvas c;
  DrawSpecimen(c.kit);
  std::filesystem::create_directories(PLUMO_SNAPSHOT_DIR);
  std::string path = std::string(PLUMO_SNAPSHOT_DIR) + "/draw_specimen.png";
  // Removing an earlier sheet first makes the size check speak for this run. The result is ignored
  // because there may be no such file yet.
  std::remove(path.c_str());
  // Fatal on failure, since file_size throws when the file does not exist.
  ASSERT_TRUE(kit::Headless(c.kit).Snapshot(path));
  EXPECT_GT(std::filesystem::file_size(path), 1000u);
  // Spot checks: the glyph grid's 'A' (code 65: row 4, column 1) and the active title lines.
  EXPECT_TRUE(c.ShowsGlyph(22 + 12, 31 + 12 * 4, 'A', kBlack, kFieldBack));
  EXPECT_EQ(c.At(224 + 48, 4 + 10), kSearchColours.title);
}

}  // namespace
}  // namespace plumo::ui::drawtest
