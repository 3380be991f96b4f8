// The print action of the menu and recipe windows.
#include "menus/print_action.h"

#include <cstring>
#include <memory>

#include "platform/program_dir.h"
#include "ui/dialogs.h"

namespace plumo::menus {

namespace {

constexpr size_t kLineChars = 87;  // a longer box line would make the box wider than the screen

// text with `prefix` before it, cut at its front with "..." when the two would not fit a line.
std::string Fitted(const std::string& prefix, const std::string& text) {
  if (prefix.size() + text.size() <= kLineChars) return prefix + text;
  const size_t keep = kLineChars - prefix.size() - 3;
  return prefix + "..." + text.substr(text.size() - keep);
}

void ShowFailure(ui::Desktop& desktop, const print::PrintReport& report) {
  if (report.outcome == print::PrintOutcome::kPrinted) return;
  const PrintMessage m = PrintFailureMessage(report);
  ui::ShowMessage(desktop, m.title, m.line1, m.line2);
}

}  // namespace

PrintMessage PrintFailureMessage(const print::PrintReport& report) {
  if (report.outcome == print::PrintOutcome::kNotReady) {
    return {"hardware problem", "printer is offline, out of paper,", "disconnected, or turned off"};
  }
  const std::string reason = report.error != 0 ? std::strerror(report.error) : std::string();
  if (!report.IsCommand()) {
    if (!report.opened) return {"print failed", Fitted("cannot open ", report.target), reason};
    return {"print failed", Fitted("cannot write to ", report.target), reason};
  }
  const std::string command = report.target.substr(1);
  if (!report.opened) return {"print failed", "cannot start print command", reason};
  if (report.signal != 0) {
    return {"print failed", "print command failed: signal " + std::to_string(report.signal),
            Fitted("", command)};
  }
  if (report.exitStatus != 0) {
    return {"print failed", "print command failed: status " + std::to_string(report.exitStatus),
            Fitted("", command)};
  }
  // It exited 0 but did not take the whole recipe.
  return {"print failed", "print command did not read it all", Fitted("", command)};
}

void PrintRecipeFromWindow(ui::Desktop& desktop, const db::RecipeRecord& record,
                           std::function<void()> ended) {
  auto job = std::make_shared<print::PrintJob>(platform::ProgramDir(), record,
                                               desktop.options.printerPort);
  if (job->ended()) {
    if (ended) ended();
    ShowFailure(desktop, job->report());
    return;
  }
  ui::Desktop* d = &desktop;
  desktop.background.push_back([d, job, ended = std::move(ended)] {
    if (!job->Poll()) return false;
    if (ended) ended();
    ShowFailure(*d, job->report());
    return true;
  });
}

}  // namespace plumo::menus
