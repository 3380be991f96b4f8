// The SDL2 backend: the window, scaling, full screen, input events and the pointer sprite.
#include "kit/sdl_backend.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "kit/key_translation.h"
#include "kit/picture.h"
#include "platform/bios_ticks.h"
#include "platform/program_dir.h"
#include "platform/shift_flags.h"

namespace plumo::kit {
namespace {

constexpr uint32_t kIdleMs = 55;  // about one tick

// Rounds towards minus infinity; b must be positive. With a = -1 and b = 800 it gives -1, where
// plain division would give 0 and make a point just left of the picture look like column 0.
int FloorDiv(int64_t a, int64_t b) { return static_cast<int>(a >= 0 ? a / b : -((-a + b - 1) / b)); }

}  // namespace

// True means no real display: there is no driver, or SDL ended up with "offscreen" or "dummy"
// without being asked to. If the request is "x11,dummy" and the driver is "dummy", the name is
// found in the list and the result is false, so the window is opened as usual.
bool IsHeadlessVideoDriver(const char* driver, const char* requested) {
  if (!driver) return true;
  if (strcasecmp(driver, "offscreen") != 0 && strcasecmp(driver, "dummy") != 0) return false;
  if (!requested) return true;
  // SDL_VIDEODRIVER may list several drivers, separated by commas.
  std::string_view list = requested;
  while (!list.empty()) {
    size_t comma = list.find(',');
    // strcasecmp needs a terminated string, hence the copy. For the last item comma is npos and
    // substr takes the rest.
    std::string item(list.substr(0, comma));
    if (strcasecmp(item.c_str(), driver) == 0) return false;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return true;
}

// Centres the picture in the output. If it fits, it grows by whole factors only, so every picture
// pixel has the same size: 1920 x 1080 gives factor 1 and a rectangle at (560, 240). A smaller
// output shrinks it at 4:3: 640 x 400 is limited by its height and gives 533 x 400 at (53, 0).
SDL_Rect PictureRect(int outputWidth, int outputHeight) {
  // Width and height of the result are never 0, which the pointer conversion relies on when it
  // divides by them.
  if (outputWidth <= 0 || outputHeight <= 0) return SDL_Rect{0, 0, kWidth, kHeight};
  int w, h;
  if (outputWidth >= kWidth && outputHeight >= kHeight) {
    const int scale = std::min(outputWidth / kWidth, outputHeight / kHeight);
    w = kWidth * scale;
    h = kHeight * scale;
  } else if (int64_t{outputWidth} * kHeight <= int64_t{outputHeight} * kWidth) {
    w = outputWidth;
    h = std::max(1, outputWidth * kHeight / kWidth);
  } else {
    h = outputHeight;
    w = std::max(1, outputHeight * kWidth / kHeight);
  }
  return SDL_Rect{(outputWidth - w) / 2, (outputHeight - h) / 2, w, h};
}

SdlBackend::~SdlBackend() { Close(); }

// Releases in reverse order of creation and clears each member, so it may be called repeatedly, on
// a half-opened display too, and OpenDisplay can start afresh afterwards.
void SdlBackend::Close() {
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  shown_ = false;
  if (videoUp_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  videoUp_ = false;
}

// Does nothing when the window exists. Failures after the video subsystem is up go through Close,
// so no half-open state remains.
bool SdlBackend::OpenDisplay() {
  if (window_) return true;
  if (!videoUp_) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    videoUp_ = true;
  }
  // SDL chooses its driver during initialisation, so this can be asked only now.
  if (IsHeadlessVideoDriver(SDL_GetCurrentVideoDriver(), std::getenv("SDL_VIDEODRIVER"))) {
    Close();
    return false;
  }
  // "0" selects nearest-pixel scaling, which keeps pixel edges hard. The hint has to be set before
  // the texture is created.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  // Software drawing only: a 16-colour 800 x 600 picture needs no GPU, and an OpenGL driver would
  // load a large library whose own C++ allocations would count against the heap check at exit.
  // Users can still ask for another renderer through SDL_RENDER_DRIVER.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  int scale = 1;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0)
    scale = std::max(1, std::min(usable.w / kWidth, usable.h / kHeight));
  window_ = SDL_CreateWindow("Plumo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth * scale,
                             kHeight * scale, SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window_) {
    // The first attempt follows the hints above; the second asks for the software renderer
    // outright.
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    SDL_RendererInfo info;
    if (renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0) rendererName_ = info.name;
  }
  if (renderer_)
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
  // Each step runs only if the one before it worked, so a missing texture stands for a failure of
  // window, renderer or texture.
  if (!texture_) {
    Close();
    return false;
  }
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0)
    refreshHz_ = std::clamp(mode.refresh_rate, 30, 240);
  // The pointer is drawn into the picture by ComposePicture, so the system cursor would be a
  // second one.
  SDL_ShowCursor(SDL_DISABLE);
  // Without text input SDL sends no SDL_TEXTINPUT events, and HandleText would get no typed
  // characters.
  SDL_StartTextInput();
  const char* timing = std::getenv("PLUMO_TIMING");
  timing_ = timing != nullptr && timing[0] == '1';
  // The first picture is due at once: pacing counts from one refresh interval ago.
  lastPresent_ = SDL_GetPerformanceCounter() - SDL_GetPerformanceFrequency() / static_cast<uint64_t>(refreshHz_);
  return true;
}

bool SdlBackend::SetMode(int mode) {
  // Leaving the picture only hides the window. Renderer and texture stay, so coming back needs no
  // new setup.
  if (mode != kMode800x600x16) {
    if (window_) SDL_HideWindow(window_);
    shown_ = false;
    return true;
  }
  if (!OpenDisplay()) return false;
  SDL_ShowWindow(window_);
  SDL_RaiseWindow(window_);
  shown_ = true;
  // Forces a present even if the change count has not moved since the last one.
  exposed_ = true;
  return true;
}

// Converts window coordinates to output pixels, which differ on high-density displays, and then to
// picture pixels. With window and output both 1000 x 600 the picture starts at x = 100, so windowX
// 50 gives -50. Positions outside the picture are passed on as they are; FeedPointer does the
// clamping.
void SdlBackend::FeedMouse(int windowX, int windowY) {
  int winW = 0, winH = 0, outW = 0, outH = 0;
  SDL_GetWindowSize(window_, &winW, &winH);
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  if (winW <= 0 || winH <= 0) return;
  const SDL_Rect rect = PictureRect(outW, outH);
  const int64_t ox = int64_t{windowX} * outW / winW, oy = int64_t{windowY} * outH / winH;
  kit_->FeedPointer(FloorDiv((ox - rect.x) * kWidth, rect.w), FloorDiv((oy - rect.y) * kHeight, rect.h));
}

void SdlBackend::WarpPointer(int x, int y) {
  // Warping without the mouse focus would pull the pointer away from another window.
  if (!window_ || SDL_GetMouseFocus() != window_) return;
  int winW = 0, winH = 0, outW = 0, outH = 0;
  SDL_GetWindowSize(window_, &winW, &winH);
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  if (outW <= 0 || outH <= 0) return;
  const SDL_Rect rect = PictureRect(outW, outH);
  // The centre of the picture pixel, back in window coordinates.
  const int64_t ox = rect.x + (int64_t{x} * rect.w + rect.w / 2) / kWidth;
  const int64_t oy = rect.y + (int64_t{y} * rect.h + rect.h / 2) / kHeight;
  // Older motion would pull the pointer back to where it was.
  SDL_PumpEvents();
  // A flush reaches only events already in SDL's queue, hence the pump before it. Only motion is
  // dropped; keys and buttons stay.
  SDL_FlushEvent(SDL_MOUSEMOTION);
  SDL_WarpMouseInWindow(window_, static_cast<int>(ox * winW / outW), static_cast<int>(oy * winH / outH));
}

void SdlBackend::ToggleFullScreen() {
  fullScreen_ = !fullScreen_;
  SDL_SetWindowFullscreen(window_, fullScreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  exposed_ = true;
}

void SdlBackend::FlushPendingAlt() {
  if (pendingAlt_) kit_->PushKey(*pendingAlt_);
  pendingAlt_.reset();
}

// An Alt-letter still held back is pushed first, so keys enter the queue in the order they were
// pressed.
void SdlBackend::HandleKeyDown(const SDL_KeyboardEvent& key) {
  FlushPendingAlt();
  const SDL_Keycode sym = key.keysym.sym;
  const uint16_t mod = key.keysym.mod;
  if (sym == SDLK_PRINTSCREEN) {
    platform::Failure failure;
    // Holding the key down takes one screenshot, not one for each repeat.
    if (!key.repeat && WriteScreenshot(*kit_, platform::ProgramDir(), &failure).empty())
      kit_->ReportScreenshotFailure(failure);
    return;
  }
  if ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (mod & KMOD_ALT)) {
    if (!key.repeat) ToggleFullScreen();
    return;
  }
  std::optional<Key> translated = TranslateKeyDown(sym, mod);
  if (!translated) return;
  // Alt with a letter may be a command or, on some keyboard layouts, the way to type another
  // character. The key is held until a text event, another key or the end of the pending events
  // decides.
  if ((mod & KMOD_ALT) && sym >= SDLK_a && sym <= SDLK_z) {
    pendingAlt_ = translated;
    pendingLetter_ = static_cast<char>(sym);
    return;
  }
  kit_->PushKey(*translated);
}

void SdlBackend::HandleText(const char* text) {
  const std::string bytes = Utf8ToCp437(text);
  if (pendingAlt_) {
    // Setting bit 0x20 folds capitals to lower case: 'A' (0x41) becomes 'a' (0x61), the form in
    // which the letter was stored.
    const bool sameLetter = bytes.size() == 1 && (bytes[0] | 0x20) == pendingLetter_;
    if (sameLetter) {
      FlushPendingAlt();  // Alt-letter: the letter itself is no text
      return;
    }
    pendingAlt_.reset();  // AltGr: the character is what was meant
  }
  for (char c : bytes) kit_->PushKey(Key{static_cast<uint8_t>(c), 0});
}

// Returns false only when the event has to wait; the caller must then keep it and hand it in again
// before any later event.
bool SdlBackend::Handle(const SDL_Event& event) {
  // Zero means no measurement is running. The first input is kept until Present reports it, so
  // several inputs before one picture count from the earliest.
  if (timing_ && inputAt_ == 0 &&
      (event.type == SDL_KEYDOWN || event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP))
    inputAt_ = SDL_GetPerformanceCounter();
  if (timing_ && answerAt_ == 0 && (event.type == SDL_KEYDOWN || event.type == SDL_MOUSEBUTTONDOWN)) {
    answerAt_ = answerLastLook_ = SDL_GetPerformanceCounter();
    answerLastPicture_ = answerLongest_ = 0;
    answerPictures_ = 0;
  }
  switch (event.type) {
    case SDL_QUIT:
      kit_->PushKey(Key{0, 0x2D});  // closing the window is Alt-X
      break;
    case SDL_KEYDOWN:
      HandleKeyDown(event.key);
      break;
    case SDL_TEXTINPUT:
      HandleText(event.text.text);
      break;
    case SDL_MOUSEMOTION:
      FeedMouse(event.motion.x, event.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // Other buttons keep bit 0 and so leave the button state as it was.
      int bit = 0;
      if (event.button.button == SDL_BUTTON_LEFT) bit = kLeftButton;
      if (event.button.button == SDL_BUTTON_RIGHT) bit = kRightButton;
      if (event.button.button == SDL_BUTTON_MIDDLE) bit = kMiddleButton;
      // A press and its release taken in one pump would leave the program seeing no click at all.
      // While the press is marked unseen, the release is put off, at most kReleasePatience times,
      // so it cannot block later events for good.
      if (event.type == SDL_MOUSEBUTTONUP && (unseenPresses_ & bit) && ++patience_ <= kReleasePatience)
        return false;
      patience_ = 0;
      if (event.type == SDL_MOUSEBUTTONDOWN) unseenPresses_ |= bit;
      buttons_ = event.type == SDL_MOUSEBUTTONDOWN ? buttons_ | bit : buttons_ & ~bit;
      // The position goes first, so the new button state is never paired with an older pointer
      // position.
      FeedMouse(event.button.x, event.button.y);
      kit_->FeedButtons(buttons_);
      break;
    }
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
          buttons_ = 0;  // a release outside the window is never seen
          unseenPresses_ = 0;
          kit_->FeedButtons(0);
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
          exposed_ = true;
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
  return true;
}

void SdlBackend::TakeEvents() {
  if (deferred_) {
    // If the release is still refused, no newer event is taken, which keeps the order.
    if (!Handle(*deferred_)) return;
    deferred_.reset();
  }
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (!Handle(event)) {
      deferred_ = event;  // it and everything after it wait for the next pump, in order
      break;
    }
  }
  // With the events used up and no text seen, the held key was a plain Alt-letter. After a
  // deferral its text may still be waiting, so it stays held.
  if (!deferred_) FlushPendingAlt();
}

bool SdlBackend::FrameDue() const {
  const uint64_t interval = SDL_GetPerformanceFrequency() / static_cast<uint64_t>(refreshHz_);
  return SDL_GetPerformanceCounter() - lastPresent_ >= interval;
}

// Draws without asking whether a frame is due; pacing is up to the callers.
void SdlBackend::Present() {
  // Frames are paced from the start of one present to the start of the next, so the time a
  // present takes is not added to every frame.
  lastPresent_ = SDL_GetPerformanceCounter();
  // The palette is converted once for each present, so a pixel costs one lookup and a palette
  // change shows without any change to the page.
  std::array<uint32_t, 16> lut;
  const auto& palette = kit_->palette();
  for (size_t i = 0; i < lut.size(); ++i)
    lut[i] = 0xFF000000u | uint32_t{Widen6(palette[i].r)} << 16 | uint32_t{Widen6(palette[i].g)} << 8 |
             Widen6(palette[i].b);
  const std::vector<uint8_t> picture = ComposePicture(*kit_);
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) == 0) {
    for (int y = 0; y < kHeight; ++y) {
      // pitch counts bytes and may exceed 4 * kWidth, so each row is located through it.
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * pitch);
      const uint8_t* src = picture.data() + static_cast<size_t>(y) * kWidth;
      for (int x = 0; x < kWidth; ++x) row[x] = lut[src[x] & 15];
    }
    SDL_UnlockTexture(texture_);
  }
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  const SDL_Rect rect = PictureRect(outW, outH);
  // Black fills the borders that the centred picture leaves.
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, &rect);
  SDL_RenderPresent(renderer_);
  // From here on only a later change makes the count differ and calls for another present.
  shownChange_ = kit_->changeCount();
  exposed_ = false;
  ++presents_;
  if (answerAt_ != 0) {
    answerLastPicture_ = SDL_GetPerformanceCounter();
    ++answerPictures_;
  }
  if (inputAt_ != 0) {
    const double ms = 1000.0 * static_cast<double>(SDL_GetPerformanceCounter() - inputAt_) /
                      static_cast<double>(SDL_GetPerformanceFrequency());
    std::fprintf(stderr, "plumo: picture %.1f ms after the input\n", ms);
    inputAt_ = 0;
  }
}

// Keeps the longest gap between two looks at the events since the press, a measure of how long the
// program was busy.
void SdlBackend::AnswerLook(uint64_t now) {
  if (answerAt_ == 0) return;
  answerLongest_ = std::max(answerLongest_, now - answerLastLook_);
  answerLastLook_ = now;
}

void SdlBackend::ReportAnswer() {
  // A press counts as answered only when the shown picture is up to date; until then the
  // measurement goes on.
  if (answerAt_ == 0 || !shown_ || exposed_ || kit_->changeCount() != shownChange_) return;
  const auto ms = [](uint64_t ticks) {
    return 1000.0 * static_cast<double>(ticks) / static_cast<double>(SDL_GetPerformanceFrequency());
  };
  std::fprintf(stderr,
               "plumo: press answered: last picture %.1f ms after it, %d pictures, longest %.1f ms "
               "between two looks at the events\n",
               answerPictures_ > 0 ? ms(answerLastPicture_ - answerAt_) : 0.0, answerPictures_, ms(answerLongest_));
  answerAt_ = 0;
}

// Events come first, so their effects can be in this picture. A change that comes before its frame
// is due is not lost: the counts still differ at the next pump.
void SdlBackend::Pump() {
  if (!window_) return;
  if (answerAt_ != 0) AnswerLook(SDL_GetPerformanceCounter());
  TakeEvents();
  if (shown_ && (exposed_ || kit_->changeCount() != shownChange_) && FrameDue()) Present();
}

void SdlBackend::Idle() {
  if (!window_) {
    SDL_Delay(kIdleMs);
    return;
  }
  // Handles what is already there before sleeping, and may present, which decides the timeout
  // below.
  Pump();
  uint32_t timeout = kIdleMs;
  if (shown_ && (exposed_ || kit_->changeCount() != shownChange_)) {
    // A change waits for its frame: wake in time to show it.
    const uint64_t freq = SDL_GetPerformanceFrequency();
    const uint64_t due = lastPresent_ + freq / static_cast<uint64_t>(refreshHz_);
    const uint64_t now = SDL_GetPerformanceCounter();
    // Rounded up by 1: with 4.3 ms left, a wait of 4 ms would end before the frame is due and the
    // second Pump would show nothing.
    timeout = now >= due ? 0 : static_cast<uint32_t>((due - now) * 1000 / freq + 1);
  }
  if (timing_) ReportAnswer();
  // Passing nullptr leaves the event in SDL's queue for the Pump below.
  if (timeout > 0) SDL_WaitEventTimeout(nullptr, static_cast<int>(timeout));
  if (answerAt_ != 0) answerLastLook_ = SDL_GetPerformanceCounter();  // waiting is no work
  Pump();
  if (timing_) ReportAnswer();
}

// Presents even if nothing changed, and paces the caller even without a window: lastPresent_ is
// renewed on each path, so the next wait counts from this one.
void SdlBackend::WaitFrame() {
  const uint64_t freq = SDL_GetPerformanceFrequency();
  const uint64_t due = lastPresent_ + freq / static_cast<uint64_t>(refreshHz_);
  const uint64_t now = SDL_GetPerformanceCounter();
  // Rounding down is enough here, unlike in Idle, because the present below does not ask FrameDue.
  if (now < due) SDL_Delay(static_cast<uint32_t>((due - now) * 1000 / freq));
  if (answerAt_ != 0) answerLastLook_ = SDL_GetPerformanceCounter();  // waiting is no work
  if (!window_) {
    lastPresent_ = SDL_GetPerformanceCounter();
    return;
  }
  TakeEvents();
  if (shown_)
    Present();
  else
    lastPresent_ = SDL_GetPerformanceCounter();
}

uint32_t SdlBackend::Ticks() { return platform::BiosTicks(); }

int SdlBackend::ShiftFlags() {
  const SDL_Keymod mod = SDL_GetModState();
  return platform::ShiftFlagsOf(mod & KMOD_LSHIFT, mod & KMOD_RSHIFT);
}

}  // namespace plumo::kit
