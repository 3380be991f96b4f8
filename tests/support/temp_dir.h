#pragma once
// A fresh directory under /tmp for one test, removed with everything in it at the end.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace plumo::test_support {

class TempDir {
 public:
  // The directory is named "/tmp/plumo-<tag>-XXXXXX"; path() ends with '/'.
  explicit TempDir(const std::string& tag = "test") {
    std::string tmpl = "/tmp/plumo-" + tag + "-XXXXXX";
    const char* made = ::mkdtemp(tmpl.data());
    EXPECT_NE(made, nullptr);
    path_ = std::string(made ? made : "/tmp") + "/";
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
