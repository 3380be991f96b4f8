// Start-up, step by step in a fixed order, the main loop and shutdown.
#include "shell/app.h"

#include <cstdlib>

#include "db/locked_directory.h"
#include "platform/drive_list.h"
#include "platform/heap_counter.h"
#include "platform/mem_available.h"
#include "platform/program_dir.h"
#include "platform/red_message.h"
#include "platform/start_dir.h"
#include "saver/screen_saver.h"
#include "shell/desktop_file.h"
#include "shell/fixed_windows.h"
#include "ui/palette.h"
#include "utility/memory_window.h"
#include "utility/time_window.h"

namespace plumo::shell {

namespace {

constexpr uint64_t kMinimumFreeHeap = 131072;  // the message names 384 kb
constexpr uint32_t kIdleTicks = 2040;          // about 112 seconds without input

}  // namespace

bool TimingRequested() {
  const char* t = std::getenv("PLUMO_TIMING");
  return t != nullptr && t[0] == '1';
}

App::App(std::unique_ptr<kit::Backend> backend)
    : freeMemory(platform::MemAvailable),
      screenSaver([](ui::Desktop& d) { saver::RunScreenSaver(d); }),
      created_(std::chrono::steady_clock::now()),
      kit_(std::move(backend)),
      desktop_(kit_) {}

App::~App() = default;

int App::Run() {
  if (StartUp()) {
    MainLoop();
    Shutdown();
  }
  return 0;
}

bool App::StartUp() {
  // The console is standard error; nothing to start.
  // The heap mark: the state recorded below (start directory, drives, program directory, the
  // kit's pages) lives for the whole run, so the mark is taken once it exists, just before
  // the first window is made (with the empty window list).
  // Memory check.
  if (freeMemory() < kMinimumFreeHeap) {
    platform::ShowRedMessage(platform::MemoryFailureText(), messages);
    return false;
  }
  // The directory to go back to at the end.
  platform::RecordStartDir();
  // The places the file window offers.
  (void)platform::DriveList();
  // The program directory, chosen once.
  (void)platform::ProgramDir();
  // The database, locked for the whole run (the windows mirror its files record by record)
  // and recovered; a second plumo on the same directory says so and ends. Made before the
  // heap mark and freed after the heap check.
  db::LockOptions lockOptions;
  lockOptions.wait = db::LockWait::kNever;
  lockOptions.desktop = true;
  database_ = std::make_unique<db::LockedDirectory>(platform::ProgramDir(), lockOptions);
  if (!database_->ok()) {
    platform::ShowRedMessage(database_->error() + "\n\npress any key", messages);
    database_.reset();
    return false;
  }
  desktop_.services.Provide<const db::LockedDirectory>(database_.get());
  // The placement cycle.
  desktop_.placeCycle = 0;
  // The file window's starting directory: set by the file window when it exists.
  // Video set-up.
  savedMode_ = kit_.GetMode();
  const int chipset = kit_.DetectSvga();
  const int memoryKb = kit_.VideoMemoryKb();
  kit_.SetMode(kit::kMode800x600x16);
  if (!kit_.ModeIs800x600x16() || memoryKb < 512) {
    kit_.SetMode(savedMode_);
    platform::ShowRedMessage(platform::VideoFailureText(chipset, memoryKb), messages);
    desktop_.services.Provide<const db::LockedDirectory>(nullptr);
    database_.reset();
    return false;
  }
  kit_.SetCharHeight(8);
  desktop_.drawingPage = 1;
  kit_.SetActivePage(1);
  kit_.SetVisualPage(0);
  desktop_.fullRedraw = false;
  kit_.Erase();
  // Default palette.
  ui::SetDefaultPalette(kit_);
  // The mouse: pointer shape, limits, position.
  desktop_.InitMouse();
  // The heap mark, then an empty window list.
  heapMark_ = platform::HeapBytesHeld();
  desktop_.topWindow = desktop_.bottomWindow = nullptr;
  // The fixed windows, export at the bottom, time on top; the menu lists follow one catalogue.
  desktop_.services.Provide(&menus_);
  CreateFixedWindows(desktop_);
  keys_ = ServeDesktopKeys(desktop_);
  // The desktop file: the settings of the last run.
  LoadDesktop(desktop_);
  // Everything drawn and shown.
  desktop_.RedrawAll();
  kit_.WaitFrame();
  firstFrameMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                           created_).count();
  if (TimingRequested()) {
    // The wall-clock time lets a script measure from before the program was started.
    const double unixTime = std::chrono::duration<double>(
        std::chrono::system_clock::now().time_since_epoch()).count();
    std::fprintf(stderr, "plumo: first frame %.1f ms after start, shown at unix time %.6f\n",
                 firstFrameMs, unixTime);
  }
  // Fresh codes; the idle period starts with the first pass.
  desktop_.eventCode = ui::code::kNothing;
  desktop_.keyChar = 0;
  desktop_.keyScan = 0;
  desktop_.idleReset = true;
  started_ = true;
  return true;
}

void App::MainLoop() {
  ui::Desktop& d = desktop_;
  for (;;) {
    // One reading of mouse and keyboard, handed to one window.
    d.PollAndDispatch();
    // Clock and free memory, each redrawn only when its shown value changed.
    if (d.options.showTime == 1) utility::RefreshTime(d);
    if (d.options.showMemory == 1) utility::RefreshMemory(d);
    // Input restarts the idle period.
    if (d.idleReset) {
      idleStart_ = kit_.Ticks();
      d.idleReset = false;
    }
    // The screen saver after a long idle period or on the middle button.
    if (kit_.Ticks() > idleStart_ + kIdleTicks || d.eventCode == ui::code::kMiddlePress ||
        d.middleDown) {
      if (screenSaver) screenSaver(d);
      d.idleReset = true;
      d.eventCode = ui::code::kNothing;
    }
    ++passes;
    // Ends on quit, or when the pass bound of a test is reached.
    if (d.eventCode == ui::code::kQuit) break;
    if (maxPasses != 0 && passes >= maxPasses) {
      watchdogFired = true;
      break;
    }
    // Nothing happened: sleep until input or the next tick.
    if (!d.passHadInput) kit_.Idle();
  }
}

void App::Shutdown() {
  if (!started_) return;
  started_ = false;
  // Pointer off.
  desktop_.HideMouse();
  // The desktop file, while the windows still hold their settings.
  SaveDesktop(desktop_);
  // Every window destroyed, top first.
  while (desktop_.topWindow != nullptr) desktop_.topWindow->Done(true);
  keys_ = {};
  menus_.Clear();
  desktop_.services.Provide<db::MenuCatalogue>(nullptr);
  // A print command still running finishes on its own; nothing waits for it.
  std::vector<std::function<bool()>>().swap(desktop_.background);
  // Mouse released, the saved mode back, the start directory current again.
  kit_.MouseRelease();
  kit_.SetMode(savedMode_);
  platform::RestoreStartDir();
  // Heap check: everything made since start-up must be freed.
  heapDifference = platform::HeapBytesHeld() - heapMark_;
  if (heapDifference != 0) {
    heapError = true;
    platform::ShowRedMessage("Heap Error", messages);
  }
  // The database lock released.
  desktop_.services.Provide<const db::LockedDirectory>(nullptr);
  database_.reset();
}

}  // namespace plumo::shell
