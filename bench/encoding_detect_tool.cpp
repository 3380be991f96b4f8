// Measures how often the import's encoding detection is right: each argument is EXPECTED=FILE
// (expected cp437, utf-8 or cp1252; "ascii" for a file every encoding reads alike). Prints one
// line per miss and the counts; with libuchardet present, the same for its detector (whose names
// are mapped: UTF-8, WINDOWS-1252 and ISO-8859-1/15 to ours, IBM437 to cp437, ASCII to any).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "exchange/text_encoding.h"
#ifdef PLUMO_HAVE_UCHARDET
#include <uchardet.h>
#endif

using plumo::exchange::DetectEncoding;
using plumo::exchange::EncodingName;

namespace {

struct Tally {
  std::map<std::string, std::pair<int, int>> byExpected;  // right, all
  void Add(const std::string& expected, bool right) {
    auto& t = byExpected[expected];
    t.first += right ? 1 : 0;
    t.second += 1;
  }
  void Print(const char* who) const {
    int right = 0, all = 0;
    for (const auto& [expected, t] : byExpected) {
      std::printf("%-10s %-7s %3d of %3d right\n", who, expected.c_str(), t.first, t.second);
      right += t.first;
      all += t.second;
    }
    std::printf("%-10s all     %3d of %3d right\n", who, right, all);
  }
};

#ifdef PLUMO_HAVE_UCHARDET
std::string Uchardet(const std::string& bytes) {
  uchardet_t u = uchardet_new();
  uchardet_handle_data(u, bytes.data(), bytes.size());
  uchardet_data_end(u);
  std::string name = uchardet_get_charset(u);
  uchardet_delete(u);
  for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  if (name == "UTF-8") return "utf-8";
  if (name == "WINDOWS-1252" || name == "ISO-8859-1" || name == "ISO-8859-15") return "cp1252";
  if (name == "IBM437") return "cp437";
  if (name == "ASCII") return "ascii";
  return name.empty() ? "none" : name;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  Tally ours, theirs;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    size_t eq = arg.find('=');
    if (eq == std::string::npos) {
      std::fprintf(stderr, "usage: %s EXPECTED=FILE ...\n", argv[0]);
      return 2;
    }
    std::string expected = arg.substr(0, eq), path = arg.substr(eq + 1);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string got = EncodingName(DetectEncoding(bytes));
    bool right = expected == "ascii" || got == expected;
    if (!right) std::printf("ours      miss %s: %s\n", path.c_str(), got.c_str());
    ours.Add(expected, right);
#ifdef PLUMO_HAVE_UCHARDET
    std::string u = Uchardet(bytes);
    bool uRight = expected == "ascii" || u == expected || u == "ascii";
    if (!uRight) std::printf("uchardet  miss %s: %s\n", path.c_str(), u.c_str());
    theirs.Add(expected, uRight);
#endif
  }
  ours.Print("ours");
#ifdef PLUMO_HAVE_UCHARDET
  theirs.Print("uchardet");
#endif
  return 0;
}
