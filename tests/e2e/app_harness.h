#pragma once
// Runs the real App on a headless kit with a script: a temporary program directory, Alt-X sent
// once the script is exhausted, and two watchdogs: a bound on main-loop passes and a timer that
// ends the test program when a nested loop never returns.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "kit/headless_backend.h"
#include "platform/program_dir.h"
#include "shell/app.h"
#include "support/temp_dir.h"

namespace plumo::e2e {

// Ends the whole test program when the guarded scope takes longer than the limit.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit)
      : thread_([this, limit] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!cv_.wait_for(lock, limit, [this] { return done_; })) {
            std::fprintf(stderr, "watchdog: the program did not end; failing the test\n");
            std::_Exit(3);
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

inline std::string MakeTempDir() { return test_support::MakeTempDir("e2e"); }

// The watchdog lives as long as the run: its thread's own memory is then taken before the heap
// mark and given back after the heap check.
struct AppRun {
  explicit AppRun(bool noMouse = false, bool noDisplay = false) : AppRun(std::make_unique<kit::HeadlessBackend>()) {
    script().SetNoMouse(noMouse);
    script().SetNoDisplay(noDisplay);
  }
  // With a headless backend of the test's own (one that watches the shown page, say).
  explicit AppRun(std::unique_ptr<kit::HeadlessBackend> backend) : guard(std::chrono::seconds(25)), dir(MakeTempDir()) {
    platform::SetProgramDir(dir);
    backend->SetAltXWhenExhausted();
    app = std::make_unique<shell::App>(std::move(backend));
    app->maxPasses = 200000;
    messages = std::tmpfile();
    app->messages = messages;
  }
  ~AppRun() {
    app.reset();
    if (messages != nullptr) std::fclose(messages);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  kit::HeadlessBackend& script() { return kit::Headless(app->kit()); }
  ui::Desktop& desktop() { return app->desktop(); }
  uint8_t Shown(int x, int y) { return app->kit().GetPixel(x, y, app->kit().visualPage()); }
  std::string Messages() {
    std::fflush(messages);
    std::rewind(messages);
    std::string text;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, messages)) > 0) text.append(buf, n);
    return text;
  }
  // Start-up and the main loop until Alt-X; shutdown is left to the caller.
  void StartAndLoop() {
    ASSERT_TRUE(app->StartUp());
    app->MainLoop();
    EXPECT_FALSE(app->watchdogFired);
  }
  // Start-up with one of the fixed windows on top and zoomed, as the window tests look at it.
  ui::Window* StartWithOnTop(ui::Window* ui::FixedWindows::*which) {
    EXPECT_TRUE(app->StartUp());
    desktop().options.autoTile = 0;
    ui::Window* w = desktop().windows.*which;
    w->BringToFront();
    w->ToggleZoom(true);
    app->kit().FlushKeys();  // the Alt-X of start-up's empty script
    return w;
  }
  // The main loop until the script is used up (Alt-X); the quit code of the last run is cleared.
  void Loop() {
    desktop().eventCode = ui::code::kNothing;
    app->MainLoop();
    EXPECT_FALSE(app->watchdogFired);
  }
  // Shutdown and the heap check.
  void End() {
    app->Shutdown();
    EXPECT_EQ(app->heapDifference, 0);
  }
  void Snap(const std::string& name) {
    EXPECT_TRUE(script().Snapshot(std::string(PLUMO_SNAPSHOT_DIR) + "/" + name));
  }

  Watchdog guard;
  std::string dir;
  std::unique_ptr<shell::App> app;
  std::FILE* messages = nullptr;
};

}  // namespace plumo::e2e
