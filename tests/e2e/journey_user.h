#pragma once
// A user for the journeys: the real App on a headless backend whose input comes in segments.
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
#include "kit/backend.h"
#include "kit/kit.h"
#include "kit/picture.h"
#include "platform/program_dir.h"
#include "shell/app.h"
#include "ui/desktop.h"
#include "ui/window.h"

namespace plumo::e2e {

class JourneyUser : public kit::Backend {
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
  JourneyUser& MoveMouse(int x, int y) { return Add(kMove, x, y); }
  JourneyUser& Press(int buttons = kit::kLeftButton) { return Add(kPress, buttons); }
  JourneyUser& Release(int buttons = kit::kLeftButton) { return Add(kRelease, buttons); }
  JourneyUser& Click(int x, int y, int buttons = kit::kLeftButton) {
    return MoveMouse(x, y).Press(buttons).Release(buttons).Wait(3);
  }
  JourneyUser& DoubleClick(int x, int y) { return MoveMouse(x, y).Press().Release().Press().Release().Wait(3); }
  JourneyUser& Key(uint8_t code, uint8_t scan = 0, int shift = 0) { return Add(kKey, code, scan, shift).Wait(2); }
  JourneyUser& Type(const std::string& text) {
    for (char c : text) Key(static_cast<uint8_t>(c));
    return *this;
  }
  JourneyUser& Wait(int pumps = 1) { return pumps > 0 ? Add(kWait, pumps) : *this; }
  JourneyUser& Ticks(int n) { return Add(kTicks, n); }

  void Attach(kit::Kit& kit) override { kit_ = &kit; }
  void SetApp(shell::App* app) { app_ = app; }
  bool OpenDisplay() override { return true; }
  bool SetMode(int) override { return true; }
  void Idle() override { ++ticks_; }
  void WaitFrame() override {}
  uint32_t Ticks() override { return ticks_; }
  int ShiftFlags() override { return shift_; }
  bool HasMouse() override { return true; }
  void ButtonsObserved() override { buttonsUnseen_ = false; }
  size_t segmentsRun() const { return next_; }
  size_t segmentCount() const { return segments_.size(); }

  void Pump() override {
    if (count_ == 0) NextSegment();
    if (count_ == 0) {
      if (next_ >= segments_.size() && kit_->keysQueued() == 0) kit_->PushKey(kit::Key{0, 0x2D});
      return;
    }
    Step& step = ring_[head_];
    if (step.kind == kWait && --step.a > 0) return;
    if (step.kind == kPress || step.kind == kRelease) {
      if (buttonsUnseen_ && ++patience_ <= 16) return;
      buttonsUnseen_ = true;
      patience_ = 0;
    }
    switch (step.kind) {
      case kMove: kit_->FeedPointer(step.a, step.b); break;
      case kPress:
        buttons_ |= step.a & 7;
        kit_->FeedButtons(buttons_);
        break;
      case kRelease:
        buttons_ &= ~step.a & 7;
        kit_->FeedButtons(buttons_);
        break;
      case kKey:
        shift_ = step.c & 3;
        kit_->PushKey(kit::Key{static_cast<uint8_t>(step.a), static_cast<uint8_t>(step.b)});
        break;
      case kTicks: ticks_ += static_cast<uint32_t>(step.a); break;
      case kWait: break;
    }
    head_ = (head_ + 1) % ring_.size();
    --count_;
    settle_ = 0;
  }

 private:
  enum Kind : uint8_t { kMove, kPress, kRelease, kKey, kTicks, kWait };
  struct Step {
    Kind kind;
    int a, b, c;
  };
  JourneyUser& Add(Kind kind, int a = 0, int b = 0, int c = 0) {
    EXPECT_LT(count_, ring_.size()) << "a segment puts down too many steps";
    if (count_ < ring_.size()) {
      ring_[(head_ + count_) % ring_.size()] = Step{kind, a, b, c};
      ++count_;
    }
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
                                : kit_->keysQueued() == 0 && app_ != nullptr && app_->passes >= passesAtRest_ + 3;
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
  std::array<Step, 4096> ring_{};
  size_t head_ = 0, count_ = 0;
  uint32_t ticks_ = 0;
  int shift_ = 0, buttons_ = 0, patience_ = 0, settle_ = 0;
  uint64_t passesAtRest_ = 0;
  bool buttonsUnseen_ = false;
  shell::App* app_ = nullptr;
};

// One start of the program on a directory, run to its end by the user's segments.
class JourneyRun {
 public:
  explicit JourneyRun(const std::string& dir) {
    platform::SetProgramDir(dir);
    auto user = std::make_unique<JourneyUser>();
    user_ = user.get();
    app_ = std::make_unique<shell::App>(std::move(user));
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
  JourneyUser* user_ = nullptr;
  std::unique_ptr<shell::App> app_;
  std::FILE* messages_ = nullptr;
};

// The zoom box of a window in its icon form, or of an open window: the last 16 pixels of the
// title bar.
inline std::pair<int, int> ZoomBox(const ui::Window& w) { return {w.x2 - 8, w.y1 + 9}; }

}  // namespace plumo::e2e
