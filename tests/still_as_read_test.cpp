// A flag set after sending a row must leave the row alone when it changed since it was
// read: Query::StillAsRead and the posts built on it, against a real server, for every
// kind of column a source row can have.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/batch.h"
#include "db/connection.h"
#include "db/query.h"
#include "tests/service_fixture.h"

namespace quendrel::db {
namespace {

using quendrel::testing::AdminConnection;

constexpr const char* kDatabase = "quendrel_asread";

class StillAsReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    quendrel::testing::RecreateDatabase(kDatabase);
    admin = std::make_unique<AdminConnection>(kDatabase);
    admin->Exec(
        "CREATE TABLE source (id INT NOT NULL PRIMARY KEY, name VARCHAR(20), "
        "code CHAR(5), legacy VARCHAR(20) CHARACTER SET latin1, price DECIMAL(15,2), "
        "weight DOUBLE, ratio FLOAT, born DATE, stamp DATETIME, note TEXT, photo MEDIUMBLOB, "
        "raw VARBINARY(10), flag CHAR(1) NOT NULL DEFAULT 'N') DEFAULT CHARSET=utf8mb4");
    admin->Exec(
        "INSERT INTO source VALUES (1, 'Ana', 'ab', 'Ação', 1.10, 0.1e0 + 0.2e0, 0.1, "
        "'2024-02-29', "
        "'2024-02-29 23:59:58', REPEAT('longo ', 2000), REPEAT(x'00ff10', 30000), x'0001', "
        "'N'), (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 'N')");
    quendrel::testing::PointAt(connection, kDatabase);
    connection.settings().multi_statements = true;
  }

  // Reads row `id`, lets `edit` change it, then sets its flag only while it holds what
  // was read; the rows the flag update matched.
  std::uint64_t FlagAfter(int id, const std::string& edit) {
    Query query(connection);
    query.SetSQL("select * from source where id = " + std::to_string(id));
    query.Open();
    if (!edit.empty()) admin->Exec(edit);
    return connection.Execute("update source set flag = 'S' where id = " + std::to_string(id) +
                              " and " + query.StillAsRead("source"));
  }

  std::unique_ptr<AdminConnection> admin;
  Connection connection;
};

TEST_F(StillAsReadTest, AnUnchangedRowIsStillAsRead) {
  EXPECT_EQ(FlagAfter(1, ""), 1U);
  EXPECT_EQ(FlagAfter(2, ""), 1U);
  // An edit that writes the same values changes nothing.
  admin->Exec("update source set flag = 'N'");
  EXPECT_EQ(FlagAfter(1, "update source set name = 'Ana', flag = 'N' where id = 1"), 1U);
  EXPECT_EQ(FlagAfter(2, "update source set name = NULL, flag = 'N' where id = 2"), 1U);
  EXPECT_EQ(admin->Value("select group_concat(flag order by id) from source"), "S,S");
}

TEST_F(StillAsReadTest, AnyChangeOfAValueLeavesTheFlag) {
  struct Case {
    int id;
    const char* change;
  } cases[] = {
      {1, "name = 'ANA'"},   // letter case only, under a case-blind collation
      {1, "name = 'Ana '"},  // a trailing blank
      {1, "name = NULL"},
      {1, "code = 'AB'"},
      {1, "legacy = 'Acao'"},
      {1, "price = 1.11"},
      {1, "weight = 0.3"},  // 0.1 + 0.2 is not 0.3
      {1, "ratio = 0.2"},
      {1, "born = '2024-03-01'"},
      {1, "stamp = '2024-02-29 23:59:59'"},
      {1, "note = CONCAT(note, '.')"},
      {1, "photo = CONCAT(LEFT(photo, 100), x'01', SUBSTRING(photo, 102))"},
      {1, "raw = x'000100'"},
      {2, "name = ''"},  // NULL to empty text
      {2, "price = 0"},
      {2, "note = ''"},
      {2, "photo = ''"},
  };
  for (const Case& c : cases) {
    admin->Exec("update source set flag = 'N'");
    EXPECT_EQ(FlagAfter(c.id, "update source set " + std::string(c.change) +
                                  " where id = " + std::to_string(c.id)),
              0U)
        << c.change;
    EXPECT_EQ(admin->Value("select flag from source where id = " + std::to_string(c.id)), "N")
        << c.change;
    SetUp();
  }
}

TEST_F(StillAsReadTest, OnlyTheNamedColumnsAreCompared) {
  Query query(connection);
  query.SetSQL("select * from source where id = 1");
  query.Open();
  admin->Exec("update source set note = 'other' where id = 1");
  const std::string name_only = query.StillAsRead("source", {"NAME"});
  EXPECT_EQ(connection.Execute("update source set flag = 'S' where id = 1 and " + name_only), 1U);
  EXPECT_THROW(query.StillAsRead("other_table"), Error);
}

TEST_F(StillAsReadTest, ColumnsThroughJoinsBelongToTheirOwnTable) {
  admin->Exec("CREATE TABLE parent (code CHAR(5) PRIMARY KEY, label VARCHAR(10))");
  admin->Exec("INSERT INTO parent VALUES ('ab', 'first')");
  Query query(connection);
  query.SetSQL(
      "select s.id, s.name as title, p.label, upper(s.name) as shout from source s "
      "join parent p on p.code = s.code");
  query.Open();
  admin->Exec("update parent set label = 'second'");
  // The parent changed, the source row did not; an expression belongs to no table.
  EXPECT_EQ(connection.Execute("update source set flag = 'S' where id = 1 and " +
                               query.StillAsRead("source")),
            1U);
  EXPECT_EQ(
      connection.Execute("update parent set label = 'x' where " + query.StillAsRead("parent")), 0U);
}

TEST_F(StillAsReadTest, PostOfARowChangedMeanwhileLeavesIt) {
  Query query(connection);
  query.SetSQL("select * from source order by id");
  query.Open();
  admin->Exec("update source set name = 'Bia' where id = 1");
  query.Edit();
  query.FieldByName("flag").SetString("S");
  EXPECT_FALSE(query.PostIfStillAsRead());
  EXPECT_EQ(query.State(), QueryState::kBrowse);
  EXPECT_EQ(query.FieldByName("flag").AsString(), "N");
  query.Next();
  query.Edit();
  query.FieldByName("flag").SetString("S");
  EXPECT_TRUE(query.PostIfStillAsRead());
  EXPECT_EQ(query.FieldByName("flag").AsString(), "S");
  EXPECT_EQ(admin->Value("select group_concat(flag order by id) from source"), "N,S");
}

TEST_F(StillAsReadTest, InABatchARowChangedMeanwhileIsNoFailure) {
  Query query(connection);
  query.SetSQL("select * from source order by id");
  query.Open();
  Batch batch(connection);
  for (int row = 0; row < 2; ++row) {
    query.Edit();
    query.FieldByName("flag").SetString("S");
    query.PostIfStillAsRead(batch, {"name", "flag"});
    query.Next();
  }
  admin->Exec("update source set name = 'Bia' where id = 1");
  const Batch::Outcome outcome = batch.Send();
  EXPECT_FALSE(outcome.error.has_value()) << outcome.error->what();
  EXPECT_EQ(outcome.done, 2U);
  EXPECT_EQ(admin->Value("select group_concat(flag order by id) from source"), "N,S");
  // A plain write that matches no row still fails the batch.
  batch.Add("update source set flag = 'S' where id = 9");
  EXPECT_TRUE(batch.Send().error.has_value());
}

}  // namespace
}  // namespace quendrel::db
