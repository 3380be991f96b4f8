// plumo: the desktop program. Start-up, main loop and shutdown live in src/shell.
#include <csignal>
#include <cstdio>
#include <memory>

#include "kit/sdl_backend.h"
#include "shell/app.h"

int main() {
  // A file size limit (ulimit -f) makes a write fail with EFBIG, reported like a full disk,
  // instead of ending the program without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  auto backend = std::make_unique<plumo::kit::SdlBackend>();
  const plumo::kit::SdlBackend& sdl = *backend;
  plumo::shell::App app(std::move(backend));
  const int code = app.Run();
  if (plumo::shell::TimingRequested()) {
    std::fprintf(stderr, "plumo: %llu pictures shown in %llu main-loop passes\n",
                 static_cast<unsigned long long>(sdl.presents()),
                 static_cast<unsigned long long>(app.passes));
  }
  return code;
}
