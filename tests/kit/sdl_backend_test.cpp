// The SDL backend on SDL's offscreen driver, named explicitly, so no screen is needed. Events are
// pushed into SDL's queue as the desktop would deliver them.
#include "kit/sdl_backend.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/picture.h"
#include "platform/program_dir.h"

namespace plumo::kit {
namespace {

TEST(SdlBackendRules, FallbackDriversCountAsNoDisplayUnlessAskedFor) {
  struct Case {
    const char* driver;
    const char* requested;
    bool headless;
  } cases[] = {
      {"x11", nullptr, false},          {"wayland", "wayland", false},   {"offscreen", nullptr, true},
      {"dummy", nullptr, true},         {"offscreen", "offscreen", false}, {"dummy", "DUMMY", false},
      {"offscreen", "x11", true},       {"offscreen", "x11,offscreen", false}, {nullptr, nullptr, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsHeadlessVideoDriver(c.driver, c.requested), c.headless)
        << (c.driver ? c.driver : "(none)") << " / " << (c.requested ? c.requested : "(unset)");
}

TEST(SdlBackendRules, PictureTakesTheLargestIntegerScaleCentred) {
  struct Case {
    int w, h;
    SDL_Rect want;
  } cases[] = {
      {800, 600, {0, 0, 800, 600}},       {1920, 1080, {560, 240, 800, 600}},
      {1600, 1200, {0, 0, 1600, 1200}},   {2560, 1440, {480, 120, 1600, 1200}},
      {1700, 1300, {50, 50, 1600, 1200}}, {640, 480, {0, 0, 640, 480}},
      {400, 600, {0, 150, 400, 300}},     {0, 0, {0, 0, 800, 600}},
  };
  for (const auto& c : cases) {
    SDL_Rect r = PictureRect(c.w, c.h);
    EXPECT_TRUE(r.x == c.want.x && r.y == c.want.y && r.w == c.want.w && r.h == c.want.h)
        << c.w << "x" << c.h << " -> " << r.x << "," << r.y << " " << r.w << "x" << r.h;
  }
}

class SdlOffscreen : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // Plain software drawing, as the backend asks by default, whatever the environment says: a
    // GL driver's allocations would show as leaks once its library is unloaded.
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    kit = std::make_unique<Kit>(std::make_unique<SdlBackend>());
    if (kit->DetectSvga() == 0) GTEST_SKIP() << "SDL offscreen driver not available: " << SDL_GetError();
    kit->SetMode(kMode800x600x16);
    ASSERT_TRUE(kit->ModeIs800x600x16());
    kit->MouseInit();
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void TearDown() override {
    kit.reset();
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("SDL_RENDER_DRIVER");
    unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
  }
  static void PushKey(SDL_Keycode sym, uint16_t mod, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat;
    SDL_PushEvent(&e);
  }
  static void PushText(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    SDL_PushEvent(&e);
  }
  static void PushMotion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
  }
  static void PushButton(uint8_t button, bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
  }
  std::unique_ptr<Kit> kit;
};

TEST_F(SdlOffscreen, KeysAndTextArriveAsBiosKeys) {
  PushKey(SDLK_e, KMOD_NONE);
  PushText("\xC3\xA9");  // é
  PushKey(SDLK_F1, KMOD_NONE);
  PushKey(SDLK_y, KMOD_LCTRL);
  PushKey(SDLK_x, KMOD_LALT);
  PushText("x");         // the letter that comes with Alt-X is no text
  PushKey(SDLK_q, KMOD_RALT);
  PushText("@");         // AltGr-Q on some layouts: the character is meant, not Alt-Q
  PushKey(SDLK_e, KMOD_RALT);
  PushText("\xE2\x82\xAC");    // AltGr-E gives the euro: no CP437 form, so nothing at all
  PushKey(SDLK_m, KMOD_LALT);  // Alt-M without any text
  PushKey(SDLK_RETURN, KMOD_NONE);
  std::vector<Key> got;
  for (Key k = kit->ReadKey(); k.code || k.scan; k = kit->ReadKey()) got.push_back(k);
  std::vector<Key> want = {{130, 0}, {0, 0x3B}, {25, 0x15}, {0, 0x2D}, {'@', 0}, {0, 0x32}, {13, 0x1C}};
  std::string seen;
  for (Key k : got) seen += std::to_string(k.code) + "/" + std::to_string(k.scan) + " ";
  ASSERT_EQ(got.size(), want.size()) << seen;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].code, want[i].code) << i;
    EXPECT_EQ(got[i].scan, want[i].scan) << i;
  }
}

TEST_F(SdlOffscreen, WindowTitleScaleFullScreenToggleAndHiddenOsPointer) {
  SDL_Window* window = static_cast<SdlBackend&>(kit->backend()).window();
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(window), "Plumo");
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  EXPECT_EQ(w % kWidth, 0);
  EXPECT_EQ(w / kWidth * kHeight, h);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  PushKey(SDLK_RETURN, KMOD_LALT);
  EXPECT_EQ(kit->ReadKey(), (Key{}));  // Alt-Enter is no key for the program
  EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP);
  PushKey(SDLK_RETURN, KMOD_LALT);
  kit->Pump();
  EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP);
  // Text mode again hides the window.
  kit->SetMode(kTextMode);
  EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN);
}

TEST_F(SdlOffscreen, AQuickClickInOnePumpIsStillSeen) {
  PushButton(SDL_BUTTON_LEFT, true, 10, 10);
  PushButton(SDL_BUTTON_LEFT, false, 10, 10);
  PushKey(SDLK_F1, KMOD_NONE);  // comes after the click
  EXPECT_EQ(kit->ReadKey(), (Key{}));  // held back behind the release
  EXPECT_EQ(kit->MouseButtons(), kLeftButton);
  EXPECT_EQ(kit->MouseButtons(), 0);
  EXPECT_EQ(kit->ReadKey(), (Key{0, 0x3B}));
  // A program that never reads the buttons does not hold the queue for long.
  PushButton(SDL_BUTTON_RIGHT, true, 10, 10);
  PushButton(SDL_BUTTON_RIGHT, false, 10, 10);
  PushKey(SDLK_F2, KMOD_NONE);
  Key key;
  int pumps = 0;
  while (!(key = kit->ReadKey()).scan && pumps < 50) ++pumps;
  EXPECT_EQ(key, (Key{0, 0x3C}));
  EXPECT_LE(pumps, 10);
}

TEST_F(SdlOffscreen, ClosingTheWindowIsAltX) {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
  EXPECT_EQ(kit->ReadKey(), (Key{0, 0x2D}));
}

TEST_F(SdlOffscreen, MouseEventsInPicturePixels) {
  int winW = 0, winH = 0;
  SDL_GetWindowSize(static_cast<SdlBackend&>(kit->backend()).window(), &winW, &winH);
  ASSERT_GT(winW, 0);
  PushMotion(0, 0);
  PushMotion(winW / 2, winH / 2);
  PushButton(SDL_BUTTON_LEFT, true, winW / 2, winH / 2);
  PushButton(SDL_BUTTON_MIDDLE, true, winW / 2, winH / 2);
  int x, y, b;
  kit->MouseRead(x, y, b);
  EXPECT_EQ(x, 400);
  EXPECT_EQ(y, 300);
  EXPECT_EQ(b, kLeftButton | kMiddleButton);
  int dx, dy;
  kit->MouseMotion(dx, dy);
  EXPECT_EQ(dx, 400);
  EXPECT_EQ(dy, 300);
  PushButton(SDL_BUTTON_LEFT, false, winW - 1, winH - 1);
  EXPECT_EQ(kit->MouseButtons(), kMiddleButton);
  kit->MouseRead(x, y, b);
  EXPECT_EQ(x, 799);
  EXPECT_EQ(y, 599);
}

TEST_F(SdlOffscreen, ChangesAreShownAtMostOncePerRefresh) {
  auto& sdl = static_cast<SdlBackend&>(kit->backend());
  kit->WaitFrame();
  const uint64_t before = sdl.presents();
  const uint64_t began = SDL_GetTicks64();
  for (int i = 0; i < 50; ++i) {
    kit->SetColor(i & 15);
    kit->SetActivePage(kit->visualPage());
    kit->FillRect(0, 10, 0, 10);
    kit->Pump();
  }
  // One present a refresh at most, however often the loop pumps.
  const uint64_t frames = (SDL_GetTicks64() - began) * static_cast<uint64_t>(sdl.RefreshHz()) / 1000;
  EXPECT_LE(sdl.presents() - before, frames + 2);
  SDL_Delay(40);
  kit->Pump();
  EXPECT_GT(sdl.presents(), before);
  // A dissolve of delay 25 takes about a quarter of a second, one frame a refresh.
  const uint64_t start = SDL_GetTicks64();
  kit->Dissolve(25);
  const uint64_t took = SDL_GetTicks64() - start;
  EXPECT_GE(took, 150u);
  EXPECT_LE(took, 3000u);
}

TEST_F(SdlOffscreen, TheWindowShowsTheVisualPageInItsPaletteWithThePointerOnTop) {
  SDL_Window* window = static_cast<SdlBackend&>(kit->backend()).window();
  SDL_Renderer* renderer = SDL_GetRenderer(window);
  ASSERT_NE(renderer, nullptr);
  const uint8_t palette[] = {0, 0, 0, 63, 0, 0, 0, 42, 0, 5, 10, 63};  // black, red, green, blue
  kit->SetPaletteBlock(0, 4, palette);
  kit->SetVisualPage(1);
  kit->SetActivePage(1);
  kit->SetColor(1);
  kit->FillRect(0, 799, 0, 599);
  kit->SetColor(2);
  kit->FillRect(100, 139, 100, 139);
  kit->SetActivePage(0);  // the page not shown
  kit->SetColor(3);
  kit->FillRect(0, 799, 0, 599);
  kit->MouseVisible(true);
  kit->MouseMove(110, 110);
  kit->WaitFrame();

  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(renderer, &outW, &outH);
  const SDL_Rect rect = PictureRect(outW, outH);
  const int scale = rect.w / kWidth;
  ASSERT_GE(scale, 1);
  std::vector<uint32_t> shown(static_cast<size_t>(outW) * outH);
  ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, shown.data(), outW * 4), 0)
      << SDL_GetError();
  const std::vector<uint8_t> picture = ComposePicture(*kit);
  // The pointer's colour 15 is black in this palette, like 0.
  int wrong = 0, pointerPixels = 0;
  for (int y = 90; y < 150; ++y)
    for (int x = 90; x < 150; ++x) {
      const uint8_t index = picture[static_cast<size_t>(y) * kWidth + x];
      const Rgb c = kit->palette()[index];
      const uint32_t want = 0xFF000000u | uint32_t{Widen6(c.r)} << 16 | uint32_t{Widen6(c.g)} << 8 | Widen6(c.b);
      // Every output pixel of the scaled picture pixel (nearest neighbour).
      for (int sy = 0; sy < scale; ++sy)
        for (int sx = 0; sx < scale; ++sx)
          wrong += shown[static_cast<size_t>(rect.y + y * scale + sy) * outW + rect.x + x * scale + sx] != want;
      pointerPixels += kit->GetPixel(x, y, 1) != index;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(pointerPixels, 20);  // the sprite lies over the page in the window, not in the page
  EXPECT_EQ(kit->GetPixel(110, 110, 1), 2);
}

TEST_F(SdlOffscreen, PrintScreenWritesTheNextFreeScreenshot) {
  char tmpl[] = "/tmp/plumo-shot-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string saved = platform::ProgramDir();
  platform::SetProgramDir(tmpl);
  PushKey(SDLK_PRINTSCREEN, KMOD_NONE);
  PushKey(SDLK_PRINTSCREEN, KMOD_NONE);
  EXPECT_EQ(kit->ReadKey(), (Key{}));  // nothing else sees the key
  EXPECT_TRUE(std::filesystem::exists(std::string(tmpl) + "/PLUMO000.PNG"));
  EXPECT_TRUE(std::filesystem::exists(std::string(tmpl) + "/PLUMO001.PNG"));
  EXPECT_FALSE(kit->TakeScreenshotFailure());
  // A screenshot that cannot be written is kept for the desktop to tell.
  platform::SetProgramDir(std::string(tmpl) + "/missing");
  PushKey(SDLK_PRINTSCREEN, KMOD_NONE);
  EXPECT_EQ(kit->ReadKey(), (Key{}));
  const std::optional<platform::Failure> failed = kit->TakeScreenshotFailure();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->path, std::string(tmpl) + "/missing/PLUMO000.PNG");
  EXPECT_EQ(failed->error, ENOENT);
  platform::SetProgramDir(saved);
  std::filesystem::remove_all(tmpl);
}

}  // namespace
}  // namespace plumo::kit
