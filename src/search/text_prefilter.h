#pragma once
// The places in a long stretch of raw bytes where a search could find something, found in one
// vector pass over the whole stretch rather than text by text: every offset where the folded
// bytes equal one of the phrases, and every CR not followed by LF. A recipe text that holds none
// of these offsets contains none of the phrases (TextScanner::FoundInText is false for each), nor
// does a title or a categories field (PhraseFound is false), so only the few that hold one need
// the full test.
// Works on memory only; it neither reads files, draws nor polls input.
#include <cstddef>
#include <string>
#include <vector>

namespace plumo::search {

class TextPrefilter {
 public:
  // The widest vectors the processor has, or the 16-byte ones every x86-64 has (for tests).
  enum class Vectors { kWidest, kSse2 };

  // phrases: lower case, as SplitPhrases gives them.
  explicit TextPrefilter(const std::vector<std::string>& phrases, Vectors vectors = Vectors::kWidest);

  // False when a phrase is empty (it is in every text): the texts then need the full test.
  bool usable() const { return usable_; }

  // The offsets of [data, data + size), ascending, into `offsets` (cleared first).
  void Find(const char* data, size_t size, std::vector<size_t>& offsets) const;

  // Whether one of the sorted offsets lies in [from, to).
  static bool AnyIn(const std::vector<size_t>& offsets, size_t from, size_t to);

  // The index of the first sorted offset >= from (offsets.size() when none), searched on from
  // `hint`, the index a previous call gave: texts asked for in ascending order cost a step or two.
  static size_t FirstFrom(const std::vector<size_t>& offsets, size_t from, size_t hint);

  // Whether a found phrase alone can prove a match: every phrase holds neither CR nor LF.
  bool canProve() const { return canProve_ && usable_; }
  // With canProve(): whether the text data[from, to) certainly holds a phrase on one of its lines
  // as the reader forms them (TextScanner::FoundInText without whole words is true for it). True
  // when a phrase found at an offset in [from, to) has an LF after it in the text and ends within
  // the first kMaxLineChars characters of its line; false leaves the answer to the full test.
  bool ProvesPhraseIn(const char* data, const std::vector<size_t>& offsets, size_t from, size_t to) const {
    return ProvesPhraseIn(data, offsets, FirstFrom(offsets, from, 0), from, to);
  }
  // The same, given first = FirstFrom(offsets, from, ...).
  bool ProvesPhraseIn(const char* data, const std::vector<size_t>& offsets, size_t first, size_t from,
                      size_t to) const;

 private:
  // A phrase, with the two bytes the vector pass compares: the rarest ones of the phrase.
  struct Needle {
    std::string phrase;
    size_t rare1 = 0, rare2 = 0;
  };

  std::vector<Needle> needles_;
  bool usable_ = true;
  bool canProve_ = true;
  size_t longest_ = 0;  // the longest phrase's length
  bool avx2_ = false;
};

}  // namespace plumo::search
