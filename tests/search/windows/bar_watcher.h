#pragma once
// A headless backend that looks at a progress bar on the shown page at every pump: how far the
// filled run of the bar's colour reaches from its left end, and how often that changed; and the
// check that a run fills it.
#include <gtest/gtest.h>

#include <cstdint>

#include "kit/headless_backend.h"
#include "kit/kit.h"

namespace plumo::test_support {

class BarWatcher : public kit::HeadlessBackend {
 public:
  void Pump() override {
    HeadlessBackend::Pump();
    if (!watching) return;
    const int page = kit_->visualPage();
    int right = -1;
    for (int x = left; x < kit::kWidth && kit_->GetPixel(x, row, page) == colour; ++x) right = x;
    if (right != lastRight) {
      ++changes;
      lastRight = right;
    }
    if (right > farthest) farthest = right;
  }
  // Watches the row from x = left on, from the next pump.
  void Watch(int atLeft, int atRow) {
    left = atLeft;
    row = atRow;
    watching = true;
  }
  bool watching = false;
  int left = 0, row = 0, colour = 13;
  int farthest = -1, lastRight = -1, changes = 0;
};

// Presses key with the bar's row watched from x = left, runs the program's main loop (run.Loop())
// until the script is used up, and checks that the bar got to x = full, moving many times.
template <class Run>
void ExpectTheBarFills(BarWatcher& watcher, Run& run, uint8_t key, int left, int row, int full) {
  watcher.Watch(left, row);
  watcher.Key(key);
  run.Loop();
  EXPECT_EQ(watcher.farthest, full);
  EXPECT_GT(watcher.changes, 50);
}

}  // namespace plumo::test_support
