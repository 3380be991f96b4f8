// Drives every drawing primitive, the block and region copies and the pointer with arbitrary
// arguments: nothing may write outside a page (the sanitizers watch) or loop without end.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "kit/headless_backend.h"
#include "kit/kit.h"
#include "kit/picture.h"

namespace {

// Turns the fuzz input into a run of drawing calls on one Kit. Reader hands out the bytes in turn,
// and the entry function spends them on an opcode, a colour and then the arguments of the chosen
// operation. Past the end Byte gives 0, so an operation begun on the last bytes still gets all its
// arguments. The Kit is static, so whatever state one input leaves in it meets the next.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool done() const { return at >= size; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  // Mostly near the page, sometimes anywhere in int.
  int Coord() {
    // A usual coordinate takes three bytes and a wide one seven, since the 16-bit value is read
    // before kind is tested. Bytes 08 00 00 80 00 00 00 give INT_MIN; after the end of the input
    // the result is 0.
    const uint8_t kind = Byte();
    int32_t v = static_cast<int16_t>(Byte() | Byte() << 8);
    if (kind % 8 == 0) {
      uint32_t u = 0;
      for (int i = 0; i < 4; ++i) u = u << 8 | Byte();
      std::memcpy(&v, &u, sizeof v);
    }
    return v;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace plumo::kit;
  static Kit kit(std::make_unique<HeadlessBackend>());
  Reader in{data, size};
  std::vector<uint8_t> block;
  // The cap of 64 operations bounds the work a long input can ask for.
  for (int ops = 0; !in.done() && ops < 64; ++ops) {
    const uint8_t op = in.Byte();
    kit.SetColor(in.Byte());
    // The top bit picks page 0 or 1 and the whole byte picks the operation: 0x80 is page 1 and, as
    // 128 % 14 is 2, XorOutline.
    kit.SetActivePage(op >> 7);
    switch (op % 14) {
      case 0: kit.FillRect(in.Coord(), in.Coord(), in.Coord(), in.Coord()); break;
      case 1: kit.FillRectClipped(in.Coord(), in.Coord(), in.Coord(), in.Coord()); break;
      case 2: kit.XorOutline(in.Coord(), in.Coord(), in.Coord(), in.Coord()); break;
      case 3: {
        const uint8_t m[4] = {in.Byte(), in.Byte(), in.Byte(), in.Byte()};
        kit.DitherRect(in.Coord(), in.Coord(), in.Coord(), in.Coord(), m);
        break;
      }
      case 4: kit.MoveTo(in.Coord(), in.Coord()); kit.DrawTo(in.Coord(), in.Coord()); break;
      case 5: kit.DrawBy(in.Coord(), in.Coord()); break;
      case 6: {
        const int widthBytes = in.Byte() % 8 + 1, height = in.Byte() % 16 + 1;
        // Sized to exactly the 1 to 128 bytes DrawBitmap is told of, so that a read past them
        // leaves the allocation.
        std::vector<uint8_t> bits(static_cast<size_t>(widthBytes * height));
        for (auto& b : bits) b = in.Byte();
        kit.MoveTo(in.Coord(), in.Coord());
        kit.DrawBitmap(bits.data(), widthBytes, height);
        break;
      }
      case 7: {
        const int count = in.Byte() % 8 + 1;
        std::vector<int> xy(static_cast<size_t>(2 * count));
        for (auto& v : xy) v = in.Coord();
        kit.FillPolygon(xy.data(), count);
        break;
      }
      case 8: {
        const int minx = in.Coord(), miny = in.Coord();
        const int dx = in.Byte(), dy = in.Byte();
        // Tested by subtraction, as minx + dx could itself overflow: with dx 100, a minx above
        // 2147483547 is skipped.
        if (minx > INT_MAX - dx || miny > INT_MAX - dy) break;  // would pass INT_MAX
        const int maxx = minx + dx, maxy = miny + dy;
        kit.SaveBlock(block, minx, maxx, miny, maxy);
        kit.RestoreBlock(block, in.Coord(), in.Coord(), in.Coord(), in.Coord());
        break;
      }
      case 9:
        kit.CopyRegion(in.Coord(), in.Coord(), in.Coord(), in.Coord(), in.Coord(), in.Coord(), in.Byte(), in.Byte());
        break;
      case 10: kit.SetPixel(in.Coord(), in.Coord()); break;
      case 11: {
        uint16_t masks[32];
        for (auto& m : masks) m = static_cast<uint16_t>(in.Byte() | in.Byte() << 8);
        kit.MouseInit();
        kit.MousePointerShape(masks, in.Coord(), in.Coord());
        kit.MouseLimits(in.Coord(), in.Coord(), in.Coord(), in.Coord());
        kit.MouseMove(in.Coord(), in.Coord());
        kit.FeedPointer(in.Coord(), in.Coord());  // the device may report anything
        kit.MouseVisible(true);
        const std::vector<uint8_t> picture = ComposePicture(kit);
        if (picture.size() != static_cast<size_t>(kWidth) * kHeight) __builtin_trap();
        break;
      }
      case 12: {
        const uint8_t rgb[6] = {in.Byte(), in.Byte(), in.Byte(), in.Byte(), in.Byte(), in.Byte()};
        // Only the start index is arbitrary; the count stays 2 to match the six bytes of rgb.
        kit.SetPaletteBlock(in.Coord(), 2, rgb);
        break;
      }
      case 13: kit.SetVisualPage(in.Byte()); kit.SetHiddenPage(in.Byte()); kit.Dissolve(0); break;
    }
  }
  return 0;
}
