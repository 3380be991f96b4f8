#pragma once
// The two small modal boxes: MessageBox (a title, two lines and "o k") and ConfirmBox (a
// question with "o k" and "cancel"). Both open on top of every window, run under RunModal and
// are destroyed by their caller; the answer is the modal code (7 "o k", 8 "cancel").
#include <string>

#include "platform/failure.h"
#include "ui/window.h"

namespace plumo::ui {

class MessageBox : public Window {
 public:
  // Builds the box centred at y 200..340, as wide as its longest text plus 100 pixels. It is
  // linked on top by Desktop::Create and not drawn.
  MessageBox(Desktop& desktop, const std::string& title, const std::string& line1,
             const std::string& line2);

  void Done(bool free) override;
  void Draw() override;
  void HandleEvent(EventCode& code) override;

  std::string line1;
  std::string line2;
};

class ConfirmBox : public Window {
 public:
  // Builds the box centred at y 200..265, as wide as the question plus 100 pixels. Open it with
  // OpenConfirmBox, which links it on top and shows it at once.
  ConfirmBox(Desktop& desktop, const std::string& question);

  void Draw() override;
  void HandleEvent(EventCode& code) override;

  int Middle() const { return x1 + (x2 - x1) / 2; }
};

// Builds a confirm box on top of every window and shows it.
ConfirmBox* OpenConfirmBox(Desktop& desktop, const std::string& question);

// The whole calling pattern of a message: build, draw, present, RunModal, destroy. Returns the
// modal code (7; 8 for Esc).
EventCode ShowMessage(Desktop& desktop, const std::string& title, const std::string& line1,
                      const std::string& line2);
// The same for a question: 7 for "o k", 8 for "cancel".
EventCode AskConfirm(Desktop& desktop, const std::string& question);

// A message box naming a file and what went wrong with it: the title, the path (its display form,
// shortened to fit the screen) and the reason.
void ShowFileProblem(Desktop& desktop, const std::string& title, const std::string& path,
                     const std::string& reason);
// The same for an engine's failure: its path and its reason.
void ShowFailure(Desktop& desktop, const std::string& title, const platform::Failure& failure);

}  // namespace plumo::ui
