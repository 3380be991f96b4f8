#pragma once
// The export window: a list of the menus (following the menu catalogue), the name of the
// export file (typed, or chosen in the file window), the selected menu's name, the bar of a
// running export, "start" and "stop". One of the fixed windows; it has a zoom box only.
// And the file-exists box that asks whether an existing export file is overwritten, appended to
// or left alone.
#include <cstdint>
#include <string>

#include "db/menu_catalogue.h"
#include "exchange/export_engine.h"
#include "ui/window.h"

namespace plumo::ui {
class ListBox;
class ScrollBar;
}  // namespace plumo::ui

namespace plumo::exchange {

class ExportWindow : public ui::Window {
 public:
  // Icon 80 x 19 at (iconX, iconY); open frame 351 x 274 at (openX, openY). Start-up uses
  // (84, 44, 300, 300). Its menu list follows the menu catalogue the shell provides, if any.
  ExportWindow(ui::Desktop& desktop, int iconX, int iconY, int openX, int openY);
  ~ExportWindow() override;

  void Done(bool free) override;
  void Draw() override;
  void HandleEvent(ui::EventCode& code) override;

  // "start": the export, when a name is stored and a menu is selected.
  void Start();

  ui::ListBox* menuList() const { return list_; }

  std::string exportFile;  // full path; empty: none
  int barEnd = 0;          // how far the last export's bar came (relative to x1); 0: no bar

  // What the last export did (for tests and benchmarks).
  ExportResult lastResult;

 private:
  void TypeName(bool byKey);
  void ChooseName();
  // Stores a full path that passes the open-or-create test; else names it and the reason in a
  // message box and keeps the stored name.
  bool TakeName(const std::string& full);
  void DrawNameText();
  void Redraw();
  void LightLamps();

  ui::ListBox* list_ = nullptr;  // owned through the control chain
  ui::ScrollBar* vertical_ = nullptr;
  ui::ScrollBar* horizontal_ = nullptr;
  db::MenuCatalogue::Following menus_;
};

ExportWindow* CreateExportWindow(ui::Desktop& desktop, int iconX, int iconY, int openX, int openY);

// Right end of the export bar relative to x1: (exported * 298) div total + 27, kept between 28
// and 324; total counts the menu file's records, header included.
int ExportBarPosition(int64_t exported, int64_t total);

// "file NAME exists": overwrite (7), append (10) or cancel (8, also Esc). The name is shortened
// in the title so that the box stays on the screen.
class FileExistsDialog : public ui::Window {
 public:
  FileExistsDialog(ui::Desktop& desktop, const std::string& name);
  void Draw() override;
  void HandleEvent(ui::EventCode& code) override;
  int Middle() const { return x1 + (x2 - x1) / 2; }
};

// Builds the box on top, runs it under RunModal and destroys it.
ExistingFile AskFileExists(ui::Desktop& desktop, const std::string& name);

}  // namespace plumo::exchange
