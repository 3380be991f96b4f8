// Search phrases: split from a field and found in one field's text.
#include "search/phrase_matcher.h"

namespace plumo::search {

bool IsWordDelimiter(unsigned char c) {
  // Letters, digits and bytes from 127 up lie outside these ranges, so they count as parts of a
  // word.
  return (c >= 32 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}

void FoldLowerInPlace(std::string& s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

std::vector<std::string> SplitPhrases(std::string& field) {
  // The caller's own string is changed and stays folded; PhraseFound compares byte for byte, so
  // capitals A to Z left in the text never match these phrases.
  FoldLowerInPlace(field);
  std::vector<std::string> phrases;
  size_t i = 0;
  const size_t n = field.size();
  while (i < n) {
    while (i < n && (field[i] == ' ' || field[i] == ',')) ++i;
    size_t start = i;
    while (i < n && field[i] != ',') ++i;
    // Separators at the end leave i equal to start, so no empty phrase is stored: "Salt, red
    // wine," gives "salt" and "red wine".
    if (i > start) phrases.emplace_back(field, start, i - start);
  }
  return phrases;
}

bool PhraseFound(std::string_view text, std::string_view phrase, bool wholeWords) {
  const size_t at = text.find(phrase);
  if (at == std::string_view::npos) return false;
  if (!wholeWords) return true;
  const size_t end = at + phrase.size();
  // The edge test comes first, which keeps the index from running before the text; endOk does
  // likewise at its end.
  const bool startOk = at == 0 || IsWordDelimiter(static_cast<unsigned char>(text[at - 1]));
  const bool endOk = end == text.size() || IsWordDelimiter(static_cast<unsigned char>(text[end]));
  return startOk && endOk;
}

bool AnyPhraseIn(std::string_view text, const std::vector<std::string>& phrases, bool wholeWords) {
  for (const auto& p : phrases)
    if (PhraseFound(text, p, wholeWords)) return true;
  return false;
}

// With no phrases this is true, while AnyPhraseIn is false.
bool AllPhrasesIn(std::string_view text, const std::vector<std::string>& phrases, bool wholeWords) {
  for (const auto& p : phrases)
    if (!PhraseFound(text, p, wholeWords)) return false;
  return true;
}

}  // namespace plumo::search
