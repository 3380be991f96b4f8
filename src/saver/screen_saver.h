#pragma once
// The screen saver: a three-sided sign (a triangular drum of three panels) spins on a black
// screen, flies left and right and bounces off the bottom edge, tumbling more at each bounce.
// The desktop dissolves into it; any mouse motion, a left or right press or a key ends it and
// the desktop comes back. The scene is built afresh at every start and lives on the stack.
// Angles are in half-degrees.
#include <array>
#include <cstdint>
#include <functional>

namespace plumo::kit {
class Kit;
}
namespace plumo::ui {
class Desktop;
}

namespace plumo::saver {

struct Point3 {
  double x = 0, y = 0, z = 0;  // x right, y down, z towards the viewer; relative to the centre
};

struct Segment {
  Point3 a, b;
};

inline constexpr int kMaxSegments = 35;

struct Panel {
  std::array<Point3, 5> points;  // the centre, then the four corners
  std::array<Segment, kMaxSegments> text{};
  int segments = 0;
  int faceColour = 0;
  int textColour = 0;
};

struct SaverScene {
  int spinY = 10;
  int spinZ = 0;
  int spinX = 0;
  int cx = 400, cy = 170;
  double x = 400.0, y = 170.0;
  double gravity = 0.8;
  double vy = 0.0;
  double vx = 4.0;
  uint8_t movingRight = 1;
  std::array<Panel, 3> panels;  // A, B, C
};

// The start scene: panel A facing the viewer with "Plumo", B and C turned by 120 and 240
// degrees about the vertical axis with their own words.
SaverScene BuildScene();

// Turns p by ay about the vertical axis, then az about the viewing axis, then ax about the
// horizontal axis.
void RotatePoint(Point3& p, int ax, int ay, int az);

// One frame of motion: spin, fly, bounce.
void AdvanceScene(SaverScene& scene);

// Draws the scene on the kit's active page, the farthest panel first.
void DrawScene(kit::Kit& kit, const SaverScene& scene);

// Runs until the user moves the mouse, presses the left or right button or a key; then the
// desktop is redrawn, the waiting keys are dropped (Alt-X, which closing the desktop window
// also sends, is kept so the program still ends) and the buttons are awaited. afterFrame, when
// set, is called after each animation frame is shown. Returns the number of frames shown.
int RunScreenSaver(ui::Desktop& desktop, const std::function<void(int frame)>& afterFrame);
inline int RunScreenSaver(ui::Desktop& desktop) { return RunScreenSaver(desktop, {}); }

}  // namespace plumo::saver
