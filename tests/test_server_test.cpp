/*
 * Checks that a plain admin connection reaches the test server over TCP, runs a query, and reports
 * utf8mb4 as the server's character set.
 */
#include "tests/test_server.h"

#include <gtest/gtest.h>

namespace quendrel::testing {
namespace {

TEST(TestServer, AnswersOverTcp) {
  AdminConnection admin;
  EXPECT_EQ(admin.Value("SELECT 1 + 1"), "2");
  EXPECT_EQ(admin.Value("SELECT @@character_set_server"), "utf8mb4");
}

}  // namespace
}  // namespace quendrel::testing
