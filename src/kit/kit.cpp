// The graphics kit: pages, palette, drawing primitives, pointer and key queue.
#include "kit/kit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kit/backend.h"

namespace plumo::kit {
namespace {

// Draws into two in-memory pages of one byte a pixel and leaves showing them to the backend. The
// primitives clip to the active page and write the current colour there, while the copies and
// Dissolve move pixels between pages. Input runs the other way: Pump lets the backend push
// pointer, button and key events into the kit's state, and the mouse and key readers pump first
// and then report that state. MouseInit settles whether a pointer is present; without one the
// mouse readers return zeros.
constexpr size_t kPageBytes = static_cast<size_t>(kWidth) * kHeight;
constexpr int kBlockLimit = 8192;  // widest / tallest block SaveBlock keeps
constexpr int kDissolveBlock = 8;
constexpr int kCoordLimit = 1 << 15;

bool InPage(int x, int y) { return x >= 0 && x < kWidth && y >= 0 && y < kHeight; }

// Clips [lo, hi] to [0, limit - 1]; false when nothing is left.
bool ClipRange(int& lo, int& hi, int limit) {
  if (lo > hi) return false;
  lo = std::max(lo, 0);
  hi = std::min(hi, limit - 1);
  return lo <= hi;
}

// Liang-Barsky clip of a segment to a square of +-kCoordLimit, so that a line between absurd
// coordinates costs no more than a long one on the page.
bool ClipSegment(double& x0, double& y0, double& x1, double& y1) {
  // The part of the segment still inside, as fractions of its length: 0 is the start, 1 the end.
  double t0 = 0, t1 = 1;
  double dx = x1 - x0, dy = y1 - y0;
  // A point at fraction t is inside an edge while p * t <= q. Negative p means the segment enters
  // there and raises t0; positive p means it leaves and lowers t1. From x 0 to 65536, the right
  // edge has q 32768, so t1 becomes 0.5. A segment parallel to the edge (p is 0) is wholly in or
  // wholly out.
  auto edge = [&](double p, double q) {
    if (p == 0) return q >= 0;
    double r = q / p;
    if (p < 0) {
      if (r > t1) return false;
      t0 = std::max(t0, r);
    } else {
      if (r < t0) return false;
      t1 = std::min(t1, r);
    }
    return true;
  };
  const double lim = kCoordLimit;
  if (!edge(-dx, x0 + lim) || !edge(dx, lim - x0) || !edge(-dy, y0 + lim) || !edge(dy, lim - y0))
    return false;
  // The new start is kept aside because the new end is still computed from the old one.
  double nx0 = x0 + t0 * dx, ny0 = y0 + t0 * dy;
  x1 = x0 + t1 * dx;
  y1 = y0 + t1 * dy;
  x0 = nx0;
  y0 = ny0;
  return true;
}

constexpr int kDissolveBlocks = (kWidth / kDissolveBlock) * (kHeight / kDissolveBlock);

// A fixed permutation of the dissolve blocks, the same on every run. Static storage, not heap:
// the first dissolve may come long after the heap mark.
const std::array<uint16_t, kDissolveBlocks>& DissolveOrder() {
  static const std::array<uint16_t, kDissolveBlocks> order = [] {
    std::array<uint16_t, kDissolveBlocks> v{};
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint16_t>(i);
    uint32_t seed = 0x2545F491u;
    // Shuffles by swapping each slot with one at or below it, so every block number stays in the
    // table exactly once and a dissolve covers all blocks.
    for (size_t i = v.size() - 1; i > 0; --i) {
      seed = seed * 1664525u + 1013904223u;
      // The low bits of such a generator repeat after short periods, so the lowest eight are
      // dropped.
      size_t j = (seed >> 8) % (i + 1);
      std::swap(v[i], v[j]);
    }
    return v;
  }();
  return order;
}

}  // namespace

const std::array<uint16_t, 32>& Kit::DefaultPointerShape() {
  static const std::array<uint16_t, 32> arrow = {
      // screen mask
      0x3FFF, 0x1FFF, 0x0FFF, 0x07FF, 0x03FF, 0x01FF, 0x00FF, 0x007F,
      0x003F, 0x001F, 0x01FF, 0x10FF, 0x30FF, 0xF87F, 0xF87F, 0xFC3F,
      // cursor mask
      0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00, 0x7E00, 0x7F00,
      0x7F80, 0x7C00, 0x6C00, 0x4600, 0x0600, 0x0300, 0x0300, 0x0000};
  return arrow;
}

// Pages and pointer shape are set up before Attach, so a backend that looks at the kit there finds
// them ready.
Kit::Kit(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) {
  for (auto& page : pages_) page.assign(kPageBytes, 0);
  pointer_.masks = DefaultPointerShape();
  backend_->Attach(*this);
}

Kit::~Kit() = default;

// ---- mode and detection ----

void Kit::SetMode(int mode) {
  // A refused mode leaves the previous one recorded, so ModeIs800x600x16 tells whether the
  // graphics mode really took hold.
  if (backend_->SetMode(mode)) mode_ = mode;
  MarkChanged();
}

bool Kit::ModeIs800x600x16() const { return mode_ == kMode800x600x16; }

int Kit::DetectSvga() {
  chipset_ = backend_->OpenDisplay() ? 1 : 0;
  return chipset_;
}

int Kit::VideoMemoryKb() const { return chipset_ > 0 ? 1024 : 0; }

// ---- palette and pages ----

void Kit::SetPaletteBlock(int first, int count, const uint8_t* rgb) {
  if (!rgb) return;
  for (int i = 0; i < count; ++i) {
    // Widened so that first + i cannot overflow. Skipped entries still use up their three bytes:
    // with first = -1, palette entry 0 takes the second triple.
    const int64_t index = int64_t{first} + i;
    if (index < 0 || index >= 16) continue;
    palette_[static_cast<size_t>(index)] = Rgb{static_cast<uint8_t>(rgb[3 * i] & 63), static_cast<uint8_t>(rgb[3 * i + 1] & 63),
                          static_cast<uint8_t>(rgb[3 * i + 2] & 63)};
  }
  MarkChanged();
}

// Just the low bit of a page number counts here and in the other page calls, so page 2 is page 0
// again.
void Kit::SetActivePage(int page) { active_ = page & 1; }

void Kit::SetVisualPage(int page) {
  visual_ = page & 1;
  MarkChanged();
}

void Kit::SetHiddenPage(int page) { hidden_ = page & 1; }

void Kit::CopyPage(int source, int destination) {
  source &= 1;
  destination &= 1;
  if (source == destination) return;
  pages_[destination] = pages_[source];
  Touch(destination);
}

void Kit::CopyRegion(int minx, int maxx, int miny, int maxy, int x, int y, int source, int destination) {
  source &= 1;
  destination &= 1;
  if (minx > maxx || miny > maxy) return;
  // Offsets from source to destination; the destination's top row is y - (maxy - miny).
  const int64_t offX = int64_t{x} - minx;
  const int64_t offY = int64_t{y} - maxy;
  // A source column must lie in the region, on the page, and land on the page. With minx 10, maxx
  // 20 and x -5, offX is -15 and sx0 becomes 15, so columns 15..20 go to 0..5.
  int64_t sx0 = std::max<int64_t>({minx, 0, -offX});
  int64_t sx1 = std::min<int64_t>({maxx, kWidth - 1, kWidth - 1 - offX});
  int64_t sy0 = std::max<int64_t>({miny, 0, -offY});
  int64_t sy1 = std::min<int64_t>({maxy, kHeight - 1, kHeight - 1 - offY});
  if (sx0 > sx1 || sy0 > sy1) return;
  const uint8_t* src = pages_[source].data();
  uint8_t* dst = pages_[destination].data();
  const size_t n = static_cast<size_t>(sx1 - sx0 + 1);
  auto copyRow = [&](int64_t sy) {
    std::memmove(dst + (sy + offY) * kWidth + sx0 + offX, src + sy * kWidth + sx0, n);
  };
  // Moving down within one page, the bottom row goes first; top-down order would overwrite rows
  // not yet read. Overlap inside a row is handled by memmove.
  if (source == destination && offY > 0) {
    for (int64_t sy = sy1; sy >= sy0; --sy) copyRow(sy);
  } else {
    for (int64_t sy = sy0; sy <= sy1; ++sy) copyRow(sy);
  }
  Touch(destination);
}

void Kit::Erase() {
  std::fill(pages_[active_].begin(), pages_[active_].end(), uint8_t{0});
  Touch(active_);
}

void Kit::Dissolve(int delay) {
  // With both roles on one page there is nothing to reveal.
  if (hidden_ == visual_) return;
  const uint8_t* src = pages_[hidden_].data();
  uint8_t* dst = pages_[visual_].data();
  const auto& order = DissolveOrder();
  const int cols = kWidth / kDissolveBlock;
  const int hz = std::max(1, backend_->RefreshHz());
  // The delay is in hundredths of a second: 50 at 60 Hz makes 30 frames. Zero or less copies
  // everything in one pass without waiting for a frame.
  const int64_t frames = delay > 0 ? std::max<int64_t>(1, int64_t{delay} * hz / 100) : 1;
  size_t done = 0;
  for (int64_t f = 1; f <= frames; ++f) {
    // Computed from the total each time, so rounding does not add up and the last frame reaches
    // the full count. For 100 blocks in 30 frames the first targets are 3, 6 and 10.
    size_t until = static_cast<size_t>(order.size() * f / frames);
    for (; done < until; ++done) {
      // Turns a block number into its top left pixel: with 100 columns, block 205 is column 5 of
      // row 2, at (40, 16).
      int bx = order[done] % cols * kDissolveBlock, by = order[done] / cols * kDissolveBlock;
      for (int r = 0; r < kDissolveBlock; ++r) {
        size_t at = static_cast<size_t>(by + r) * kWidth + bx;
        std::memcpy(dst + at, src + at, kDissolveBlock);
      }
    }
    MarkChanged();
    if (delay > 0) backend_->WaitFrame();
  }
}

// ---- primitives ----

void Kit::SetPixel(int x, int y) {
  if (!InPage(x, y)) return;
  pages_[active_][static_cast<size_t>(y) * kWidth + x] = color_;
  Touch(active_);
}

uint8_t Kit::GetPixel(int x, int y, int page) const {
  // Off the page the answer is 0, the same as for a pixel of colour 0.
  if (!InPage(x, y)) return 0;
  return pages_[page & 1][static_cast<size_t>(y) * kWidth + x];
}

void Kit::Line(int x0, int y0, int x1, int y1) {
  // Far coordinates are clipped first, which bounds the walk below to about 65,000 steps. The
  // widening to 64 bits matters because abs of the lowest int overflows.
  if (std::abs(int64_t{x0}) > kCoordLimit || std::abs(int64_t{y0}) > kCoordLimit ||
      std::abs(int64_t{x1}) > kCoordLimit || std::abs(int64_t{y1}) > kCoordLimit) {
    double fx0 = x0, fy0 = y0, fx1 = x1, fy1 = y1;
    if (!ClipSegment(fx0, fy0, fx1, fy1)) return;
    x0 = static_cast<int>(std::lround(fx0));
    y0 = static_cast<int>(std::lround(fy0));
    x1 = static_cast<int>(std::lround(fx1));
    y1 = static_cast<int>(std::lround(fy1));
  }
  uint8_t* page = pages_[active_].data();
  const int64_t dx = std::abs(int64_t{x1} - x0), dy = -std::abs(int64_t{y1} - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  // Bresenham's error term; dy is kept negative. From (0,0) to (3,1) it starts at 2 and the walk
  // draws (0,0), (1,0), (2,1), (3,1). Both ends are included, so a line of equal ends still draws
  // one pixel.
  int64_t err = dx + dy;
  for (;;) {
    if (InPage(x0, y0)) page[static_cast<size_t>(y0) * kWidth + x0] = color_;
    if (x0 == x1 && y0 == y1) break;
    int64_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
  Touch(active_);
}

// The current position moves to the point asked for, even when the line was clipped or lay off the
// page, so a chain of calls keeps its shape.
void Kit::DrawTo(int x, int y) {
  Line(x_, y_, x, y);
  x_ = x;
  y_ = y;
}

void Kit::DrawBy(int dx, int dy) { DrawTo(WrapAdd(x_, dx), WrapAdd(y_, dy)); }

// The row pointer must be the start of a page row, since the range is clipped against the page
// width from there. It does not mark the page as touched; the callers do that once after their
// last span.
void Kit::FillSpan(uint8_t* row, int minx, int maxx) {
  if (!ClipRange(minx, maxx, kWidth)) return;
  std::memset(row + minx, color_, static_cast<size_t>(maxx - minx + 1));
}

void Kit::FillRectClipped(int minx, int maxx, int miny, int maxy) {
  if (!ClipRange(minx, maxx, kWidth) || !ClipRange(miny, maxy, kHeight)) return;
  uint8_t* page = pages_[active_].data();
  for (int y = miny; y <= maxy; ++y) FillSpan(page + static_cast<size_t>(y) * kWidth, minx, maxx);
  Touch(active_);
}

// The unclipped fill of the original kit wrote wherever it was told; here it clips too, so no
// caller can write outside a page.
void Kit::FillRect(int minx, int maxx, int miny, int maxy) { FillRectClipped(minx, maxx, miny, maxy); }

// A second call with the same rectangle and colour restores the pixels, which holds just because
// each pixel is flipped once per call. The corners therefore belong to the horizontal edges, and a
// rectangle one pixel high or wide draws that edge a single time.
void Kit::XorOutline(int minx, int maxx, int miny, int maxy) {
  if (minx > maxx || miny > maxy) return;
  uint8_t* page = pages_[active_].data();
  auto flip = [&](int x, int y) {
    if (InPage(x, y)) page[static_cast<size_t>(y) * kWidth + x] ^= color_;
  };
  // Limits the loop to one column beyond the page on either side, so a huge outline costs no more
  // than the page width.
  int x0 = std::max(minx, -1), x1 = std::min(maxx, kWidth);
  for (int x = x0; x <= x1; ++x) {
    flip(x, miny);
    if (maxy != miny) flip(x, maxy);
  }
  // The sides run strictly between the two horizontal edges. The sums are 64-bit because miny + 1
  // or maxy - 1 could overflow an int.
  const int y0 = static_cast<int>(std::clamp<int64_t>(int64_t{miny} + 1, 0, kHeight));
  const int y1 = static_cast<int>(std::clamp<int64_t>(int64_t{maxy} - 1, -1, kHeight - 1));
  for (int y = y0; y <= y1; ++y) {
    flip(minx, y);
    if (maxx != minx) flip(maxx, y);
  }
  Touch(active_);
}

// The pattern is 8 pixels wide and 4 rows high and is tied to page coordinates, not to the
// rectangle, so neighbouring rectangles join without a seam. Pixel (9, 6) tests bit 0x40 of m[2].
// Where the bit is clear the page keeps its pixel.
void Kit::DitherRect(int minx, int maxx, int miny, int maxy, const uint8_t m[4]) {
  if (!m || !ClipRange(minx, maxx, kWidth) || !ClipRange(miny, maxy, kHeight)) return;
  uint8_t* page = pages_[active_].data();
  for (int y = miny; y <= maxy; ++y) {
    const uint8_t bits = m[y & 3];
    uint8_t* row = page + static_cast<size_t>(y) * kWidth;
    for (int x = minx; x <= maxx; ++x)
      if (bits & (0x80 >> (x & 7))) row[x] = color_;
  }
  Touch(active_);
}

// The current position is the bottom left corner: the first row of bits is the lowest, and later
// rows go upward. With y_ at 10 and height 3 they land on 10, 9 and 8. The highest bit of a byte
// is its leftmost pixel; clear bits leave the page as it is.
void Kit::DrawBitmap(const uint8_t* bits, int widthBytes, int height) {
  if (!bits || widthBytes <= 0 || height <= 0) return;
  uint8_t* page = pages_[active_].data();
  for (int r = 0; r < height; ++r) {
    const int64_t y = int64_t{y_} - r;
    if (y < 0) break;  // every later row lies higher still
    if (y >= kHeight) continue;
    uint8_t* row = page + y * kWidth;
    const uint8_t* src = bits + static_cast<size_t>(r) * widthBytes;
    for (int b = 0; b < widthBytes; ++b) {
      if (!src[b]) continue;
      for (int bit = 0; bit < 8; ++bit) {
        const int64_t x = int64_t{x_} + b * 8 + bit;
        if ((src[b] & (0x80 >> bit)) && x >= 0 && x < kWidth) row[x] = color_;
      }
    }
  }
  Touch(active_);
}

// Fills row by row between pairs of edge crossings, then draws the outline. For (0,0), (4,0),
// (0,4), row 2 crosses at 0 and 2 and fills columns 0..2. The last point joins back to the first,
// so callers need not repeat it.
void Kit::FillPolygon(const int* xy, int count) {
  if (!xy || count <= 0) return;
  if (count == 1) {
    SetPixel(xy[0], xy[1]);
    return;
  }
  int top = xy[1], bottom = xy[1];
  for (int i = 1; i < count; ++i) {
    top = std::min(top, xy[2 * i + 1]);
    bottom = std::max(bottom, xy[2 * i + 1]);
  }
  if (ClipRange(top, bottom, kHeight)) {
    uint8_t* page = pages_[active_].data();
    std::vector<double> crossings;
    for (int y = top; y <= bottom; ++y) {
      crossings.clear();
      for (int i = 0; i < count; ++i) {
        const int j = (i + 1) % count;
        const double x0 = xy[2 * i], y0 = xy[2 * i + 1], x1 = xy[2 * j], y1 = xy[2 * j + 1];
        // A level edge has no single crossing and would divide by zero below; the outline pass
        // draws it.
        if (y0 == y1) continue;
        // Half-open in y, so a vertex between two edges counts once.
        if ((y >= y0 && y < y1) || (y >= y1 && y < y0))
          crossings.push_back(x0 + (y - y0) * (x1 - x0) / (y1 - y0));
      }
      std::sort(crossings.begin(), crossings.end());
      uint8_t* row = page + static_cast<size_t>(y) * kWidth;
      // Sorted crossings alternate between entering and leaving, so an area enclosed twice by a
      // self-crossing outline can stay unfilled.
      for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
        // Rounding inward keeps whole columns inside the shape: 2.3 and 5.7 fill 3..5, while 2.3
        // and 2.7 give 3..2, which FillSpan rejects. The clamp comes before the cast because
        // converting an out-of-range double to int is undefined; its limits lie just off the page,
        // so an outside span stays empty.
        double a = std::clamp(std::ceil(crossings[k]), -1.0, double{kWidth});
        double b = std::clamp(std::floor(crossings[k + 1]), -1.0, double{kWidth});
        FillSpan(row, static_cast<int>(a), static_cast<int>(b));
      }
    }
  }
  // The edges belong to the polygon too.
  for (int i = 0; i < count; ++i) {
    const int j = (i + 1) % count;
    Line(xy[2 * i], xy[2 * i + 1], xy[2 * j], xy[2 * j + 1]);
  }
  Touch(active_);
}

// With both sides limited to 8192 the product is at most 67,108,864, which fits an int.
int Kit::BlockSize(int width, int height) {
  width = std::clamp(width, 0, kBlockLimit);
  height = std::clamp(height, 0, kBlockLimit);
  return width * height;
}

// Stores one byte a pixel, row after row. Pixels off the page are kept as 0, so the rows keep
// their full width and RestoreBlock can use the same rectangle. An empty or oversized rectangle
// empties the buffer, and restoring that changes no pixel.
void Kit::SaveBlock(std::vector<uint8_t>& buffer, int minx, int maxx, int miny, int maxy) {
  const int64_t w = int64_t{maxx} - minx + 1, h = int64_t{maxy} - miny + 1;
  if (w <= 0 || h <= 0 || w > kBlockLimit || h > kBlockLimit) {
    buffer.clear();
    return;
  }
  buffer.assign(static_cast<size_t>(w * h), 0);
  const uint8_t* page = pages_[active_].data();
  for (int64_t r = 0; r < h; ++r) {
    const int64_t y = miny + r;
    if (y < 0 || y >= kHeight) continue;
    for (int64_t c = 0; c < w; ++c) {
      const int64_t x = minx + c;
      if (x >= 0 && x < kWidth) buffer[static_cast<size_t>(r * w + c)] = page[y * kWidth + x];
    }
  }
}

void Kit::RestoreBlock(const std::vector<uint8_t>& buffer, int minx, int maxx, int miny, int maxy) {
  // The row width comes from the rectangle passed here, not from the buffer, so it must match the
  // width saved or the rows shift against each other.
  const int64_t w = int64_t{maxx} - minx + 1, h = int64_t{maxy} - miny + 1;
  if (w <= 0 || h <= 0) return;
  uint8_t* page = pages_[active_].data();
  for (int64_t r = 0; r < h; ++r) {
    const int64_t y = miny + r;
    // Just whole rows count: 25 bytes at width 10 restore two rows.
    if ((r + 1) * w > static_cast<int64_t>(buffer.size())) break;  // a short buffer restores what it holds
    if (y < 0 || y >= kHeight) continue;
    for (int64_t c = 0; c < w; ++c) {
      const int64_t x = minx + c;
      if (x >= 0 && x < kWidth) page[y * kWidth + x] = buffer[static_cast<size_t>(r * w + c)];
    }
  }
  Touch(active_);
}

// ---- mouse ----

int Kit::MouseInit() {
  pointer_.present = backend_->HasMouse();
  pointer_.minx = 0;
  pointer_.maxx = kWidth - 1;
  pointer_.miny = 0;
  pointer_.maxy = kHeight - 1;
  pointer_.motionX = pointer_.motionY = 0;
  pointer_.shownLevel = -1;
  pointer_.buttons = 0;
  MarkChanged();
  if (!pointer_.present) {
    pointer_.x = pointer_.y = 0;
    return 0;
  }
  // Feeding the last raw position back places the pointer inside the fresh limits.
  FeedPointer(pointer_.rawX, pointer_.rawY);
  pointer_.motionX = pointer_.motionY = 0;
  return 3;
}

void Kit::MouseVisible(bool shown) {
  // Showing sets a level and does not count, so after several hides one show is enough.
  const int level = shown ? 0 : -1;
  if (pointer_.shownLevel != level) MarkChanged();
  pointer_.shownLevel = level;
}

bool Kit::mouseShown() const { return pointer_.present && pointer_.shownLevel >= 0; }

void Kit::MouseRead(int& x, int& y, int& buttons) {
  Pump();
  if (!pointer_.present) {
    x = y = buttons = 0;
    return;
  }
  x = pointer_.x;
  y = pointer_.y;
  buttons = pointer_.buttons;
  // Tells the backend that the program has seen this button state; the headless backend holds its
  // next button step for that.
  backend_->ButtonsObserved();
}

// Raw and clamped positions are kept apart, so motion is still counted while the pointer sits at a
// limit. With maxx 100, a raw move from 90 to 130 adds 40 and leaves x at 100; going back to 120
// subtracts 10 and x stays.
void Kit::FeedPointer(int rawX, int rawY) {
  // The counters wrap as the driver's do, whatever the positions reported.
  pointer_.motionX = WrapAdd(pointer_.motionX, WrapSub(rawX, pointer_.rawX));
  pointer_.motionY = WrapAdd(pointer_.motionY, WrapSub(rawY, pointer_.rawY));
  pointer_.rawX = rawX;
  pointer_.rawY = rawY;
  const int x = std::clamp(rawX, pointer_.minx, pointer_.maxx);
  const int y = std::clamp(rawY, pointer_.miny, pointer_.maxy);
  if (x != pointer_.x || y != pointer_.y) {
    pointer_.x = x;
    pointer_.y = y;
    if (mouseShown()) MarkChanged();
  }
}

void Kit::FeedButtons(int buttons) { pointer_.buttons = buttons & 7; }

void Kit::MouseMove(int x, int y) {
  if (!pointer_.present) return;
  x = std::clamp(x, pointer_.minx, pointer_.maxx);
  y = std::clamp(y, pointer_.miny, pointer_.maxy);
  // Setting the position is no movement of the device: the counters stay.
  pointer_.rawX = pointer_.x = x;
  pointer_.rawY = pointer_.y = y;
  // The device follows, or its next report would pull the pointer back to the old place.
  backend_->WarpPointer(x, y);
  MarkChanged();
}

void Kit::MouseLimits(int minx, int maxx, int miny, int maxy) {
  if (!pointer_.present) return;
  if (minx > maxx) std::swap(minx, maxx);
  if (miny > maxy) std::swap(miny, maxy);
  pointer_.minx = std::clamp(minx, 0, kWidth - 1);
  pointer_.maxx = std::clamp(maxx, 0, kWidth - 1);
  pointer_.miny = std::clamp(miny, 0, kHeight - 1);
  pointer_.maxy = std::clamp(maxy, 0, kHeight - 1);
  // The unchanged raw position is fed again: the pointer is pulled into the new limits, while the
  // motion counters gain nothing.
  FeedPointer(pointer_.rawX, pointer_.rawY);
}

void Kit::MousePointerShape(const uint16_t masks[32], int hotX, int hotY) {
  if (!masks) return;
  std::copy(masks, masks + 32, pointer_.masks.begin());
  pointer_.hotX = hotX;
  pointer_.hotY = hotY;
  MarkChanged();
}

void Kit::MouseMotion(int& dx, int& dy) {
  Pump();
  if (!pointer_.present) {
    dx = dy = 0;
    return;
  }
  dx = pointer_.motionX;
  dy = pointer_.motionY;
  // Reading empties the counters, so each call reports the movement since the one before.
  pointer_.motionX = pointer_.motionY = 0;
}

int Kit::MouseButtons() {
  Pump();
  if (!pointer_.present) return 0;
  backend_->ButtonsObserved();
  return pointer_.buttons;
}

void Kit::MouseRelease() {
  MouseVisible(false);
  pointer_.minx = 0;
  pointer_.maxx = kWidth - 1;
  pointer_.miny = 0;
  pointer_.maxy = kHeight - 1;
}

// ---- keyboard, time, pumping ----

void Kit::PushKey(Key key) {
  // A full queue drops the new key and keeps the older ones in order.
  if (keyCount_ == kKeyQueueSize) return;
  keys_[(keyHead_ + keyCount_) % kKeyQueueSize] = key;
  ++keyCount_;
}

Key Kit::PopKey() {
  // An empty queue gives a default Key at once; ReadKey therefore does not wait, and KeyWaiting
  // tells beforehand whether a key is there.
  if (keyCount_ == 0) return Key{};
  const Key key = keys_[keyHead_];
  keyHead_ = (keyHead_ + 1) % kKeyQueueSize;
  --keyCount_;
  return key;
}

Key Kit::ReadKey() {
  Pump();
  return PopKey();
}

bool Kit::KeyWaiting() {
  Pump();
  return keyCount_ > 0;
}

void Kit::FlushKeys() { keyHead_ = keyCount_ = 0; }

// Discards keys typed ahead, then pumps until a new one comes. The queue is checked before
// InputEnded, so a key delivered by the last step is still returned. Idle comes last, so a key
// that is already there costs no tick.
Key Kit::FlushAndWait() {
  FlushKeys();
  for (;;) {
    Pump();
    if (keyCount_ > 0) return PopKey();
    if (backend_->InputEnded()) return Key{};
    Idle();
  }
}

uint32_t Kit::Ticks() { return backend_->Ticks(); }

int Kit::ShiftFlags() { return backend_->ShiftFlags() & 3; }

void Kit::Idle() { backend_->Idle(); }

void Kit::Pump() { backend_->Pump(); }

void Kit::WaitFrame() { backend_->WaitFrame(); }

}  // namespace plumo::kit
