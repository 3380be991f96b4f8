#pragma once
// The import window: the recipe text file to import, how duplicates and invalid blocks are
// handled and where they are logged, "start" and "stop", and the bar of a running import. One of
// the fixed windows; it has a zoom box only and lives for the whole run.
#include <cstdint>
#include <string>

#include "ui/window.h"

namespace plumo::exchange {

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
