// Scroll bars: arrows, track and thumb drawn and pressed, tied to a list's rows or columns.
#include "ui/scroll_bar.h"

#include "kit/backend.h"
#include "kit/kit.h"
#include "ui/desktop.h"
#include "ui/draw.h"
#include "ui/list_box.h"

namespace plumo::ui {

namespace {
constexpr int kDotGlyph = 249;
// Least thumb length in pixels: 10 rows of 1000 on a 100-pixel track would otherwise give a thumb
// of one pixel.
constexpr int kMinThumb = 10;
}  // namespace

// Rounds to the nearest whole number, ties to the even one: 5/2 gives 2, 7/2 gives 4, -5/2 gives
// -2. The remainder test holds only for a den above zero.
int64_t RoundDivHalfEven(int64_t num, int64_t den) {
  int64_t q = num / den;
  int64_t r = num % den;
  if (r < 0) {  // floor division
    --q;
    r += den;
  }
  if (2 * r > den || (2 * r == den && (q % 2) != 0)) ++q;
  return q;
}

ScrollBar::ScrollBar(BarDirection direction, int x1, int x2, int y1, int y2, Control* next)
    : Control(x1, x2, y1, y2, next), direction_(direction) {}

ScrollBar* ScrollBar::Vertical(int x1, int y1, int y2, Control* next) {
  // Ten pixels across, so that the arrow boxes, ten pixels long, come out square.
  return new ScrollBar(BarDirection::kVertical, x1, x1 + 9, y1, y2, next);
}

ScrollBar* ScrollBar::Horizontal(int x1, int x2, int y1, Control* next) {
  return new ScrollBar(BarDirection::kHorizontal, x1, x2, y1, y1 + 9, next);
}

// Pixels between the two arrow boxes, both ends included: y1 + 10 to y2 - 10.
int ScrollBar::TrackLength() const { return vertical() ? y2 - y1 - 19 : x2 - x1 - 19; }

int ScrollBar::Steps() const {
  if (list == nullptr) return 0;
  return vertical() ? list->count : list->longest;
}

int ScrollBar::Visible() const {
  if (list == nullptr) return 0;
  return vertical() ? list->rows : list->columns;
}

int ScrollBar::Position() const {
  if (list == nullptr) return 0;
  return vertical() ? list->topRow : list->leftColumn;
}

void ScrollBar::SetPosition(int position) {
  if (list == nullptr) return;
  (vertical() ? list->topRow : list->leftColumn) = position;
}

// Thumb offset in pixels from the track's start. With travel 80 and 40 hidden rows the scale is
// 81/40: row 20 gives 40.5, rounded to 40, and row 40 gives 81, which the clamp brings back to 80.
int ScrollBar::ThumbFor(int position) const {
  int t = static_cast<int>(RoundDivHalfEven(int64_t{position} * scaleNum_, scaleDen_));
  Clamp(t, 0, travel);
  return t;
}

int ScrollBar::PositionFor(int t) const {
  // The end of the track must mean the last position. With travel 80 and 1000 hidden rows the
  // division would give 988, and dragging could not reach the rest.
  if (t == travel) return Steps() - Visible();
  if (scaleNum_ <= 0) return 0;
  return static_cast<int>(RoundDivHalfEven(int64_t{t} * scaleDen_, scaleNum_));
}

// Derives thumb and scale from the list's present size and pulls its position back into range,
// without drawing. It has to run again when the list's size changes, since ThumbFor and
// PositionFor rely on the stored values.
void ScrollBar::Recalculate() {
  if (list == nullptr) return;
  // Must come before Steps, which reads longest for a horizontal bar.
  if (!vertical()) list->longest = list->LongestText();
  const int steps = Steps();
  const int visible = Visible();
  const int length = TrackLength();
  if (visible >= steps) {
    SetPosition(0);
    thumbLength = length;
    travel = 0;
    scale = 0.0;
    scaleNum_ = 0;
    // Keeps the division in ThumbFor valid while everything fits.
    scaleDen_ = 1;
    thumb = 0;
    return;
  }
  int position = Position();
  Clamp(position, 0, steps - visible);
  SetPosition(position);
  thumbLength = static_cast<int>(RoundDivHalfEven(int64_t{visible} * length, steps));
  Clamp(thumbLength, kMinThumb, length);
  travel = length - thumbLength;
  scaleNum_ = travel + 1;
  scaleDen_ = steps - visible;
  scale = static_cast<double>(scaleNum_) / static_cast<double>(scaleDen_);
  thumb = ThumbFor(position);
}

void ScrollBar::Draw() {
  Kit& kit = owner->desktop().kit;
  if (vertical()) {
    DrawRaisedBox(kit, x1, x2, y1, y1 + 9, kFace);
    DrawRaisedBox(kit, x1, x2, y2 - 9, y2, kFace);
    DrawChar(kit, x1 + 1, y1 + 8, kBlack, kDotGlyph);
    DrawChar(kit, x1 + 1, y2 - 1, kBlack, kDotGlyph);
  } else {
    DrawRaisedBox(kit, x1, x1 + 9, y1, y2, kFace);
    DrawRaisedBox(kit, x2 - 9, x2, y1, y2, kFace);
    DrawChar(kit, x1 + 1, y1 + 8, kBlack, kDotGlyph);
    DrawChar(kit, x2 - 8, y1 + 8, kBlack, kDotGlyph);
  }
  DrawTrack();
}

void ScrollBar::DrawTrack() {
  Kit& kit = owner->desktop().kit;
  if (vertical()) {
    FillChecker(kit, x1, x2, y1 + 10, y2 - 10, trackPattern, trackBase);
    DrawRaisedBox(kit, x1, x2, y1 + 10 + thumb, y1 + 9 + thumb + thumbLength, kFace);
  } else {
    FillChecker(kit, x1 + 10, x2 - 10, y1, y2, trackPattern, trackBase);
    DrawRaisedBox(kit, x1 + 10 + thumb, x1 + 9 + thumb + thumbLength, y1, y2, kFace);
  }
}

void ScrollBar::ScrollTo(int position) {
  if (list == nullptr) return;
  const int last = Steps() - Visible();
  Clamp(position, 0, last < 0 ? 0 : last);
  // Also leaves the thumb where it is, so during a drag it moves only when the list does.
  if (position == Position()) return;
  Desktop& d = owner->desktop();
  PointerHidden hidden(d);
  SetPosition(position);
  list->DrawItems();
  thumb = ThumbFor(position);
  DrawTrack();
  Window* w = owner;
  d.PresentRect(w->x1, w->x2, w->y1, w->y2);
}

// Slot 3. The thumb and the arrows are measured on the bar itself.
void ScrollBar::HandleEvent(EventCode& code) {
  if (list == nullptr || owner == nullptr) return;
  if (Visible() >= Steps()) return;
  Desktop& d = owner->desktop();
  const int along = vertical() ? d.mouseY : d.mouseX;
  // The arrow box takes the first ten pixels; only the coordinate along the bar decides between
  // track and arrow.
  const int trackStart = (vertical() ? y1 : x1) + 10;
  const int trackEnd = (vertical() ? y2 : x2) - 10;
  if (InRange(along, trackStart, trackEnd)) {
    // A press beside the thumb first centres the thumb on the pointer.
    if (!InRange(along, trackStart + thumb, trackStart + thumb + thumbLength - 1)) {
      // May fall outside 0..travel near the ends; ScrollTo clamps the resulting position.
      const int t = along - thumbLength / 2 - trackStart;
      ScrollTo(PositionFor(t));
    }
    DragThumb();
  } else {
    RepeatArrow();
  }
  // Both branches narrow the pointer's limits, so the whole screen is given back here.
  d.kit.MouseLimits(0, kit::kWidth - 1, 0, kit::kHeight - 1);
}

// Drags the thumb with the pointer pinned: the motion counters give the way the mouse went,
// and the pointer is put back beside the thumb after every step.
void ScrollBar::DragThumb() {
  Desktop& d = owner->desktop();
  Kit& kit = d.kit;
  const int fixedAxis = vertical() ? d.mouseX : d.mouseY;
  const int trackStart = (vertical() ? y1 : x1) + 10;
  const int grab = (vertical() ? d.mouseY : d.mouseX) - (trackStart + thumb);
  auto pinAt = [&](int px, int py) {
    Clamp(px, 0, kit::kWidth - 1);
    Clamp(py, 0, kit::kHeight - 1);
    kit.MouseLimits(px, px, py, py);
    kit.MouseMove(px, py);
    d.mouseX = px;
    d.mouseY = py;
  };
  pinAt(d.mouseX, d.mouseY);
  int dx = 0, dy = 0;
  // This reading is discarded, so that motion from before the drag does not count.
  kit.MouseMotion(dx, dy);
  // Gathers pixels apart from thumb, which snaps to whole positions. With travel 80 and 4 hidden
  // rows, the first row comes only at t = 11; restarting from thumb each time would lose slow,
  // one-pixel motion.
  int t = thumb;
  while (true) {
    // Read before the motion, so that the last movement before the release is still applied.
    const bool released = kit.MouseButtons() == 0;
    kit.MouseMotion(dx, dy);
    const int motion = vertical() ? dy : dx;
    if (released || motion != 0) {
      t += motion;
      Clamp(t, 0, travel);
      ScrollTo(PositionFor(t));
      const int along = trackStart + thumb + grab;
      if (vertical()) pinAt(fixedAxis, along);
      else pinAt(along, fixedAxis);
    }
    if (released || kit.backend().InputEnded()) break;
    if (motion == 0) kit.Idle();
  }
}

// Steps the list once, then once more every tick, while the arrow button is held.
void ScrollBar::RepeatArrow() {
  Desktop& d = owner->desktop();
  Kit& kit = d.kit;
  kit.MouseLimits(d.mouseX, d.mouseX, d.mouseY, d.mouseY);
  const int along = vertical() ? d.mouseY : d.mouseX;
  const bool backward = along < (vertical() ? y1 : x1) + 10;
  while (true) {
    // Steps before looking at the button, so even a very short click scrolls once. At either end
    // ScrollTo does nothing and the loop just waits for the release.
    ScrollTo(Position() + (backward ? -1 : 1));
    const uint32_t start = kit.Ticks();
    bool released = false;
    // Waits for the tick to change, so the first repeat may come sooner than a full tick.
    while (kit.Ticks() == start) {
      if ((kit.MouseButtons() & 1) == 0 || kit.backend().InputEnded()) {
        released = true;
        break;
      }
      kit.Idle();
    }
    // Catches a release between the last look at the button and the tick's change.
    if (!released && (kit.MouseButtons() & 1) == 0) released = true;
    if (released) break;
  }
}

// Links both ways by address, so list and bars must stay in place while in use. Until this is done
// a bar has no list, and Recalculate, ScrollTo and HandleEvent return at once.
void TieListBars(ListBox& list, ScrollBar& vertical, ScrollBar& horizontal, int trackPattern, int trackBase) {
  list.verticalBar = &vertical;
  list.horizontalBar = &horizontal;
  for (ScrollBar* bar : {&vertical, &horizontal}) {
    bar->list = &list;
    bar->trackPattern = trackPattern;
    bar->trackBase = trackBase;
  }
}

}  // namespace plumo::ui
