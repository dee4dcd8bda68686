// Batch mode (LOTE above 1) against row by row: from the same start, one cycle leaves
// the three databases the same, row for row, and a store write refused in the middle of a
// batch stops the stage where row by row stops it. The store is reached through the
// fault proxy, which counts its round trips.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "service/host.h"
#include "tests/fault_proxy.h"
#include "tests/invariants.h"
#include "tests/scenario.h"

namespace quendrel::testing {
namespace {

// Columns stamped with the time of the run.
bool StampedWithTheTime(const std::string& table, const std::string& column) {
  return column == "ultima_atualizacao" ||
         (table == "log_monitor" && (column == "data" || column == "hora"));
}

// The rows of `table` in one outcome and not in the other, for a failure message.
std::string Difference(const std::vector<std::string>& batched,
                       const std::vector<std::string>& row_by_row) {
  std::string text;
  for (const auto& [rows, other, side] : {std::tuple{&batched, &row_by_row, "only batched: "},
                                          std::tuple{&row_by_row, &batched, "only row by row: "}}) {
    for (const std::string& row : *rows) {
      if (std::find(other->begin(), other->end(), row) == other->end()) {
        text += std::string("\n  ") + side + row.substr(0, 400);
      }
    }
  }
  return text;
}

class BatchModeTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    dir_ = (std::filesystem::temp_directory_path() / ("quendrel-batch-" + std::to_string(getpid())))
               .string();
    admin_ = std::make_unique<AdminConnections>();
    data_ = std::make_unique<ScenarioData>(*admin_, true, "batch");
    proxy_ = std::make_unique<FaultProxy>(StoreServer().port);
  }
  void TearDown() override {
    proxy_.reset();
    std::filesystem::remove_all(dir_);
    ServiceTest::TearDown();
  }

  // Each server with the test databases it holds.
  std::vector<std::pair<AdminConnection*, std::string>> Servers() {
    return {{&admin_->internal, std::string("'") + kErpDatabase + "', '" + kPhotoDatabase + "'"},
            {&admin_->store, std::string("'") + kStoreDatabase + "'"}};
  }

  // Back to the scenario, with the generated keys starting where they started before.
  void Restart() {
    for (const auto& [server, databases] : Servers()) {
      for (const auto& table :
           server->Rows("SELECT TABLE_SCHEMA, TABLE_NAME FROM information_schema.TABLES WHERE "
                        "AUTO_INCREMENT IS NOT NULL AND TABLE_SCHEMA IN (" +
                        databases + ")")) {
        const std::string name = "`" + table[0] + "`.`" + table[1] + "`";
        server->Exec("DELETE FROM " + name + "; ALTER TABLE " + name + " AUTO_INCREMENT = 1");
      }
    }
    data_->Reset();
    proxy_->Reset();
  }

  // One /ONCE cycle with the store behind the proxy; its exit status.
  int Cycle(int lote) {
    const std::string ini =
        WriteTestIni(dir_, "LOTE=" + std::to_string(lote) +
                               "\nHOST=127.0.0.1\nPORTA=" + std::to_string(proxy_->port()) + "\n");
    return RunService({"/ONCE", "/CONFIG", ini}, dir_ + "/output.txt", 120);
  }

  // Every row of the three databases, table by table, in a fixed order, without the
  // columns stamped with the time.
  std::map<std::string, std::vector<std::string>> Contents() {
    std::map<std::string, std::vector<std::string>> contents;
    for (const auto& [server, databases] : Servers()) {
      for (const auto& table :
           server->Rows("SELECT TABLE_SCHEMA, TABLE_NAME FROM information_schema.TABLES WHERE "
                        "TABLE_SCHEMA IN (" +
                        databases + ")")) {
        std::string columns;
        for (const auto& column : server->Rows(
                 "SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA "
                 "= '" +
                 table[0] + "' AND TABLE_NAME = '" + table[1] + "' ORDER BY ORDINAL_POSITION")) {
          if (StampedWithTheTime(table[1], column[0])) continue;
          columns += (columns.empty() ? "" : ", ") + ("HEX(`" + column[0] + "`)");
        }
        std::vector<std::string>& rows = contents[table[0] + "." + table[1]];
        for (const auto& row : server->Rows("SELECT CONCAT_WS('|', " + columns + ") FROM `" +
                                            table[0] + "`.`" + table[1] + "` ORDER BY 1")) {
          rows.push_back(row[0]);
        }
      }
    }
    return contents;
  }

  std::string dir_;
  std::unique_ptr<AdminConnections> admin_;
  std::unique_ptr<ScenarioData> data_;
  std::unique_ptr<FaultProxy> proxy_;
};

TEST_F(BatchModeTest, OneCycleEndsAsRowByRow) {
  Restart();
  ASSERT_EQ(Cycle(1), service::kExitOk) << ReadFile(dir_ + "/output.txt");
  const auto row_by_row = Contents();
  const std::uint64_t row_by_row_trips = proxy_->statements();
  ASSERT_GT(row_by_row.at(std::string(kStoreDatabase) + ".produtos").size(), 200U);

  for (const int lote : {500, 7}) {
    const std::string label = "LOTE=" + std::to_string(lote);
    Restart();
    ASSERT_EQ(Cycle(lote), service::kExitOk) << label << ": " << ReadFile(dir_ + "/output.txt");
    const auto batched = Contents();
    for (const auto& [table, rows] : row_by_row) {
      EXPECT_TRUE(batched.at(table) == rows)
          << label << ": " << table << Difference(batched.at(table), rows);
    }
    // Batches travel in far fewer round trips to the store; the order import still reads
    // the items of each order on its own.
    EXPECT_LT(proxy_->statements() * (lote == 7 ? 2 : 3), row_by_row_trips)
        << label << ": " << proxy_->statements() << " round trips, row by row " << row_by_row_trips;
  }
}

// A store trigger refuses one product; the write of that row fails in the middle of its
// batch.
TEST_F(BatchModeTest, RefusedWriteStopsTheStageAtItsRow) {
  admin_->store.Exec(
      std::string("CREATE TRIGGER `") + kStoreDatabase + "`.refuse_product BEFORE INSERT ON `" +
      kStoreDatabase +
      "`.produtos FOR EACH ROW BEGIN IF NEW.codigo = 1100 THEN SIGNAL SQLSTATE '45000' "
      "SET MESSAGE_TEXT = 'product refused by the store'; END IF; END");
  std::map<int, std::map<std::string, std::vector<std::string>>> outcomes;
  for (const int lote : {1, 500, 7}) {
    const std::string label = "LOTE=" + std::to_string(lote);
    Restart();
    EXPECT_EQ(Cycle(lote), service::kExitCycleFailed) << label;
    EXPECT_EQ(erp().Value("SELECT GROUP_CONCAT(descricao) FROM log_monitor WHERE descricao LIKE "
                          "'ENVIANDO%'"),
              "ENVIANDO TABELA PRODUTO 1100. Erro: product refused by the store")
        << label;
    // The products before it are in the store and flagged, those from it on are not.
    EXPECT_EQ(store().Count("SELECT COUNT(*) FROM produtos WHERE codigo BETWEEN 1000 AND 1099"),
              100)
        << label;
    EXPECT_EQ(store().Count("SELECT COUNT(*) FROM produtos WHERE codigo >= 1100"), 0) << label;
    EXPECT_EQ(erp().Count("SELECT COUNT(*) FROM produto WHERE codigo BETWEEN 1000 AND 1099 AND "
                          "sincronizado = 'S'"),
              100)
        << label;
    EXPECT_EQ(erp().Count("SELECT COUNT(*) FROM produto WHERE codigo >= 1100 AND sincronizado = "
                          "'S'"),
              0)
        << label;
    outcomes[lote] = Contents();
  }
  for (const int lote : {500, 7}) {
    for (const auto& [table, rows] : outcomes[1]) {
      EXPECT_TRUE(outcomes[lote].at(table) == rows)
          << "LOTE=" << lote << ": " << table << Difference(outcomes[lote].at(table), rows);
    }
  }
}

// /CHECK measures the round trip to the store and says what it costs a row; a far store
// without batches gets the key suggested.
TEST_F(BatchModeTest, CheckReportsTheStoresDistance) {
  struct Case {
    int delay_ms;
    int lote;
    bool suggests;
  } cases[] = {{0, 1, false}, {25, 1, true}, {25, 200, false}};
  for (const Case& c : cases) {
    const std::string label =
        "delay " + std::to_string(c.delay_ms) + " ms, LOTE=" + std::to_string(c.lote);
    proxy_->SetDelay(std::chrono::milliseconds(c.delay_ms));
    const std::string ini =
        WriteTestIni(dir_, "LOTE=" + std::to_string(c.lote) +
                               "\nHOST=127.0.0.1\nPORTA=" + std::to_string(proxy_->port()) + "\n");
    EXPECT_EQ(RunService({"/CHECK", "/CONFIG", ini}, dir_ + "/output.txt", 60), 0) << label;
    const std::string output = ReadFile(dir_ + "/output.txt");
    const auto line = output.find("store: round trip ");
    ASSERT_NE(line, std::string::npos) << label << ": " << output;
    const double round_trip = std::stod(output.substr(line + 18));
    EXPECT_GE(round_trip, c.delay_ms) << label << ": " << output;
    EXPECT_LT(round_trip, c.delay_ms + 20) << label << ": " << output;
    const std::string batch = "LOTE=" + std::to_string(c.lote > 1 ? c.lote : 500) + " brings it";
    EXPECT_NE(output.find(batch), std::string::npos) << label << ": " << output;
    EXPECT_EQ(output.find("set LOTE=500 in MONITOR.INI") != std::string::npos, c.suggests)
        << label << ": " << output;
  }
  proxy_->SetDelay(std::chrono::microseconds(0));
}

}  // namespace
}  // namespace quendrel::testing
