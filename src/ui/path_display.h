#pragma once
// Long paths shown in fields: ShortenPath drops the leading directory one step at a time, and
// the Show functions shorten a copy of the path until it fits its field. Also the display form
// of names from disk, and names and paths fitted to a column.
#include <string>
#include <vector>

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

// The code page 437 form of a name from disk: ASCII as it is, UTF-8 characters by their code page
// 437 equivalent, anything else (control bytes, characters without an equivalent, bytes that are
// no UTF-8) as '?'. For showing only: the bytes on disk stay the path.
std::string DisplayName(const std::string& bytes);

// The mark where a name too long for its column was cut (code page 437 "»"; no typed or
// plain-ASCII name holds it).
inline constexpr char kCutMark = '\xAF';

// The forms of a list's names (display forms, as DisplayName gives them) in a column of `width`
// characters: a name that fits stays as it is; a longer one keeps its start and its end (with
// the extension) around kCutMark, and names that are different stay different: where two
// shortened names would look alike, their group is cut at another place (more of the end first),
// and when no single cut tells them apart each gets a form of its own (a second cut, around the
// part where it differs).
std::vector<std::string> FitNames(const std::vector<std::string>& names, int width);

// The display form of a path of at most `limit` characters: leading directories are dropped
// ("/.../tail") while that keeps the last name; a last name too long by itself keeps its end.
std::string FitPath(const std::string& path, int limit);

}  // namespace plumo::ui
