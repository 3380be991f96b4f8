#pragma once
// The graphics kit: two 800 x 600 pages of palette indices, the 16-entry palette, drawing state,
// the pointer and the key queue. Drawing works on the pages in memory; a Backend shows the
// visual page and feeds input. Every input read pumps the backend first.
// The kit knows pages, never windows: nothing here includes src/ui.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/failure.h"

namespace plumo::kit {

inline constexpr int kWidth = 800;
inline constexpr int kHeight = 600;
inline constexpr int kPages = 2;
inline constexpr int kMode800x600x16 = 24;  // the graphics mode number SetMode takes
inline constexpr int kTextMode = 3;         // the mode found at start
inline constexpr size_t kKeyQueueSize = 32; // keys beyond this are dropped, as a full BIOS buffer does
// Mouse button bits as MouseRead and MouseButtons report them.
inline constexpr int kLeftButton = 1;
inline constexpr int kRightButton = 2;
inline constexpr int kMiddleButton = 4;

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;  // 0..63 each
};

// One BIOS key: character code (0 for an extended key) and scan code. Typed characters from
// text input carry scan 0; the program looks at the scan code only when the code is 0.
struct Key {
  uint8_t code = 0;
  uint8_t scan = 0;
  bool operator==(const Key&) const = default;
};

class Backend;

// a + b and a - b wrapping around as machine integers do, instead of overflowing.
inline int WrapAdd(int a, int b) {
  return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int WrapSub(int a, int b) {
  return static_cast<int>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

class Kit {
 public:
  explicit Kit(std::unique_ptr<Backend> backend);
  ~Kit();
  Kit(const Kit&) = delete;
  Kit& operator=(const Kit&) = delete;

  Backend& backend() { return *backend_; }

  // Video mode and detection.
  int GetMode() const { return mode_; }
  void SetMode(int mode);          // kMode800x600x16 opens the picture; any other mode closes it
  bool ModeIs800x600x16() const;   // reading the mode back
  int DetectSvga();                // 0 when no display could be opened, else 1 (VESA)
  int VideoMemoryKb() const;       // 1024 when a display exists, else 0
  void SetCharHeight(int h) { charHeight_ = h; }
  int charHeight() const { return charHeight_; }

  // Palette.
  void SetPaletteBlock(int first, int count, const uint8_t* rgb);  // 3 bytes an entry, 0..63
  const std::array<Rgb, 16>& palette() const { return palette_; }

  // Pages. Page numbers other than 0 and 1 are taken modulo 2.
  void SetActivePage(int page);
  void SetVisualPage(int page);
  void SetHiddenPage(int page);
  int activePage() const { return active_; }
  int visualPage() const { return visual_; }
  int hiddenPage() const { return hidden_; }
  void CopyPage(int source, int destination);
  // (x, y) is the lower-left corner in the destination. Parts outside either page are skipped.
  void CopyRegion(int minx, int maxx, int miny, int maxy, int x, int y, int source, int destination);
  void Erase();                    // active page to colour 0
  // The visual page takes the hidden page's content in 8 x 8 blocks in a fixed pseudo-random
  // order, shown as it goes; delay 100 takes about one second (0: at once).
  void Dissolve(int delay);

  // Drawing state and primitives on the active page.
  void SetColor(int color) { color_ = static_cast<uint8_t>(color & 15); }
  int color() const { return color_; }
  void MoveTo(int x, int y) { x_ = x; y_ = y; }
  void MoveBy(int dx, int dy) {
    x_ = WrapAdd(x_, dx);
    y_ = WrapAdd(y_, dy);
  }
  int x() const { return x_; }
  int y() const { return y_; }
  void DrawTo(int x, int y);       // clipped line; end becomes the current position
  void DrawBy(int dx, int dy);
  void FillRect(int minx, int maxx, int miny, int maxy);         // unclipped (bounds still kept safe)
  void FillRectClipped(int minx, int maxx, int miny, int maxy);
  void XorOutline(int minx, int maxx, int miny, int maxy);       // each outline pixel XOR colour, once
  void DitherRect(int minx, int maxx, int miny, int maxy, const uint8_t m[4]);
  // 1 bit a pixel, MSB leftmost; first row at the current y, later rows above it.
  void DrawBitmap(const uint8_t* bits, int widthBytes, int height);
  // xy holds count (x, y) pairs; fills the inside and the edges.
  void FillPolygon(const int* xy, int count);
  static int BlockSize(int width, int height);  // bytes SaveBlock needs for a width x height block
  void SaveBlock(std::vector<uint8_t>& buffer, int minx, int maxx, int miny, int maxy);
  void RestoreBlock(const std::vector<uint8_t>& buffer, int minx, int maxx, int miny, int maxy);
  void SetPixel(int x, int y);                 // current colour, clipped
  uint8_t GetPixel(int x, int y, int page) const;  // 0 outside the page
  uint8_t* PageData(int page) { return pages_[page & 1].data(); }
  const uint8_t* PageData(int page) const { return pages_[page & 1].data(); }

  // Mouse. Without a mouse every query reports no buttons at (0, 0) and limits are ignored.
  int MouseInit();                 // buttons, <= 0 without a mouse
  void MouseVisible(bool shown);   // a flag, not a counter: show / hide do not nest
  void MouseRead(int& x, int& y, int& buttons);   // bit 0 left, bit 1 right, bit 2 middle
  void MouseMove(int x, int y);
  void MouseLimits(int minx, int maxx, int miny, int maxy);
  void MousePointerShape(const uint16_t masks[32], int hotX, int hotY);
  void MouseMotion(int& dx, int& dy);             // mickeys (picture pixels) since the last reading
  int MouseButtons();                             // button state (driver function 03h)
  void MouseRelease();
  bool mouseShown() const;

  // Keyboard.
  Key ReadKey();                   // no wait; {0,0} when none
  // Empties the queue, then waits for one key. {0,0} when the backend says no input can come
  // any more (an exhausted headless script).
  Key FlushAndWait();
  void FlushKeys();
  bool KeyWaiting();               // pumps; true when ReadKey would return a key

  // Time and idle.
  uint32_t Ticks();                // BIOS tick count (headless: virtual)
  int ShiftFlags();                // bits 0 and 1 when a Shift key is down
  void Idle();                     // sleep until input or one tick passes
  void Pump();                     // take pending events, show the picture when it changed
  void WaitFrame();                // wait for the next display refresh, then show the picture

  // Internal state that backends feed.
  struct Pointer {
    int x = 0, y = 0, buttons = 0;  // reported position, clamped to the limits
    int rawX = 0, rawY = 0;         // where the device says it is (picture pixels)
    int minx = 0, maxx = kWidth - 1, miny = 0, maxy = kHeight - 1;
    int motionX = 0, motionY = 0;
    bool present = false;
    int shownLevel = -1;           // shown when >= 0
    std::array<uint16_t, 32> masks{};
    int hotX = 0, hotY = 0;
  };
  Pointer& pointer() { return pointer_; }
  const Pointer& pointer() const { return pointer_; }
  // A backend reports the device position: motion counters grow by the raw movement, the
  // reported position is the raw one clamped to the limits.
  void FeedPointer(int rawX, int rawY);
  void FeedButtons(int buttons);
  void PushKey(Key key);
  size_t keysQueued() const { return keyCount_; }
  uint64_t changeCount() const { return changes_; }  // bumped whenever the shown picture may change
  void MarkChanged() { ++changes_; }
  // A screenshot the backend could not write, kept until the desktop tells the user.
  void ReportScreenshotFailure(platform::Failure failure) { screenshotFailure_ = std::move(failure); }
  std::optional<platform::Failure> TakeScreenshotFailure() { return std::exchange(screenshotFailure_, std::nullopt); }

  // The arrow the pointer has before any shape is set.
  static const std::array<uint16_t, 32>& DefaultPointerShape();

 private:
  void Touch(int page) { if ((page & 1) == visual_) ++changes_; }
  void FillSpan(uint8_t* row, int minx, int maxx);
  void Line(int x0, int y0, int x1, int y1);

  std::unique_ptr<Backend> backend_;
  std::optional<platform::Failure> screenshotFailure_;
  std::array<std::vector<uint8_t>, kPages> pages_;
  std::array<Rgb, 16> palette_{};
  int mode_ = kTextMode;
  int charHeight_ = 8;
  int chipset_ = -1;               // -1 until DetectSvga ran
  int active_ = 0, visual_ = 0, hidden_ = 1;
  uint8_t color_ = 0;
  int x_ = 0, y_ = 0;
  Pointer pointer_;
  // A ring, as the BIOS keeps it: no allocation while the program runs.
  std::array<Key, kKeyQueueSize> keys_{};
  size_t keyHead_ = 0, keyCount_ = 0;
  Key PopKey();
  uint64_t changes_ = 0;
};

}  // namespace plumo::kit
