#pragma once
// A look at the message box a window shows in the middle of its action: the script is given a
// step that notes the top window's texts (a message box is expected there), then Esc closes the
// box, so the action goes on.
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "kit/headless_backend.h"
#include "ui/desktop.h"
#include "ui/dialogs.h"

namespace plumo::test_support {

struct SeenMessage {
  std::string title, line1, line2;
  bool operator==(const SeenMessage&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const SeenMessage& m) {
  return out << "[" << m.title << " | " << m.line1 << " | " << m.line2 << "]";
}

// Adds the look to the script: once a message box is on top (the look waits for it, pump by
// pump, at most `patience` pumps) its texts are noted, the picture written to `snapshot` when
// one is named, and Esc closes it. `seen` says "(no message box)" when none came.
inline void LookAtMessage(kit::HeadlessBackend& backend, ui::Desktop& desktop, SeenMessage& seen,
                          const std::string& snapshot = "", int patience = 5000) {
  auto look = std::make_shared<std::function<void()>>();
  auto left = std::make_shared<int>(patience);
  *look = [&backend, &desktop, &seen, snapshot, look, left] {
    const auto* box = dynamic_cast<const ui::MessageBox*>(desktop.topWindow);
    if (box == nullptr && --*left > 0) {
      backend.Call(*look);
      return;
    }
    seen = box != nullptr ? SeenMessage{box->title, box->line1, box->line2} : SeenMessage{"(no message box)", "", ""};
    if (box != nullptr && !snapshot.empty()) backend.Snapshot(snapshot);
    if (box != nullptr) desktop.kit.PushKey(kit::Key{27, 1});
    *look = nullptr;  // the look held itself
  };
  backend.Call(*look);
}

}  // namespace plumo::test_support
