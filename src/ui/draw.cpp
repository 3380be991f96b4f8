// Text, bevels, boxes, the checker fill, buttons and panels on the kit's active page.
#include "ui/draw.h"

#include <cstring>
#include <string>

#include "kit/kit.h"
#include "ui/font.h"

namespace plumo::ui {

namespace {

// Even rows take the pattern on odd x, odd rows on even x: x + y odd everywhere.
constexpr uint8_t kCheckerRows[4] = {0x55, 0xAA, 0x55, 0xAA};

// C++ division truncates towards zero, so negatives need their own form: -3 gives -((3 + 1) / 2) =
// -2, where plain -3 / 2 gives -1.
constexpr int FloorDiv2(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

void Fill(Kit& kit, int c, int x1, int x2, int y1, int y2) {
  kit.SetColor(c);
  kit.FillRect(x1, x2, y1, y2);
}

// The 8-pixel line under a letter whose glyph starts at x.
void HotLine(Kit& kit, int x, int y) {
  kit.SetColor(kBlack);
  kit.MoveTo(x - 1, y);
  kit.DrawTo(x + 6, y);
}

}  // namespace

int TextLength(const char* t) { return t == nullptr ? 0 : static_cast<int>(std::strlen(t)); }

int CentredStart(int x1, int x2, int n) { return x1 + FloorDiv2(x2 - x1 - 8 * n); }

void DrawChar(Kit& kit, int x, int y, int c, uint8_t code) {
  kit.SetColor(c);
  kit.MoveTo(x, y);
  kit.DrawBitmap(Glyph(code), 1, kGlyphHeight);
}

void DrawText(Kit& kit, int x, int y, int c, const char* t) {
  if (t == nullptr) return;
  for (; *t != '\0'; ++t, x += kGlyphWidth) DrawChar(kit, x, y, c, static_cast<uint8_t>(*t));
}

void DrawTextCentred(Kit& kit, int x1, int x2, int y, int c, const char* t) {
  if (t == nullptr) return;
  DrawText(kit, CentredStart(x1, x2, TextLength(t)), y, c, t);
}

void DrawTextOnBar(Kit& kit, int x1, int x2, int y, int fg, int bg, const char* t) {
  // The bar is painted before the text is tested, so a null t still clears these eight glyph rows.
  Fill(kit, bg, x1, x2, y - 7, y);
  DrawText(kit, x1, y, fg, t);
}

void DrawTextCentredOnBar(Kit& kit, int x1, int x2, int y, int fg, int bg, const char* t) {
  Fill(kit, bg, x1, x2, y - 7, y);
  DrawTextCentred(kit, x1, x2, y, fg, t);
}

void DrawCharOnBar(Kit& kit, int x, int y, int fg, int bg, uint8_t code) {
  Fill(kit, bg, x, x + 7, y - 7, y);
  DrawChar(kit, x, y, fg, code);
}

// The first line runs from (x1, y2 - 1) up and then right, the second from (x1, y2) right and then
// up to y1 + 1. So the top-right corner gets topLeft and the bottom-left corner gets bottomRight.
void DrawRing(Kit& kit, int x1, int x2, int y1, int y2, int topLeft, int bottomRight) {
  kit.SetColor(topLeft);
  kit.MoveTo(x1, y2 - 1);
  kit.DrawTo(x1, y1);
  kit.DrawTo(x2, y1);
  kit.SetColor(bottomRight);
  kit.MoveTo(x1, y2);
  kit.DrawTo(x2, y2);
  kit.DrawTo(x2, y1 + 1);
}

void DrawRaisedEdge(Kit& kit, int x1, int x2, int y1, int y2) {
  DrawRing(kit, x1, x2, y1, y2, kHighlight, kShadow);
  DrawRing(kit, x1 + 1, x2 - 1, y1 + 1, y2 - 1, kHighlight, kShadow);
}

void DrawSunkenEdge(Kit& kit, int x1, int x2, int y1, int y2) {
  DrawRing(kit, x1, x2, y1, y2, kShadow, kHighlight);
  DrawRing(kit, x1 + 1, x2 - 1, y1 + 1, y2 - 1, kShadow, kHighlight);
}

void DrawRaisedBox(Kit& kit, int x1, int x2, int y1, int y2, int fill) {
  // The fill stops two pixels short on each side, where the inner ring of the bevel ends, so
  // neither paints over the other.
  Fill(kit, fill, x1 + 2, x2 - 2, y1 + 2, y2 - 2);
  DrawRaisedEdge(kit, x1, x2, y1, y2);
}

void DrawSunkenBox(Kit& kit, int x1, int x2, int y1, int y2, int fill) {
  Fill(kit, fill, x1 + 2, x2 - 2, y1 + 2, y2 - 2);
  DrawSunkenEdge(kit, x1, x2, y1, y2);
}

void DrawRaisedRing(Kit& kit, int x1, int x2, int y1, int y2, int fill, int w) {
  kit.SetColor(fill);
  // With y1 = 0, y2 = 29 and w = 3 the top band takes rows 2..4, the bottom one 25..27 and the
  // side bands 5..24, so the bands meet without overlapping.
  kit.FillRect(x1 + 2, x2 - 2, y1 + 2, y1 + w + 1);
  kit.FillRect(x1 + 2, x2 - 2, y2 - w - 1, y2 - 2);
  kit.FillRect(x1 + 2, x1 + w + 1, y1 + w + 2, y2 - w - 2);
  kit.FillRect(x2 - w - 1, x2 - 2, y1 + w + 2, y2 - w - 2);
  DrawRaisedEdge(kit, x1, x2, y1, y2);
}

void DrawCheckBox(Kit& kit, int x, int y, int c) {
  kit.SetColor(c);
  kit.FillRectClipped(x + 2, x + 5, y + 2, y + 5);
  DrawSunkenEdge(kit, x, x + 7, y, y + 7);
}

void FillChecker(Kit& kit, int x1, int x2, int y1, int y2, int pattern, int base) {
  // The base has to go down first, because this fill would wipe out pattern pixels that were
  // already set.
  Fill(kit, base, x1, x2, y1, y2);
  kit.SetColor(pattern);
  kit.DitherRect(x1, x2, y1, y2, kCheckerRows);
}

void DrawButton(Kit& kit, int x1, int x2, int y, const char* label, int hot) {
  Fill(kit, kFace, x1 + 2, x2 - 2, y + 2, y + 17);
  DrawRaisedEdge(kit, x1, x2, y, y + 19);
  int tx = CentredStart(x1, x2, TextLength(label));
  DrawText(kit, tx, y + 12, kBlack, label);
  // hot counts from 1, so its letter starts 8 * (hot - 1) pixels into the label. For four letters
  // on 0..79, tx is 23 and hot = 2 puts the line at 30..37.
  if (hot > 0) HotLine(kit, tx + 8 * (hot - 1), y + 15);
}

void DrawLampButton(Kit& kit, int x1, int x2, int y, const char* label, int hot) {
  Fill(kit, kFace, x1 + 2, x2 - 2, y + 2, y + 17);
  DrawRaisedEdge(kit, x1, x2, y, y + 19);
  // Only the lamp's bevel is drawn, so its middle keeps kFace, the unlit state, until SetLamp
  // fills it; both use the same offsets.
  DrawSunkenEdge(kit, x1 + 8, x1 + 15, y + 6, y + 13);
  int tx = CentredStart(x1 + 14, x2, TextLength(label));
  DrawText(kit, tx, y + 12, kBlack, label);
  if (hot > 0) HotLine(kit, tx + 8 * (hot - 1), y + 15);
}

void SetLamp(Kit& kit, int x1, int x2, int y, int c) {
  Fill(kit, c, x1 + 10, x1 + 13, y + 8, y + 11);
}

void DrawFieldPanel(Kit& kit, int x1, int x2, int y) {
  Fill(kit, kFace, x1 + 2, x2 - 2, y + 2, y + 25);
  Fill(kit, kFieldBack, x1 + 8, x2 - 8, y + 8, y + 19);
  DrawRaisedEdge(kit, x1, x2, y, y + 27);
}

void DrawComboPanel(Kit& kit, int x1, int x2, int y, const char* label, int hot) {
  int m = TextLength(label);
  Fill(kit, kFace, x1 + 2, x2 - 2, y + 2, y + 25);
  // The label takes 8 * m pixels from x1 + 8, so the field starts 4 pixels after it and ends short
  // of the list button's bevel at x2 - 22.
  Fill(kit, kFieldBack, x1 + 8 * m + 12, x2 - 29, y + 8, y + 19);
  DrawRaisedEdge(kit, x1, x2, y, y + 27);
  DrawSunkenEdge(kit, x2 - 22, x2 - 5, y + 5, y + 22);
  DrawRaisedEdge(kit, x2 - 20, x2 - 7, y + 7, y + 20);
  DrawChar(kit, x2 - 16, y + 18, kBlack, 240);
  DrawText(kit, x1 + 8, y + 16, kBlack, label);
  if (hot > 0) HotLine(kit, x1 + 8 * hot, y + 19);
}

void ShowComboText(Kit& kit, int x1, int x2, int y, const char* label, const char* text) {
  int m = TextLength(label);
  // label must be the one given to DrawComboPanel, since its length places the bar. With x1 = 0,
  // x2 = 199 and m = 5 the bar is 56..170 and limit is 114 / 8 = 14, ending the text at 167.
  int limit = (x2 - 8 * m - x1 - 45) / 8;
  // A long label can make limit negative, which the cast to size_t below would turn into a huge
  // length.
  if (limit < 0) limit = 0;
  std::string cut = text == nullptr ? std::string() : std::string(text);
  if (static_cast<int>(cut.size()) > limit) cut.resize(static_cast<std::size_t>(limit));
  DrawTextOnBar(kit, x1 + 8 * m + 16, x2 - 29, y + 17, kBlack, kFieldBack,
                text == nullptr ? nullptr : cut.c_str());
}

}  // namespace plumo::ui
