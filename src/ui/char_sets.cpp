// The character sets of entries, the recipe editor and the search's word boundaries.
#include "ui/char_sets.h"

#include <array>
#include <cstddef>

namespace plumo::ui {

namespace {

// Spells out character sets at compile time from inclusive code ranges and hands them out as views
// on constant arrays; InCharSet searches such a view, while NameChar tests its ranges directly.
struct Run {
  int from, to;
};

// N must equal the summed run lengths: too small fails to compile, too large leaves zero bytes
// that would count as members.
template <size_t N, size_t R>
constexpr std::array<char, N> Build(const std::array<Run, R>& runs) {
  std::array<char, N> out{};
  size_t n = 0;
  for (const Run& r : runs)
    for (int c = r.from; c <= r.to; ++c) out[n++] = static_cast<char>(static_cast<unsigned char>(c));
  return out;
}

constexpr auto kPrintable = Build<95>(std::array<Run, 1>{{{32, 126}}});
// The runs hold 16, 7, 6 and 4 codes, which makes 33.
constexpr auto kDelimiters =
    Build<33>(std::array<Run, 4>{{{32, 47}, {58, 64}, {91, 96}, {123, 126}}});
constexpr auto kEditor = Build<223>(std::array<Run, 1>{{{32, 254}}});

template <size_t N>
constexpr std::string_view View(const std::array<char, N>& a) {
  return {a.data(), a.size()};
}

}  // namespace

std::string_view TextChars() { return View(kPrintable); }
std::string_view PathChars() { return View(kPrintable); }
std::string_view WordDelimiters() { return View(kDelimiters); }
std::string_view EditorChars() { return View(kEditor); }

bool NameChar(uint8_t c) {
  // Refuses the space, quotes, wildcards, slashes, colon and brackets, and everything above 126.
  return c == 33 || (c >= 35 && c <= 41) || c == 45 || c == 46 || (c >= 48 && c <= 57) ||
         (c >= 64 && c <= 90) || (c >= 94 && c <= 123) || c == 125 || c == 126;
}

bool InCharSet(std::string_view set, uint8_t c) {
  return set.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace plumo::ui
