// Telling an import file's encoding and converting it to code page 437.
#include "exchange/text_encoding.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/cp437.h"

namespace plumo::exchange {
namespace {

// Windows-1252 from 0x80 to 0x9F; 0 where it has no character (ISO-8859-1's C1 controls).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};


// Base letters of U+00C0 to U+017F, for the accented letters code page 437 lacks.
constexpr char kBaseLetters[] =
    "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYTsaaaaaaaceeeeiiiidnooooo/ouuuuyty"
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiIiJjKkkLlLlLlL"
    "lLlNnNnNnnNnOoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";

struct Plain {
  char32_t c;
  const char* text;
};
// Nearest plain forms of characters code page 437 lacks, sorted by code point.
constexpr Plain kPlain[] = {
    {0x00A6, "|"},    {0x00A8, "\""},   {0x00A9, "(c)"},  {0x00AD, ""},     {0x00AE, "(R)"},  {0x00AF, "-"},
    {0x00B3, "3"},    {0x00B4, "'"},    {0x00B8, ","},    {0x00B9, "1"},    {0x00BE, "3/4"},  {0x00D7, "x"},
    {0x00DE, "Th"},   {0x00FE, "th"},   {0x0132, "IJ"},   {0x0133, "ij"},   {0x0152, "OE"},   {0x0153, "oe"},
    {0x02B9, "'"},    {0x02BA, "\""},   {0x02BC, "'"},    {0x02C6, "^"},    {0x02DA, "\xF8"}, {0x02DC, "~"},
    {0x2002, " "},    {0x2003, " "},    {0x2009, " "},    {0x200A, " "},    {0x200B, ""},     {0x200C, ""},
    {0x200D, ""},     {0x2010, "-"},    {0x2011, "-"},    {0x2012, "-"},    {0x2013, "-"},    {0x2014, "--"},
    {0x2015, "--"},   {0x2018, "'"},    {0x2019, "'"},    {0x201A, "'"},    {0x201B, "'"},    {0x201C, "\""},
    {0x201D, "\""},   {0x201E, "\""},   {0x201F, "\""},   {0x2020, "+"},    {0x2021, "+"},    {0x2022, "\xF9"},
    {0x2024, "."},    {0x2026, "..."},  {0x202F, " "},    {0x2030, "0/00"}, {0x2032, "'"},    {0x2033, "\""},
    {0x2039, "<"},    {0x203A, ">"},    {0x2044, "/"},    {0x2060, ""},     {0x20AC, "EUR"},  {0x2103, "\xF8" "C"},
    {0x2109, "\xF8" "F"}, {0x2122, "TM"}, {0x2150, "1/7"}, {0x2151, "1/9"}, {0x2152, "1/10"}, {0x2153, "1/3"},
    {0x2154, "2/3"},  {0x2155, "1/5"},  {0x2156, "2/5"},  {0x2157, "3/5"},  {0x2158, "4/5"},  {0x2159, "1/6"},
    {0x215A, "5/6"},  {0x215B, "1/8"},  {0x215C, "3/8"},  {0x215D, "5/8"},  {0x215E, "7/8"},  {0x2212, "-"},
    {0x2215, "/"},    {0x2217, "*"},    {0x2234, "..."},  {0x2236, ":"},    {0x25CF, "\xF9"}, {0x2605, "*"},
    {0xFEFF, ""},
};

// Code page 437's byte for a character, 0 when it has none; bytes 0x80 to 0xFF only (the glyphs
// of bytes below 32 never stand for a character of a text).
class Cp437Reverse {
 public:
  Cp437Reverse() {
    for (int b = 0x80; b < 0x100; ++b) entries_[b - 0x80] = {platform::Cp437ToUnicode(static_cast<uint8_t>(b)), static_cast<uint8_t>(b)};
    std::sort(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (int c = 0; c < 0x100; ++c) latin_[c] = Lookup(static_cast<char32_t>(c));
  }
  uint8_t Find(char32_t c) const { return c < 0x100 ? latin_[c] : Lookup(c); }

 private:
  uint8_t Lookup(char32_t c) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), c, [](const auto& e, char32_t v) { return e.first < v; });
    return it != entries_.end() && it->first == c ? it->second : 0;
  }
  std::array<std::pair<char32_t, uint8_t>, 128> entries_;
  std::array<uint8_t, 256> latin_{};
};

const Cp437Reverse& Reverse() {
  static const Cp437Reverse table;
  return table;
}

// Decodes one UTF-8 sequence at s[i]; its length in n, 0 when it is not valid.
char32_t DecodeUtf8(std::string_view s, size_t i, size_t& n) {
  const auto b = [&](size_t k) { return static_cast<uint8_t>(s[i + k]); };
  const uint8_t c = b(0);
  n = 0;
  if (c < 0x80) {
    n = 1;
    return c;
  }
  size_t len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  char32_t v = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
  for (size_t k = 1; k < len; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    v = (v << 6) | (b(k) & 0x3F);
  }
  if ((len == 3 && (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF))) || (len == 4 && (v < 0x10000 || v > 0x10FFFF))) return 0;
  n = len;
  return v;
}

// --- Detection -----------------------------------------------------------------------------

bool IsAsciiLetter(uint8_t b) { return (b | 0x20) >= 'a' && (b | 0x20) <= 'z'; }
bool IsLatinLetter(char32_t c) {
  return (c < 0x80 && IsAsciiLetter(static_cast<uint8_t>(c))) || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7);
}
bool IsUpper(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  if (c >= 0xC0 && c <= 0xDE) return c != 0xD7;
  if (c >= 0x100 && c <= 0x17F) return (c & 1) == 0;  // good enough for the Latin Extended-A pairs
  return c == 0x178;
}
bool IsLowerLetter(char32_t c) { return IsLatinLetter(c) && !IsUpper(c); }
bool IsBlankOrEdge(uint8_t b) { return b == ' ' || b == '\r' || b == '\n' || b == '\t' || b == 0; }
bool IsPunct(uint8_t b) { return std::strchr(".,;:!?)(]-/\"'", b) != nullptr && b != 0; }

// How plausible character c is as text between the bytes around it (decoded the same way).
int Plausibility(char32_t c, char32_t prevPrev, char32_t prev, char32_t next, uint8_t prevByte, uint8_t nextByte,
                 bool inRun, bool digitBefore) {
  const bool prevLetter = IsLatinLetter(prev), nextLetter = IsLatinLetter(next);
  const bool prevDigit = prev >= '0' && prev <= '9', nextDigit = next >= '0' && next <= '9';
  const bool prevBlank = IsBlankOrEdge(prevByte) || IsPunct(prevByte), nextBlank = IsBlankOrEdge(nextByte) || IsPunct(nextByte);
  if (c >= 0x2500 && c <= 0x259F) return inRun ? 3 : 0;  // line drawing, in runs
  if (inRun) return 0;  // hardly a word doubles an accented letter; "--" is often drawn so
  switch (c) {
    case 0x00B0:  // degree
      if (prevDigit || digitBefore || next == 'F' || next == 'C') return 3;
      return (prevLetter || IsPunct(prevByte)) && nextBlank ? 2 : 0;  // "35O\xF8." is still a degree
    case 0x00B2: case 0x00B3: case 0x00B9: return prevLetter || prevDigit ? 2 : 0;  // "cm\xB2"
    case 0x00DE: case 0x00FE: case 0x00D0: case 0x00F0: case 0x00DD: case 0x00FD:  // Icelandic letters
      return prevLetter && nextLetter ? 3 : 0;
    case 0x00BC: case 0x00BD: case 0x00BE:
      return (prevDigit || prevBlank) && !nextLetter ? 3 : (prevDigit || prevBlank ? 2 : 0);  // fractions
    case 0x2018: case 0x201C: case 0x201A: case 0x201E: case 0x00AB: case 0x2039:  // opening quotes
      return prevBlank && (nextLetter || nextDigit) ? 3 : 0;
    case 0x2019:
      if (prevLetter && nextLetter) return 3;  // an apostrophe
      [[fallthrough]];
    case 0x201D: case 0x00BB: case 0x203A:  // closing quotes
      return (prevLetter || prevDigit || IsPunct(prevByte)) && nextBlank ? 3 : 0;
    case 0x2013: case 0x2014: return prevBlank || nextBlank || prevDigit || nextDigit ? 2 : 0;
    case 0x2026: return prevBlank ? 1 : 2;  // an ellipsis follows a word
    case 0x2022: case 0x25A0: case 0x00B7: case 0x2219: return prevBlank ? 1 : 0;  // bullets
    case 0x00A0: return prevBlank || nextBlank || prevDigit ? 1 : 0;
    case 0x00FF: return 0;  // hardly a letter of any recipe
    default: break;
  }
  if (IsLatinLetter(c)) {
    if (prevDigit) return 0;
    if (IsUpper(c) && IsLowerLetter(prev)) return 0;
    if (!IsUpper(c) && IsUpper(prev) && IsUpper(prevPrev) && nextBlank) return 0;  // "PIE\xFA": no word ends so
    if (prevLetter && nextLetter) return 3;
    return prevLetter || nextLetter ? 2 : 1;
  }
  if (c >= 0x80 && c < 0xA0) return -5;  // a C1 control: no text has one
  if (c == 0) return -5;
  return 0;
}

// The score of one high byte b read with decode, between the bytes around it (0 past either end).
template <typename Decode>
int ScoreAt(uint8_t b, uint8_t ppb, uint8_t pb, uint8_t nb, Decode decode) {
  const bool inRun = pb == b || nb == b;
  // "350 \xB0" and "350F\xB0": a number just before, a blank or the scale's letter between.
  const bool digitBefore = (pb == ' ' || pb == 'F' || pb == 'C') && ppb >= '0' && ppb <= '9';
  return Plausibility(decode(b), decode(ppb), decode(pb), decode(nb), pb, nb, inRun, digitBefore);
}

char32_t FromCp437(uint8_t b) { return platform::Cp437ToUnicode(b); }

// The offset of the first byte from 128 on in data[from, size), size when there is none; eight
// bytes at a time, since most text is ASCII.
size_t NextHigh(const char* data, size_t from, size_t size) {
  size_t i = from;
  while (i + 8 <= size) {
    uint64_t w;
    std::memcpy(&w, data + i, 8);
    if (w & 0x8080808080808080ull) break;
    i += 8;
  }
  while (i < size && static_cast<uint8_t>(data[i]) < 0x80) ++i;
  return i;
}

}  // namespace

char32_t Cp1252ToUnicode(uint8_t b) {
  if (b >= 0x80 && b < 0xA0) return kCp1252High[b - 0x80];
  return b;
}

const char* EncodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8: return "utf-8";
    case TextEncoding::Cp1252: return "cp1252";
    case TextEncoding::Cp437: break;
  }
  return "cp437";
}

std::optional<TextEncoding> EncodingFromName(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (lower == "cp437" || lower == "ibm437" || lower == "437") return TextEncoding::Cp437;
  if (lower == "utf-8" || lower == "utf8") return TextEncoding::Utf8;
  if (lower == "cp1252" || lower == "windows-1252" || lower == "iso-8859-1" || lower == "latin1" || lower == "latin-1")
    return TextEncoding::Cp1252;
  return std::nullopt;
}

bool IsValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    if (static_cast<uint8_t>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t n = 0;
    DecodeUtf8(s, i, n);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

void EncodingDetector::ScoreHigh(uint8_t b, uint8_t ppb, uint8_t pb, uint8_t nb) {
  cp437_ += ScoreAt(b, ppb, pb, nb, FromCp437);
  cp1252_ += ScoreAt(b, ppb, pb, nb, Cp1252ToUnicode);
}

void EncodingDetector::Feed(std::string_view chunk) {
  if (chunk.empty()) return;
  const size_t n = chunk.size();
  const auto at = [&](size_t i) { return static_cast<uint8_t>(chunk[i]); };
  for (size_t i = 0; head_.size() < 3 && i < n; ++i) head_.push_back(chunk[i]);
  // The high byte that ended the last piece, now that the byte after it is known.
  if (pending_) ScoreHigh(last1_, pendingEarlier_, last2_, at(0));
  pending_ = false;
  // The bytes before chunk[i], from this piece or the last ones.
  const auto before1 = [&](size_t i) { return i >= 1 ? at(i - 1) : last1_; };
  const auto before2 = [&](size_t i) { return i >= 2 ? at(i - 2) : i == 1 ? last1_ : last2_; };
  for (size_t i = NextHigh(chunk.data(), 0, n); i < n; i = NextHigh(chunk.data(), i + 1, n)) {
    seenHigh_ = true;
    if (i + 1 < n) {
      ScoreHigh(at(i), before2(i), before1(i), at(i + 1));
    } else {
      pending_ = true;
      pendingEarlier_ = before2(i);
    }
  }
  if (utf8_) ValidateUtf8(chunk);
  last2_ = n >= 2 ? at(n - 2) : last1_;
  last1_ = at(n - 1);
}

void EncodingDetector::ValidateUtf8(std::string_view chunk) {
  size_t i = 0;
  if (!partial_.empty()) {
    // A sequence begun in an earlier piece: complete it from this one.
    const uint8_t lead = static_cast<uint8_t>(partial_[0]);
    const size_t len = lead >= 0xE0 ? (lead >= 0xF0 ? 4 : 3) : 2;
    const size_t take = std::min(len - partial_.size(), chunk.size());
    partial_.append(chunk.substr(0, take));
    i = take;
    if (partial_.size() < len) return;
    size_t got = 0;
    DecodeUtf8(partial_, 0, got);
    partial_.clear();
    if (got == 0) {
      utf8_ = false;
      return;
    }
  }
  const size_t n = chunk.size();
  while ((i = NextHigh(chunk.data(), i, n)) < n) {
    const uint8_t c = static_cast<uint8_t>(chunk[i]);
    const size_t len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (len != 0 && i + len > n) {  // runs on into the next piece
      partial_.assign(chunk.substr(i));
      return;
    }
    size_t got = 0;
    DecodeUtf8(chunk, i, got);
    if (got == 0) {
      utf8_ = false;
      return;
    }
    i += got;
  }
}

TextEncoding EncodingDetector::Finish() {
  if (pending_) ScoreHigh(last1_, pendingEarlier_, last2_, 0);
  pending_ = false;
  if (head_ == "\xEF\xBB\xBF") return TextEncoding::Utf8;
  if (!seenHigh_) return TextEncoding::Cp437;
  if (utf8_ && partial_.empty()) return TextEncoding::Utf8;  // a sequence cut off by the end is no UTF-8
  return cp1252_ > cp437_ ? TextEncoding::Cp1252 : TextEncoding::Cp437;
}

EncodingTally TallyEncoding(std::string_view s, size_t begin, size_t end) {
  EncodingTally t;
  const auto at = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  const size_t n = s.size();
  for (size_t i = NextHigh(s.data(), begin, end); i < end; i = NextHigh(s.data(), i + 1, end)) {
    t.high = true;
    const uint8_t ppb = i > 1 ? at(i - 2) : 0, pb = i > 0 ? at(i - 1) : 0, nb = i + 1 < n ? at(i + 1) : 0;
    t.cp437 += ScoreAt(at(i), ppb, pb, nb, FromCp437);
    t.cp1252 += ScoreAt(at(i), ppb, pb, nb, Cp1252ToUnicode);
  }
  // Where the sequences of the stretch begin: past one that began before it and runs into it.
  size_t i = begin;
  for (size_t back = 1; back <= 3 && back <= begin; ++back) {
    const uint8_t c = at(begin - back);
    if (c >= 0x80 && c < 0xC0) continue;  // a continuation byte: look further back
    const size_t len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 1;
    if (len > back) i = begin - back + len;
    break;
  }
  while ((i = NextHigh(s.data(), i, end)) < end) {
    size_t got = 0;
    DecodeUtf8(s, i, got);
    if (got == 0) {
      t.utf8 = false;
      break;
    }
    i += got;
  }
  return t;
}

TextEncoding DecideEncoding(std::string_view head, const EncodingTally& t) {
  if (head.substr(0, 3) == "\xEF\xBB\xBF") return TextEncoding::Utf8;
  if (!t.high) return TextEncoding::Cp437;
  if (t.utf8) return TextEncoding::Utf8;
  return t.cp1252 > t.cp437 ? TextEncoding::Cp1252 : TextEncoding::Cp437;
}

TextEncoding DetectEncoding(std::string_view s) {
  EncodingDetector detector;
  detector.Feed(s);
  return detector.Finish();
}

bool AppendCp437(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
    return true;
  }
  if (uint8_t b = Reverse().Find(c)) {
    out += static_cast<char>(b);
    return true;
  }
  auto plain = std::lower_bound(std::begin(kPlain), std::end(kPlain), c, [](const Plain& p, char32_t v) { return p.c < v; });
  if (plain != std::end(kPlain) && plain->c == c) {
    out += plain->text;
    return false;
  }
  if (c >= 0xC0 && c < 0x180) {
    out += kBaseLetters[c - 0xC0];
    return false;
  }
  if (c >= 0x0300 && c <= 0x036F) return false;  // a combining accent: its letter stands alone
  out += '?';
  return false;
}

std::string ToCp437(std::string_view s, TextEncoding from, int64_t& replaced) {
  std::string out;
  if (from == TextEncoding::Cp437) return std::string(s);
  out.reserve(s.size());
  size_t i = 0;
  if (from == TextEncoding::Utf8 && s.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
  while (i < s.size()) {
    const uint8_t b = static_cast<uint8_t>(s[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    char32_t c;
    size_t n = 1;
    if (from == TextEncoding::Utf8) {
      c = DecodeUtf8(s, i, n);
      if (n == 0) {  // a stray byte in a UTF-8 file: most often Windows-1252
        c = Cp1252ToUnicode(b);
        n = 1;
      }
    } else {
      c = Cp1252ToUnicode(b);
    }
    if (c == 0 || !AppendCp437(c, out)) ++replaced;
    if (c == 0) out += '?';
    i += n;
  }
  return out;
}


std::string ToUtf8(std::string_view s, TextEncoding from) {
  if (from == TextEncoding::Cp437) return Cp437TextToUtf8(s);
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  for (size_t i = 0; i < s.size();) {
    const uint8_t b = static_cast<uint8_t>(s[i]);
    size_t n = 1;
    char32_t c = b;
    if (b >= 0x80) {
      if (from == TextEncoding::Utf8) c = DecodeUtf8(s, i, n);
      if (n == 0 || from != TextEncoding::Utf8) {
        n = 1;
        c = Cp1252ToUnicode(b);
        if (c == 0) c = 0xFFFD;
      }
    }
    if (n > 1) out.append(s.substr(i, n));
    else platform::AppendUtf8(c, out);
    i += n;
  }
  return out;
}

std::string Cp437TextToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  size_t from = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (static_cast<uint8_t>(bytes[i]) < 0x80) continue;
    out.append(bytes.substr(from, i - from));
    platform::AppendUtf8(platform::Cp437ToUnicode(static_cast<uint8_t>(bytes[i])), out);
    from = i + 1;
  }
  out.append(bytes.substr(from));
  return out;
}

}  // namespace plumo::exchange
