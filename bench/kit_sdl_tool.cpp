// Opens the desktop backend, draws a test picture (all 16 colours, lines, a dither, a bitmap, a
// polygon, the pointer) and prints three figures: the time to the first shown picture, the
// duration of Dissolve(100) (about 1 s wanted) and the CPU used while idling through Kit::Idle
// (well under 1% of a core wanted). Usage: kit_sdl_tool [idle seconds, default 5] [hold seconds]
// or kit_sdl_tool echo [seconds] to print the keys and pointer changes it receives.
// Run under a display, e.g. xvfb-run -s "-screen 0 1024x768x24" build/default/bench/kit_sdl_tool
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "kit/kit.h"
#include "kit/sdl_backend.h"

namespace {

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void DrawTestPicture(plumo::kit::Kit& kit) {
  using namespace plumo::kit;
  for (int c = 0; c < 16; ++c) {
    kit.SetColor(c);
    kit.FillRect(c * 50, c * 50 + 49, 0, 99);
  }
  kit.SetColor(15);
  for (int i = 0; i < 20; ++i) {
    kit.MoveTo(400, 350);
    kit.DrawTo(400 + (i - 10) * 40, i % 2 ? 120 : 590);
  }
  const uint8_t checker[4] = {0x55, 0xAA, 0x55, 0xAA};
  kit.SetColor(9);
  kit.DitherRect(20, 220, 150, 300, checker);
  const uint8_t glyph[] = {0x00, 0x7E, 0x40, 0x40, 0x7C, 0x40, 0x40, 0x7E};  // an "E", bottom row first
  kit.SetColor(14);
  for (int i = 0; i < 10; ++i) {
    kit.MoveTo(600 + i * 10, 200);
    kit.DrawBitmap(glyph, 1, 8);
  }
  const int poly[] = {600, 300, 760, 320, 700, 450, 620, 420};
  kit.SetColor(12);
  kit.FillPolygon(poly, 4);
  kit.SetColor(4);
  kit.XorOutline(590, 770, 290, 460);
}

}  // namespace

// Prints every key (code/scan) and every change of the pointer until Alt-X or the time is up:
// the desktop's events as the program receives them.
int Echo(plumo::kit::Kit& kit, double seconds) {
  using namespace plumo::kit;
  kit.MouseInit();
  kit.MouseVisible(true);
  auto start = std::chrono::steady_clock::now();
  int lastX = -1, lastY = -1, lastButtons = -1;
  while (Since(start) < seconds) {
    int x, y, b;
    kit.MouseRead(x, y, b);
    if (b != lastButtons) std::printf("mouse %d,%d buttons %d\n", x, y, b);
    if (b == lastButtons && (x != lastX || y != lastY) && b) std::printf("drag %d,%d\n", x, y);
    lastX = x, lastY = y, lastButtons = b;
    Key key = kit.ReadKey();
    if (key.code || key.scan) {
      std::printf("key %d/%02X shift %d\n", key.code, key.scan, kit.ShiftFlags());
      std::fflush(stdout);
      if (key.code == 0 && key.scan == 0x2D) return 0;
      continue;
    }
    std::fflush(stdout);
    kit.Idle();
  }
  return 0;
}

int main(int argc, char** argv) {
  using namespace plumo::kit;
  if (argc > 1 && std::string(argv[1]) == "echo") {
    Kit kit(std::make_unique<SdlBackend>());
    if (kit.DetectSvga() == 0) return 1;
    kit.SetMode(kMode800x600x16);
    return Echo(kit, argc > 2 ? std::atof(argv[2]) : 10);
  }
  const double idleSeconds = argc > 1 ? std::atof(argv[1]) : 5;
  const double holdSeconds = argc > 2 ? std::atof(argv[2]) : 0;
  auto start = std::chrono::steady_clock::now();
  Kit kit(std::make_unique<SdlBackend>());
  if (kit.DetectSvga() == 0) {
    std::fprintf(stderr, "kit_sdl_tool: no display\n");
    return 1;
  }
  kit.SetMode(kMode800x600x16);
  // The classic 16-colour palette, 6 bits a channel.
  const uint8_t palette[48] = {0,  0,  0,  0,  0,  42, 0,  42, 0,  0,  42, 42, 42, 0,  0,  42,
                               0,  42, 42, 21, 0,  42, 42, 42, 21, 21, 21, 21, 21, 63, 21, 63,
                               21, 21, 63, 63, 63, 21, 21, 63, 21, 63, 63, 63, 21, 63, 63, 63};
  kit.SetPaletteBlock(0, 16, palette);
  kit.SetActivePage(1);
  kit.SetVisualPage(0);
  kit.SetHiddenPage(1);
  DrawTestPicture(kit);
  kit.MouseInit();
  kit.MouseMove(450, 330);
  kit.MouseVisible(true);
  kit.Dissolve(0);
  kit.WaitFrame();
  std::printf("kit_sdl_tool: first picture after %.1f ms (%s renderer)\n", Since(start) * 1000,
              static_cast<SdlBackend&>(kit.backend()).rendererName());

  kit.SetActivePage(1);
  kit.SetColor(0);
  kit.Erase();
  DrawTestPicture(kit);
  kit.SetColor(1);
  kit.FillRect(0, 799, 100, 140);
  auto dissolveStart = std::chrono::steady_clock::now();
  kit.Dissolve(100);
  std::printf("kit_sdl_tool: Dissolve(100) took %.3f s at %d Hz\n", Since(dissolveStart),
              kit.backend().RefreshHz());

  const double cpu0 = CpuSeconds();
  auto idleStart = std::chrono::steady_clock::now();
  int passes = 0;
  while (Since(idleStart) < idleSeconds) {
    if (kit.ReadKey().scan == 0x2D) break;
    kit.Idle();
    ++passes;
  }
  const double wall = Since(idleStart);
  // A window closed at once leaves no idle time worth a figure.
  if (wall < 0.5)
    std::printf("kit_sdl_tool: idle phase ended after %.3f s (Alt-X or window closed): no idle figure\n", wall);
  else
    std::printf("kit_sdl_tool: idle CPU %.2f%% of one core over %.1f s (%d idle passes)\n",
                100 * (CpuSeconds() - cpu0) / wall, wall, passes);
  std::fflush(stdout);
  auto holdStart = std::chrono::steady_clock::now();
  while (Since(holdStart) < holdSeconds) kit.Idle();
  return 0;
}
