#pragma once
// Phrase matching of the search: splitting a search field into phrases, finding one phrase in one
// lower-case text (optionally as a whole word), and the any / all tests over a phrase list.
// Works on strings only; it neither reads files, draws nor polls input.
#include <string>
#include <string_view>
#include <vector>

namespace plumo::search {

// The separators of whole words: every printable character that is neither a letter nor a digit
// (codes 32-47, 58-64, 91-96, 123-126). Tab and codes from 128 up are word characters.
bool IsWordDelimiter(unsigned char c);

// Folds A-Z to a-z in place; every other byte is kept.
void FoldLowerInPlace(std::string& s);

// Folds the field to lower case in place (the window then shows it so), then splits it: skip runs
// of spaces and commas, take everything up to the next comma as one phrase (inner and trailing
// spaces kept). Empty phrases are dropped; the phrases keep the field's order.
std::vector<std::string> SplitPhrases(std::string& field);

// Whether the phrase is in the (lower-case) text. Only the first occurrence counts: with whole
// words it must start the text or follow a delimiter, and end the text or precede a delimiter;
// when it does not, a later whole-word occurrence does not help.
bool PhraseFound(std::string_view text, std::string_view phrase, bool wholeWords);

// True when some phrase is found; false for an empty list.
bool AnyPhraseIn(std::string_view text, const std::vector<std::string>& phrases, bool wholeWords);
// True when every phrase is found; true for an empty list.
bool AllPhrasesIn(std::string_view text, const std::vector<std::string>& phrases, bool wholeWords);

}  // namespace plumo::search
