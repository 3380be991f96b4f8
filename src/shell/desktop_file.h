#pragma once
// PLUMO.DSK: the user's settings from one run to the next. 769 bytes without header: the seven
// option bytes, the three search fields and the two search switches, the two import log paths
// and the two handlings. Written once at shutdown, read once at start-up after the fixed windows
// exist and before the first full redraw.
//
// The file reaches the windows only through Desktop::options and the search and import windows'
// sections; a section whose window does not exist is not applied on reading and, on writing,
// keeps what the old file held there (or the start values).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "exchange/windows/import_window.h"
#include "platform/own_files.h"
#include "search/windows/search_window.h"
#include "ui/desktop.h"

namespace plumo::shell {

inline constexpr const char* kDesktopFileName = platform::kDesktopFile;
// Written first, synced, then renamed over PLUMO.DSK.
inline constexpr const char* kDesktopTempFileName = platform::kDesktopTempFile;
inline constexpr size_t kDesktopFileSize = 769;

// Field offsets and sizes.
namespace dsk {
inline constexpr size_t kOptions = 0;          // 7 bytes
inline constexpr size_t kTitleField = 7;       // 82 bytes each
inline constexpr size_t kCategoryField = 89;
inline constexpr size_t kAnywhereField = 171;
inline constexpr size_t kSearchFieldSize = 82;
inline constexpr size_t kSearchTextMax = 80;
inline constexpr size_t kWholeWords = 253;
inline constexpr size_t kAnyMatch = 254;
inline constexpr size_t kDuplicateLog = 255;   // 256 bytes each
inline constexpr size_t kInvalidLog = 511;
inline constexpr size_t kLogPathSize = 256;
inline constexpr size_t kLogPathMax = 255;
inline constexpr size_t kDuplicateHandling = 767;
inline constexpr size_t kInvalidHandling = 768;
}  // namespace dsk

// Everything the file holds, as one value.
struct DesktopSettings {
  ui::Options options;
  search::SearchFields search;
  exchange::ImportSettingsSaved import;
};

// The search and import windows' sections as the file reads and restores them; a section is
// none while its window does not exist.
struct WindowSections {
  std::optional<search::SearchFields> search;
  std::optional<exchange::ImportSettingsSaved> import;
};
// The sections of the windows on the desktop, and back into those windows.
WindowSections TakeWindowSections(ui::Desktop& desktop);
void GiveWindowSections(ui::Desktop& desktop, const WindowSections& sections);

// The start values: the option window's, an empty search with "any match" on, the logs
// DUPLICAT.TXT and INVALID.TXT in the program directory, both handlings 1.
DesktopSettings StartSettings(const std::string& programDir);

// The 769 bytes of the settings. Texts are cut to their field (80 characters, 255 for a path;
// a longer path is written empty rather than cut into another file's name); the bytes after a
// text's zero are zeros.
std::string EncodeDesktop(const DesktopSettings& settings);

// Takes every field that the bytes hold whole and whose value is in its range; every other field
// keeps its value in `settings`. A text ends at its zero, at the first byte its field cannot hold
// (codes outside 32..126) or at its length limit.
void DecodeDesktop(std::string_view bytes, DesktopSettings& settings);

// At most 769 bytes of the file at path; false when it is missing, not a regular file or
// unreadable. Never blocks on a FIFO or device.
bool ReadDesktopBytes(const std::string& path, std::string& bytes);

// At start-up, once the fixed windows exist: restores the settings of the last run (pointer shape, port stored only,
// re-anchoring when sticky zoom comes back on, the time, memory and help windows destroyed when
// their show byte is 0, the search and import settings into their windows).
void LoadDesktop(ui::Desktop& desktop);
// The same with the sections held apart from the windows: those present take the file's values.
void LoadDesktop(ui::Desktop& desktop, WindowSections& sections);

// At the quit, while the windows still hold their settings: writes them through T PLUMO.DSK, fsync, rename. False when the
// file could not be written (the old one is then unchanged); the program does not report it.
bool SaveDesktop(ui::Desktop& desktop);
bool SaveDesktop(ui::Desktop& desktop, const WindowSections& sections);

}  // namespace plumo::shell
