#pragma once
// The desktop backend (SDL2): one window titled "Plumo" showing the 800 x 600 picture at the
// largest integer scale that fits the screen, nearest-neighbour; Alt-Enter toggles full screen
// (letter-boxed). The OS pointer is hidden and the kit's pointer drawn as a sprite over the
// picture. Closing the window acts as Alt-X; Print Screen writes PLUMOnnn.PNG into the program
// directory and is seen by nothing else.
//
// The real program builds its kit with Kit kit(std::make_unique<SdlBackend>()).
#include <SDL.h>

#include <cstdint>
#include <optional>

#include "kit/backend.h"
#include "kit/kit.h"

namespace plumo::kit {

// The drivers SDL falls back to without a screen; they count as "no display" unless the user
// asked for one by SDL_VIDEODRIVER.
bool IsHeadlessVideoDriver(const char* driver, const char* requested);

// Where the picture lies in an output of width x height: the largest integer scale that fits,
// centred; scaled down keeping the shape when even scale 1 does not fit.
SDL_Rect PictureRect(int outputWidth, int outputHeight);

class SdlBackend : public Backend {
 public:
  SdlBackend() = default;
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  bool OpenDisplay() override;
  bool SetMode(int mode) override;
  void Pump() override;
  void Idle() override;
  void WaitFrame() override;
  uint32_t Ticks() override;
  int ShiftFlags() override;
  bool HasMouse() override { return window_ != nullptr; }
  void WarpPointer(int x, int y) override;
  int RefreshHz() override { return refreshHz_; }
  void ButtonsObserved() override { unseenPresses_ = 0; }

  uint64_t presents() const { return presents_; }
  SDL_Window* window() const { return window_; }
  const char* rendererName() const { return rendererName_; }

 private:
  void Close();
  void TakeEvents();
  // False when the event must wait for the next pump (a release of a press not yet read).
  bool Handle(const SDL_Event& event);
  void HandleKeyDown(const SDL_KeyboardEvent& key);
  void HandleText(const char* text);
  void FlushPendingAlt();
  void ToggleFullScreen();
  void FeedMouse(int windowX, int windowY);
  bool FrameDue() const;
  void Present();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  const char* rendererName_ = "";
  bool videoUp_ = false;
  bool shown_ = false;
  bool fullScreen_ = false;
  bool exposed_ = true;           // the window needs drawing even without a kit change
  int refreshHz_ = 60;
  int buttons_ = 0;
  // A press and its release can arrive in one pump; the release then waits until the program
  // has read the buttons (at most kReleasePatience pumps), so a quick click is never lost.
  static constexpr int kReleasePatience = 8;
  int unseenPresses_ = 0;
  int patience_ = 0;
  std::optional<SDL_Event> deferred_;
  uint64_t shownChange_ = ~uint64_t{0};
  uint64_t lastPresent_ = 0;      // performance counter at the last present
  uint64_t presents_ = 0;
  // PLUMO_TIMING=1: each picture shown after a key or a button is reported on standard error
  // with the time from that input (the first one not yet followed by a picture).
  bool timing_ = false;
  uint64_t inputAt_ = 0;  // performance counter; 0 when every input has been followed by a picture
  // And, for a key or a button going down, once the program waits in Idle with everything
  // shown: the time to its last picture, the pictures, and the longest stretch between two
  // looks at the system's events (how long a frame or an event could have waited), waits for
  // input or for a frame not counted.
  void AnswerLook(uint64_t now);
  void ReportAnswer();
  uint64_t answerAt_ = 0;  // performance counter of the press; 0 when none is open
  uint64_t answerLastPicture_ = 0, answerLastLook_ = 0, answerLongest_ = 0;
  int answerPictures_ = 0;
  // An Alt-letter waits for the text event that may follow it: with AltGr the text is the
  // character meant, and the key is dropped; otherwise the text is dropped.
  std::optional<Key> pendingAlt_;
  char pendingLetter_ = 0;
};

}  // namespace plumo::kit
