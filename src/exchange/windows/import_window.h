#pragma once
// The import window: the recipe text file to import, how duplicates and invalid blocks are
// handled and where they are logged, "start" and "stop", and the bar of a running import. One of
// the fixed windows; it has a zoom box only and lives for the whole run.
//
// Also the pacing both exchange windows give a long run: the bar is drawn onto the shown page at
// most once a display frame, and the keyboard and mouse are looked at a few times a frame at
// most, so that neither slows the run.
#include <chrono>
#include <cstdint>
#include <string>

#include "ui/window.h"

namespace plumo::exchange {

// Paces the feedback of a run inside a window: when to draw the bar, when to poll for a stop.
class RunPacer {
 public:
  // stop button (x1, x2, y1, y2) in screen pixels.
  RunPacer(ui::Desktop& desktop, ui::Rect stopButton);
  // True at most once a display frame (the first call is always true).
  bool FrameDue();
  // Fills (x1..x2, y1..y2) in colour c on the shown page.
  void FillShown(int x1, int x2, int y1, int y2, int colour);
  // Polls the keys and the mouse, at most every few milliseconds (the first call always): true
  // once "p" or "P" was typed or the left button is down on the stop button. Other keys are read
  // and dropped.
  bool StopRequested();
  // How often StopRequested was asked (the stop came at the last one).
  int64_t asked() const { return asked_; }
  // A request to close the program was read (and is put back for the main loop by KeepClose).
  bool closeRequested() const { return closeRequested_; }
  void KeepClose();

 private:
  ui::Desktop& desktop_;
  ui::Rect stop_;
  std::chrono::steady_clock::time_point lastFrame_{};
  std::chrono::steady_clock::time_point lastPoll_{};
  bool framed_ = false;
  bool polled_ = false;
  bool stopped_ = false;
  int64_t asked_ = 0;
  bool closeRequested_ = false;
};

// The import window's logs and handlings, as the desktop file keeps them.
struct ImportSettingsSaved {
  std::string duplicateLog;  // full path; empty: none
  std::string invalidLog;
  uint8_t duplicateHandling = 1;  // 1..3
  uint8_t invalidHandling = 1;    // 1..2
};

class ImportWindow : public ui::Window {
 public:
  // Icon 80 x 19 at (iconX, iconY); open frame 431 x 220 at (openX, openY). Start-up uses
  // (84, 22, 100, 300).
  ImportWindow(ui::Desktop& desktop, int iconX, int iconY, int openX, int openY);
  ~ImportWindow() override;

  void Done(bool free) override;
  void Draw() override;
  void HandleEvent(ui::EventCode& code) override;

  // The settings, as the desktop file keeps them, and back (values out of range become skip).
  ImportSettingsSaved Saved() const;
  void Restore(const ImportSettingsSaved& saved);

  // Sets a handling and, when it now logs, edits that log's path (as a click on its box does).
  void SetDuplicateHandling(uint8_t value);
  void SetInvalidHandling(uint8_t value);
  // "start": the run, when an import file is set.
  void Start();

  std::string importFile;    // full path; empty: none
  std::string duplicateLog;  // full path; empty: none
  std::string invalidLog;
  uint8_t duplicateHandling = 1;  // 1 skip, 2 import, 3 log to file
  uint8_t invalidHandling = 1;    // 1 skip, 2 log to file

  // What the last run did (for tests and benchmarks): stored recipes, stopped, how often the stop
  // was asked for.
  int32_t lastStored = 0;
  bool lastStopped = false;
  int64_t lastStopAsked = 0;

 
  enum class Path { kImport, kDuplicateLog, kInvalidLog };

 private:
  // Edits a path in its field; Up or Down there opens the file window instead.
  void EditPath(Path which);
  void ChoosePath(Path which);
  // Takes a path (empty: none, a log's handling back to skip). A path that fails its open test
  // is named in a message box with the reason and the field keeps what it held.
  void TakePath(Path which, const std::string& full);
  // Why a path cannot be used in this field, "" when it can.
  std::string Refusal(Path which, const std::string& path) const;
  void Redraw();
  void Present();
};

ImportWindow* CreateImportWindow(ui::Desktop& desktop, int iconX, int iconY, int openX, int openY);
// The fixed import window (made only by CreateImportWindow); none while it does not exist.
ImportWindow* ImportWindowOf(ui::Desktop& desktop);

// The right end of the import bar relative to its left end (x1 + 27), between 1 and 377: bytes
// (counting), lines (blocks) with a real-number factor, rounded; records (categories) in whole
// numbers. Phase as the engine numbers it: 0 counting, 1 blocks, 2 categories.
int ImportBarOffset(int phase, int64_t done, int64_t total);

}  // namespace plumo::exchange
