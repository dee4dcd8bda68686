/*
 * Checks that ExecutablePath gives the test program's own absolute, existing path, whose stem is
 * quendrel_tests, and that SystemShuttingDown reports false during a test run.
 */
#include "platform/system_state.h"

#include <gtest/gtest.h>

namespace quendrel::platform {
namespace {

TEST(SystemStateTest, TheTestProgramFindsItselfAndTheMachineIsNotShuttingDown) {
  const std::filesystem::path executable = ExecutablePath();
  EXPECT_TRUE(executable.is_absolute()) << executable;
  EXPECT_EQ(executable.stem(), "quendrel_tests");
  EXPECT_TRUE(std::filesystem::exists(executable)) << executable;
  EXPECT_FALSE(SystemShuttingDown());
}

}  // namespace
}  // namespace quendrel::platform
