// plumo_icon FILE SCALE: draws Plumo's icon through the program's own kit and drawing layer and
// writes it as a PNG of 32 * SCALE pixels a side (each kit pixel a SCALE x SCALE square).
// The build runs it to make the icons that are installed with the .desktop entry.
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kit/headless_backend.h"
#include "kit/kit.h"
#include "kit/picture.h"
#include "ui/draw.h"
#include "ui/palette.h"

namespace {

using namespace plumo;

constexpr int kSide = 32;

// The icon art: a little window of the desktop (raised frame, the blue title bar of the menu
// windows) holding a recipe page of text lines, with a plum in front of it.
void DrawIcon(kit::Kit& k) {
  ui::DrawRaisedBox(k, 0, kSide - 1, 0, kSide - 1, ui::kFace);
  k.SetColor(ui::kBlue);
  k.FillRect(2, kSide - 3, 2, 7);
  ui::DrawRaisedBox(k, 3, 8, 3, 6, ui::kFace);  // the close box
  ui::DrawSunkenBox(k, 3, kSide - 4, 10, kSide - 4, ui::kFieldBack);
  k.SetColor(ui::kBlack);
  const int lineEnds[] = {24, 19, 22, 12, 15};
  for (int i = 0; i < 5; ++i) {
    k.MoveTo(6, 13 + 3 * i);
    k.DrawTo(lineEnds[i], 13 + 3 * i);
  }
  // The plum: a violet disc with a darker lower rim and a pink gleam.
  auto disc = [&k](double cx, double cy, double r, int colour) {
    int xy[2 * 24];
    for (int i = 0; i < 24; ++i) {
      const double a = i * 2 * M_PI / 24;
      xy[2 * i] = static_cast<int>(std::lround(cx + r * std::cos(a)));
      xy[2 * i + 1] = static_cast<int>(std::lround(cy + r * std::sin(a)));
    }
    k.SetColor(colour);
    k.FillPolygon(xy, 24);
  };
  disc(21.5, 22.0, 7.5, ui::kPurple);
  disc(21.0, 21.0, 6.5, ui::kViolet);
  k.SetColor(ui::kPink);
  k.SetPixel(18, 18);
  k.SetPixel(19, 18);
  k.SetPixel(18, 19);
  // Stem and leaf.
  k.SetColor(ui::kBrown);
  k.MoveTo(21, 15);
  k.DrawTo(22, 12);
  const int leaf[] = {22, 12, 25, 9, 29, 9, 27, 12, 24, 13};
  k.SetColor(ui::kLampOn);
  k.FillPolygon(leaf, 5);
  k.SetColor(ui::kDarkGreen);
  k.MoveTo(23, 12);
  k.DrawTo(27, 10);
}

bool WriteIcon(const kit::Kit& k, const std::string& path, int scale) {
  const int side = kSide * scale;
  std::vector<uint8_t> rgb(static_cast<size_t>(side) * side * 3);
  const auto& palette = k.palette();
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const kit::Rgb& c = palette[k.GetPixel(x / scale, y / scale, k.activePage()) & 15];
      uint8_t* p = &rgb[(static_cast<size_t>(y) * side + x) * 3];
      p[0] = kit::Widen6(c.r);
      p[1] = kit::Widen6(c.g);
      p[2] = kit::Widen6(c.b);
    }
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info;
  if (ok && setjmp(png_jmpbuf(png))) ok = false;
  else if (ok) {
    png_init_io(png, file);
    png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < side; ++y) png_write_row(png, &rgb[static_cast<size_t>(y) * side * 3]);
    png_write_end(png, nullptr);
  }
  if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  ok = (std::fclose(file) == 0) && ok;
  if (!ok) std::remove(path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const int scale = argc == 3 ? std::atoi(argv[2]) : 0;
  if (scale < 1 || scale > 16) {
    std::fprintf(stderr, "usage: plumo_icon FILE SCALE (1..16)\n");
    return 2;
  }
  kit::Kit k(std::make_unique<kit::HeadlessBackend>());
  ui::SetDefaultPalette(k);
  k.SetActivePage(0);
  k.Erase();
  DrawIcon(k);
  if (!WriteIcon(k, argv[1], scale)) {
    std::fprintf(stderr, "plumo_icon: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
