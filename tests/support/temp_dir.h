#pragma once
// A fresh directory under /tmp for one test, removed with everything in it at the end.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

namespace plumo::test_support {

// Makes "/tmp/plumo-<tag>-XXXXXX" and returns its path with a trailing '/', "" when it fails.
// The caller removes it.
inline std::string MakeTempDir(const std::string& tag) {
  std::string tmpl = "/tmp/plumo-" + tag + "-XXXXXX";
  const char* made = ::mkdtemp(tmpl.data());
  return made ? std::string(made) + "/" : std::string();
}

class TempDir {
 public:
  // The directory is named "/tmp/plumo-<tag>-XXXXXX"; path() ends with '/'.
  explicit TempDir(const std::string& tag = "test") : path_(MakeTempDir(tag)) {
    EXPECT_FALSE(path_.empty());
    if (path_.empty()) path_ = "/tmp/";
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

// A tag given as a template argument, for TaggedTempDir.
template <size_t N>
struct Tag {
  constexpr Tag(const char (&text)[N]) { std::copy_n(text, N, chars); }
  char chars[N];
};

// The TempDir of one folder of tests, its tag fixed: using TempDir = TaggedTempDir<"db">.
template <Tag T>
class TaggedTempDir : public TempDir {
 public:
  TaggedTempDir() : TempDir(T.chars) {}
};

}  // namespace plumo::test_support
