#include "ui/char_sets.h"

namespace plumo::ui {

namespace {

std::string Range(int from, int to) {
  std::string s;
  for (int c = from; c <= to; ++c) s.push_back(static_cast<char>(c));
  return s;
}

}  // namespace

const std::string& TextChars() {
  static const std::string set = Range(32, 126);
  return set;
}

const std::string& PathChars() {
  static const std::string set = Range(32, 126);
  return set;
}

const std::string& WordDelimiters() {
  static const std::string set = Range(32, 47) + Range(58, 64) + Range(91, 96) + Range(123, 126);
  return set;
}

const std::string& EditorChars() {
  static const std::string set = Range(32, 254);
  return set;
}

bool NameChar(uint8_t c) {
  return c == 33 || (c >= 35 && c <= 41) || c == 45 || c == 46 || (c >= 48 && c <= 57) ||
         (c >= 64 && c <= 90) || (c >= 94 && c <= 123) || c == 125 || c == 126;
}

bool InCharSet(const std::string& set, uint8_t c) {
  return set.find(static_cast<char>(c)) != std::string::npos;
}

}  // namespace plumo::ui
