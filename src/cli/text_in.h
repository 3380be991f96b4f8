#pragma once
// Titles, categories and phrases as plumoctl takes them from its command line. A terminal gives
// UTF-8, which is turned into code page 437, the character set they are stored in, so that what
// plumoctl prints can be given back to it; a text that is no UTF-8 is taken as the stored bytes
// themselves, as --raw prints them. Paths are not text: they stay as given.
#include <cstdint>
#include <string>
#include <string_view>

#include "exchange/text_encoding.h"

namespace plumo::cli {

// UTF-8 as an import converts it: a character code page 437 lacks takes its nearest plain form.
inline std::string FromArgument(std::string_view text) {
  if (!exchange::IsValidUtf8(text)) return std::string(text);
  int64_t replaced = 0;
  return exchange::ToCp437(text, exchange::TextEncoding::Utf8, replaced);
}

}  // namespace plumo::cli
