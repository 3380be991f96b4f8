#pragma once
// The application: start-up checks, the fixed windows, the main loop with its idle timer, and
// shutdown. One App runs the desktop program once on the backend it is given (SDL for plumo,
// headless for tests and benchmarks).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "db/menu_catalogue.h"
#include "kit/backend.h"
#include "kit/kit.h"
#include "shell/fixed_windows.h"
#include "ui/desktop.h"

namespace plumo::db {
class LockedDirectory;
}

namespace plumo::shell {

// PLUMO_TIMING=1: plumo reports on standard error when its first picture was shown and, at exit,
// how many pictures it showed in all (the SDL backend adds, for every input, when its first
// picture came, and for every press, its last picture and longest stretch without a frame).
bool TimingRequested();

class App {
 public:
  explicit App(std::unique_ptr<kit::Backend> backend);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Start-up, main loop, shutdown. The exit code, 0 in every case.
  int Run();

  // The three phases, for tests. StartUp is false when a check failed (its message written).
  bool StartUp();
  void MainLoop();
  void Shutdown();

  kit::Kit& kit() { return kit_; }
  ui::Desktop& desktop() { return desktop_; }
  db::MenuCatalogue& menuCatalogue() { return menus_; }

  // Free heap in bytes for the memory check; the system's available memory by default.
  std::function<uint64_t()> freeMemory;
  // Runs the screen saver until the user touches the mouse or keyboard.
  std::function<void(ui::Desktop&)> screenSaver;
  // Where the red failure texts go.
  std::FILE* messages = stderr;
  // Watchdog for tests: the loop ends after this many passes (0: never). When it fires,
  // watchdogFired is set.
  uint64_t maxPasses = 0;
  bool watchdogFired = false;
  // What the run found.
  bool heapError = false;
  int64_t heapDifference = 0;  // bytes held at exit minus bytes held at the mark
  uint64_t passes = 0;
  // Milliseconds from construction to the first shown picture (-1 before it).
  double firstFrameMs = -1;

 private:
  std::chrono::steady_clock::time_point created_;
  kit::Kit kit_;
  ui::Desktop desktop_;
  int savedMode_ = kit::kTextMode;
  uint32_t idleStart_ = 0;  // tick count at the last input, for the screen saver
  int64_t heapMark_ = 0;
  bool started_ = false;
  // The program directory's lock, held from start-up to shutdown (provided to the windows).
  std::unique_ptr<db::LockedDirectory> database_;
  // The menus on disk that the menus, export and maintenance windows list, from start-up to
  // shutdown (filled by the menus window).
  db::MenuCatalogue menus_;
  DesktopKeys keys_;  // the help window made again and the undo keys, from start-up to shutdown
};

}  // namespace plumo::shell
