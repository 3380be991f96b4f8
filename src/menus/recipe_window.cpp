// The recipe window.
#include "menus/recipe_window.h"

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "db/database.h"
#include "db/locked_directory.h"
#include "db/menu_file.h"
#include "db/recipe_store.h"
#include "kit/kit.h"
#include "menus/print_action.h"
#include "platform/program_dir.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/path_display.h"
#include "db/windows/locked_database.h"

namespace plumo::menus {

namespace {

constexpr int kEditorX1 = 17, kEditorX2 = 767, kEditorY1 = 27, kEditorY2 = 559;
constexpr int kBarX = 773;
constexpr int kButtonY = 564;  // buttons are hit within y 564 to 583

// hot is the position of the key letter in label, counted from 1 with leading blanks included:
// "new" has 3 for its w, " remove" has 2 for its r. HandleEvent matches the letters itself, so a
// changed label needs its case there changed too.
struct Button {
  int x1, x2;
  const char* label;
  int hot;
  bool lamp;
};
constexpr Button kPrev{17, 116, "prev", 1, false};
constexpr Button kNext{117, 216, "next", 1, false};
constexpr Button kNew{221, 326, "new", 3, true};
constexpr Button kEdit{327, 440, "edit", 1, true};
constexpr Button kRemove{441, 556, " remove", 2, false};
constexpr Button kPrint{557, 678, "print", 3, true};
constexpr Button kDone{683, 782, " done", 2, false};
constexpr Button kButtons[] = {kPrev, kNext, kNew, kEdit, kRemove, kPrint, kDone};

const char* const kTitleLabel = "     title: ";
const char* const kCategoriesLabel = "categories: ";
const char* const kYieldLabel = "     yield: ";

bool Hit(const ui::Desktop& d, const Button& b) { return d.MouseInRect(b.x1, b.x2, kButtonY, kButtonY + 19); }

// Presents just the button's rectangle at once, so the lamp is seen to change before the caller
// goes on to printing or the edit loop.
void Lamp(ui::Desktop& d, const Button& b, int colour) {
  ui::PointerHidden hidden(d);
  ui::SetLamp(d.kit, b.x1, b.x2, kButtonY, colour);
  d.PresentRect(b.x1, b.x2, kButtonY, kButtonY + 19);
}

// What a failed store tells: the file and the reason, each fitted into a box line.
void ShowStoreFailure(ui::Desktop& d, const db::RecipeStoreResult& r) {
  constexpr size_t kLineChars = 87;  // a box line of more would make the box wider than the screen
  const std::string prefix = "cannot write ";
  std::string file = r.failure.path;
  if (const size_t slash = file.rfind('/'); slash != std::string::npos && db::LockedDatabase(d) != nullptr &&
                                             file.compare(0, slash + 1, db::LockedDatabase(d)->path()) == 0) {
    file = file.substr(slash + 1);  // a file of the program directory by its own name
  }
  while (prefix.size() + file.size() > kLineChars) {
    const std::string before = file;
    ui::ShortenPath(file);
    if (file == before || file.empty()) {
      file = before.substr(before.size() - (kLineChars - prefix.size()));
      break;
    }
  }
  std::string reason = r.failure.error == EFBIG ? "the database is full" : r.failure.Reason();
  if (reason.size() > kLineChars) reason.resize(kLineChars);
  ui::ShowMessage(d, "recipe not saved", prefix + file, reason);
}

}  // namespace

void ViewRecipe(ui::Desktop& desktop, ui::Window& menuWindow, const std::string& menuPath,
                int entry, RecipeWindowHooks hooks) {
  RecipeWindow* w = desktop.Create<RecipeWindow>(menuWindow, menuPath, entry, std::move(hooks));
  w->Draw();
}

void CloseRecipeWindowOf(ui::Desktop& desktop, const ui::Window& menuWindow) {
  for (ui::Window* w = desktop.topWindow; w != nullptr;) {
    // The next window is read before Done(true), because w may no longer exist after it.
    ui::Window* below = w->below;
    auto* recipe = w->kind == ui::kind::kRecipe ? dynamic_cast<RecipeWindow*>(w) : nullptr;
    if (recipe != nullptr && recipe->ownerReference() == &menuWindow) recipe->Done(true);
    w = below;
  }
}

void FollowMenuFileOf(ui::Desktop& desktop, const ui::Window& menuWindow, const std::string& path) {
  // Only the path changes. The shown recipe, its key and its number stay, so the next
  // FindShownRecipe looks for the same recipe in the file at its new place.
  for (ui::Window* w = desktop.topWindow; w != nullptr; w = w->below) {
    auto* recipe = w->kind == ui::kind::kRecipe ? dynamic_cast<RecipeWindow*>(w) : nullptr;
    if (recipe != nullptr && recipe->ownerReference() == &menuWindow) recipe->FollowMenuFile(path);
  }
}

RecipeWindow::RecipeWindow(ui::Desktop& desktop, ui::Window& owner, const std::string& path, int entry,
                           RecipeWindowHooks hooks)
    : ui::Window(desktop), owner_(&owner), hooks_(std::move(hooks)), path_(path) {
  kind = ui::kind::kRecipe;
  frameFlags = ui::frame::kCloseBox | ui::frame::kNoSwitch;
  state = ui::kOpen;
  x1 = 0;
  x2 = kit::kWidth - 1;
  y1 = 0;
  y2 = kit::kHeight - 1;
  openWidth = x2 - x1;
  openHeight = y2 - y1;
  otherX = x1;
  otherY = y1;
  // The text area and its scroll bar.
  editor_ = new RecipeEditor(kEditorX1, kEditorX2, kEditorY1, kEditorY2, nullptr);
  bar_ = ui::ScrollBar::Vertical(kBarX, kEditorY1, kEditorY2, editor_);
  SetControls(bar_);
  editor_->verticalBar = bar_;
  bar_->list = editor_;
  bar_->trackPattern = ui::kRecipeColours.pattern;
  bar_->trackBase = ui::kRecipeColours.base;
  // The menu's recipe count and the recipe shown first.
  count_ = db::CountMenuEntries(path_);
  if (entry >= 1 && entry <= count_) current_ = entry;
  else current_ = count_ > 0 ? 1 : 0;
  // Its text.
  LoadRecipeText();
}

void RecipeWindow::Done(bool free) {
  path_.clear();
  path_.shrink_to_fit();
  shownTitle_.clear();
  shownTitle_.shrink_to_fit();
  editor_ = nullptr;
  bar_ = nullptr;
  owner_ = nullptr;
  hooks_ = {};
  ui::Window::Done(free);
}

std::string RecipeWindow::Dir() const {
  return db::LockedDatabase(desktop()) != nullptr ? db::LockedDatabase(desktop())->path() : platform::ProgramDir();
}

ui::Window* RecipeWindow::Owner() const { return desktop().Holds(owner_) ? owner_ : nullptr; }

void RecipeWindow::LoadRecipeText() {
  std::vector<std::string> lines;
  db::RecipeRecord record;
  shownKey_ = -1;
  shownTitle_.clear();
  if (current_ != 0 && db::ReadMenuRecord(path_, current_, record)) {
    shownKey_ = record.textOffset;
    shownTitle_ = record.title;
    lines.push_back(kTitleLabel + record.title);
    lines.push_back(kCategoriesLabel + record.categories);
    for (auto& l : db::ReadRecipeText(Dir(), record)) lines.push_back(std::move(l));
  }
  editor_->SetLines(lines);
}

void RecipeWindow::Draw() {
  ui::Desktop& d = desktop();
  ui::Kit& kit = d.kit;
  ui::PointerHidden hidden(d);
  const ui::FrameColours& c = ui::kRecipeColours;
  ui::DrawCloseFrame(kit, x1, x2, y1, y2, "recipe", c.title, c.pattern, c.base, IsTop());
  editor_->Draw();
  bar_->Draw();
  for (const Button& b : kButtons) {
    if (b.lamp) ui::DrawLampButton(kit, b.x1, b.x2, kButtonY, b.label, b.hot);
    else ui::DrawButton(kit, b.x1, b.x2, kButtonY, b.label, b.hot);
  }
  if (printing_) ui::SetLamp(kit, kPrint.x1, kPrint.x2, kButtonY, ui::kLampOn);
  d.PresentScreen();
}

// Redraws just what changes from one recipe to the next; the frame and buttons stay as Draw left
// them.
void RecipeWindow::ShowRecipe() {
  ui::Desktop& d = desktop();
  ui::PointerHidden hidden(d);
  editor_->DrawItems();
  bar_->DrawTrack();
  d.PresentScreen();
}

// code carries the answer back: kClose asks the caller to close the window, kQuit passes on an
// Alt-X from the edit loop, and other presses and keys come back as kNothing.
void RecipeWindow::HandleEvent(ui::EventCode& code) {
  ui::Desktop& d = desktop();
  // A press or a key raises the window first.
  if (!IsTop()) BringToFront();
  bool quit = false;
  if (code == ui::code::kLeftPress) {
    // A press: the scroll bar, the close box or one of the buttons.
    if (bar_->ContainsMouse()) {
      bar_->HandleEvent(code);
    } else if (d.MouseInRect(0, 15, 0, 19) || Hit(d, kDone)) {
      code = ui::code::kClose;
      return;
    } else if (Hit(d, kPrev)) {
      PrevAction();
    } else if (Hit(d, kNext)) {
      NextAction();
    } else if (Hit(d, kRemove)) {
      RemoveAction();
    } else if (Hit(d, kPrint)) {
      PrintAction();
    } else if (Hit(d, kEdit)) {
      quit = EditAction();
    } else if (Hit(d, kNew)) {
      quit = NewAction();
    }
    // Waiting for the release makes one press count as one step, however long the button is held.
    d.WaitButtonUp();
    code = quit ? ui::code::kQuit : ui::code::kNothing;
  } else if (code == ui::code::kKey) {
    // A key: the text's own keys, then the buttons' letters.
    editor_->HandleKey(code);
    switch (d.keyChar) {
      case 'P': case 'p': PrevAction(); break;
      case 'N': case 'n': NextAction(); break;
      case 'W': case 'w': quit = NewAction(); break;
      case 'E': case 'e': quit = EditAction(); break;
      case 'I': case 'i': PrintAction(); break;
      case 'R': case 'r': RemoveAction(); break;
      case 'D': case 'd': code = ui::code::kClose; return;
      default: break;
    }
    code = quit ? ui::code::kQuit : ui::code::kNothing;
  }
}

void RecipeWindow::PrevAction() {
  if (count_ == 0) return;
  // Wraps round: with 5 recipes, going back from 1 shows 5, and NextAction goes from 5 to 1.
  current_ = current_ <= 1 ? count_ : current_ - 1;
  LoadRecipeText();
  ShowRecipe();
}

void RecipeWindow::NextAction() {
  if (count_ == 0) return;
  current_ = current_ >= count_ ? 1 : current_ + 1;
  LoadRecipeText();
  ShowRecipe();
}

bool RecipeWindow::FindShownRecipe() {
  if (current_ == 0) return false;
  db::RecipeRecord record;
  if (db::ReadMenuRecord(path_, current_, record) && record.textOffset == shownKey_) return true;
  const std::vector<db::RecipeRecord> entries = db::ReadMenuEntries(path_);
  count_ = static_cast<int>(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].textOffset == shownKey_) {
      current_ = static_cast<int>(i) + 1;
      return true;
    }
  }
  // A rebuild gives every recipe a new key and keeps the order: the same title at the same place.
  if (current_ <= count_ && entries[static_cast<size_t>(current_) - 1].title == shownTitle_) {
    shownKey_ = entries[static_cast<size_t>(current_) - 1].textOffset;
    return true;
  }
  return false;
}

void RecipeWindow::ShowMenuAsItIs() {
  count_ = db::CountMenuEntries(path_);
  // The number is kept if it still exists: at 2 of 3 it stays 2, at 5 of 3 it becomes 1. A menu
  // that was empty and now has entries also starts at 1.
  if (current_ > count_ || current_ == 0) current_ = count_ > 0 ? 1 : 0;
  LoadRecipeText();
  ShowRecipe();
}

void RecipeWindow::RemoveAction() {
  if (current_ == 0) return;
  if (!FindShownRecipe()) {
    ShowMenuAsItIs();
    return;
  }
  // The owner's list mirrors the file record by record: without the owner nothing is removed.
  ui::Window* owner = Owner();
  if (owner == nullptr) return;
  const db::LockedDirectory* database = db::LockedDatabase(desktop());
  if (database == nullptr) return;
  if (const platform::Failure failure = db::RemoveMenuEntry(*database, path_, current_)) {
    ui::ShowFailure(desktop(), "menu not changed", failure);
    desktop().RedrawAll();
    return;
  }
  // Only that item leaves the owner's list: its place and its selection stay.
  if (hooks_.entryRemoved) hooks_.entryRemoved(current_);
  else owner->Reload();
  count_ = db::CountMenuEntries(path_);
  if (current_ > count_) current_ = count_ > 0 ? 1 : 0;
  LoadRecipeText();
  // The owner may have drawn its rows while reloading: everything is drawn again.
  desktop().RedrawAll();
}

void RecipeWindow::PrintAction() {
  if (current_ == 0) return;
  if (!FindShownRecipe()) {
    ShowMenuAsItIs();
    return;
  }
  // One print at a time from the window: its lamp stays lit until the print has ended.
  if (printing_) return;
  ui::Desktop& d = desktop();
  db::RecipeRecord record;
  if (!db::ReadMenuRecord(path_, current_, record)) return;
  printing_ = true;
  Lamp(d, kPrint, ui::kLampOn);
  d.kit.Pump();  // the lit lamp is on the screen before the print starts
  RecipeWindow* self = this;
  ui::Desktop* desktop = &d;
  PrintRecipeFromWindow(d, record, [desktop, self] {
    // The window may have been closed while a print command ran.
    if (!desktop->Holds(self)) return;
    self->printing_ = false;
    if (self->IsTop()) Lamp(*desktop, kPrint, ui::kFace);
    else desktop->RedrawAll();
  });
}

bool RecipeWindow::EditAction() {
  if (current_ == 0) return false;
  // Edited lines are stored over the entry they came from, never over another recipe.
  if (!FindShownRecipe()) {
    ShowMenuAsItIs();
    return false;
  }
  return EditAndAsk(RecipeEditor::Mode::kExistingRecipe, kEdit.x1, kEdit.x2);
}

bool RecipeWindow::NewAction() {
  // current_ and the shown key are left alone, so answering no to the save question brings the
  // previous recipe back. This also works in an empty menu, where current_ is 0.
  editor_->SetLines({kTitleLabel, kCategoriesLabel, kYieldLabel});
  return EditAndAsk(RecipeEditor::Mode::kNewRecipe, kNew.x1, kNew.x2);
}

bool RecipeWindow::EditAndAsk(RecipeEditor::Mode mode, int lampX1, int lampX2) {
  ui::Desktop& d = desktop();
  const Button lamp{lampX1, lampX2, nullptr, 0, true};
  Lamp(d, lamp, ui::kLampOn);
  bool quit = false;
  for (;;) {
    quit = editor_->EditRecipeText(mode) == RecipeEditor::EditEnd::kQuit;
    if (SaveQuestion(mode)) break;
    // The store failed and said why: the edited lines are still in the editor, to be stored
    // again or cancelled; a quit asked for while editing is given up, so nothing is lost.
    quit = false;
    Lamp(d, lamp, ui::kLampOn);
  }
  Lamp(d, lamp, ui::kFace);
  d.PresentScreen();
  return quit;
}

bool RecipeWindow::SaveQuestion(RecipeEditor::Mode mode) {
  ui::Desktop& d = desktop();
  ui::ConfirmBox* box = ui::OpenConfirmBox(d, "save changes to recipe?");
  d.RunModal();
  db::RecipeStoreResult stored;
  if (d.modalCode == ui::code::kCancel) {
    LoadRecipeText();
  } else {
    stored = mode == RecipeEditor::Mode::kNewRecipe ? StoreNewRecipe() : StoreEditedRecipe();
  }
  box->Done(true);  // draws every window again, the editor in view mode
  if (!stored.failure) return true;  // stored, cancelled or refused
  ShowStoreFailure(d, stored);
  return false;
}

db::RecipeStoreResult RecipeWindow::StoreNewRecipe() {
  ui::Desktop& d = desktop();
  // A new recipe goes into this menu: not once its menu window (and maybe its file) is gone.
  ui::Window* owner = Owner();
  const db::LockedDirectory* database = db::LockedDatabase(d);
  db::RecipeStoreResult r;
  if (owner == nullptr || database == nullptr) {
    LoadRecipeText();  // refused: the recipe shown before is shown again
    return r;
  }
  r = db::StoreNewRecipe(*database, path_, editor_->Lines());
  if (!r.ok()) return r;  // the edited lines stay in the editor
  count_ = r.menuEntries;
  current_ = count_;
  // The stored recipe is shown as stored: a title or categories cut to 60 characters show so.
  LoadRecipeText();
  if (d.notices.Listeners<ui::MenusChanged>() > 0) d.notices.Announce(ui::MenusChanged{});
  else owner->Reload();
  d.notices.Announce(ui::RecipesChanged{});
  return r;
}

db::RecipeStoreResult RecipeWindow::StoreEditedRecipe() {
  db::RecipeStoreResult r;
  if (current_ == 0) return r;
  ui::Desktop& d = desktop();
  if (db::LockedDatabase(d) == nullptr) {
    LoadRecipeText();
    return r;
  }
  r = db::StoreEditedRecipe(*db::LockedDatabase(d), path_, current_, editor_->Lines());
  if (!r.ok()) return r;  // the edited lines stay in the editor
  // The stored text has a new key: menu windows that had the old one selected keep it selected.
  if (hooks_.keyChanged) hooks_.keyChanged(shownKey_, r.record.textOffset);
  LoadRecipeText();
  if (d.notices.Listeners<ui::MenusChanged>() > 0) {
    d.notices.Announce(ui::MenusChanged{});
  } else if (ui::Window* owner = Owner(); owner != nullptr) {
    owner->Reload();
  }
  d.notices.Announce(ui::RecipesChanged{});
  return r;
}

}  // namespace plumo::menus
