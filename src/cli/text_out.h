#pragma once
// Stored titles, categories and texts as plumoctl prints them: UTF-8 decoded from code page 437,
// or with --raw the bytes as stored.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/cp437.h"

namespace plumo::cli {

inline std::string ForOutput(std::string_view bytes, bool raw) {
  return raw ? std::string(bytes) : platform::Cp437ToUtf8(bytes);
}

inline void WriteText(std::string_view bytes, bool raw) {
  // Printable ASCII (32-126) is the same in code page 437 and UTF-8: written as it is.
  if (raw || std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    return;
  }
  const std::string out = ForOutput(bytes, raw);
  std::fwrite(out.data(), 1, out.size(), stdout);
}

}  // namespace plumo::cli
