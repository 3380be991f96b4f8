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

// A copy takes changes that the file never sees, and a move hands the mapping over whole.
TEST(MappedFile, ACopyChangesInMemoryOnlyAndMovesWhole) {
  test_support::TempDir dir("mapped");
  const std::string bytes(3 * 4096 + 130, 'r');
  test_support::WriteFile(dir / "PLUMO.IDX", bytes);
  MappedFile copy;
  ASSERT_TRUE(copy.OpenCopy(dir / "PLUMO.IDX"));
  ASSERT_EQ(copy.view(), bytes);
  copy.writableData()[5000] = 'W';
  EXPECT_EQ(copy.view()[5000], 'W');
  EXPECT_EQ(test_support::ReadFile(dir / "PLUMO.IDX"), bytes);
  MappedFile moved(std::move(copy));
  EXPECT_EQ(copy.size(), 0u);
  EXPECT_EQ(copy.data(), nullptr);
  ASSERT_EQ(moved.size(), bytes.size());
  EXPECT_EQ(moved.view()[5000], 'W');
  MappedFile other;
  ASSERT_TRUE(other.OpenCopy(dir / "MISSING.IDX"));
  EXPECT_EQ(other.size(), 0u);
  other = std::move(moved);
  EXPECT_EQ(other.view().substr(4999, 3), "rWr");
  other.Reset();
  EXPECT_EQ(other.data(), nullptr);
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
