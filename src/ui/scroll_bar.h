#pragma once
// A scroll bar tied to a list: vertical bars scroll rows, horizontal bars scroll character
// columns. Two 10-pixel arrow buttons and a checkered track with a raised thumb between them.
// A press on the track jumps and then drags the thumb with the pointer pinned; a press on an
// arrow button steps once a tick until the button is released.
#include <cstdint>

#include "ui/window.h"

namespace plumo::ui {

class ListBox;

enum class BarDirection { kVertical, kHorizontal };

class ScrollBar : public Control {
 public:
  // Vertical: (x1, y1, y2, next), x2 = x1 + 9.
  static ScrollBar* Vertical(int x1, int y1, int y2, Control* next);
  // Horizontal: (x1, x2, y1, next), y2 = y1 + 9.
  static ScrollBar* Horizontal(int x1, int x2, int y1, Control* next);

  void Draw() override;                       // slot 1: arrow buttons, track, thumb
  void HandleEvent(EventCode& code) override; // slot 3: a press on the bar; code unchanged

  // Thumb length, travel, scale and thumb from the list's count and top row (vertical) or its
  // longest text and left column (horizontal). Clamps the list's position into range.
  void Recalculate();
  // Moves the list to position (clamped) and redraws the list and the track when it changed.
  void ScrollTo(int position);
  void DrawTrack();  // the track and the thumb only

  bool vertical() const { return direction_ == BarDirection::kVertical; }
  int TrackLength() const;  // the bar minus its two arrow buttons
  // Steps (count or longest), visible (rows or columns) and position (top row or left column)
  // of the tied list; 0 without a list.
  int Steps() const;
  int Visible() const;
  int Position() const;
  // The thumb offset a position gives: round(position x scale), clamped into 0..travel.
  int ThumbFor(int position) const;
  // The position a thumb offset t gives: the last one when t is the travel, else round(t / scale).
  int PositionFor(int t) const;

  int thumb = 0;
  int thumbLength = 0;
  int travel = 0;
  int trackPattern = 0;
  int trackBase = 0;
  double scale = 0.0;  // pixels of travel per list step: (travel + 1) / (steps - visible)
  ListBox* list = nullptr;  // not owned

 private:
  ScrollBar(BarDirection direction, int x1, int x2, int y1, int y2, Control* next);
  void SetPosition(int position);
  void DragThumb();
  void RepeatArrow();

  BarDirection direction_;
  // The scale as the exact fraction it is, so that rounding halves comes out the same everywhere.
  int64_t scaleNum_ = 0;
  int64_t scaleDen_ = 1;
};

// round(num / den) for den > 0, halves to the even neighbour.
int64_t RoundDivHalfEven(int64_t num, int64_t den);

// Ties a list and its two bars both ways and gives the bars' tracks the window's pattern and base.
void TieListBars(ListBox& list, ScrollBar& vertical, ScrollBar& horizontal, int trackPattern, int trackBase);

}  // namespace plumo::ui
