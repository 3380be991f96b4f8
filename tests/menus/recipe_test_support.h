#pragma once
// A headless desktop with a stand-in menu window and a recipe window on a menu file, for the
// recipe editor and recipe window tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db/database.h"
#include "db/menu_file.h"
#include "menus/recipe_window.h"
#include "support/locked.h"
#include "support/temp_dir.h"
#include "ui/palette.h"
#include "ui/window_test_support.h"

namespace plumo::menus::testing {

// The owner: counts its reloads.
class StandInMenuWindow : public ui::testing::PlainWindow {
 public:
  StandInMenuWindow(ui::Desktop& d) : PlainWindow(d, ui::Rect{100, 400, 100, 300}, ui::frame::kCloseBox, 2) {
    kind = ui::kind::kMenu;
  }
  void Reload() override { ++reloads; }
  int reloads = 0;
};

inline std::string Label(const std::string& label, const std::string& text) { return label + text; }
inline std::string TitleLine(const std::string& t) { return "     title: " + t; }
inline std::string CategoriesLine(const std::string& c) { return "categories: " + c; }

inline void SaveSnapshot(kit::Kit& kit, const std::string& name) {
  std::filesystem::create_directories(PLUMO_SNAPSHOT_DIR);
  ui::SetDefaultPalette(kit);
  EXPECT_TRUE(kit::Headless(kit).Snapshot(std::string(PLUMO_SNAPSHOT_DIR) + "/" + name));
}
inline void SaveSnapshot(ui::testing::DesktopFixture& f, const std::string& name) { SaveSnapshot(f.kit, name); }

}  // namespace plumo::menus::testing
