#pragma once
// Shared by the database reader fuzz targets: one scratch program directory per process (in
// /dev/shm when it exists, so that the fsyncs of the rewrites stay cheap), emptied per input.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace plumo::fuzzing {

inline const std::string& ScratchDir() {
  static const std::string dir = [] {
    std::string tmpl = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/plumo-fuzz-XXXXXX"
                                                                 : "/tmp/plumo-fuzz-XXXXXX";
    if (!::mkdtemp(tmpl.data())) std::abort();
    std::string made = tmpl + "/";
    static std::string cleanup = made;
    std::atexit([] { std::filesystem::remove_all(cleanup); });
    return made;
  }();
  for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(e.path());
  return dir;
}

inline void Put(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                 static_cast<std::streamsize>(size));
}

#define FUZZ_CHECK(cond)                                                        \
  do {                                                                          \
    if (!(cond)) {                                                              \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                             \
    }                                                                           \
  } while (0)

}  // namespace plumo::fuzzing
