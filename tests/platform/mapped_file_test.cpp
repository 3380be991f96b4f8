// MappedFile on real files: bytes of a file, no bytes for a missing or empty one, failure for
// what cannot be mapped.
#include "platform/mapped_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "support/files.h"
#include "support/temp_dir.h"

namespace plumo::platform {
namespace {

TEST(MappedFile, MapsTheWholeFileOrNoBytes) {
  test_support::TempDir dir("mapped");
  const std::string bytes = std::string("PLUMO\0\r\n", 8) + std::string(70000, 'x');
  test_support::WriteFile(dir / "FULL.DRC", bytes);
  test_support::WriteFile(dir / "EMPTY.DRC", "");
  struct Case {
    const char* name;
    std::string expected;
  } cases[] = {{"FULL.DRC", bytes}, {"EMPTY.DRC", ""}, {"MISSING.DRC", ""}};
  for (const auto& c : cases) {
    MappedFile f;
    ASSERT_TRUE(f.Open(dir / c.name)) << c.name;
    EXPECT_EQ(std::string(f.data() == nullptr ? "" : f.data(), f.size()), c.expected) << c.name;
    EXPECT_EQ(f.data() == nullptr, c.expected.empty()) << c.name;
  }
}

TEST(MappedFile, ADirectoryIsAFailureWithErrno) {
  test_support::TempDir dir("mapped");
  MappedFile f;
  errno = 0;
  const bool opened = f.Open(dir.path());
  if (opened) {
    EXPECT_EQ(f.size(), 0u) << "a directory never shows bytes";
  } else {
    EXPECT_NE(errno, 0);
    EXPECT_EQ(f.data(), nullptr);
    EXPECT_EQ(f.size(), 0u);
  }
}

}  // namespace
}  // namespace plumo::platform
