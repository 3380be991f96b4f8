#pragma once
// Long paths shown in fields: ShortenPath drops the leading directory one step at a time, and
// the Show functions shorten a copy of the path until it fits its field.
#include <string>

namespace plumo::kit {
class Kit;
}

namespace plumo::ui {

// One step: counts each '/' that is not followed by '.', walking from the first character, and
// stops at the second one counted (or at the end); the result is "/..." followed by the path
// from that slash (nothing when the end was reached).
//   /home/ann/a.mmf -> /.../ann/a.mmf -> /.../a.mmf -> /...
void ShortenPath(std::string& path);

// A field panel at (x1, x2, y): the path, shortened while (x2 - x1 - 20) / 8 is below its
// length, on a bar (x1+12..x2-29) in black on kFieldBack. nullptr shows an empty bar.
void ShowPathInField(kit::Kit& kit, int x1, int x2, int y, const char* path);

// A combo panel at (x1, x2, y) with its label: the path, shortened while
// (x2 - 8m - x1 - 45) / 8 is below its length (m the label's length), on the combo's bar.
void ShowPathInCombo(kit::Kit& kit, int x1, int x2, int y, const char* label, const char* path);

}  // namespace plumo::ui
