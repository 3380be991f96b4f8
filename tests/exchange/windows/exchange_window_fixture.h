#pragma once
// The import or the export window on a bare desktop: a program directory and a folder of files
// of its own, the default palette, a menu catalogue (which the export window's list follows), the
// window zoomed open at its place, and the keys and presses the main loop would hand it.
#include <cstdint>
#include <string>

#include "db/menu_catalogue.h"
#include "platform/program_dir.h"
#include "support/temp_dir.h"
#include "ui/desktop.h"
#include "ui/draw.h"
#include "ui/window_test_support.h"

namespace plumo::exchange {

template <class W>
struct ExchangeWindowFixture : ui::testing::DesktopFixture {
  using Create = W* (*)(ui::Desktop& desktop, int iconX, int iconY, int openX, int openY);
  ExchangeWindowFixture(const std::string& tag, Create create, int iconX, int iconY, int openX, int openY)
      : prog(tag), files(tag + "-files") {
    platform::SetProgramDir(prog.path());
    ui::SetDefaultPalette(kit);
    desktop.options.autoTile = 0;
    desktop.services.Provide(&catalogue);
    window = create(desktop, iconX, iconY, openX, openY);
    window->ToggleZoom(true);
  }
  // A press at (x, y) handed to the window.
  void Press(int x, int y) {
    desktop.mouseX = x;
    desktop.mouseY = y;
    ui::EventCode code = ui::code::kLeftPress;
    window->HandleEvent(code);
  }
  void KeyEvent(uint8_t ch) {
    desktop.keyChar = ch;
    desktop.keyScan = 0;
    ui::EventCode code = ui::code::kKey;
    window->HandleEvent(code);
  }
  test_support::TempDir prog;
  test_support::TempDir files;
  db::MenuCatalogue catalogue;
  W* window = nullptr;
};

}  // namespace plumo::exchange
