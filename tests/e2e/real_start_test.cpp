// The real plumo program on a virtual X server: it starts, shows the block of icons, opens a
// window on a click and ends with exit code 0 on Alt-X (on SIGTERM, which the desktop treats as
// closing the window, when xdotool is not installed). Skipped when xvfb-run or xauth is missing.
// Without a display it prints the video message and ends with 0.
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app_harness.h"
#include "kit/picture.h"
#include "ui/palette.h"

namespace plumo::e2e {
namespace {

bool Have(const char* program) {
  return std::system((std::string("command -v ") + program + " > /dev/null 2>&1").c_str()) == 0;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// An RGB picture read from a PNG file; empty when it cannot be read.
struct Rgb {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  std::array<uint8_t, 3> At(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return {pixels[i], pixels[i + 1], pixels[i + 2]};
  }
};

Rgb ReadPng(const std::string& path) {
  Rgb rgb;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return rgb;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return rgb;
  rgb.width = static_cast<int>(image.width);
  rgb.height = static_cast<int>(image.height);
  rgb.pixels = std::move(pixels);
  return rgb;
}

std::array<uint8_t, 3> PaletteRgb(int index) {
  return {kit::Widen6(ui::kDefaultPalette[index * 3]), kit::Widen6(ui::kDefaultPalette[index * 3 + 1]),
          kit::Widen6(ui::kDefaultPalette[index * 3 + 2])};
}

// The real program under a virtual X server: the first picture shows the block of icons; with
// xdotool, a click on the menus icon's zoom box opens the menus window below the icons, Print
// Screen writes PLUMO000.PNG into the program directory although another one is current, and
// Alt-X ends the program with 0. Screenshots (ImageMagick's import) are checked when import is
// installed.
TEST(RealStart, OpensShowsTheIconsZoomsByMouseAndAltXEndsItWithZero) {
  // xvfb-run -a needs xauth for its server's cookie.
  if (!Have("xvfb-run") || !Have("xauth")) GTEST_SKIP() << "xvfb-run or xauth is not installed";
  const std::string dir = MakeTempDir();
  ASSERT_FALSE(dir.empty());
  const std::string shot = std::string(PLUMO_SNAPSHOT_DIR) + "/real_start.png";
  const std::string zoomed = std::string(PLUMO_SNAPSHOT_DIR) + "/real_zoomed.png";
  std::filesystem::create_directories(PLUMO_SNAPSHOT_DIR);
  std::filesystem::remove(shot);
  std::filesystem::remove(zoomed);
  const std::string script =
      "dir=" + dir + " exe=" PLUMO_PLUMO_EXE " shot=" + shot + " zoomed=" + zoomed + R"SH(
mkdir -p "$dir/elsewhere" && cd "$dir/elsewhere"
PLUMO_HOME="$dir" PLUMO_TIMING=1 ASAN_OPTIONS=detect_leaks=0 "$exe" 2> "$dir/err" &
pid=$!
for i in $(seq 150); do grep -q "first frame" "$dir/err" && break; sleep 0.1; done
sleep 0.5
if command -v import > /dev/null; then import -window root "$shot"; fi
wid=$(command -v xdotool > /dev/null && xdotool search --name '^Plumo$' | head -1)
if [ -n "$wid" ]; then
  xdotool getwindowgeometry --shell "$wid" > "$dir/geometry"
  # The menus icon's zoom box: x 225..240, y 22..41 of the picture.
  xdotool mousemove --window "$wid" 232 30
  sleep 0.2
  xdotool mousedown 1; sleep 0.1; xdotool mouseup 1
  sleep 1  # room for a slow (sanitizer) build to draw the opened window
  if command -v import > /dev/null; then import -window root "$zoomed"; fi
  xdotool windowfocus "$wid" 2> /dev/null
  xdotool key --window "$wid" Print
  sleep 0.5
  xdotool key --window "$wid" alt+x
else
  kill -TERM $pid
fi
for i in $(seq 100); do kill -0 $pid 2> /dev/null || break; sleep 0.1; done
if kill -0 $pid 2> /dev/null; then kill -KILL $pid; echo "still running" > "$dir/result"; fi
wait $pid
echo "exit $?" >> "$dir/result"
)SH";
  std::ofstream(dir + "run.sh") << script;
  const std::string command = "timeout 60 xvfb-run -a -s '-screen 0 1024x768x24' bash " + dir +
                              "run.sh > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(Slurp(dir + "result"), "exit 0\n");
  EXPECT_NE(Slurp(dir + "err").find("first frame"), std::string::npos) << Slurp(dir + "err");
  // Everything made after start-up was given back.
  EXPECT_EQ(Slurp(dir + "err").find("Heap Error"), std::string::npos) << Slurp(dir + "err");

  // Print Screen wrote its picture into the program directory, not the current one.
  if (!Slurp(dir + "geometry").empty()) {
    EXPECT_TRUE(std::filesystem::exists(dir + "PLUMO000.PNG"));
    EXPECT_TRUE(std::filesystem::is_empty(dir + "elsewhere"));
  }
  // Where the picture lies on the virtual screen: from xdotool, else centred.
  int ox = (1024 - 800) / 2, oy = (768 - 600) / 2;
  const std::string geometry = Slurp(dir + "geometry");
  if (size_t x = geometry.find("X="); x != std::string::npos) ox = std::atoi(geometry.c_str() + x + 2);
  if (size_t y = geometry.find("Y="); y != std::string::npos) oy = std::atoi(geometry.c_str() + y + 2);
  struct Point {
    int x, y, colour;
  };
  if (Have("import")) {
    SCOPED_TRACE("start screen");
    const Rgb start = ReadPng(shot);
    ASSERT_EQ(start.width, 1024);
    ASSERT_EQ(start.height, 768);
    // Icons: light top-left corner, face inside, the gap between the columns bare; the bare
    // desktop away from the pointer (which starts at the centre).
    const Point points[] = {{0, 0, ui::kHighlight},   {2, 2, ui::kFace},     {81, 10, ui::kBlack},
                            {84, 44, ui::kHighlight}, {170, 24, ui::kFace},  {244, 0, ui::kHighlight},
                            {303, 41, ui::kShadow},   {600, 450, ui::kBlack}, {10, 70, ui::kBlack}};
    for (const Point& p : points) {
      EXPECT_EQ(start.At(ox + p.x, oy + p.y), PaletteRgb(p.colour)) << p.x << ", " << p.y;
    }
  }
  if (Have("import") && !geometry.empty()) {
    SCOPED_TRACE("menus window zoomed open");
    const Rgb open = ReadPng(zoomed);
    ASSERT_EQ(open.width, 1024);
    // The menus frame at (0, 71), 351 x 216; its client checker: base 1 where x + y is even,
    // pattern 13 where odd; its icon's place is bare.
    const Point points[] = {{0, 71, ui::kHighlight}, {351, 287, ui::kShadow}, {340, 276, ui::kShadow},
                            {339, 276, ui::kDarkBlue}, {170, 24, ui::kBlack}};
    for (const Point& p : points) {
      EXPECT_EQ(open.At(ox + p.x, oy + p.y), PaletteRgb(p.colour)) << p.x << ", " << p.y;
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

TEST(RealStart, WithoutADisplayItSaysSoAndEndsWithZero) {
  const std::string dir = MakeTempDir();
  ASSERT_FALSE(dir.empty());
  const std::string command = "cd " + dir + " && env -u DISPLAY -u WAYLAND_DISPLAY PLUMO_HOME=" +
                              dir + " ASAN_OPTIONS=detect_leaks=0 " PLUMO_PLUMO_EXE " < /dev/null 2> " +
                              dir + "err";
  EXPECT_EQ(std::system(command.c_str()), 0);
  const std::string err = Slurp(dir + "err");
  EXPECT_NE(err.find("Plumo requires a SVGA video system with at least 512 kb memory.\n\n"
                     "  found no SVGA  press any key"),
            std::string::npos)
      << err;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace plumo::e2e
