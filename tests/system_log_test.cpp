#include "platform/system_log.h"

#include <gtest/gtest.h>

#include <string>

namespace quendrel::platform {
namespace {

TEST(SystemLogTest, EchoesOnStderrOnlyWhenAsked) {
  struct Case {
    bool echo;
    const char* source;
    const char* message;
    const char* printed;
  };
  const Case cases[] = {
      {true, "quendrel", "test entry", "quendrel: test entry\n"},
      {true, "cadQuendrel", "test entry, 100%s", "cadQuendrel: test entry, 100%s\n"},
      {false, "quendrel", "test entry not echoed", ""},
  };
  for (const Case& c : cases) {
    SetSystemLogEcho(c.echo);
    testing::internal::CaptureStderr();
    WriteSystemLog(c.source, c.message);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed) << c.message;
  }
  SetSystemLogEcho(false);
}

}  // namespace
}  // namespace quendrel::platform
