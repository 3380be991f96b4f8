#pragma once
// A user for the journeys: the real App on the headless backend, whose steps come in segments.
// Each segment is a function that looks at the screen and the files as they are then and puts
// down the next steps (clicks, keys, waits); it runs once the steps before it are used up and
// the program is back in its main loop with no key waiting, so what it sees is settled. After
// the last segment every input read gives Alt-X, so the run always ends.
// The steps live in a fixed ring, so the user allocates nothing while the program runs and the
// program's heap check holds.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_harness.h"
#include "kit/headless_backend.h"
#include "kit/input_steps.h"
#include "kit/kit.h"
#include "kit/picture.h"
#include "platform/program_dir.h"
#include "shell/app.h"
#include "support/files.h"
#include "support/run_program.h"
#include "ui/desktop.h"
#include "ui/event_codes.h"
#include "ui/window.h"

namespace plumo::e2e {

class JourneyUser : public kit::StepSource {
 public:
  using Segment = std::function<void()>;

  // Segments, in order; added before the run.
  JourneyUser& Then(Segment s) {
    segments_.push_back({std::move(s), false});
    return *this;
  }
  // A segment for the inside of a nested loop (a dialog, the file window, an editor): it runs
  // once the steps before it are used up and the program has read input a few more times.
  JourneyUser& ThenInLoop(Segment s) {
    segments_.push_back({std::move(s), true});
    return *this;
  }

  // Steps, for use inside segments.
  JourneyUser& MoveMouse(int x, int y) { return Add(kit::InputStep::kMove, x, y); }
  JourneyUser& Press(int buttons = kit::kLeftButton) { return Add(kit::InputStep::kPress, buttons); }
  JourneyUser& Release(int buttons = kit::kLeftButton) { return Add(kit::InputStep::kRelease, buttons); }
  JourneyUser& Click(int x, int y, int buttons = kit::kLeftButton) {
    return MoveMouse(x, y).Press(buttons).Release(buttons).Wait(3);
  }
  JourneyUser& DoubleClick(int x, int y) { return MoveMouse(x, y).Press().Release().Press().Release().Wait(3); }
  JourneyUser& Key(uint8_t code, uint8_t scan = 0, int shift = 0) {
    return Add(kit::InputStep::kKey, code, scan, shift).Wait(2);
  }
  JourneyUser& Type(const std::string& text) {
    for (char c : text) Key(static_cast<uint8_t>(c));
    return *this;
  }
  JourneyUser& Wait(int pumps = 1) { return pumps > 0 ? Add(kit::InputStep::kWait, pumps) : *this; }
  JourneyUser& Ticks(int n) { return Add(kit::InputStep::kTicks, n); }

  void SetApp(shell::App* app) { app_ = app; }
  size_t segmentsRun() const { return next_; }
  size_t segmentCount() const { return segments_.size(); }

  // The step source of the headless backend: the next segment runs when its steps are used up.
  void BeforePump() override {
    if (ring_.Empty()) NextSegment();
  }
  kit::InputStep* Front() override { return ring_.Front(); }
  void Pop() override {
    ring_.Pop();
    settle_ = 0;
  }
  bool Finished() const override { return next_ >= segments_.size(); }

 private:
  JourneyUser& Add(kit::InputStep::Kind kind, int a = 0, int b = 0, int c = 0) {
    EXPECT_TRUE(ring_.Push({kind, a, b, c})) << "a segment puts down too many steps";
    return *this;
  }
  // Runs the next segment once the program has settled: for a main-loop segment, no key
  // waiting and three main-loop passes since the last step; for a loop segment, ten reads.
  void NextSegment() {
    if (next_ >= segments_.size()) return;
    if (settle_ == 0) passesAtRest_ = app_ ? app_->passes : 0;
    ++settle_;
    const bool inLoop = segments_[next_].inLoop;
    const bool settled = inLoop ? settle_ >= 10
                                : app_ != nullptr && app_->kit().keysQueued() == 0 &&
                                      app_->passes >= passesAtRest_ + 3;
    if (!settled) {
      if (settle_ > 200000) {
        ADD_FAILURE() << "segment " << next_ << " never found the program back in its main loop";
        segments_[next_].inLoop = true;
      }
      return;
    }
    settle_ = 0;
    segments_[next_++].run();
  }

  struct Entry {
    Segment run;
    bool inLoop;
  };
  std::vector<Entry> segments_;
  size_t next_ = 0;
  kit::StepRing<4096> ring_;
  int settle_ = 0;
  uint64_t passesAtRest_ = 0;
  shell::App* app_ = nullptr;
};

// One start of the program on a directory, run to its end by the user's segments.
class JourneyRun {
 public:
  explicit JourneyRun(const std::string& dir) : user_(std::make_unique<JourneyUser>()) {
    platform::SetProgramDir(dir);
    auto backend = std::make_unique<kit::HeadlessBackend>();
    backend->SetStepSource(user_.get());
    backend->SetAltXWhenExhausted();
    app_ = std::make_unique<shell::App>(std::move(backend));
    user_->SetApp(app_.get());
    app_->maxPasses = 400000;
    messages_ = std::tmpfile();
    app_->messages = messages_;
  }
  ~JourneyRun() {
    app_.reset();
    if (messages_) std::fclose(messages_);
  }
  JourneyUser& user() { return *user_; }
  shell::App& app() { return *app_; }
  ui::Desktop& desktop() { return app_->desktop(); }
  uint8_t Shown(int x, int y) { return app_->kit().GetPixel(x, y, app_->kit().visualPage()); }

  // Start-up, the segments, shutdown; the program must end by itself and give back its heap.
  void Run() {
    Watchdog guard(std::chrono::seconds(120));
    ASSERT_TRUE(app_->StartUp());
    app_->MainLoop();
    EXPECT_FALSE(app_->watchdogFired) << "the main loop never ended";
    EXPECT_EQ(user_->segmentsRun(), user_->segmentCount()) << "the program ended before the journey did";
    app_->Shutdown();
    EXPECT_EQ(app_->heapDifference, 0) << "Heap Error";
  }

  // A picture of the screen as the user sees it, into the snapshot folder.
  void Snap(const std::string& name) {
    std::filesystem::create_directories(PLUMO_SNAPSHOT_DIR);
    EXPECT_TRUE(kit::WritePicturePng(app_->kit(), std::string(PLUMO_SNAPSHOT_DIR) + "/" + name));
  }

 private:
  std::unique_ptr<JourneyUser> user_;  // outlives the program, whose backend reads it
  std::unique_ptr<shell::App> app_;
  std::FILE* messages_ = nullptr;
};

// The zoom box of a window in its icon form, or of an open window: the last 16 pixels of the
// title bar.
inline std::pair<int, int> ZoomBox(const ui::Window& w) { return {w.x2 - 8, w.y1 + 9}; }

namespace ks = ui::keys;
using test_support::RunPlumoctl;

// The database a journey starts on: the recipe text written to `file` and imported into dir by
// plumoctl. Whether the import succeeded.
inline bool ImportedByPlumoctl(const std::string& dir, const std::string& file, const std::string& text) {
  test_support::WriteFile(file, text);
  return RunPlumoctl(dir, {"import", file}).status == 0;
}

}  // namespace plumo::e2e
