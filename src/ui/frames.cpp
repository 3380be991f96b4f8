// Window frame pictures: open frames, icons, close and zoom boxes, title lines.
#include "ui/frames.h"

#include "kit/kit.h"
#include "ui/draw.h"

namespace plumo::ui {

namespace {

// Bands, checker client area, outer bevel and well: what every open form shares.
void DrawOpenFrameBody(Kit& kit, int x1, int x2, int y1, int y2, int patternColour,
                       int baseColour) {
  kit.SetColor(kFace);
  kit.FillRect(x1 + 2, x2 - 2, y1 + 2, y1 + 17);  // title band
  kit.FillRect(x1 + 2, x2 - 2, y2 - 7, y2 - 2);   // bottom band
  kit.FillRect(x1 + 2, x1 + 7, y1 + 18, y2 - 8);  // left band
  kit.FillRect(x2 - 7, x2 - 2, y1 + 18, y2 - 8);  // right band
  FillChecker(kit, x1 + 10, x2 - 10, y1 + 20, y2 - 10, patternColour, baseColour);
  DrawRaisedEdge(kit, x1, x2, y1, y2);
  DrawSunkenEdge(kit, x1 + 8, x2 - 8, y1 + 18, y2 - 8);
}

// The title of the zoom forms at y1 + 12 with, when active, a line either side on row y1 + 10.
// A line whose range is reversed (a title too long for the room beside it) is not drawn: drawn
// backwards it would cross the title, the boxes and the frame's edge.
void DrawZoomTitle(Kit& kit, int x1, int x2, int y1, const char* title, int titleColour,
                   bool active) {
  int n = TextLength(title);
  int tx = CentredStart(x1, x2, n);
  DrawText(kit, tx, y1 + 12, titleColour, title);
  if (!active) return;
  kit.SetColor(titleColour);
  auto line = [&](int from, int to) {
    if (from > to) return;
    kit.MoveTo(from, y1 + 10);
    kit.DrawTo(to, y1 + 10);
  };
  line(x1 + 48, tx - 30);
  line(tx + 8 * n + 30, x2 - 48);
}

}  // namespace

void DrawCloseBox(Kit& kit, int x1, int y1) { DrawRaisedEdge(kit, x1 + 5, x1 + 14, y1 + 5, y1 + 14); }

void DrawZoomBox(Kit& kit, int x2, int y1) {
  DrawSunkenEdge(kit, x2 - 15, x2 - 4, y1 + 4, y1 + 15);
  DrawRaisedEdge(kit, x2 - 13, x2 - 6, y1 + 6, y1 + 13);
}

void DrawZoomGlyph(Kit& kit, int x2, int y1) { DrawChar(kit, x2 - 13, y1 + 13, kBlack, 249); }

void DrawDialogFrame(Kit& kit, int x1, int x2, int y1, int y2, const char* title,
                     int titleColour, int patternColour, int baseColour, bool active) {
  DrawOpenFrameBody(kit, x1, x2, y1, y2, patternColour, baseColour);
  if (active) {
    // Covers the outer bevel over these rows too: the title bar of a dialog reads as open.
    kit.SetColor(kFace);
    kit.FillRect(x1, x2, y1 + 6, y1 + 13);
  }
  DrawTextCentred(kit, x1, x2, y1 + 13, titleColour, title);
}

void DrawZoomFrame(Kit& kit, int x1, int x2, int y1, int y2, const char* title,
                   int titleColour, int patternColour, int baseColour, bool active) {
  DrawOpenFrameBody(kit, x1, x2, y1, y2, patternColour, baseColour);
  DrawZoomBox(kit, x2, y1);
  DrawZoomTitle(kit, x1, x2, y1, title, titleColour, active);
  DrawZoomGlyph(kit, x2, y1);
}

void DrawCloseFrame(Kit& kit, int x1, int x2, int y1, int y2, const char* title,
                    int titleColour, int patternColour, int baseColour, bool /*active*/) {
  DrawOpenFrameBody(kit, x1, x2, y1, y2, patternColour, baseColour);
  DrawCloseBox(kit, x1, y1);
  DrawTextCentred(kit, x1, x2, y1 + 13, titleColour, title);
}

void DrawCloseZoomFrame(Kit& kit, int x1, int x2, int y1, int y2, const char* title,
                        int titleColour, int patternColour, int baseColour, bool active) {
  DrawOpenFrameBody(kit, x1, x2, y1, y2, patternColour, baseColour);
  DrawCloseBox(kit, x1, y1);
  DrawZoomBox(kit, x2, y1);
  DrawZoomTitle(kit, x1, x2, y1, title, titleColour, active);
  DrawZoomGlyph(kit, x2, y1);
}

bool DrawZoomWindow(Kit& kit, int x1, int x2, int y1, int y2, bool open, bool active,
                    const FrameColours& colours, const char* iconTitle, const char* openTitle) {
  if (!open) {
    DrawZoomIcon(kit, x1, x2, y1, y2, iconTitle, colours.title, active);
    return false;
  }
  DrawZoomFrame(kit, x1, x2, y1, y2, openTitle != nullptr ? openTitle : iconTitle, colours.title,
                colours.pattern, colours.base, active);
  return true;
}

void DrawZoomIcon(Kit& kit, int x1, int x2, int y1, int y2, const char* title,
                  int titleColour, bool active) {
  DrawRaisedBox(kit, x1, x2, y1, y2, kFace);
  DrawZoomBox(kit, x2, y1);
  if (active) {
    kit.SetColor(titleColour);
    kit.FillRect(x1 + 4, x1 + 6, y1 + 8, y1 + 11);
  }
  DrawTextCentred(kit, x1, x2 - 12, y1 + 12, titleColour, title);
  DrawZoomGlyph(kit, x2, y1);
}

void DrawCloseZoomIcon(Kit& kit, int x1, int x2, int y1, int y2, const char* title,
                       int titleColour, bool active) {
  DrawRaisedBox(kit, x1, x2, y1, y2, kFace);
  DrawZoomBox(kit, x2, y1);
  DrawCloseBox(kit, x1, y1);
  DrawTextCentred(kit, x1, x2, y1 + 12, titleColour, title);
  DrawZoomGlyph(kit, x2, y1);
  if (active) {
    kit.SetColor(titleColour);
    kit.FillRect(x1 + 20, x1 + 22, y1 + 8, y1 + 11);
  }
}

}  // namespace plumo::ui
