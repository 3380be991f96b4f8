#include "platform/program_dir.h"

#include <gtest/gtest.h>

namespace plumo::platform {

TEST(ProgramDir, OverrideAlwaysEndsInSlash) {
  SetProgramDir("/tmp");
  EXPECT_EQ(ProgramDir(), "/tmp/");
  SetProgramDir("/tmp/");
  EXPECT_EQ(ProgramDir(), "/tmp/");
}

TEST(ProgramDir, ExecutableDirIsAbsolute) {
  std::string dir = ExecutableDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.front(), '/');
  EXPECT_EQ(dir.back(), '/');
}

}  // namespace plumo::platform
