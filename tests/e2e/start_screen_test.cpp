// The first screen: the ten fixed windows as icons in the block at the top left, in their
// stacking order, with the time window on top. Writes a snapshot to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "app_harness.h"
#include "ui/palette.h"

namespace plumo::e2e {
namespace {

struct Icon {
  const char* name;
  int x, y, width;
  uint8_t kind;
  bool boxOnly;  // time and memory: a raised box, no zoom box
};

// Bottom of the window list first.
const Icon kIcons[] = {
    {"export", 84, 44, 80, 4, false},  {"maintenance", 0, 44, 80, 2, false},
    {"system", 0, 0, 80, 0, false},    {"search", 84, 0, 80, 5, false},
    {"menus", 168, 22, 72, 10, false}, {"option", 0, 22, 80, 1, false},
    {"import", 84, 22, 80, 3, false},  {"help", 168, 0, 72, 13, false},
    {"memory", 244, 22, 59, 16, true}, {"time", 244, 0, 59, 15, true},
};

TEST(StartScreen, TenIconsInTheBlockWithTheTimeWindowOnTop) {
  AppRun run;
  ASSERT_TRUE(run.app->StartUp());
  ui::Desktop& d = run.desktop();

  std::vector<ui::Window*> stack;
  for (ui::Window* w = d.bottomWindow; w != nullptr; w = w->above) stack.push_back(w);
  ASSERT_EQ(stack.size(), 10u);
  for (size_t i = 0; i < stack.size(); ++i) {
    const Icon& icon = kIcons[i];
    SCOPED_TRACE(icon.name);
    const ui::Window& w = *stack[i];
    EXPECT_EQ(w.kind, icon.kind);
    EXPECT_EQ(w.state, ui::kIcon);
    EXPECT_EQ(w.x1, icon.x);
    EXPECT_EQ(w.y1, icon.y);
    EXPECT_EQ(w.x2, icon.x + icon.width);
    EXPECT_EQ(w.y2, icon.y + 19);
    EXPECT_EQ(w.frameFlags, icon.boxOnly ? 0 : ui::frame::kZoomBox);

    // Raised bevel: light top-left corner, dark bottom and right; face inside; background
    // in the gap to the right of the column.
    const int x2 = icon.x + icon.width, y2 = icon.y + 19;
    EXPECT_EQ(run.Shown(icon.x, icon.y), ui::kHighlight);
    EXPECT_EQ(run.Shown(x2, icon.y), ui::kHighlight);
    EXPECT_EQ(run.Shown(icon.x, y2), ui::kShadow);
    EXPECT_EQ(run.Shown(x2, y2), ui::kShadow);
    EXPECT_EQ(run.Shown(icon.x + 2, icon.y + 2), ui::kFace);
    EXPECT_EQ(run.Shown(x2 + 1, icon.y + 10), ui::kBlack);
    if (!icon.boxOnly) {
      // The zoom box: a sunken bevel at the right end of the title bar.
      EXPECT_EQ(run.Shown(x2 - 15, icon.y + 4), ui::kShadow);
      EXPECT_EQ(run.Shown(x2 - 4, icon.y + 15), ui::kHighlight);
      // Not the top window: no active mark.
      EXPECT_EQ(run.Shown(icon.x + 5, icon.y + 9), ui::kFace);
    }
  }
  // The time window is on top and shows its active mark.
  EXPECT_EQ(d.topWindow, d.windows.time);
  EXPECT_EQ(run.Shown(245 + 4, 9), ui::kBlack);
  // Every handle is recorded.
  for (ui::Window* w : {d.windows.exportWindow, d.windows.maintenance, d.windows.system,
                        d.windows.search, d.windows.menus, d.windows.option, d.windows.import,
                        d.windows.help, d.windows.memory, d.windows.time}) {
    EXPECT_NE(w, nullptr);
  }
  // Below the block of icons the desktop is bare.
  EXPECT_EQ(run.Shown(400, 300), ui::kBlack);
  EXPECT_EQ(run.Shown(10, 64), ui::kBlack);

  std::filesystem::create_directories(PLUMO_SNAPSHOT_DIR);
  EXPECT_TRUE(run.script().Snapshot(std::string(PLUMO_SNAPSHOT_DIR) + "/start_screen.png"));
  run.app->Shutdown();
}

TEST(StartScreen, EachFixedWindowOpensAtItsPlaceWithoutAutoTile) {
  struct Open {
    int index;  // in kIcons
    int x, y, w, h;
  };
  const Open opens[] = {{0, 300, 300, 351, 274}, {1, 50, 50, 540, 263}, {2, 184, 158, 327, 170},
                        {3, 0, 260, 471, 166},   {4, 0, 30, 351, 216},  {5, 300, 200, 327, 183},
                        {6, 100, 300, 431, 220}, {7, 0, 100, 391, 400}};
  std::filesystem::create_directories(PLUMO_SNAPSHOT_DIR);
  AppRun run;
  ASSERT_TRUE(run.app->StartUp());
  ui::Desktop& d = run.desktop();
  d.options.autoTile = 0;
  std::vector<ui::Window*> stack;
  for (ui::Window* w = d.bottomWindow; w != nullptr; w = w->above) stack.push_back(w);
  for (const Open& o : opens) {
    SCOPED_TRACE(kIcons[o.index].name);
    ui::Window& w = *stack[o.index];
    w.BringToFront();
    w.ToggleZoom(true);
    EXPECT_EQ(w.x1, o.x);
    EXPECT_EQ(w.y1, o.y);
    EXPECT_EQ(w.x2 - w.x1, o.w);
    EXPECT_EQ(w.y2 - w.y1, o.h);
    // An open frame: raised outer bevel, face title band, the sunken well, checker client.
    EXPECT_EQ(run.Shown(w.x1, w.y1), ui::kHighlight);
    EXPECT_EQ(run.Shown(w.x2, w.y2), ui::kShadow);
    EXPECT_EQ(run.Shown(w.x1 + 3, w.y1 + 3), ui::kFace);
    EXPECT_EQ(run.Shown(w.x1 + 8, w.y1 + 18), ui::kShadow);
    EXPECT_TRUE(run.script().Snapshot(std::string(PLUMO_SNAPSHOT_DIR) + "/open_" +
                                      kIcons[o.index].name + ".png"));
    w.ToggleZoom(true);
    EXPECT_EQ(w.x1, kIcons[o.index].x);
    EXPECT_EQ(w.y1, kIcons[o.index].y);
  }
  run.app->Shutdown();
}

}  // namespace
}  // namespace plumo::e2e
