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
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "service/host.h"
#include "tests/fault_proxy.h"
#include "tests/figures.h"
#include "tests/invariants.h"
#include "tests/scenario.h"
#include "tests/scenario_data.h"
#include "tests/service_process.h"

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

  // One /ONCE cycle with the store behind the proxy; its exit status. `extra` adds INI lines.
  int Cycle(int lote, const std::string& extra = "") {
    const std::string ini =
        WriteTestIni(dir_, extra + "LOTE=" + std::to_string(lote) +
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

// Seven ways the promises once broke at their edges, each a row: an edit to a value a
// product takes from another table, a store item edited while its order is imported, a
// store order mark refused in a batch, an ERP flag update failing in a batch, a trigger's
// SIGNAL refusing one customer, BIT bytes in a flag condition, and a refusal whose message
// names a value that changes in every try. Each runs with LOTE=1 and LOTE=7 through
// /ONCE; after its cycles both settings leave the same databases.
TEST_F(BatchModeTest, PromisesHoldAtTheirEdges) {
  struct Check {
    bool store;  // the server asked: the store's, else the ERP's
    std::string sql;
    std::string expected;
  };
  struct Case {
    std::string label;
    std::string erp, store, photos;  // arranged before the first cycle
    // Run once, on the server of its side, when the first store statement starting with
    // `at` is about to be sent in the first cycle.
    std::string at, erp_edit, store_edit;
    std::string between;  // on the ERP after the first cycle
    int cycles;
    std::vector<Check> checks;
  };
  const std::string erp_db = kErpDatabase, store_db = kStoreDatabase;
  const Case cases[] = {
      {"1. a brand renamed while its product is sent",
       "",
       "",
       "",
       "select *\nfrom produtos",
       "UPDATE `" + erp_db + "`.marca SET descricao = 'Importados Ltda' WHERE codigo = 5; " +
           "UPDATE `" + erp_db + "`.produto SET sincronizado = 'N' WHERE codigo = 10",
       "",
       "",
       2,
       {{true, "SELECT nomemarca FROM produtos WHERE codigo = 10 AND marca = 5", "Importados Ltda"},
        {false, "SELECT sincronizado FROM produto WHERE codigo = 10", "S"}}},
      {"2. store items edited while their orders are imported",
       "",
       "",
       "",
       "UPDATE `" + store_db + "`.`items_pedido`",
       "",
       "UPDATE `" + store_db + "`.items_pedido i JOIN `" + store_db +
           "`.pedido p ON p.codigo = i.pedido SET i.quantidade = i.quantidade + 1 WHERE "
           "p.sincronizado = 'N'",
       "",
       2,
       {{true, "SELECT COUNT(*) FROM pedido WHERE sincronizado = 'N'", "0"}}},
      {"3. the store refuses the mark of one order",
       "",
       "CREATE TRIGGER recusa_marca BEFORE UPDATE ON pedido FOR EACH ROW IF NEW.sincronizado = "
       "'S' AND OLD.sincronizado = 'N' AND OLD.codigo = 503 THEN SIGNAL SQLSTATE '45000' SET "
       "MESSAGE_TEXT = 'marca recusada'; END IF",
       "",
       "",
       "",
       "",
       "UPDATE items_pedido SET quantidade = 99 WHERE pedido = (SELECT codigo FROM pedido WHERE "
       "id_integracao = 504)",
       2,
       {{true, "SELECT GROUP_CONCAT(codigo) FROM pedido WHERE sincronizado = 'N'", "503"},
        {false,
         "SELECT COUNT(*) FROM items_pedido WHERE quantidade = 99 AND pedido = (SELECT codigo "
         "FROM pedido WHERE id_integracao = 504)",
         "1"},
        {false, "SELECT GROUP_CONCAT(descricao) FROM log_monitor WHERE descricao LIKE 'AGUARD%'",
         "AGUARDANDO pedido 503 (erro 1644). Recusado: marca recusada"}}},
      {"4. an ERP flag update fails once in the middle of the catalogue",
       "CREATE TABLE trava (ligada INT); INSERT INTO trava VALUES (1); CREATE TRIGGER "
       "recusa_flag BEFORE UPDATE ON produto FOR EACH ROW IF NEW.sincronizado = 'S' AND "
       "OLD.codigo = 1050 AND (SELECT ligada FROM trava) = 1 THEN SIGNAL SQLSTATE '45000' SET "
       "MYSQL_ERRNO = 1142, MESSAGE_TEXT = 'flag recusada'; END IF",
       "",
       "",
       "",
       "",
       "",
       "UPDATE trava SET ligada = 0",
       2,
       {{false, "SELECT COUNT(*) FROM produto WHERE sincronizado = 'N'", "0"}}},
      {"5. an ERP trigger refuses one customer",
       "CREATE TRIGGER recusa_cliente BEFORE INSERT ON cliente FOR EACH ROW IF NEW.razao = "
       "'RECUSADO' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'cliente recusado'; END IF",
       "INSERT INTO usuario (codigo, nome, tipo, cpf, sincronizado) VALUES (50, 'Recusado', 1, "
       "'99988877766', 'N')",
       "",
       "",
       "",
       "",
       "",
       1,
       {{true, "SELECT GROUP_CONCAT(codigo) FROM usuario WHERE sincronizado = 'N'", "50"},
        {true, "SELECT COUNT(*) FROM pedido WHERE sincronizado = 'N'", "0"},
        {false, "SELECT GROUP_CONCAT(descricao) FROM log_monitor WHERE descricao LIKE 'AGUARD%'",
         "AGUARDANDO usuario 50 (erro 1644). Recusado: cliente recusado"}}},
      {"6. BIT bytes of 0x80 and more in a store user and a photo",
       "",
       "ALTER TABLE usuario ADD marcas BIT(8) NOT NULL DEFAULT b'10000000'",
       "ALTER TABLE fotos ADD marcas BIT(8) NOT NULL DEFAULT b'11111111'",
       "",
       "",
       "",
       "",
       1,
       {{true, "SELECT COUNT(*) FROM usuario WHERE sincronizado = 'N'", "0"},
        {false,
         "SELECT COUNT(*) FROM log_monitor WHERE descricao LIKE 'ENVIANDO%' OR descricao LIKE "
         "'RECEBENDO%' OR descricao LIKE 'AGUARD%'",
         "0"}}},
      {"7. a refusal that names the ERP order just created",
       "ALTER TABLE items_pedido ADD UNIQUE KEY uma_por_obs (pedido, obs)",
       "INSERT INTO pedido (codigo, cliente, total, sincronizado) VALUES (600, 100, 20, 'N'); "
       "INSERT INTO items_pedido (pedido, produto, quantidade, valor, total, observacoes, "
       "sincronizado) VALUES (600, 10, 1, 10, 10, 'repetida', 'N'), (600, 11, 1, 10, 10, "
       "'repetida', 'N')",
       "",
       "",
       "",
       "",
       "",
       3,
       {{true, "SELECT GROUP_CONCAT(codigo) FROM pedido WHERE sincronizado = 'N'", "600"},
        {false, "SELECT COUNT(*) FROM log_monitor WHERE descricao LIKE 'AGUARDANDO pedido 600 %'",
         "1"}}},
  };
  AdminConnection erp_editor(TestServer(), "");
  AdminConnection store_editor(StoreServer(), "");
  for (const Case& c : cases) {
    std::map<int, std::map<std::string, std::vector<std::string>>> outcomes;
    for (const int lote : {1, 7}) {
      const std::string label = c.label + ", LOTE=" + std::to_string(lote);
      // Fresh databases: a case changes their tables.
      TearDown();
      SetUp();
      Restart();
      if (!c.erp.empty()) erp().Exec(c.erp);
      if (!c.store.empty()) store().Exec(c.store);
      if (!c.photos.empty()) photos().Exec(c.photos);
      bool edited = false;
      if (!c.at.empty()) {
        proxy_->SetStatementHook([&](std::uint64_t, const std::string& text) {
          if (edited || text.rfind(c.at, 0) != 0) return;
          edited = true;
          if (!c.erp_edit.empty()) erp_editor.Exec(c.erp_edit);
          if (!c.store_edit.empty()) store_editor.Exec(c.store_edit);
        });
      }
      for (int cycle = 1; cycle <= c.cycles; ++cycle) {
        const int status = Cycle(lote);
        EXPECT_NE(status, -1) << label << ", cycle " << cycle;
        if (cycle == 1) {
          proxy_->SetStatementHook(nullptr);
          if (!c.between.empty()) erp().Exec(c.between);
        }
      }
      EXPECT_EQ(edited, !c.at.empty()) << label << ": the edit was made";
      for (const Check& check : c.checks) {
        EXPECT_EQ((check.store ? store() : erp()).Value(check.sql), check.expected)
            << label << ": " << check.sql;
      }
      outcomes[lote] = Contents();
    }
    for (const auto& [table, rows] : outcomes[1]) {
      EXPECT_TRUE(outcomes[7].at(table) == rows) << c.label << ": LOTE=7 ends as LOTE=1: " << table
                                                 << Difference(outcomes[7].at(table), rows);
    }
  }
}

// The store far enough away that the catalogue's time runs out in the product stage, twice:
// the orders still arrive in the first cycle, the catalogue completes in the cycles after
// it, and the databases end as one uncut cycle leaves them (the settings' cycle counter and the
// event log aside, which count cycles).
TEST_F(BatchModeTest, OrdersArriveWhileTheCatalogueTimeCutsItShort) {
  const auto comparable = [this] {
    auto contents = Contents();
    contents.erase(std::string(kErpDatabase) + ".log_monitor");
    contents.erase(std::string(kStoreDatabase) + ".parametros");
    return contents;
  };
  const std::string pending_catalogue =
      "SELECT (SELECT COUNT(*) FROM quendrel_erp.produto WHERE sincronizado = 'N') + (SELECT "
      "COUNT(*) FROM quendrel_erp.items_tabela WHERE sincronizado = 'N') + (SELECT COUNT(*) FROM "
      "quendrel_erp.bairro WHERE sincronizado = 'N') + (SELECT COUNT(*) FROM fotos.fotos WHERE "
      "sincronizado = 'N')";
  const std::string orders_pending = "SELECT COUNT(*) FROM pedido WHERE sincronizado = 'N'";
  Restart();
  ASSERT_EQ(Cycle(1, "TEMPOLIMITE_CATALOGO=0\n"), service::kExitOk)
      << ReadFile(dir_ + "/output.txt");
  const auto uncut = comparable();
  const std::string orders_left = store().Value(orders_pending);
  // The scenario's rows that never travel (refused by the store) stay pending either way.
  const std::string catalogue_left = admin_->internal.Value(pending_catalogue);

  struct Case {
    int lote;
    int delay_ms;  // per statement, enough for a one-second catalogue time to run out
  } cases[] = {{1, 10}, {7, 40}};
  std::string figures;
  for (const Case& c : cases) {
    const std::string label = "LOTE=" + std::to_string(c.lote);
    Restart();
    const std::string photos =
        admin_->internal.Value("SELECT COUNT(*) FROM fotos.fotos WHERE sincronizado = 'N'");
    proxy_->SetDelay(std::chrono::milliseconds(c.delay_ms));
    const std::string metrics = dir_ + "/quendrel.prom";
    ASSERT_EQ(Cycle(c.lote, "TEMPOLIMITE_CATALOGO=1\nMETRICAS=" + metrics + "\n"), service::kExitOk)
        << label << ": " << ReadFile(dir_ + "/output.txt");
    EXPECT_EQ(store().Value(orders_pending), orders_left) << label << ": the orders arrived";
    // What was carried shows in the metrics and in /STATUS.
    EXPECT_TRUE(std::regex_search(
        ReadFile(metrics), std::regex("\nquendrel_rows_carried\\{stage=\"products\"\\} [1-9]")))
        << label << ": " << ReadFile(metrics);
    EXPECT_EQ(RunService({"/STATUS", "/CONFIG", dir_ + "/MONITOR.INI"}, dir_ + "/output.txt", 60),
              0);
    EXPECT_TRUE(std::regex_search(
        ReadFile(dir_ + "/output.txt"),
        std::regex("products: ERP produto rows flagged N: [1-9][0-9]*, carried to the next cycle")))
        << label << ": " << ReadFile(dir_ + "/output.txt");
    EXPECT_NE(admin_->internal.Value(pending_catalogue), catalogue_left)
        << label << ": the time ran out";
    EXPECT_EQ(erp().Value("SELECT COUNT(*) FROM log_monitor WHERE descricao LIKE 'CATALOGO "
                          "ADIADO: % linhas de products ficam para o proximo ciclo%'"),
              "1")
        << label;
    // The photos' time was up before their stage began: all of them wait, counted.
    EXPECT_EQ(erp().Value("SELECT COUNT(*) FROM log_monitor WHERE descricao LIKE 'CATALOGO "
                          "ADIADO: " +
                          photos + " linhas de photos %'"),
              "1")
        << label;
    // A second cut, where the product pass starts at the first product the first cut
    // left; then the store comes near and the rest travels.
    ASSERT_EQ(Cycle(c.lote, "TEMPOLIMITE_CATALOGO=1\n"), service::kExitOk)
        << label << ": " << ReadFile(dir_ + "/output.txt");
    EXPECT_EQ(erp().Value("SELECT COUNT(*) FROM log_monitor WHERE descricao LIKE 'CATALOGO "
                          "ADIADO: % linhas de products %'"),
              "2")
        << label;
    proxy_->SetDelay(std::chrono::microseconds(0));
    int cycles = 2;
    for (; cycles < 10 && admin_->internal.Value(pending_catalogue) != catalogue_left; ++cycles) {
      ASSERT_EQ(Cycle(c.lote, "TEMPOLIMITE_CATALOGO=1\n"), service::kExitOk)
          << label << ": " << ReadFile(dir_ + "/output.txt");
    }
    ASSERT_EQ(admin_->internal.Value(pending_catalogue), catalogue_left)
        << label << ": after 10 cycles";
    const auto cut = comparable();
    for (const auto& [table, rows] : uncut) {
      EXPECT_TRUE(cut.at(table) == rows)
          << label << " in " << cycles << " cycles: " << table << Difference(cut.at(table), rows);
    }
    figures += (figures.empty() ? "" : "\n") + std::string("catalogue cut: ") + label +
               ", the orders in the first cycle, the catalogue whole after " +
               std::to_string(cycles) + " cycles";
  }
  WriteFigures("catalogue_cut", figures);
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
    const std::string batch =
        "LOTE=" + std::to_string(c.lote > 1 ? c.lote : sync::kLotePadrao) + " brings it";
    EXPECT_NE(output.find(batch), std::string::npos) << label << ": " << output;
    EXPECT_EQ(output.find("remove the LOTE line from MONITOR.INI") != std::string::npos, c.suggests)
        << label << ": " << output;
  }
  proxy_->SetDelay(std::chrono::microseconds(0));
}

}  // namespace
}  // namespace quendrel::testing
