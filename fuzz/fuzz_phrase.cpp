// Differential fuzz target of the phrase search: the fast scan of raw text bytes must give the
// answer of reading the text line by line, for any bytes at all.
// Input: one flags byte, a field up to the first 0x01 byte, then the raw text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "db/categories.h"
#include "db/database.h"
#include "search/phrase_matcher.h"
#include "search/text_scanner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool whole = data[0] & 1;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t cut = rest.find('\x01');
  std::string field = rest.substr(0, cut == std::string::npos ? 0 : cut);
  const std::string text = cut == std::string::npos ? rest : rest.substr(cut + 1);
  const auto lines = plumo::db::SplitTextLines(text.data(), text.size());
  for (const auto& phrase : plumo::search::SplitPhrases(field)) {
    bool expected = false;
    for (const auto& line : lines)
      if (plumo::search::PhraseFound(plumo::db::FoldLower(line), phrase, whole)) {
        expected = true;
        break;
      }
    if (plumo::search::TextScanner(phrase).FoundInText(text, whole) != expected) __builtin_trap();
  }
  return 0;
}
