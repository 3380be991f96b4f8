// plumo: the desktop program. Start-up, main loop and shutdown live in src/shell.
#include <memory>

#include "kit/sdl_backend.h"
#include "shell/app.h"

int main() {
  plumo::shell::App app(std::make_unique<plumo::kit::SdlBackend>());
  return app.Run();
}
