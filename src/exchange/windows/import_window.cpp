// The import window: its fields, lamps and check squares, the file window for the paths, and the
// import run from "start" under the database lock.
#include "exchange/windows/import_window.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "db/database.h"
#include "db/locked_directory.h"
#include "db/menu_file.h"
#include "exchange/import_engine.h"
#include "exchange/import_input.h"
#include "exchange/windows/run_lock.h"
#include "kit/kit.h"
#include "platform/chosen_path.h"
#include "platform/output_guard.h"
#include "platform/program_dir.h"
#include "ui/char_sets.h"
#include "ui/desktop.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/edit_field.h"
#include "ui/long_run.h"
#include "ui/path_display.h"
#include "utility/file_window.h"
#include "db/windows/locked_database.h"

namespace plumo::exchange {

using ui::Desktop;
using ui::EventCode;
namespace code = ui::code;

namespace {

constexpr int kIconW = 80, kIconH = 19;
constexpr int kOpenW = 431, kOpenH = 220;
// Paths up to this length can be typed (Linux paths are longer than the 79 of a DOS path).
constexpr uint8_t kMaxTyped = 255;

// The bar: x1 + 27 .. x1 + 27 + v, rows y1 + 172 .. y1 + 175; a colour a phase.
constexpr int kBarX = 27, kBarY1 = 172, kBarY2 = 175;
// ImportBarOffset stays at 377 or less, so the bar ends at x1 + 404 at the furthest.
constexpr int kBarLength = 378;
// Indexed by the number of the ImportPhase, which has to stay within 0 to 2.
constexpr int kPhaseColour[] = {ui::kRed, ui::kFieldBack, ui::kDarkBlue};

}  // namespace

// Phase 2 cuts, the others round: 3 of 4 is 283.5, giving 283 in phase 2 and 284 elsewhere. The
// limits 1 and 377 keep a sliver of bar at the start and hold its end inside the panel; a total of
// 0 counts as 1 to avoid dividing by zero.
int ImportBarOffset(int phase, int64_t done, int64_t total) {
  if (total <= 0) total = 1;
  int64_t v = 0;
  if (phase == 2) {
    v = done * kBarLength / total;
  } else {
    const double factor = static_cast<double>(kBarLength) / static_cast<double>(total);
    v = std::llround(static_cast<double>(done) * factor);
  }
  return static_cast<int>(std::clamp<int64_t>(v, 1, kBarLength - 1));
}

// --- The window ---

ImportWindow::ImportWindow(Desktop& desktop, int iconX, int iconY, int openX, int openY)
    : Window(desktop),
      duplicateLog(platform::ProgramDir() + kDuplicateLogFile),
      invalidLog(platform::ProgramDir() + kInvalidLogFile) {
  SetupIconWindow(ui::kind::kImport, ui::frame::kZoomBox, iconX, iconY, kIconW, kIconH, openX,
                  openY, kOpenW, kOpenH);
}

ImportWindow::~ImportWindow() = default;

void ImportWindow::Done(bool free) {
  for (std::string* s : {&importFile, &duplicateLog, &invalidLog}) {
    s->clear();
    s->shrink_to_fit();
  }
  Window::Done(free);
}

ImportSettingsSaved ImportWindow::Saved() const {
  ImportSettingsSaved s;
  s.duplicateLog = duplicateLog;
  s.invalidLog = invalidLog;
  s.duplicateHandling = duplicateHandling;
  s.invalidHandling = invalidHandling;
  return s;
}

void ImportWindow::Restore(const ImportSettingsSaved& s) {
  duplicateLog = s.duplicateLog;
  invalidLog = s.invalidLog;
  duplicateHandling = s.duplicateHandling >= 1 && s.duplicateHandling <= 3 ? s.duplicateHandling : 1;
  invalidHandling = s.invalidHandling >= 1 && s.invalidHandling <= 2 ? s.invalidHandling : 1;
  // A handling that logs needs its log.
  if (duplicateHandling == 3 && duplicateLog.empty()) duplicateHandling = 1;
  if (invalidHandling == 2 && invalidLog.empty()) invalidHandling = 1;
}

void ImportWindow::Draw() {
  kit::Kit& kit = desktop().kit;
  if (!ui::DrawZoomWindow(kit, x1, x2, y1, y2, IsOpen(), IsTop(), ui::kImportColours, "import")) return;
  auto shown = [](const std::string& path, int limit) { return ui::FitPath(ui::DisplayName(path), limit); };
  // The import file.
  ui::DrawComboPanel(kit, x1 + 17, x2 - 17, y1 + 27, "import file", 1);
  const std::string file = shown(importFile, (x2 - 17 - 8 * 11 - (x1 + 17) - 45) / 8);
  ui::ShowPathInCombo(kit, x1 + 17, x2 - 17, y1 + 27, "import file", file.c_str());
  // Duplicates.
  ui::DrawRaisedBox(kit, x1 + 17, x1 + 100, y1 + 60, y1 + 107, ui::kFace);
  ui::DrawText(kit, x1 + 25, y1 + 85, ui::kBlack, "duplicate");
  kit.SetColor(ui::kBlack);
  kit.FillRect(x1 + 24, x1 + 31, y1 + 89, y1 + 89);
  ui::DrawLampButton(kit, x1 + 101, x1 + 250, y1 + 60, "skip", 0);
  ui::DrawLampButton(kit, x1 + 251, x2 - 17, y1 + 60, "import", 0);
  const char* logLabel = "  log to file";
  const int logLimit = (x2 - 17 - 8 * 13 - (x1 + 101) - 45) / 8;
  ui::DrawComboPanel(kit, x1 + 101, x2 - 17, y1 + 80, logLabel, 0);
  ui::DrawSunkenEdge(kit, x1 + 109, x1 + 116, y1 + 90, y1 + 97);
  const std::string dup = shown(duplicateLog, logLimit);
  ui::ShowPathInCombo(kit, x1 + 101, x2 - 17, y1 + 80, logLabel, dup.c_str());
  // Invalid blocks.
  ui::DrawRaisedBox(kit, x1 + 17, x1 + 100, y1 + 112, y1 + 159, ui::kFace);
  ui::DrawText(kit, x1 + 30, y1 + 137, ui::kBlack, "invalid");
  kit.SetColor(ui::kBlack);
  kit.FillRect(x1 + 45, x1 + 52, y1 + 140, y1 + 140);
  ui::DrawLampButton(kit, x1 + 101, x2 - 17, y1 + 112, "skip", 0);
  ui::DrawComboPanel(kit, x1 + 101, x2 - 17, y1 + 132, logLabel, 0);
  ui::DrawSunkenEdge(kit, x1 + 109, x1 + 116, y1 + 142, y1 + 149);
  const std::string inv = shown(invalidLog, logLimit);
  ui::ShowPathInCombo(kit, x1 + 101, x2 - 17, y1 + 132, logLabel, inv.c_str());
  // Progress panel and buttons.
  ui::DrawRaisedBox(kit, x1 + 17, x2 - 17, y1 + 164, y1 + 183, ui::kFace);
  ui::DrawSunkenEdge(kit, x1 + 25, x2 - 25, y1 + 170, y1 + 177);
  ui::DrawLampButton(kit, x1 + 17, x1 + 240, y1 + 184, "start", 1);
  ui::DrawLampButton(kit, x1 + 241, x2 - 17, y1 + 184, "stop", 4);
  ui::SetLamp(kit, x1 + 241, x2 - 17, y1 + 184, ui::kRed);
  // The chosen settings, in colour 8.
  switch (duplicateHandling) {
    case 1: ui::SetLamp(kit, x1 + 101, x1 + 250, y1 + 60, ui::kYellow); break;
    case 2: ui::SetLamp(kit, x1 + 251, x2 - 17, y1 + 60, ui::kYellow); break;
    default: ui::DrawCheckBox(kit, x1 + 109, y1 + 90, ui::kYellow); break;
  }
  if (invalidHandling == 1) ui::SetLamp(kit, x1 + 101, x2 - 17, y1 + 112, ui::kYellow);
  else ui::DrawCheckBox(kit, x1 + 109, y1 + 142, ui::kYellow);
}

void ImportWindow::Present() {
  ui::PointerHidden hidden(desktop());
  desktop().PresentRect(x1, x2, y1, y2);
}

void ImportWindow::Redraw() {
  ui::PointerHidden hidden(desktop());
  Draw();
  desktop().PresentRect(x1, x2, y1, y2);
}

namespace {

// The field of each path, in the order of ImportWindow::Path: where it is typed, from the
// window's corner, and how many characters it shows.
struct PathField {
  int x, y, width;
};
constexpr PathField kPathFields[] = {{121, 44, 31}, {221, 97, 19}, {221, 149, 19}};

std::string& PathOf(ImportWindow& w, ImportWindow::Path which) {
  switch (which) {
    case ImportWindow::Path::kImport: return w.importFile;
    case ImportWindow::Path::kDuplicateLog: return w.duplicateLog;
    default: return w.invalidLog;
  }
}

const char* RefusalTitle(ImportWindow::Path which) {
  switch (which) {
    case ImportWindow::Path::kImport: return "cannot read the import file";
    case ImportWindow::Path::kDuplicateLog: return "cannot write the duplicate log";
    default: return "cannot write the invalid log";
  }
}

// Why the import cannot read from a path, "" when it can: a file that can be read, or a folder
// of recipe files.
std::string ImportRefusal(const std::string& path) {
  struct stat st{};
  if (!path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    return ::access(path.c_str(), R_OK | X_OK) == 0 ? std::string() : platform::ErrorText(errno);
  }
  return platform::ReadingRefusal(path);
}

}  // namespace

std::string ImportWindow::Refusal(Path which, const std::string& path) const {
  return which == Path::kImport ? ImportRefusal(path) : platform::WritingRefusal(path, importFile);
}

void ImportWindow::TakePath(Path which, const std::string& full) {
  std::string& path = PathOf(*this, which);
  if (full.empty()) {
    // No path (an empty text, a cancelled file window): none, and a log's handling back to skip.
    path.clear();
    if (which == Path::kDuplicateLog) duplicateHandling = 1;
    if (which == Path::kInvalidLog) invalidHandling = 1;
    return;
  }
  // A path that cannot be used is named with the reason, and the field keeps what it held.
  if (const std::string why = Refusal(which, full); !why.empty()) {
    Redraw();
    ui::ShowFileProblem(desktop(), RefusalTitle(which), full, why);
    // A log that is still none cannot be logged to.
    if (path.empty() && which == Path::kDuplicateLog) duplicateHandling = 1;
    if (path.empty() && which == Path::kInvalidLog) invalidHandling = 1;
    return;
  }
  path = full;
}

void ImportWindow::EditPath(Path which) {
  Desktop& d = desktop();
  d.WaitButtonUp();  // a press still held would end the edit at once
  ui::TextField field;
  field.allowed = std::string(ui::PathChars());
  field.maxLength = kMaxTyped;
  field.colour = ui::kBlack;
  field.upDown = 1;
  const PathField& at = kPathFields[static_cast<int>(which)];
  field.text = PathOf(*this, which);
  field.x = x1 + at.x;
  field.y = y1 + at.y;
  field.width = at.width;
  ui::EditField(d, field);
  if (field.upDown != 0) {
    Redraw();
    ChoosePath(which);
    return;
  }
  TakePath(which, field.text.empty() ? std::string() : platform::ExpandFullPath(field.text));
  Redraw();
}

void ImportWindow::ChoosePath(Path which) {
  const std::string chosen = utility::OpenFileWindow(*this);
  TakePath(which, chosen);
  Redraw();
}

// Shows the new choice before the editor opens. Value 3 opens it even when already set, so that
// the log name can be changed; an empty name ends with handling 1 again.
void ImportWindow::SetDuplicateHandling(uint8_t value) {
  if (value != duplicateHandling) {
    duplicateHandling = value;
    Redraw();
  }
  if (duplicateHandling == 3) EditPath(Path::kDuplicateLog);
}

void ImportWindow::SetInvalidHandling(uint8_t value) {
  if (value != invalidHandling) {
    invalidHandling = value;
    Redraw();
  }
  if (invalidHandling == 2) EditPath(Path::kInvalidLog);
}

void ImportWindow::Start() {
  if (importFile.empty()) return;
  Desktop& d = desktop();
  // The files may have changed since they were chosen (deleted, replaced by a directory, or a
  // log now the import file): a path that no longer passes its test is named with the reason,
  // and nothing runs.
  struct Used {
    bool used;
    Path which;
    const std::string& path;
  };
  for (const Used& u : {Used{true, Path::kImport, importFile}, Used{duplicateHandling == 3, Path::kDuplicateLog, duplicateLog},
                        Used{invalidHandling == 2, Path::kInvalidLog, invalidLog}}) {
    if (!u.used) continue;
    if (const std::string why = Refusal(u.which, u.path); !why.empty()) {
      Redraw();
      ui::ShowFileProblem(d, RefusalTitle(u.which), u.path, why);
      return;
    }
  }

  // Lamps: start lit, stop out.
  {
    ui::PointerHidden hidden(d);
    ui::SetLamp(d.kit, x1 + 17, x1 + 240, y1 + 184, ui::kLampOn);
    ui::SetLamp(d.kit, x1 + 241, x2 - 17, y1 + 184, ui::kFace);
    d.PresentRect(x1, x2, y1, y2);
  }
  d.FlushKeys();

  // The run, under the program's lock (or one of its own where the desktop holds none).
  const std::string dir = platform::ProgramDir();
  std::optional<db::LockedDirectory> ownLock;
  const db::LockedDirectory* lock = RunLock(db::LockedDatabase(d), dir, ownLock);
  if (lock == nullptr) {
    Redraw();
    return;
  }
  ImportSettings settings = DefaultImportSettings(dir);
  settings.importFile = importFile;
  // What the file is, or the files of a folder, made ready as plumoctl does: a code page 437
  // recipe text file is read as it is, anything else converted at the edge. Files that cannot be
  // read are left out, and the first of them is named at the end. A folder's walk grows with what
  // lies below it ("/" is a whole disk): the stop key, the stop button and a request to close the
  // program end it, and nothing is imported then.
  ui::LongRun pacer(d, {x1 + 241, x2 - 17, y1 + 184, y1 + 203});
  // Where the run asks no question, the desktop is served every few milliseconds all the same;
  // the keys wait for the next question.
  auto lastServe = std::chrono::steady_clock::now();
  const auto serve = [&] {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastServe < std::chrono::milliseconds(4)) return;
    lastServe = now;
    pacer.Serve(true);
  };
  const auto walkStopped = [&] { return pacer.StopRequested() || pacer.closeRequested(); };
  std::vector<PreparedInput> inputs;
  const ImportFileList listed = ListImportFiles({importFile}, dir, walkStopped);
  bool walkEnded = listed.stopped;
  for (const std::string& file : listed.files) {
    if (walkEnded || (listed.files.size() > 1 && (walkEnded = walkStopped()))) break;
    // Never a log of this run: the run would read what it appends.
    const bool isLog = (duplicateHandling == 3 && platform::RefuseOutputPath(dir, duplicateLog, file)) ||
                       (invalidHandling == 2 && platform::RefuseOutputPath(dir, invalidLog, file));
    if (isLog) continue;
    // Telling a large file's encoding reads all of it: the desktop is served meanwhile.
    inputs.push_back(PrepareImportInput(file, std::nullopt, [&] {
      serve();
      return false;
    }));
  }
  std::vector<platform::Failure> unread = listed.unreadable;
  for (const PreparedInput& in : inputs)
    if (in.failure) unread.push_back(in.failure);
  // Names the first file that was left out, and how many were.
  const auto showUnread = [&] {
    if (unread.empty()) return;
    const std::string title =
        unread.size() == 1 ? "a file was not imported" : std::to_string(unread.size()) + " files were not imported";
    ui::ShowFailure(d, title, unread.front());
  };
  const RunSources sources = SourcesOf(inputs);
  if (walkEnded || sources.sources.empty() || sources.failure) {
    ownLock.reset();
    lastStored = 0;
    lastStopped = walkEnded;
    pacer.Finish();
    Redraw();
    if (!walkEnded) {
      if (sources.failure) ui::ShowFailure(d, "import failed", sources.failure);
      else showUnread();
    }
    return;
  }
  // As plumoctl does: a folder that gives one recipe text file imports that file.
  settings.importFile = sources.sources.front().path;
  if (sources.sources.size() > 1 || sources.sources.front().fd >= 0) settings.sources = sources.sources;
  settings.files = sources.files;
  settings.duplicates = static_cast<DuplicateHandling>(duplicateHandling);
  settings.duplicateLog = duplicateLog;
  settings.invalid = static_cast<InvalidHandling>(invalidHandling);
  settings.invalidLog = invalidLog;

  int shownPhase = -1, shownEnd = 0;
  int64_t nextLook = 0;
  ImportCallbacks callbacks;
  // Called for every line and every record: most calls end at the first comparison. The bar is
  // looked at some thousands of times a phase, finer than its pixels.
  callbacks.progress = [&](ImportPhase phase, int64_t done, int64_t total) {
    const int p = static_cast<int>(phase);
    if (done < nextLook && p == shownPhase) return;
    if (p != shownPhase) {  // a new phase starts again from the left
      shownPhase = p;
      shownEnd = 0;
    }
    nextLook = done + std::max<int64_t>(1, total / 4096);
    serve();  // counting the file asks no question
    const int end = ImportBarOffset(p, done, total);
    if (end == shownEnd || !pacer.FrameDue()) return;
    shownEnd = end;
    pacer.FillShown(x1 + kBarX, x1 + kBarX + end, y1 + kBarY1, y1 + kBarY2, kPhaseColour[p]);
  };
  callbacks.stopRequested = [&] { return pacer.StopRequested(); };
  // The last syncs take tens of milliseconds: the desktop answers the system meanwhile.
  callbacks.waiting = serve;
  const ImportResult result = RunImport(*lock, settings, callbacks);

  ownLock.reset();
  lastStored = result.stored;
  lastStopped = result.stopped;
  lastStopAsked = pacer.asked();
  pacer.Finish();

  // The "import" menu and the counts of the other windows, then everything redrawn.
  d.notices.Announce(ui::MenuAdded{"import", dir + db::kImportMenuFile});
  d.notices.Announce(ui::RecipesChanged{});
  d.notices.Announce(ui::CategoriesChanged{});
  d.RedrawAll();
  // A run that ended on a failure says so; what it stored before stays stored.
  if (result.full) {
    ui::ShowFileProblem(d, "import failed", dir + db::kTextFile, "the database is full");
  } else if (result.failure) {
    ui::ShowFailure(d, "import failed", result.failure);
  } else {
    showUnread();
  }
}

void ImportWindow::HandleEvent(EventCode& code) {
  HandleCommon(code);
  if (!IsOpen()) return;
  Desktop& d = desktop();
  if (code == code::kLeftPress) {
    // Consumed up front, so a press in the open window ends here whether it hits a control or not.
    code = code::kNothing;
    if (d.MouseInRect(x1 + 17, x2 - 17, y1 + 60, y1 + 107)) {
      // Steps 1, 2, 3 and back to 1, as 3 % 3 + 1 = 1. The order of the tests matters: the label
      // first, then the two buttons, then the arrow at the right edge; what remains of the panel
      // counts as the log line.
      if (d.mouseX <= x1 + 100) SetDuplicateHandling(duplicateHandling % 3 + 1);
      else if (d.MouseInRect(x1 + 101, x1 + 250, y1 + 60, y1 + 79)) SetDuplicateHandling(1);
      else if (d.MouseInRect(x1 + 251, x2 - 17, y1 + 60, y1 + 79)) SetDuplicateHandling(2);
      else if (d.MouseInRect(x2 - 43, x2 - 17, y1 + 80, y1 + 107)) ChoosePath(Path::kDuplicateLog);
      else SetDuplicateHandling(3);
    } else if (d.MouseInRect(x1 + 17, x2 - 17, y1 + 112, y1 + 159)) {
      if (d.mouseX <= x1 + 100) SetInvalidHandling(invalidHandling == 1 ? 2 : 1);
      else if (d.MouseInRect(x1 + 101, x2 - 17, y1 + 112, y1 + 131)) SetInvalidHandling(1);
      else if (d.MouseInRect(x2 - 43, x2 - 17, y1 + 132, y1 + 159)) ChoosePath(Path::kInvalidLog);
      else SetInvalidHandling(2);
    } else if (d.MouseInRect(x1 + 17, x2 - 44, y1 + 27, y1 + 54)) {
      EditPath(Path::kImport);
    } else if (d.MouseInRect(x2 - 43, x2 - 17, y1 + 27, y1 + 54)) {
      ChoosePath(Path::kImport);
    } else if (d.MouseInRect(x1 + 17, x1 + 240, y1 + 184, y1 + 203)) {
      if (!importFile.empty()) Start();
    }
    d.WaitButtonUp();
    return;
  }
  if (code != code::kKey) return;
  switch (d.keyChar) {
    case 'I':
    case 'i':
      code = code::kNothing;
      EditPath(Path::kImport);
      break;
    case 'D':
    case 'd':
      code = code::kNothing;
      SetDuplicateHandling(duplicateHandling % 3 + 1);
      break;
    case 'V':
    case 'v':
      code = code::kNothing;
      SetInvalidHandling(invalidHandling == 1 ? 2 : 1);
      break;
    case 'S':
    case 's':
      code = code::kNothing;
      if (!importFile.empty()) Start();
      break;
    default: break;
  }
}

ImportWindow* CreateImportWindow(Desktop& desktop, int iconX, int iconY, int openX, int openY) {
  ImportWindow* w = desktop.Create<ImportWindow>(iconX, iconY, openX, openY);
  desktop.windows.import = w;
  return w;
}

ImportWindow* ImportWindowOf(Desktop& desktop) { return static_cast<ImportWindow*>(desktop.windows.import); }

}  // namespace plumo::exchange
