#pragma once
// A fresh directory under /tmp for one test, removed with everything in it at the end.
#include <gtest/gtest.h>
#include <stdlib.h>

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

}  // namespace plumo::test_support
