#pragma once
// The text encodings an import file may come in, told apart per file, and their conversion to
// code page 437, the character set the database stores. A character that code page 437 has takes
// its byte; one it lacks takes its nearest plain form (curly quotes, dashes, the ellipsis, "1/3"
// for a third, the base letter of an accented letter) and counts as replaced.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plumo::exchange {

enum class TextEncoding { Cp437, Utf8, Cp1252 };

// "cp437", "utf-8", "cp1252".
const char* EncodingName(TextEncoding encoding);
// The encoding a name given on a command line stands for (also "utf8", "windows-1252",
// "iso-8859-1", "latin1", "ibm437"), in any case; none when unknown.
std::optional<TextEncoding> EncodingFromName(std::string_view name);

// UTF-8 when the bytes start with its byte order mark, or when every byte from 128 on belongs to
// a valid multi-byte sequence and there is at least one. Otherwise code page 437 or Windows-1252
// (of which ISO-8859-1 is a part), whichever reads the bytes from 128 on as the more plausible
// text: letters inside words, a degree sign after a number, fractions after a number or a blank,
// quotes and dashes beside words, line drawing in runs. A tie, and a file of plain ASCII, is code
// page 437, which leaves its bytes as they are.
TextEncoding DetectEncoding(std::string_view bytes);

// What DetectEncoding learns from a stretch of the bytes, so that stretches can be looked at on
// several threads and their tallies joined (in any order) for the answer of the whole.
struct EncodingTally {
  bool high = false;  // a byte from 128 on
  bool utf8 = true;   // every UTF-8 sequence that starts in the stretch is valid
  int64_t cp437 = 0, cp1252 = 0;
  void Add(const EncodingTally& o) {
    high = high || o.high;
    utf8 = utf8 && o.utf8;
    cp437 += o.cp437;
    cp1252 += o.cp1252;
  }
};
// The tally of bytes[begin, end), where `bytes` also holds up to three bytes before and after
// the stretch as they are in the whole (none before at its start, none after at its end).
EncodingTally TallyEncoding(std::string_view bytes, size_t begin, size_t end);
// The answer for the whole from its first three bytes and the tally of all its stretches.
TextEncoding DecideEncoding(std::string_view head, const EncodingTally& tally);

// DetectEncoding over bytes given a piece at a time (a file read in chunks, never held whole):
// Finish gives what DetectEncoding gives for all the pieces joined.
class EncodingDetector {
 public:
  void Feed(std::string_view piece);
  TextEncoding Finish();

 private:
  void ScoreHigh(uint8_t b, uint8_t ppb, uint8_t pb, uint8_t nb);
  void ValidateUtf8(std::string_view piece);

  std::string head_;      // the first three bytes, for the byte order mark
  bool seenHigh_ = false;  // a byte from 128 on
  bool utf8_ = true;       // every such byte so far in valid UTF-8 sequences
  std::string partial_;    // a UTF-8 sequence the last piece ended inside
  int64_t cp437_ = 0, cp1252_ = 0;
  uint8_t last1_ = 0, last2_ = 0;  // the last two bytes fed (0 before the start)
  bool pending_ = false;           // the last byte fed is high and waits for the next to be scored
  uint8_t pendingEarlier_ = 0;     // the byte before last2_, while pending_
};

// True when every byte is below 128 or part of a valid UTF-8 sequence (overlong forms, surrogates
// and code points past U+10FFFF are invalid).
bool IsValidUtf8(std::string_view bytes);

// The character of a Windows-1252 byte; 0 for the five bytes it leaves undefined.
char32_t Cp1252ToUnicode(uint8_t byte);

// Appends the code page 437 form of one Unicode character to out; false when it had to be
// replaced by a plain form (or dropped: zero-width characters and the soft hyphen).
bool AppendCp437(char32_t c, std::string& out);

// Converts text in the given encoding to code page 437. Bytes below 128 are kept as they are (line
// ends, tabs and Ctrl-Z included); a UTF-8 byte order mark at the start is dropped; a byte that is
// no valid UTF-8 becomes the character Windows-1252 gives it. `replaced` grows by the characters
// that had no code page 437 form.
std::string ToCp437(std::string_view bytes, TextEncoding from, int64_t& replaced);

// UTF-8 of text in the given encoding (a byte that is no valid UTF-8 in a UTF-8 text is read as
// Windows-1252); code page 437 as Cp437TextToUtf8 does.
std::string ToUtf8(std::string_view bytes, TextEncoding from);

// UTF-8 of code page 437 text for an export: bytes below 128 as they are (so that converting
// back gives the same bytes, control characters included), the others as the characters code
// page 437 gives them.
std::string Cp437TextToUtf8(std::string_view bytes);

}  // namespace plumo::exchange
