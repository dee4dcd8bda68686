// What the service knows of the rows that wait, and when their log rows are due.
#include "sync/waiting_rows.h"

#include <gtest/gtest.h>

namespace quendrel::sync {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

TEST(WaitingRows, LogTextRoundTrip) {
  const Subject subjects[] = {
      {std::string(kUsuario), 50}, {std::string(kPedido), 7}, {std::string(kStatusPedido), -3}};
  for (const Subject& subject : subjects) {
    const std::string text = WaitingLogText(subject, "Recusado: x. y: 'z'");
    const auto row = ParseWaitingLogText(text);
    ASSERT_TRUE(row.has_value()) << text;
    EXPECT_EQ(row->subject, subject) << text;
    EXPECT_EQ(row->reason, "Recusado: x. y: 'z'") << text;
  }
  EXPECT_EQ(WaitingLogText({std::string(kStatusPedido), 499}, "Recusado: m"),
            "AGUARDANDO STATUS DE pedido 499. Recusado: m");
  const char* not_waiting_rows[] = {"",
                                    "LOG CLIENTE: -1",
                                    "AGUARDANDO",
                                    "AGUARDANDO usuario 50",
                                    "AGUARDANDO usuario. x",
                                    "AGUARDANDO usuario x. y",
                                    "aguardando usuario 50. y",
                                    "RECEBENDO pedido erro: AGUARDANDO usuario 50. y"};
  for (const char* text : not_waiting_rows) {
    EXPECT_FALSE(ParseWaitingLogText(text).has_value()) << text;
  }
}

class WaitingRowsTest : public ::testing::Test {
 protected:
  WaitingRows::Clock::time_point now{hours(1000)};
  WaitingRows rows{[this] { return now; }};
  const Subject user{std::string(kUsuario), 50};
  const Subject order{std::string(kPedido), 600};
};

TEST_F(WaitingRowsTest, LoggedOnceThenHourlyAndAtOnceWhenTheReasonChanges) {
  const struct {
    minutes later;  // since the previous step
    const char* reason;
    bool due;
  } steps[] = {
      {minutes(0), "Recusado: a", true},   {minutes(1), "Recusado: a", false},
      {minutes(58), "Recusado: a", false}, {minutes(1), "Recusado: a", true},
      {minutes(5), "Recusado: b", true},   {minutes(5), "Recusado: a", true},
      {minutes(59), "Recusado: a", false},
  };
  int step = 0;
  for (const auto& s : steps) {
    now += s.later;
    rows.BeginStage(kUsuario);
    EXPECT_EQ(rows.Wait(user, s.reason), s.due) << "step " << step;
    rows.EndStage(kUsuario);
    EXPECT_TRUE(rows.Waits(user)) << "step " << step;
    ++step;
  }
  EXPECT_EQ(rows.Count(), 1U);
}

TEST_F(WaitingRowsTest, ARowNotReportedInACompletedStageWaitsNoLonger) {
  rows.BeginStage(kUsuario);
  rows.Wait(user, "Recusado: a");
  rows.EndStage(kUsuario);
  rows.BeginStage(kPedido);
  rows.Wait(order, "Espera o usuario 50");
  rows.EndStage(kPedido);
  EXPECT_EQ(rows.Count(), 2U);

  // A stage that did not finish leaves its rows as they were.
  rows.BeginStage(kUsuario);
  EXPECT_TRUE(rows.Waits(user));
  // The user travelled: the customer stage ended without it.
  rows.EndStage(kUsuario);
  EXPECT_FALSE(rows.Waits(user));
  EXPECT_TRUE(rows.Waits(order));
  EXPECT_EQ(rows.Count(), 1U);
  // Refused again later, it is a new wait and logged at once.
  rows.BeginStage(kUsuario);
  EXPECT_TRUE(rows.Wait(user, "Recusado: a"));
}

TEST_F(WaitingRowsTest, RowsLoggedByAnEarlierRunWithinTheHourAreNotLoggedAgain) {
  const struct {
    const char* label;
    seconds age;
    const char* logged_reason;
    bool due;
  } cases[] = {
      {"same reason, 10 minutes ago", minutes(10), "Recusado: a", false},
      {"same reason, 61 minutes ago", minutes(61), "Recusado: a", true},
      {"another reason, 10 minutes ago", minutes(10), "Recusado: b", true},
  };
  for (const auto& c : cases) {
    WaitingRows fresh{[this] { return now; }};
    fresh.Remember(user, c.logged_reason, c.age);
    EXPECT_FALSE(fresh.Waits(user)) << c.label << ": remembered is not waiting";
    EXPECT_EQ(fresh.Count(), 0U) << c.label;
    EXPECT_EQ(fresh.Wait(user, "Recusado: a"), c.due) << c.label;
    EXPECT_EQ(fresh.Count(), 1U) << c.label;
  }
  // Of several earlier rows, the latest counts.
  rows.Remember(user, "Recusado: a", minutes(50));
  rows.Remember(user, "Recusado: b", minutes(5));
  rows.Remember(user, "Recusado: a", minutes(40));
  EXPECT_FALSE(rows.Wait(user, "Recusado: b"));
}

}  // namespace
}  // namespace quendrel::sync
