// SendInBatches on its own: a source table in the ERP database, a target table in the
// store with a unique key, rows that repeat a key, and a write the store refuses.
#include "sync/batches.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/service_fixture.h"

namespace quendrel::testing {
namespace {

class SendInBatchesTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    service->con_externo.settings().multi_statements = true;
    source_query = std::make_unique<db::Query>(service->con);
    target_query = std::make_unique<db::Query>(service->con_externo);
    Load();
  }

  // The two tables as they start.
  void Load() {
    service->con_externo.Disconnect();
    erp().Exec("DROP TABLE IF EXISTS fonte");
    store().Exec("DROP TABLE IF EXISTS alvo");
    erp().Exec(
        "CREATE TABLE fonte (id INT PRIMARY KEY, k INT NOT NULL, v VARCHAR(40)); "
        "INSERT INTO fonte VALUES (1, 10, 'a'), (2, 20, 'b'), (3, 10, 'c'), (4, 30, 'd'), "
        "(5, 40, 'e'), (6, 50, 'f'), (7, 20, 'g')");
    store().Exec(
        "CREATE TABLE alvo (id INT AUTO_INCREMENT PRIMARY KEY, k INT NOT NULL UNIQUE, "
        "v VARCHAR(8) CHECK (v <> 'refused'), marca CHAR(1) NOT NULL DEFAULT 'x'); "
        "INSERT INTO alvo (k, v) VALUES (40, 'old'), (99, 'other')");
  }

  void TearDown() override {
    source_query.reset();
    target_query.reset();
    ServiceTest::TearDown();
  }

  // Sends every source row, recording the rows whose after-step ran; what escaped.
  // `waiting` receives the rows the store refused, when the stage lets them wait.
  std::string Send(std::size_t rows_per_batch, std::vector<std::string>& finished,
                   std::vector<std::string>* waiting = nullptr) {
    db::Query& source = *source_query;
    db::Query& target = *target_query;
    source.SetSQL("select id, k, v from fonte order by id");
    source.Open();
    try {
      sync::SendInBatches(
          {.source = source,
           .target = target,
           .key = [&] { return sync::Key{source.FieldByName("k").AsInteger()}; },
           .key_columns = {"k"},
           .read =
               [](const std::vector<sync::Key>& keys) {
                 return "select * from alvo where k " + sync::FirstColumnMatches(keys);
               },
           .fill =
               [&] {
                 if (source.FieldByName("id").AsInteger() == fill_fails_at) {
                   throw db::Error("the row cannot be filled");
                 }
                 target.FieldByName("k").Assign(source.FieldByName("k"));
                 target.FieldByName("v").Assign(source.FieldByName("v"));
               },
           .after = [&] { finished.push_back(source.FieldByName("id").AsString()); },
           .refused = waiting == nullptr ? std::function<bool(const std::exception&)>()
                                         : [&](const std::exception&) {
                                             waiting->push_back(source.FieldByName("id").AsString());
                                             return true;
                                           }},
          rows_per_batch);
    } catch (const std::exception& e) {
      return source.FieldByName("id").AsString() + ": " + e.what();
    }
    return "";
  }

  std::string Store() {
    return store().Value("select group_concat(k, '=', v, marca order by k) from alvo");
  }

  // Bound in SetUp, once the service object exists.
  std::unique_ptr<db::Query> source_query, target_query;
  int fill_fails_at = 0;
};

TEST_F(SendInBatchesTest, EveryBatchSizeEndsAsRowByRow) {
  for (const std::size_t rows : {1U, 2U, 3U, 500U}) {
    const std::string label = "rows per batch " + std::to_string(rows);
    Load();
    std::vector<std::string> finished;
    const auto before = service->con_externo.statements_sent();
    EXPECT_EQ(Send(rows, finished), "") << label;
    // A repeated key reads what the earlier row wrote: the last value wins.
    EXPECT_EQ(Store(), "10=cx,20=gx,30=dx,40=ex,50=fx,99=otherx") << label;
    EXPECT_EQ(finished, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7"})) << label;
    const auto trips = service->con_externo.statements_sent() - before;
    if (rows == 1) {
      // The table's shape, read once for good, then a read and a write per row.
      EXPECT_EQ(trips, 15U) << label;
    } else if (rows == 500) {
      // The session's packet limit, then a read and a write per batch: the first batch
      // ends before row 3, whose key it holds already.
      EXPECT_EQ(trips, 5U) << label;
    }
  }
}

TEST_F(SendInBatchesTest, RefusedWriteStopsAtItsRow) {
  for (const std::size_t rows : {1U, 3U, 500U}) {
    const std::string label = "rows per batch " + std::to_string(rows);
    Load();
    erp().Exec("UPDATE fonte SET v = 'refused' WHERE id = 4");
    std::vector<std::string> finished;
    const std::string error = Send(rows, finished);
    EXPECT_EQ(error.substr(0, 14), "4: CONSTRAINT ") << label << ": " << error;
    EXPECT_EQ(Store(), "10=cx,20=bx,40=oldx,99=otherx") << label;
    EXPECT_EQ(finished, (std::vector<std::string>{"1", "2", "3"})) << label;
  }
}

TEST_F(SendInBatchesTest, ARefusedRowWaitsAndTheRowsAfterItGoOn) {
  for (const std::size_t rows : {1U, 3U, 500U}) {
    const std::string label = "rows per batch " + std::to_string(rows);
    Load();
    erp().Exec("UPDATE fonte SET v = 'refused' WHERE id = 4");
    fill_fails_at = 6;
    std::vector<std::string> finished, waiting;
    EXPECT_EQ(Send(rows, finished, &waiting), "") << label;
    EXPECT_EQ(waiting, (std::vector<std::string>{"4", "6"})) << label;
    EXPECT_EQ(finished, (std::vector<std::string>{"1", "2", "3", "5", "7"})) << label;
    EXPECT_EQ(Store(), "10=cx,20=gx,40=ex,99=otherx") << label;
  }
  fill_fails_at = 0;
}

TEST_F(SendInBatchesTest, FailureWhileFillingARowSendsTheRowsBeforeIt) {
  fill_fails_at = 5;
  std::vector<std::string> finished;
  EXPECT_EQ(Send(500, finished), "5: the row cannot be filled");
  EXPECT_EQ(finished, (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(Store(), "10=cx,20=bx,30=dx,40=oldx,99=otherx");
}

}  // namespace
}  // namespace quendrel::testing
