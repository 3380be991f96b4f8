// The undo keys of the desktop: the question naming the step, the undo or redo, and every window
// shown again as the files now stand.
#include "shell/undo_key.h"

#include "ui/dialogs.h"
#include "ui/notices.h"
#include "db/windows/locked_database.h"

namespace plumo::shell {
namespace {

// A confirm box is as wide as its question plus 100 pixels; the screen holds 800.
constexpr size_t kMostQuestionChars = (800 - 100) / 8 - 1;

// Every window again as the files stand.
void ShowFilesAsTheyNowAre(ui::Desktop& d) {
  // The menus window brings its lists in step and then has the open menus reloaded.
  if (d.notices.Listeners<ui::MenuFilesChanged>() > 0)
    d.notices.Announce(ui::MenuFilesChanged{});
  else
    d.notices.Announce(ui::MenusChanged{});
  d.notices.Announce(ui::RecipesChanged{});
  d.notices.Announce(ui::CategoriesChanged{});
  d.RedrawAll();
}

}  // namespace

std::string UndoQuestion(const db::UndoStepInfo& step, bool redo) {
  const std::string head = redo ? "redo " : "undo ";
  std::string tail;
  if (step.recipes >= 0) tail = " (" + std::to_string(step.recipes) + (step.recipes == 1 ? " recipe)" : " recipes)");
  tail += "?";
  std::string what = step.what;
  if (head.size() + what.size() + tail.size() > kMostQuestionChars) {
    const size_t room = kMostQuestionChars - head.size() - tail.size();
    what = what.substr(0, room > 3 ? room - 3 : 0) + "...";
  }
  return head + what + tail;
}

void UndoKey(ui::Desktop& d, bool redo) {
  if (db::LockedDatabase(d) == nullptr) return;
  const std::string& dir = db::LockedDatabase(d)->path();
  const auto step = redo ? db::StepToRedo(dir) : db::StepToUndo(dir);
  if (!step) return;
  if (ui::AskConfirm(d, UndoQuestion(*step, redo)) != ui::code::kOk) {
    d.RedrawAll();
    return;
  }
  const db::UndoResult r = redo ? db::RedoNextStep(*db::LockedDatabase(d)) : db::UndoLastStep(*db::LockedDatabase(d));
  if (r.failure) {
    std::string line = r.failure.Text();
    if (line.size() > kMostQuestionChars) line = "..." + line.substr(line.size() - kMostQuestionChars + 3);
    ui::ShowMessage(d, redo ? "redo" : "undo", "could not be done:", line);
  }
  ShowFilesAsTheyNowAre(d);
}

}  // namespace plumo::shell
