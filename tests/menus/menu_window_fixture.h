#pragma once
// A headless desktop on a temporary program directory whose lock the desktop holds, with helpers
// that write menu files and read them back record by record, for the menus and menu windows.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "db/locked_directory.h"
#include "db/menu_file.h"
#include "db/recipe_record.h"
#include "menus/menu_window.h"
#include "menus/menus_window.h"
#include "platform/program_dir.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "ui/palette.h"
#include "ui/window_test_support.h"

namespace plumo::menus::testing {

inline db::RecipeRecord Entry(int k, const std::string& title = "") {
  db::RecipeRecord r;
  r.title = title.empty() ? "Recipe " + std::to_string(k) : title;
  r.categories = "cat" + std::to_string(k);
  r.textOffset = 1000 + 10 * k;
  r.textLength = 10;
  return r;
}

// The bytes of a menu file: the header of `name`, then the entries.
inline std::string MenuBytes(const std::string& name, const std::vector<db::RecipeRecord>& entries) {
  std::string out;
  const db::RecordBytes h = db::MenuHeaderBytes(name);
  out.append(reinterpret_cast<const char*>(h.data()), h.size());
  for (const auto& e : entries) {
    const db::RecordBytes b = e.Bytes();
    out.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  return out;
}

inline std::vector<db::RecipeRecord> Entries(std::initializer_list<int> ks) {
  std::vector<db::RecipeRecord> v;
  for (int k : ks) v.push_back(Entry(k));
  return v;
}

inline ino_t Inode(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

inline std::string Snap(const std::string& name) {
  return std::string(PLUMO_SNAPSHOT_DIR) + "/" + name;
}

struct MenusFixture : ui::testing::DesktopFixture {
  MenusFixture() {
    platform::SetProgramDir(dir.path());
    db::LockOptions options;
    options.recover = false;
    lock = std::make_unique<db::LockedDirectory>(dir.path(), options);
    EXPECT_TRUE(lock->ok()) << lock->error();
    desktop.services.Provide<const db::LockedDirectory>(lock.get());
    desktop.options.autoTile = 0;  // windows open at their remembered places
    ui::SetDefaultPalette(kit);
  }
  ~MenusFixture() { desktop.services.Provide<const db::LockedDirectory>(nullptr); }

  std::string Path(const std::string& file) const { return dir / file; }
  void WriteMenu(const std::string& file, const std::string& name,
                 const std::vector<db::RecipeRecord>& entries) {
    test_support::WriteFile(Path(file), MenuBytes(name, entries));
  }
  std::string Bytes(const std::string& file) const { return test_support::ReadFile(Path(file)); }

  MenusWindow* CreateMenusWindow() {
    auto* w = desktop.Create<MenusWindow>(168, 22, 0, 30);
    desktop.windows.menus = w;
    return w;
  }
  // A menu window opened at (x, y) on top.
  MenuWindow* OpenMenu(const std::string& file, const std::string& name, int x = 100, int y = 100) {
    auto* w = desktop.Create<MenuWindow>("menu: " + name, Path(file));
    w->ToggleZoom(true);
    if (x != w->x1 || y != w->y1) w->MoveTo(x, y);
    return w;
  }
  // One pass of the main loop a scripted step, as long as the script lasts.
  void Run() {
    while (!backend.ScriptExhausted()) desktop.PollAndDispatch();
  }
  std::vector<std::string> Texts(const ui::ListBox& list) const {
    std::vector<std::string> v;
    for (const ui::ListItem* i = list.firstItem; i != nullptr; i = i->next) v.push_back(i->text);
    return v;
  }
  // Presses as the user's hand does: each step given time to be seen.
  void Hold(int x, int y) { backend.MoveMouse(x, y).Press().Wait(2); }
  void MoveTo(int x, int y) { backend.MoveMouse(x, y).Wait(2); }
  void Release() { backend.Release().Wait(2); }
  void Click(int x, int y) {
    Hold(x, y);
    Release();
  }
  // The recipe numbers of a menu file's entries (Entry(k) has key 1000 + 10 k), for messages
  // that can be read; the bytes are compared as well.
  std::vector<int> Numbers(const std::string& file) const {
    std::vector<int> v;
    for (const auto& e : db::ReadMenuEntries(Path(file))) v.push_back((e.textOffset - 1000) / 10);
    return v;
  }
  // Whether the menu file holds the recipes of these numbers (Entry(k) each) under its name, the
  // header and every entry byte for byte; a failure names the numbers it holds.
  ::testing::AssertionResult Holds(const std::string& file, const std::string& name,
                                   const std::vector<int>& numbers) const {
    std::vector<db::RecipeRecord> entries;
    for (int k : numbers) entries.push_back(Entry(k));
    const std::vector<int> held = Numbers(file);
    if (held != numbers) {
      std::string list;
      for (int k : held) list += " " + std::to_string(k);
      return ::testing::AssertionFailure() << file << " holds" << list;
    }
    if (Bytes(file) != MenuBytes(name, entries)) return ::testing::AssertionFailure() << file << ": other bytes";
    return ::testing::AssertionSuccess();
  }
  // Screen y of the middle of row r (from 0) of a list whose top edge is y1.
  static int RowY(int listY1, int r) { return listY1 + 15 + 14 * r; }

  test_support::TempDir dir{"menus"};
  std::unique_ptr<db::LockedDirectory> lock;
};

}  // namespace plumo::menus::testing
