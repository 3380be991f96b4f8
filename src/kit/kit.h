#pragma once
// The graphics kit: two 800 x 600 pages of palette indices, the 16-entry palette, drawing state,
// the pointer and the key queue. Drawing works on the pages in memory; a Backend shows the
// visual page and feeds input. Every input read pumps the backend first.
// The kit knows pages, never windows: nothing here includes src/ui.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plumo::kit {

inline constexpr int kWidth = 800;
inline constexpr int kHeight = 600;
inline constexpr int kPages = 2;

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;  // 0..63 each
};

// One BIOS key: character code (0 for an extended key) and scan code.
struct Key {
  uint8_t code = 0;
  uint8_t scan = 0;
};

class Backend;

class Kit {
 public:
  explicit Kit(std::unique_ptr<Backend> backend);
  ~Kit();
  Kit(const Kit&) = delete;
  Kit& operator=(const Kit&) = delete;

  Backend& backend() { return *backend_; }

  // Video mode and detection.
  int GetMode() const { return mode_; }
  void SetMode(int mode);          // 0x... as the program asks; 24 means 800x600x16 here
  bool ModeIs800x600x16() const;   // reading the mode back
  int DetectSvga();                // 0 when no display could be opened, else 1 (VESA)
  int VideoMemoryKb() const;       // 1024 when a display exists
  void SetCharHeight(int h) { charHeight_ = h; }

  // Palette.
  void SetPaletteBlock(int first, int count, const uint8_t* rgb);  // 3 bytes an entry, 0..63
  const std::array<Rgb, 16>& palette() const { return palette_; }

  // Pages.
  void SetActivePage(int page);
  void SetVisualPage(int page);
  void SetHiddenPage(int page);
  int activePage() const { return active_; }
  int visualPage() const { return visual_; }
  int hiddenPage() const { return hidden_; }
  void CopyPage(int source, int destination);
  // (x, y) is the lower-left corner in the destination.
  void CopyRegion(int minx, int maxx, int miny, int maxy, int x, int y, int source, int destination);
  void Erase();                    // active page to colour 0
  void Dissolve(int delay);        // visual page takes the hidden page's content

  // Drawing state and primitives on the active page.
  void SetColor(int color) { color_ = static_cast<uint8_t>(color & 15); }
  int color() const { return color_; }
  void MoveTo(int x, int y) { x_ = x; y_ = y; }
  void MoveBy(int dx, int dy) { x_ += dx; y_ += dy; }
  int x() const { return x_; }
  int y() const { return y_; }
  void DrawTo(int x, int y);       // clipped line; end becomes the current position
  void DrawBy(int dx, int dy);
  void FillRect(int minx, int maxx, int miny, int maxy);         // unclipped (bounds still kept safe)
  void FillRectClipped(int minx, int maxx, int miny, int maxy);
  void XorOutline(int minx, int maxx, int miny, int maxy);
  void DitherRect(int minx, int maxx, int miny, int maxy, const uint8_t m[4]);
  // 1 bit a pixel, MSB leftmost; first row at the current y, later rows above it.
  void DrawBitmap(const uint8_t* bits, int widthBytes, int height);
  void FillPolygon(const int* xy, int count);  // xy holds count (x, y) pairs
  static int BlockSize(int width, int height);
  void SaveBlock(std::vector<uint8_t>& buffer, int minx, int maxx, int miny, int maxy);
  void RestoreBlock(const std::vector<uint8_t>& buffer, int minx, int maxx, int miny, int maxy);
  void SetPixel(int x, int y);                 // current colour, clipped
  uint8_t GetPixel(int x, int y, int page) const;
  uint8_t* PageData(int page) { return pages_[page].data(); }
  const uint8_t* PageData(int page) const { return pages_[page].data(); }

  // Mouse.
  int MouseInit();                 // buttons, <= 0 without a mouse
  void MouseVisible(bool shown);
  void MouseRead(int& x, int& y, int& buttons);   // bit 0 left, bit 1 right, bit 2 middle
  void MouseMove(int x, int y);
  void MouseLimits(int minx, int maxx, int miny, int maxy);
  void MousePointerShape(const uint16_t masks[32], int hotX, int hotY);
  void MouseMotion(int& dx, int& dy);             // mickeys since the last reading
  int MouseButtons();                             // button state (driver function 03h)
  void MouseRelease();
  bool mouseShown() const;

  // Keyboard.
  Key ReadKey();                   // no wait; {0,0} when none
  Key FlushAndWait();              // empties the queue, then waits for one key
  void FlushKeys();

  // Time and idle.
  uint32_t Ticks();                // BIOS tick count (headless: virtual)
  int ShiftFlags();                // bits 0 and 1 when a Shift key is down
  void Idle();                     // sleep until input or one tick passes
  void Pump();                     // take pending events, show the picture when it changed

  // Internal state that backends feed.
  struct Pointer {
    int x = 0, y = 0, buttons = 0;
    int minx = 0, maxx = kWidth - 1, miny = 0, maxy = kHeight - 1;
    int motionX = 0, motionY = 0;
    bool present = false;
    int shownLevel = -1;           // shown when >= 0
    std::array<uint16_t, 32> masks{};
    int hotX = 0, hotY = 0;
  };
  Pointer& pointer() { return pointer_; }
  const Pointer& pointer() const { return pointer_; }
  void PushKey(Key key);
  uint64_t changeCount() const { return changes_; }  // bumped whenever the shown picture may change
  void MarkChanged() { ++changes_; }

 private:
  std::unique_ptr<Backend> backend_;
  std::array<std::vector<uint8_t>, kPages> pages_;
  std::array<Rgb, 16> palette_{};
  int mode_ = 3;
  int charHeight_ = 8;
  int active_ = 0, visual_ = 0, hidden_ = 1;
  uint8_t color_ = 0;
  int x_ = 0, y_ = 0;
  Pointer pointer_;
  std::vector<Key> keys_;
  uint64_t changes_ = 0;
};

}  // namespace plumo::kit
