// What the service knows of the rows that wait, when their log rows are due and when they
// are tried again.
#include "sync/waiting_rows.h"

#include <gtest/gtest.h>

namespace quendrel::sync {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

TEST(WaitingRows, LogTextRoundTrip) {
  const Subject subjects[] = {
      {std::string(kUsuario), 50}, {std::string(kPedido), 7}, {std::string(kStatusDePedido), -3}};
  const Reason reasons[] = {{0, "Espera o usuario 50"}, {1062, "Recusado: x. y: 'z' (erro 5)"}};
  for (const Subject& subject : subjects) {
    for (const Reason& reason : reasons) {
      const std::string text = WaitingLogText(subject, reason);
      const auto row = ParseWaitingLogText(text);
      ASSERT_TRUE(row.has_value()) << text;
      EXPECT_EQ(row->subject, subject) << text;
      EXPECT_EQ(row->reason.error, reason.error) << text;
      EXPECT_EQ(row->reason.text, reason.text) << text;
    }
  }
  EXPECT_EQ(WaitingLogText({std::string(kStatusDePedido), 499}, {0, "Recusado: m"}),
            "AGUARDANDO STATUS DE pedido 499. Recusado: m");
  EXPECT_EQ(WaitingLogText({std::string(kPedido), 7}, {1062, "Recusado: m"}),
            "AGUARDANDO pedido 7 (erro 1062). Recusado: m");
  const char* not_waiting_rows[] = {"",
                                    "LOG CLIENTE: -1",
                                    "AGUARDANDO",
                                    "AGUARDANDO usuario 50",
                                    "AGUARDANDO usuario. x",
                                    "AGUARDANDO usuario x. y",
                                    "AGUARDANDO usuario 50 (erro x). y",
                                    "AGUARDANDO usuario 50 (erro 0). y",
                                    "AGUARDANDO usuario (erro 1062). y",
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
  // A message that names a value changing in every try (the ERP order just created) is the
  // same reason while its error number is.
  const Reason a1{1062, "Recusado: Duplicate entry '101'"};
  const Reason a2{1062, "Recusado: Duplicate entry '102'"};
  const Reason b{1406, "Recusado: Data too long"};
  const Reason user_waits{0, "Espera o usuario 50"};
  const Reason other_user_waits{0, "Espera o usuario 51"};
  const struct {
    minutes later;  // since the previous step
    Reason reason;
    bool due;
  } steps[] = {
      {minutes(0), a1, true},          {minutes(1), a2, false},
      {minutes(58), a1, false},        {minutes(1), a2, true},
      {minutes(5), b, true},           {minutes(5), a1, true},
      {minutes(59), a2, false},        {minutes(1), user_waits, true},
      {minutes(1), user_waits, false}, {minutes(1), other_user_waits, true},
  };
  int step = 0;
  for (const auto& s : steps) {
    now += s.later;
    rows.BeginStage(kUsuario);
    EXPECT_EQ(rows.Wait(user, s.reason, "v1"), s.due) << "step " << step;
    rows.EndStage(kUsuario);
    EXPECT_TRUE(rows.Waits(user)) << "step " << step;
    ++step;
  }
  EXPECT_EQ(rows.Count(), 1U);
  // Corrected on the store and refused again for the same error: said at once.
  now += minutes(1);
  EXPECT_TRUE(rows.Wait(user, a1, "v2"));
  EXPECT_FALSE(rows.Wait(user, a1, "v2"));
}

TEST_F(WaitingRowsTest, AWaitingRowIsTriedAgainWhenItChangesOrAfterAnHour) {
  const Reason refused{1406, "Recusado: Data too long"};
  const struct {
    const char* label;
    minutes later;    // since the last try
    const char* row;  // as read now; the last try read "v1"
    bool due;
  } cases[] = {
      {"unchanged, a minute later", minutes(1), "v1", false},
      {"unchanged, 59 minutes later", minutes(59), "v1", false},
      {"unchanged, an hour later", minutes(60), "v1", true},
      {"changed on the store", minutes(1), "v2", true},
  };
  for (const auto& c : cases) {
    WaitingRows fresh{[this] { return now; }};
    fresh.BeginStage(kPedido);
    EXPECT_TRUE(fresh.DueForTry(order, "v1")) << c.label << ": a row not waiting is tried";
    fresh.Wait(order, refused, "v1");
    fresh.EndStage(kPedido);

    const auto tried = now;
    now += c.later;
    fresh.BeginStage(kPedido);
    EXPECT_EQ(fresh.DueForTry(order, c.row), c.due) << c.label;
    fresh.EndStage(kPedido);
    if (!c.due) {
      EXPECT_TRUE(fresh.Waits(order)) << c.label << ": a row not tried keeps waiting";
    }
    now = tried;
  }
  // A restarted service, or a run of /ONCE, tries what an earlier run logged.
  rows.Remember(order, refused, minutes(1));
  EXPECT_TRUE(rows.DueForTry(order, "v1"));
}

TEST_F(WaitingRowsTest, ARowNotReportedInACompletedStageWaitsNoLonger) {
  rows.BeginStage(kUsuario);
  rows.Wait(user, {1406, "Recusado: a"});
  rows.EndStage(kUsuario);
  rows.BeginStage(kPedido);
  rows.Wait(order, {0, "Espera o usuario 50"});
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
  EXPECT_TRUE(rows.Wait(user, {1406, "Recusado: a"}));
}

TEST_F(WaitingRowsTest, RowsLoggedByAnEarlierRunWithinTheHourAreNotLoggedAgain) {
  const Reason a{1406, "Recusado: a"};
  const struct {
    const char* label;
    seconds age;
    Reason logged_reason;
    bool due;
  } cases[] = {
      {"same reason, 10 minutes ago", minutes(10), a, false},
      {"same error, another message, 10 minutes ago", minutes(10), {1406, "Recusado: a2"}, false},
      {"same reason, 61 minutes ago", minutes(61), a, true},
      {"another reason, 10 minutes ago", minutes(10), {1062, "Recusado: b"}, true},
  };
  for (const auto& c : cases) {
    WaitingRows fresh{[this] { return now; }};
    fresh.Remember(user, c.logged_reason, c.age);
    EXPECT_FALSE(fresh.Waits(user)) << c.label << ": remembered is not waiting";
    EXPECT_EQ(fresh.Count(), 0U) << c.label;
    EXPECT_EQ(fresh.Wait(user, a), c.due) << c.label;
    EXPECT_EQ(fresh.Count(), 1U) << c.label;
  }
  // Of several earlier rows, the latest counts.
  rows.Remember(user, a, minutes(50));
  rows.Remember(user, {1062, "Recusado: b"}, minutes(5));
  rows.Remember(user, a, minutes(40));
  EXPECT_FALSE(rows.Wait(user, {1062, "Recusado: b"}));
}

}  // namespace
}  // namespace quendrel::sync
