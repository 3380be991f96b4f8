#pragma once
// Finding a phrase in the raw bytes of one recipe text, without splitting the text into lines
// first. The answer is the one PhraseFound gives line by line on the text as the database reads
// it (LF ends a line, CR bytes are dropped, an unfinished last line is dropped, a line keeps at
// most 255 characters, every line folded to lower case), found by one fast pass over the bytes.
// Works on memory only; it neither reads files, draws nor polls input.
#include <cstddef>
#include <string>
#include <string_view>

namespace plumo::search {

// The characters of a text line that a reader keeps.
inline constexpr size_t kMaxLineChars = 255;

class TextScanner {
 public:
  // phrase: lower case, as SplitPhrases gives it.
  explicit TextScanner(std::string phrase);

  const std::string& phrase() const { return phrase_; }

  // True when PhraseFound(line, phrase, wholeWords) holds for at least one line of the text.
  bool FoundInText(std::string_view text, bool wholeWords) const;

 private:
  // PhraseFound on the one line that holds byte `at`; sets lineEnd to the offset of its LF.
  bool FoundInLineAt(std::string_view text, size_t at, bool wholeWords, size_t& lineEnd) const;
  // Line by line over the whole text: the plain reading, used when a lone CR could join a match.
  bool FoundLineByLine(std::string_view text, bool wholeWords) const;
  // The first offset >= from where the folded bytes equal the phrase and that ends at or before
  // `limit`; when it sees a CR not followed by LF it sets loneCr and stops.
  size_t NextCandidate(const char* data, size_t from, size_t limit, bool& loneCr) const;

  std::string phrase_;
  bool neverInLine_ = false;  // holds CR or LF, which no line holds
};

}  // namespace plumo::search
