/*
 * Checks the value that carries a failed operation's path and cause, built either from an error
 * number or from a refusal in words, and how it reads as a bool, as a bare reason and as a full
 * message.
 */
#include "platform/failure.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/output_guard.h"

namespace plumo::platform {
namespace {

TEST(Failure, WordsThePathAndTheReason) {
  struct Case {
    Failure failure;
    bool failed;
    std::string reason;
    std::string text;
  };
  // An empty reason means no failure even when a path is given; an empty path drops the colon
  // prefix, so Text equals Reason.
  const Case cases[] = {
      {{}, false, "", ""},
      {Refusal("/d/out.txt", ""), false, "", ""},
      {FailureOf("/d/PLUMO.IDX", ENOSPC), true, "No space left on device", "/d/PLUMO.IDX: No space left on device"},
      {FailureOf("/d/out.txt", kNotRegularFile), true, "not a regular file", "/d/out.txt: not a regular file"},
      {Refusal("/d/PLUMO.IDX", "record 3: title out of order"), true, "record 3: title out of order",
       "/d/PLUMO.IDX: record 3: title out of order"},
      {Refusal("", "no step to undo"), true, "no step to undo", "no step to undo"},
      {FailureOf("", EACCES), true, "Permission denied", "Permission denied"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<bool>(c.failure), c.failed) << c.text;
    EXPECT_EQ(c.failure.Reason(), c.reason);
    EXPECT_EQ(c.failure.Text(), c.text);
  }
}

TEST(Failure, ACallThatFailedWithoutAnErrnoIsAnInputOutputError) {
  // With errno at 0 there is no cause to copy, so EIO stands in.
  errno = 0;
  const Failure f = FailureOf("/d/PLUMO.DRC");
  EXPECT_TRUE(f);
  EXPECT_EQ(f.error, EIO);
  errno = EROFS;
  EXPECT_EQ(FailureOf("/d/PLUMO.DRC").error, EROFS) << "errno as it is at the call";
}

}  // namespace
}  // namespace plumo::platform
