// The desktop file PLUMO.DSK: its bytes read and written field by field, the settings of the
// last run restored at start-up and saved at the quit.
#include "shell/desktop_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/atomic_file.h"
#include "platform/file_ops.h"
#include "platform/output_guard.h"
#include "platform/program_dir.h"

namespace plumo::shell {

namespace {

bool FieldHeld(std::string_view bytes, size_t offset, size_t size) {
  return bytes.size() >= offset + size;
}

// A byte field taken only when the file holds it and it lies in lo..hi.
void TakeByte(std::string_view bytes, size_t offset, int lo, int hi, uint8_t& field) {
  if (!FieldHeld(bytes, offset, 1)) return;
  const uint8_t v = static_cast<uint8_t>(bytes[offset]);
  if (v >= lo && v <= hi) field = v;
}

// The text of a field: up to its zero, the first byte it cannot hold, or max characters.
std::string TakeText(std::string_view bytes, size_t offset, size_t max) {
  std::string text;
  for (size_t i = 0; i < max; ++i) {
    const uint8_t c = static_cast<uint8_t>(bytes[offset + i]);
    if (c < 32 || c > 126) break;
    text.push_back(static_cast<char>(c));
  }
  return text;
}

// A path: Linux paths are bytes, so every byte up to the zero is kept, at most max of them.
std::string TakePath(std::string_view bytes, size_t offset, size_t max) {
  const std::string_view field = bytes.substr(offset, max);
  return std::string(field.substr(0, field.find('\0')));
}

void PutText(std::string& out, size_t offset, std::string_view text, size_t max) {
  const size_t n = text.size() < max ? text.size() : max;
  for (size_t i = 0; i < n; ++i) out[offset + i] = text[i];
}

// The window handles the show bytes govern.
ui::Window*& ShownWindow(ui::Desktop& d, int which) {
  switch (which) {
    case 0: return d.windows.time;
    case 1: return d.windows.memory;
    default: return d.windows.help;
  }
}

}  // namespace

DesktopSettings StartSettings(const std::string& programDir) {
  DesktopSettings s;
  s.import.duplicateLog = programDir + "DUPLICAT.TXT";
  s.import.invalidLog = programDir + "INVALID.TXT";
  return s;
}

std::string EncodeDesktop(const DesktopSettings& s) {
  std::string out(kDesktopFileSize, '\0');
  const ui::Options& o = s.options;
  const uint8_t option[7] = {o.mouseShape, o.printerPort, o.autoTile, o.stickyZoomOff,
                             o.showTime,   o.showMemory,  o.showHelp};
  for (size_t i = 0; i < 7; ++i) out[dsk::kOptions + i] = static_cast<char>(option[i]);
  PutText(out, dsk::kTitleField, s.search.title, dsk::kSearchTextMax);
  PutText(out, dsk::kCategoryField, s.search.category, dsk::kSearchTextMax);
  PutText(out, dsk::kAnywhereField, s.search.anywhere, dsk::kSearchTextMax);
  out[dsk::kWholeWords] = static_cast<char>(s.search.wholeWords);
  out[dsk::kAnyMatch] = static_cast<char>(s.search.anyMatch);
  // A path that does not fit would name another file once cut: it is left out instead.
  if (s.import.duplicateLog.size() <= dsk::kLogPathMax) {
    PutText(out, dsk::kDuplicateLog, s.import.duplicateLog, dsk::kLogPathMax);
  }
  if (s.import.invalidLog.size() <= dsk::kLogPathMax) {
    PutText(out, dsk::kInvalidLog, s.import.invalidLog, dsk::kLogPathMax);
  }
  out[dsk::kDuplicateHandling] = static_cast<char>(s.import.duplicateHandling);
  out[dsk::kInvalidHandling] = static_cast<char>(s.import.invalidHandling);
  return out;
}

void DecodeDesktop(std::string_view bytes, DesktopSettings& s) {
  ui::Options& o = s.options;
  TakeByte(bytes, 0, 1, 3, o.mouseShape);
  TakeByte(bytes, 1, 0, 5, o.printerPort);
  TakeByte(bytes, 2, 0, 1, o.autoTile);
  TakeByte(bytes, 3, 0, 1, o.stickyZoomOff);
  TakeByte(bytes, 4, 0, 1, o.showTime);
  TakeByte(bytes, 5, 0, 1, o.showMemory);
  TakeByte(bytes, 6, 0, 1, o.showHelp);
  struct Field {
    size_t offset;
    std::string* text;
  };
  for (const Field& f : {Field{dsk::kTitleField, &s.search.title},
                         Field{dsk::kCategoryField, &s.search.category},
                         Field{dsk::kAnywhereField, &s.search.anywhere}}) {
    if (FieldHeld(bytes, f.offset, dsk::kSearchFieldSize)) {
      *f.text = TakeText(bytes, f.offset, dsk::kSearchTextMax);
    }
  }
  TakeByte(bytes, dsk::kWholeWords, 0, 1, s.search.wholeWords);
  TakeByte(bytes, dsk::kAnyMatch, 0, 1, s.search.anyMatch);
  // An empty path is "none".
  for (const Field& f : {Field{dsk::kDuplicateLog, &s.import.duplicateLog},
                         Field{dsk::kInvalidLog, &s.import.invalidLog}}) {
    if (FieldHeld(bytes, f.offset, dsk::kLogPathSize)) {
      *f.text = TakePath(bytes, f.offset, dsk::kLogPathMax);
    }
  }
  TakeByte(bytes, dsk::kDuplicateHandling, 1, 3, s.import.duplicateHandling);
  TakeByte(bytes, dsk::kInvalidHandling, 1, 2, s.import.invalidHandling);
}

bool ReadDesktopBytes(const std::string& path, std::string& bytes) {
  bytes.clear();
  platform::Fd fd(platform::OpenRegularFile(path, O_RDONLY));
  if (!fd.ok()) return false;
  char buf[kDesktopFileSize];
  size_t have = 0;
  while (have < sizeof buf) {
    const ssize_t n = ::read(fd.get(), buf + have, sizeof buf - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<size_t>(n);
  }
  bytes.assign(buf, have);
  return true;
}

WindowSections TakeWindowSections(ui::Desktop& d) {
  WindowSections s;
  if (const search::SearchWindow* w = search::SearchWindowOf(d)) s.search = w->Fields();
  if (const exchange::ImportWindow* w = exchange::ImportWindowOf(d)) s.import = w->Saved();
  return s;
}

void GiveWindowSections(ui::Desktop& d, const WindowSections& s) {
  if (search::SearchWindow* w = search::SearchWindowOf(d); w != nullptr && s.search) w->SetFields(*s.search);
  if (exchange::ImportWindow* w = exchange::ImportWindowOf(d); w != nullptr && s.import) w->Restore(*s.import);
}

void LoadDesktop(ui::Desktop& d) {
  WindowSections sections = TakeWindowSections(d);
  LoadDesktop(d, sections);
  GiveWindowSections(d, sections);
}

void LoadDesktop(ui::Desktop& d, WindowSections& sections) {
  const std::string& dir = platform::ProgramDir();
  std::string bytes;
  // No file: every setting keeps its start value.
  if (!ReadDesktopBytes(dir + kDesktopFileName, bytes)) return;

  DesktopSettings now;
  now.options = d.options;
  if (sections.search) now.search = *sections.search;
  if (sections.import) now.import = *sections.import;
  DesktopSettings read = now;
  DecodeDesktop(bytes, read);
  const ui::Options& o = read.options;

  // Options; the pointer takes a new shape.
  const bool shapeChanged = o.mouseShape != d.options.mouseShape;
  const bool stickyChanged = o.stickyZoomOff != d.options.stickyZoomOff;
  d.options = o;
  if (shapeChanged && d.mousePresent) ui::SetPointerShape(d.kit, o.mouseShape);
  // The port is only stored: printing opens its device for each recipe.
  // The windows placed their controls for the start value of sticky zoom.
  if (stickyChanged) {
    for (ui::Window* w = d.bottomWindow; w != nullptr; w = w->above) w->ReanchorControls();
  }
  // A show byte of 0 removes its window from the first screen.
  const uint8_t shown[3] = {o.showTime, o.showMemory, o.showHelp};
  for (int i = 0; i < 3; ++i) {
    ui::Window*& w = ShownWindow(d, i);
    if (shown[i] == 0 && w != nullptr) d.Destroy(w);
  }
  // The search fields and switches, the logs and handlings.
  if (sections.search) sections.search = read.search;
  if (sections.import) sections.import = read.import;
}

bool SaveDesktop(ui::Desktop& d) { return SaveDesktop(d, TakeWindowSections(d)); }

bool SaveDesktop(ui::Desktop& d, const WindowSections& sections) {
  const std::string& dir = platform::ProgramDir();
  const std::string target = dir + kDesktopFileName;
  const std::string temp = dir + kDesktopTempFileName;

  // The sections of absent windows keep what the old file held.
  DesktopSettings s = StartSettings(dir);
  if (!sections.search || !sections.import) {
    std::string old;
    if (ReadDesktopBytes(target, old)) DecodeDesktop(old, s);
  }
  s.options = d.options;
  if (sections.search) s.search = *sections.search;
  if (sections.import) s.import = *sections.import;
  const std::string bytes = EncodeDesktop(s);

  // A fresh temporary file: never one that a left-over name points somewhere else.
  return platform::ReplaceWholeFile(temp, target, bytes);
}

}  // namespace plumo::shell
