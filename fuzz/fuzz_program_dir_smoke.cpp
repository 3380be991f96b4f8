// Smoke target so the fuzz build is exercised before the real readers exist.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/program_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string s(reinterpret_cast<const char*>(data), size);
  (void)s.size();
  return 0;
}
