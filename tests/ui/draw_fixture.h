#pragma once
// A headless kit whose active page starts in one marker colour, with helpers to read back what
// the drawing layer put there: single pixels, whole rectangles, the set of pixels changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>

#include "kit/headless_backend.h"
#include "kit/kit.h"
#include "ui/draw.h"
#include "ui/font.h"

namespace plumo::ui::drawtest {

// No drawing operation uses this colour on its own, so it marks untouched pixels.
inline constexpr int kUntouched = kPink;

struct Canvas {
  kit::Kit kit{std::make_unique<kit::HeadlessBackend>()};

  Canvas() {
    kit.SetColor(kUntouched);
    kit.FillRect(0, kit::kWidth - 1, 0, kit::kHeight - 1);
  }

  int At(int x, int y) const { return kit.GetPixel(x, y, kit.activePage()); }

  // Number of pixels of colour c in the inclusive rectangle.
  int Count(int x1, int x2, int y1, int y2, int c) const {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) n += At(x, y) == c;
    return n;
  }
  bool All(int x1, int x2, int y1, int y2, int c) const {
    return Count(x1, x2, y1, y2, c) == (x2 - x1 + 1) * (y2 - y1 + 1);
  }

  // Pixels that no longer hold the marker colour.
  std::set<std::pair<int, int>> Touched() const {
    std::set<std::pair<int, int>> s;
    for (int y = 0; y < kit::kHeight; ++y)
      for (int x = 0; x < kit::kWidth; ++x)
        if (At(x, y) != kUntouched) s.insert({x, y});
    return s;
  }

  // Bounding box (x1, x2, y1, y2) of the touched pixels; x1 > x2 when none.
  struct Box {
    int x1 = kit::kWidth, x2 = -1, y1 = kit::kHeight, y2 = -1;
    bool operator==(const Box&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Box& b) {
      return out << "(" << b.x1 << ".." << b.x2 << ", " << b.y1 << ".." << b.y2 << ")";
    }
  };
  Box Bounds() const {
    Box b;
    for (int y = 0; y < kit::kHeight; ++y)
      for (int x = 0; x < kit::kWidth; ++x)
        if (At(x, y) != kUntouched) {
          b.x1 = std::min(b.x1, x);
          b.x2 = std::max(b.x2, x);
          b.y1 = std::min(b.y1, y);
          b.y2 = std::max(b.y2, y);
        }
    return b;
  }

  // Leftmost and rightmost columns in row y holding colour c in x1..x2; -1 when none.
  std::pair<int, int> Span(int y, int x1, int x2, int c) const {
    int lo = -1, hi = -1;
    for (int x = x1; x <= x2; ++x)
      if (At(x, y) == c) {
        if (lo < 0) lo = x;
        hi = x;
      }
    return {lo, hi};
  }

  // True when the 8 x 8 cell whose bottom-left pixel is (x, y) shows glyph code in colour c
  // over the background bg.
  bool ShowsGlyph(int x, int y, uint8_t code, int c, int bg) const {
    const uint8_t* g = Glyph(code);
    for (int r = 0; r < 8; ++r)
      for (int col = 0; col < 8; ++col) {
        bool set = (g[r] & (0x80 >> col)) != 0;
        if (At(x + col, y - r) != (set ? c : bg)) return false;
      }
    return true;
  }
};

}  // namespace plumo::ui::drawtest
