// Start-up failures: the memory and display checks write their red texts and end with 0.
#include <gtest/gtest.h>

#include "app_harness.h"
#include "platform/red_message.h"

namespace plumo::e2e {
namespace {

TEST(StartupFailure, TooLittleMemory) {
  AppRun run;
  run.app->freeMemory = [] { return uint64_t{131071}; };
  EXPECT_EQ(run.app->Run(), 0);
  EXPECT_EQ(run.Messages(), platform::RedText("Plumo requires at least 384 kb free memory.\n"
                                              "\npress any key") +
                                "\n");
  EXPECT_EQ(run.desktop().topWindow, nullptr);
  EXPECT_EQ(run.app->passes, 0u);
}

TEST(StartupFailure, JustEnoughMemoryStarts) {
  AppRun run;
  run.app->freeMemory = [] { return uint64_t{131072}; };
  EXPECT_EQ(run.app->Run(), 0);
  EXPECT_EQ(run.Messages(), "");
  EXPECT_GT(run.app->passes, 0u);
}

TEST(StartupFailure, NoDisplayIsNoSvga) {
  AppRun run(/*noMouse=*/false, /*noDisplay=*/true);
  EXPECT_EQ(run.app->Run(), 0);
  EXPECT_EQ(run.Messages(),
            platform::RedText("Plumo requires a SVGA video system with at least 512 kb memory.\n"
                              "\n  found no SVGA  press any key") +
                "\n");
  EXPECT_EQ(run.app->kit().GetMode(), kit::kTextMode);  // the saved mode is back
  EXPECT_EQ(run.app->passes, 0u);
}

}  // namespace
}  // namespace plumo::e2e
