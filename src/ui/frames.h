#pragma once
// Window frame pictures: the four open frame forms and the two icon forms, with their close and
// zoom boxes and title lines. Plain parameters only, so any window's Draw can call them:
// the rectangle (x1, x2, y1, y2), the title (nullptr for none), the colours and whether the
// window is the top one.
namespace plumo::kit {
class Kit;
}

namespace plumo::ui {

struct FrameColours;

// Open frames: face bands, checker client area (x1+10..x2-10, y1+20..y2-10) in pattern and
// base, raised outer bevel, sunken well, then the boxes and title of each form.
void DrawDialogFrame(kit::Kit& kit, int x1, int x2, int y1, int y2, const char* title,
                     int titleColour, int patternColour, int baseColour, bool active);
void DrawZoomFrame(kit::Kit& kit, int x1, int x2, int y1, int y2, const char* title,
                   int titleColour, int patternColour, int baseColour, bool active);
void DrawCloseFrame(kit::Kit& kit, int x1, int x2, int y1, int y2, const char* title,
                    int titleColour, int patternColour, int baseColour, bool active);
void DrawCloseZoomFrame(kit::Kit& kit, int x1, int x2, int y1, int y2, const char* title,
                        int titleColour, int patternColour, int baseColour, bool active);

// Icons: a window reduced to its title bar; the rectangle is the icon's.
void DrawZoomIcon(kit::Kit& kit, int x1, int x2, int y1, int y2, const char* title,
                  int titleColour, bool active);
void DrawCloseZoomIcon(kit::Kit& kit, int x1, int x2, int y1, int y2, const char* title,
                       int titleColour, bool active);

// A zoom window as it stands: its icon under iconTitle when it is closed (false), else its open
// frame under openTitle (iconTitle when null), for the caller to draw the rest on (true).
bool DrawZoomWindow(kit::Kit& kit, int x1, int x2, int y1, int y2, bool open, bool active,
                    const FrameColours& colours, const char* iconTitle, const char* openTitle = nullptr);

// The boxes alone, for callers that repaint one of them.
void DrawCloseBox(kit::Kit& kit, int x1, int y1);  // raised bevel on (x1+5..x1+14, y1+5..y1+14)
void DrawZoomBox(kit::Kit& kit, int x2, int y1);   // nested bevels at the right end, no glyph
void DrawZoomGlyph(kit::Kit& kit, int x2, int y1); // glyph 249 in black in the zoom box

}  // namespace plumo::ui
