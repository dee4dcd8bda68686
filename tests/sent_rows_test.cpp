// A send stage's flag holds only while its query, read again, yields exactly the rows
// sent: sync::FlagIfStillAsSent against a real server, for edits of every table a sent
// row took values from.
#include "sync/sent_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/connection.h"
#include "db/query.h"
#include "tests/service_fixture.h"

namespace quendrel::sync {
namespace {

using quendrel::testing::AdminConnection;

// A database of its own, apart from the three that the service fixture recreates, so this test
// needs no scenario data.
constexpr const char* kDatabase = "quendrel_sentrows";
// One row per price joined to its item, ending in a blank so that a where clause can follow. The
// data gives item 1 two rows, item 2 two rows and item 3 one row, five in all.
constexpr const char* kRows =
    "select i.id, i.name, p.brand, p.value from item i join price p on p.item = i.id ";

class SentRowsTest : public ::testing::Test {
 protected:
  // Called at the start of each case: every edit is committed, so each case needs fresh data.
  void Recreate() {
    quendrel::testing::RecreateDatabase(kDatabase);
    admin = std::make_unique<AdminConnection>(kDatabase);
    // Item 2 has an empty name, a NULL price and a zero price, so the cases can check that empty
    // text differs from NULL and NULL differs from zero.
    admin->Exec(
        "CREATE TABLE item (id INT NOT NULL PRIMARY KEY, name VARCHAR(20), "
        "flag CHAR(1) NOT NULL DEFAULT 'N');"
        "CREATE TABLE price (item INT NOT NULL, brand INT NOT NULL, value DECIMAL(10,2), "
        "PRIMARY KEY (item, brand));"
        "INSERT INTO item (id, name) VALUES (1, 'A'), (2, ''), (3, 'C');"
        "INSERT INTO price VALUES (1, 1, 1.50), (1, 2, 2.50), (2, 1, NULL), (2, 2, 0), "
        "(3, 1, 9)");
    quendrel::testing::PointAt(connection, kDatabase);
  }

  std::unique_ptr<AdminConnection> admin;
  db::Connection connection;
};

TEST_F(SentRowsTest, FlagsHoldOnlyWhileTheRowsReadAgainAreTheRowsSent) {
  struct Case {
    const char* what;
    const char* edit;        // committed between the send and the flag
    const char* read_order;  // of the query read again
    bool flagged;
  };
  const Case cases[] = {
      {"nothing changed", "", "order by i.id, p.brand", true},
      {"nothing changed, read back in another order", "", "order by i.id desc, p.brand desc", true},
      {"a price of a sent row changed",
       "update price set value = 2.51 where item = 1 and brand = 2", "order by i.id, p.brand",
       false},
      {"the same change, read back in another order",
       "update price set value = 2.51 where item = 1 and brand = 2", "order by p.brand, i.id",
       false},
      {"a price row added", "insert into price values (2, 3, 1)", "order by i.id, p.brand", false},
      {"a price row gone", "delete from price where item = 1 and brand = 1",
       "order by i.id, p.brand", false},
      {"empty text became NULL", "update item set name = NULL where id = 2",
       "order by i.id, p.brand", false},
      {"NULL became zero", "update price set value = 0 where item = 2 and brand = 1",
       "order by i.id, p.brand", false},
      {"a row not sent changed", "update price set value = 10 where item = 3",
       "order by i.id, p.brand", true},
      {"a flagged row itself changed", "update item set name = 'B' where id = 2",
       "order by i.id, p.brand", false},
  };
  db::Query now(connection);  // kept from case to case, as a stage keeps it from batch to batch
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recreate();
    db::Query source(connection);
    // The source reads all five rows with the old values. An edit committed afterwards shows only
    // when the query is read again.
    source.SetSQL(std::string(kRows) + "where i.flag = 'N' order by i.id, p.brand");
    source.Open();
    ASSERT_EQ(source.RecordCount(), 5U);
    if (*c.edit) admin->Exec(c.edit);
    source.MoveTo(2);
    // Rows 0 to 3 of the source are the two prices of item 1 and the two of item 2, the same items
    // read_again selects. Item 3 stays out, so changing its price keeps the flag.
    const SentRows sent{.source = source,
                        .rows = {0, 1, 2, 3},
                        .read_again = std::string(kRows) + "where i.id in (1, 2) " + c.read_order};
    const bool flagged = FlagIfStillAsSent(
        now, "update item set flag = 'S' where id in (1, 2) and name <=> 'B' is not true", 2, sent);
    EXPECT_EQ(flagged, c.flagged);
    // Item 3 is never flagged, and a refused flag leaves all three items at N, so no partial
    // update survives.
    EXPECT_EQ(admin->Value("select group_concat(flag order by id) from item"),
              c.flagged ? "S,S,N" : "N,N,N");
    EXPECT_EQ(source.RecNo(), 2U) << "the source stays on its row";
  }
}

}  // namespace
}  // namespace quendrel::sync
