#pragma once
// The full-screen recipe window: one recipe of a menu shown in the text editor, stepped through,
// edited, stored, removed from the menu and printed.
#include <cstdint>
#include <functional>
#include <string>

#include "db/recipe_store.h"
#include "menus/recipe_editor.h"
#include "ui/desktop.h"
#include "ui/scroll_bar.h"
#include "ui/window.h"

namespace plumo::menus {

// What a recipe window tells the menu window it was opened from; either may be empty.
struct RecipeWindowHooks {
  // The entry (from 1) it removed from the menu file: only that item leaves the owner's list.
  // Without it the owner reloads.
  std::function<void(int entry)> entryRemoved;
  // A stored edit gave the shown recipe a new key (its text moved).
  std::function<void(int32_t oldKey, int32_t newKey)> keyChanged;
};

// Opens the recipe window on entry number `entry` (from 1) of the menu file at menuPath, whose
// menu window is menuWindow. The window is linked on top and drawn.
void ViewRecipe(ui::Desktop& desktop, ui::Window& menuWindow, const std::string& menuPath,
                int entry, RecipeWindowHooks hooks = {});

// Destroys the recipe window that belongs to menuWindow, if there is one; called before a menu
// window goes.
void CloseRecipeWindowOf(ui::Desktop& desktop, const ui::Window& menuWindow);

// The recipe window that belongs to menuWindow, if there is one, follows its menu file to path;
// called when the menu is renamed (its file moves).
void FollowMenuFileOf(ui::Desktop& desktop, const ui::Window& menuWindow, const std::string& path);

class RecipeWindow : public ui::Window {
 public:
  // entry: the owner's selected item (from 1), 0 when none is selected. The caller links the
  // window on top (Desktop::Create) and draws it.
  RecipeWindow(ui::Desktop& desktop, ui::Window& owner, const std::string& path, int entry,
               RecipeWindowHooks hooks = {});

  void Done(bool free) override;
  void Draw() override;
  void HandleEvent(ui::EventCode& code) override;

  // Fills the editor with recipe `current` of the menu (title and categories lines, then the
  // text), or leaves it empty.
  void LoadRecipeText();
  // Write the editor's lines back. On success the stored recipe is shown as stored; on a failure
  // the edited lines stay in the editor and the result names the file and the reason. A refusal
  // (no owner any more, no database) shows the recipe as it was and names no file.
  db::RecipeStoreResult StoreNewRecipe();
  db::RecipeStoreResult StoreEditedRecipe();

  // The actions of the buttons and their keys. EditAction and NewAction tell whether the user
  // closed the program while editing (the save question has been answered then).
  void PrevAction();
  void NextAction();
  void RemoveAction();
  void PrintAction();
  bool EditAction();
  bool NewAction();

  // The owner menu window while it is still in the window list; none once it is gone.
  ui::Window* Owner() const;
  const ui::Window* ownerReference() const { return owner_; }

  int current() const { return current_; }
  int count() const { return count_; }
  const std::string& path() const { return path_; }
  void FollowMenuFile(const std::string& path) { path_ = path; }
  RecipeEditor* editor() const { return editor_; }
  ui::ScrollBar* verticalBar() const { return bar_; }

 private:
  bool EditAndAsk(RecipeEditor::Mode mode, int lampX1, int lampX2);
  // The question after an edit and the store it asks for. False when the store failed (the
  // reason has been shown and the lines are still in the editor).
  bool SaveQuestion(RecipeEditor::Mode mode);
  void ShowRecipe();  // the lines, the bar's track, presented
  std::string Dir() const;
  // The menu may have been rewritten while this window stood open (a search, an import, a copy
  // or a reorder reached through another window): finds the shown recipe's entry again and sets
  // current to it. False when the menu no longer holds it.
  bool FindShownRecipe();
  // After FindShownRecipe failed: shows what the menu now holds at current (or the first).
  void ShowMenuAsItIs();

  ui::Window* owner_;  // not owned; checked through Owner() before use
  RecipeWindowHooks hooks_;
  int current_ = 0;
  int count_ = 0;
  std::string path_;
  // The shown recipe as it was loaded: its key and title (an empty title and key -1 for none).
  int32_t shownKey_ = -1;
  std::string shownTitle_;
  bool printing_ = false;  // a print of this window has not ended yet
  RecipeEditor* editor_ = nullptr;  // owned through the control chain
  ui::ScrollBar* bar_ = nullptr;
};

}  // namespace plumo::menus
