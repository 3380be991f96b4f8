// The screen saver: the three-sided sign built, moved a frame at a time and drawn farthest
// panel first, on two pages flipped once a display refresh, until the user acts.
#include "saver/screen_saver.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kit/backend.h"
#include "kit/kit.h"
#include "ui/desktop.h"

namespace plumo::saver {

namespace {

constexpr int kStrutColour = 1;
constexpr int kRight = 799, kBottom = 599;
constexpr int kSpinLimit = 359;
// The bottom bounce lifts the sign out of the edge; far more steps than any real bounce needs,
// so a scene that cannot leave the edge never holds the program.
constexpr int kMaxLiftSteps = 100000;
constexpr kit::Key kAltX{0, 0x2D};
constexpr int kMaxDroppedKeys = 4096;

// Block letters of straight strokes on a cell 28 wide: capitals from y -16 to 11, small letters
// from y -5 to 11. Each letter adds its strokes at cell x a.
struct Stroke {
  double x0, y0, x1, y1;
};

constexpr double kTop = -16, kMid = -5, kBase = 11, kW = 28, kStep = 35;

void AddStroke(Panel& p, const Stroke& s) {
  if (p.segments >= kMaxSegments) return;
  p.text[static_cast<size_t>(p.segments++)] = {{s.x0, s.y0, 175}, {s.x1, s.y1, 175}};
}

void AddLetter(Panel& p, char letter, double a) {
  const double r = a + kW, c = a + kW / 2, m = (kTop + kBase) / 2;
  switch (letter) {
    case 'P':
      for (const Stroke& s : {Stroke{a, kTop, a, kBase}, Stroke{a, kTop, r, kTop},
                              Stroke{r, kTop, r, -2}, Stroke{r, -2, a, -2}})
        AddStroke(p, s);
      break;
    case 'l':
      AddStroke(p, {c, kTop, c, kBase});
      AddStroke(p, {c, kBase, c + 10, kBase});
      break;
    case 'u':
      for (const Stroke& s : {Stroke{a, kMid, a, kBase}, Stroke{a, kBase, r, kBase},
                              Stroke{r, kBase, r, kMid}})
        AddStroke(p, s);
      break;
    case 'm':
      for (const Stroke& s : {Stroke{a, kBase, a, kMid}, Stroke{a, kMid, r, kMid},
                              Stroke{c, kMid, c, kBase}, Stroke{r, kMid, r, kBase}})
        AddStroke(p, s);
      break;
    case 'o':
      for (const Stroke& s : {Stroke{a, kMid, r, kMid}, Stroke{r, kMid, r, kBase},
                              Stroke{r, kBase, a, kBase}, Stroke{a, kBase, a, kMid}})
        AddStroke(p, s);
      break;
    case 'C':
      for (const Stroke& s : {Stroke{r, kTop, a, kTop}, Stroke{a, kTop, a, kBase},
                              Stroke{a, kBase, r, kBase}})
        AddStroke(p, s);
      break;
    case 'O':
      for (const Stroke& s : {Stroke{a, kTop, r, kTop}, Stroke{r, kTop, r, kBase},
                              Stroke{r, kBase, a, kBase}, Stroke{a, kBase, a, kTop}})
        AddStroke(p, s);
      break;
    case 'K':
      for (const Stroke& s : {Stroke{a, kTop, a, kBase}, Stroke{a, m, r, kTop},
                              Stroke{a, m, r, kBase}})
        AddStroke(p, s);
      break;
    case 'E':
      for (const Stroke& s : {Stroke{r, kTop, a, kTop}, Stroke{a, kTop, a, kBase},
                              Stroke{a, kBase, r, kBase}, Stroke{a, m, c + 6, m}})
        AddStroke(p, s);
      break;
    case 'A':
      for (const Stroke& s : {Stroke{a, kBase, c, kTop}, Stroke{c, kTop, r, kBase},
                              Stroke{a + 7, m + 2, r - 7, m + 2}})
        AddStroke(p, s);
      break;
    case 'T':
      AddStroke(p, {a, kTop, r, kTop});
      AddStroke(p, {c, kTop, c, kBase});
      break;
    default:
      break;
  }
}

// The word centred on the panel: panel A's "Plumo" spans x -86..82.
void AddWord(Panel& p, const char* word) {
  int n = 0;
  while (word[n] != 0) ++n;
  const double width = n * kW + (n - 1) * (kStep - kW);
  double a = std::floor(-width / 2) - 2;
  for (int i = 0; i < n; ++i, a += kStep) AddLetter(p, word[i], a);
}

int Round(double v) { return static_cast<int>(std::lround(v)); }

// An integer spin from a double, kept within the limit even when the double is not finite.
int ClampSpin(double v) {
  if (!(v >= -kSpinLimit)) return -kSpinLimit;
  if (!(v <= kSpinLimit)) return kSpinLimit;
  return static_cast<int>(v);
}

template <class F>
void ForEachPoint(SaverScene& s, F&& f) {
  for (Panel& p : s.panels) {
    for (Point3& q : p.points) f(q);
    for (int i = 0; i < p.segments; ++i) {
      f(p.text[static_cast<size_t>(i)].a);
      f(p.text[static_cast<size_t>(i)].b);
    }
  }
}

void DrawPanel(kit::Kit& kit, int cx, int cy, const Panel& p, double depth) {
  int xy[8];
  for (int i = 0; i < 4; ++i) {
    xy[2 * i] = cx + Round(p.points[static_cast<size_t>(i + 1)].x);
    xy[2 * i + 1] = cy + Round(p.points[static_cast<size_t>(i + 1)].y);
  }
  const int ox = cx + Round(p.points[0].x), oy = cy + Round(p.points[0].y);
  auto struts = [&] {
    kit.SetColor(kStrutColour);
    for (int i = 0; i < 4; ++i) {
      kit.MoveTo(ox, oy);
      kit.DrawTo(xy[2 * i], xy[2 * i + 1]);
    }
  };
  auto face = [&] {
    kit.SetColor(p.faceColour);
    kit.FillPolygon(xy, 4);
  };
  if (depth < 0) {
    face();
    struts();
    return;
  }
  struts();
  face();
  kit.SetColor(p.textColour);
  for (int i = 0; i < p.segments; ++i) {
    const Segment& s = p.text[static_cast<size_t>(i)];
    kit.MoveTo(cx + Round(s.a.x), cy + Round(s.a.y));
    kit.DrawTo(cx + Round(s.b.x), cy + Round(s.b.y));
  }
}

bool UserActed(kit::Kit& kit, int x0, int y0) {
  int x = 0, y = 0, buttons = 0;
  kit.MouseRead(x, y, buttons);
  if (x != x0 || y != y0) return true;
  if ((buttons & (kit::kLeftButton | kit::kRightButton)) != 0) return true;
  return kit.KeyWaiting();
}

}  // namespace

void RotatePoint(Point3& p, int ax, int ay, int az) {
  constexpr double kUnit = std::numbers::pi / 360.0;
  double c = std::cos(ay * kUnit), s = std::sin(ay * kUnit);
  const double x1 = c * p.x - s * p.z;
  const double z1 = s * p.x + c * p.z;
  c = std::cos(az * kUnit);
  s = std::sin(az * kUnit);
  const double x2 = c * x1 + s * p.y;
  const double y1 = c * p.y - s * x1;
  c = std::cos(ax * kUnit);
  s = std::sin(ax * kUnit);
  const double z2 = c * z1 - s * y1;
  const double y2 = s * z1 + c * y1;
  p = {x2, y2, z2};
}

SaverScene BuildScene() {
  SaverScene s;
  const Point3 corners[5] = {{0, 0, 0}, {125, -45, 175}, {125, 45, 175}, {-125, 45, 175},
                             {-125, -45, 175}};
  const char* words[3] = {"Plumo", "COOK", "EAT"};
  const int faces[3] = {4, 10, 9};
  const int texts[3] = {13, 4, 4};
  for (size_t i = 0; i < 3; ++i) {
    Panel& p = s.panels[i];
    for (size_t k = 0; k < 5; ++k) p.points[k] = corners[k];
    AddWord(p, words[i]);
    p.faceColour = faces[i];
    p.textColour = texts[i];
    const int turn = 240 * static_cast<int>(i);
    if (turn != 0) {
      for (Point3& q : p.points) RotatePoint(q, 0, turn, 0);
      for (int k = 0; k < p.segments; ++k) {
        RotatePoint(p.text[static_cast<size_t>(k)].a, 0, turn, 0);
        RotatePoint(p.text[static_cast<size_t>(k)].b, 0, turn, 0);
      }
    }
  }
  return s;
}

void AdvanceScene(SaverScene& s) {
  // Spin every point.
  ForEachPoint(s, [&](Point3& q) { RotatePoint(q, s.spinX, s.spinY, s.spinZ); });
  // Move sideways.
  s.x += s.vx;
  s.cx = Round(s.x);
  // Turn back at the left and right edges.
  double right = 0, left = 0;
  for (const Panel& p : s.panels) {
    for (const Point3& q : p.points) {
      right = std::max(right, q.x);
      left = std::min(left, q.x);
    }
  }
  if (s.cx + right >= kRight && s.movingRight == 1) {
    s.vx = -s.vx;
    s.x += s.vx;
    s.cx = Round(s.x);
    s.movingRight = 0;
  } else if (s.cx + left <= 0 && s.movingRight == 0) {
    s.vx = -s.vx;
    s.x += s.vx;
    s.cx = Round(s.x);
    s.movingRight = 1;
  }
  // Move down or up.
  s.y += s.vy;
  s.cy = Round(s.y);
  // The lowest panel point; the earlier one wins a tie.
  const Point3* low = &s.panels[0].points[0];
  for (const Panel& p : s.panels) {
    for (const Point3& q : p.points) {
      if (q.y > low->y) low = &q;
    }
  }
  const Point3 P = *low;
  // Gravity.
  s.vy += s.gravity;
  // Bounce on the bottom edge.
  if (s.cy + P.y >= kBottom) {
    s.vy = -s.vy + s.gravity;
    const int k = ClampSpin(std::round(50.0 / P.y));
    s.spinZ = ClampSpin(P.x < 0 ? double(s.spinZ) - k : double(s.spinZ) + k);
    s.spinX = ClampSpin(P.z > 0 ? double(s.spinX) - k : double(s.spinX) + k);
    for (int i = 0; i < kMaxLiftSteps && s.cy + P.y >= kBottom; ++i) {
      s.y += s.vy;
      s.cy = Round(s.y);
      s.vy += s.gravity;
    }
  }
}

void DrawScene(kit::Kit& kit, const SaverScene& s) {
  // Farthest first; equal depths keep the order A, B, C.
  int order[3] = {0, 1, 2};
  double depth[3];
  for (int i = 0; i < 3; ++i) {
    const Panel& p = s.panels[static_cast<size_t>(i)];
    depth[i] = (p.points[1].z + p.points[3].z) / 2;
  }
  std::stable_sort(order, order + 3, [&](int a, int b) { return depth[a] < depth[b]; });
  // Paint the panels in that order.
  for (int i : order) DrawPanel(kit, s.cx, s.cy, s.panels[static_cast<size_t>(i)], depth[i]);
}

int RunScreenSaver(ui::Desktop& d, const std::function<void(int)>& afterFrame) {
  kit::Kit& kit = d.kit;
  const int savedHidden = kit.hiddenPage();
  // Both pages hold the desktop; the pointer is off.
  SaverScene scene = BuildScene();
  d.HideMouse();
  const int shown = d.drawingPage;
  kit.SetVisualPage(shown);
  // The scene on the other page.
  int work = 1 - shown;
  kit.SetActivePage(work);
  kit.SetHiddenPage(work);
  kit.Erase();
  DrawScene(kit, scene);
  // The shown desktop dissolves into it.
  kit.SetActivePage(shown);
  kit.SetColor(0);
  kit.Dissolve(100);
  kit.SetVisualPage(work);
  // Where the pointer is now: a move away from it ends the saver.
  int x0 = 0, y0 = 0, buttons = 0;
  kit.MouseRead(x0, y0, buttons);
  // Page flipping, at most one frame per display refresh.
  int frames = 0;
  int active = 1 - work;
  while (!UserActed(kit, x0, y0) && !kit.backend().InputEnded()) {
    AdvanceScene(scene);
    kit.SetActivePage(active);
    kit.Erase();
    DrawScene(kit, scene);
    kit.SetVisualPage(active);
    active = 1 - active;
    kit.WaitFrame();
    ++frames;
    if (afterFrame) afterFrame(frames);
  }
  // The desktop again; the keys that came meanwhile are dropped, but quitting stays asked.
  kit.SetHiddenPage(savedHidden);
  d.RedrawAll();
  // Each read may bring further input (a close of the window among it), so the queue is read
  // until it is empty; the bound only guards against input that never stops.
  bool quit = false;
  for (int i = 0; i < kMaxDroppedKeys && kit.keysQueued() > 0; ++i) {
    if (kit.ReadKey() == kAltX) quit = true;
  }
  kit.FlushKeys();
  if (quit) kit.PushKey(kAltX);
  d.HideMouse();
  while (kit.MouseButtons() != 0 && !kit.backend().InputEnded()) kit.Idle();
  d.ShowMouse();
  return frames;
}

}  // namespace plumo::saver
