// A fault at every statement of a cycle. The real executable runs one cycle (/ONCE)
// against the reference scenario through FaultProxy (tests/fault_proxy.h, which says
// why a proxy and not a seam in db/), and the proxy fails the k-th statement of the
// cycle, for every k, in both modes: the statement never reaches the server, or it
// takes effect and its answer is lost. Clean cycles, straight to the server, then run
// until nothing is pending, and the invariants of tests/invariants.h must hold: nothing
// lost, nothing doubled. Each fault must also leave the error row of the stage it hit.
//
// The statements of start-up (the three "Conectado" rows) and of the stop handler are
// not counted: the cycle's statements are those between the row "Conectado externo"
// and the row "PAROU SERVICO" of a clean run through the proxy, the first being the
// one-instance lock. Start-up and the cycle are deterministic for a given data set, so
// statement k of a faulted run is statement k of the clean run until the fault.
#include <gtest/gtest.h>
#include <mysql.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <random>

#include "service/host.h"
#include "sync/stages.h"
#include "tests/proxied_cycle.h"
#include "tests/scenario.h"

namespace quendrel::testing {
namespace {

// Clean cycles allowed after a fault before the data must have settled.
constexpr int kCleanCycles = 5;

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The statement with its digits dropped (keys, dates and times vary between runs), cut
// to a length that identifies it.
std::string Shape(const std::string& statement) {
  std::string shape;
  for (char c : statement) {
    if (c < '0' || c > '9') shape += c;
  }
  return shape.substr(0, 120);
}

std::string OneLine(std::string text, std::size_t limit = 160) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text.size() > limit ? text.substr(0, limit) + "..." : text;
}

// The opening of a stage's error row, from the stage table.
std::string Opening(sync::Stage stage) { return std::string(sync::RowOf(stage).error_row); }

// Where a statement of the cycle belongs, and which error row a lost connection there
// must leave in log_monitor (none when the code handles it without a row).
struct Place {
  std::string stage;
  std::optional<std::string> row;
};

// Walks the statements of a clean cycle in order and tells, for each, its stage: each
// stage begins with its own reading statement, and the order stage goes through the
// order row, its items, its installments and the store order's flag, in that order.
std::vector<Place> Places(const std::vector<std::string>& cycle) {
  const std::string store_order = std::string("`") + kStoreDatabase + "`.`pedido`";
  const std::string store_order_columns =
      std::string("TABLE_SCHEMA = '") + kStoreDatabase + "' AND TABLE_NAME = 'pedido'";
  Place place{"instance lock", std::nullopt};
  std::vector<Place> places;
  // Several writes travel inside the opening of their transaction.
  const std::string batch_opening = "START TRANSACTION;SAVEPOINT quendrel_batch;";
  for (const std::string& text : cycle) {
    const std::string sql =
        StartsWith(text, batch_opening) ? text.substr(batch_opening.size()) : text;
    const bool orders = StartsWith(place.stage, "orders");
    if (StartsWith(sql, "select parametros.codigo")) {
      place = {"settings", Opening(sync::Stage::kParametros)};
    } else if (StartsWith(sql, "select bairro.codigo")) {
      place = {"fees", Opening(sync::Stage::kTaxaEntrega)};
    } else if (StartsWith(sql, "select p.codigo")) {
      place = {"products", Opening(sync::Stage::kProdutos)};
    } else if (StartsWith(sql, "select * from fotos where sincronizado")) {
      place = {"photos", Opening(sync::Stage::kFotos)};
    } else if (StartsWith(sql, "select *\nfrom usuario")) {
      place = {"customers", Opening(sync::Stage::kClientes)};
    } else if (StartsWith(sql, "select * from pedido where sincronizado = \"N\"") ||
               (orders && StartsWith(sql, "select * from pedido where id_integracao"))) {
      place = {"orders: order row", Opening(sync::Stage::kPedidos)};
    } else if (orders && StartsWith(sql, "delete from items_pedido where pedido =")) {
      place = {"orders: items", "RECEBENDO items_pedido erro: "};
    } else if (orders && StartsWith(sql, "delete from parcelas_pedido where pedido =")) {
      // An installment failure undoes the order, and the orders after it go on.
      place = {"orders: installments", "RECEBENDO parcelas_pedido erro: "};
    } else if (orders &&
               (StartsWith(sql, "UPDATE " + store_order) || Contains(sql, store_order_columns))) {
      // A failure while flagging the store order leaves the complete ERP order for the
      // next cycle.
      place = {"orders: store order flag", Opening(sync::Stage::kPedidos)};
    } else if (StartsWith(sql, "select * from pedido where sincronizado = 0")) {
      place = {"status", Opening(sync::Stage::kStatusPedido)};
    }
    places.push_back(place);
  }
  return places;
}

// The rows of log_monitor that report an error: every row but the progress rows.
std::vector<std::string> ErrorRows(AdminConnection& db) {
  std::vector<std::string> rows;
  for (const auto& row : db.Rows(std::string("SELECT descricao FROM `") + kErpDatabase +
                                 "`.log_monitor ORDER BY codigo")) {
    const std::string& text = row[0];
    if (StartsWith(text, "LOG CLIENTE: ") || StartsWith(text, "Conectado ") ||
        text == "PAROU SERVICO") {
      continue;
    }
    rows.push_back(text);
  }
  return rows;
}

class FaultInjectionTest : public ProxiedCycleTest {
 protected:
  // The numbers, within the cycle, of the statements to fail: all of them, or with the store
  // on a server of its own those sent to the store. QUENDREL_FAULT_SAMPLE=n keeps n of them,
  // drawn with QUENDREL_FAULT_SEED; QUENDREL_FAULT_ONLY=k fails statement k alone.
  std::vector<std::size_t> Targets(std::size_t start_up, std::size_t cycle_size) {
    if (const char* only = std::getenv("QUENDREL_FAULT_ONLY")) {
      chosen_ = std::string("statement ") + only;
      return {std::stoul(only)};
    }
    const std::vector<std::size_t> upstreams = proxy_->upstreams();
    std::vector<std::size_t> targets;
    for (std::size_t k = 1; k <= cycle_size; ++k) {
      if (!StoreOnItsOwnServer() || upstreams.at(start_up + k - 1) == kStoreSide) {
        targets.push_back(k);
      }
    }
    chosen_ = StoreOnItsOwnServer() ? "the store's statements" : "every statement";
    if (const char* sample = std::getenv("QUENDREL_FAULT_SAMPLE")) {
      const char* seed_text = std::getenv("QUENDREL_FAULT_SEED");
      const unsigned long seed = seed_text != nullptr ? std::stoul(seed_text) : 20261213UL;
      std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
      std::shuffle(targets.begin(), targets.end(), random);
      targets.resize(std::min<std::size_t>(targets.size(), std::stoul(sample)));
      std::sort(targets.begin(), targets.end());
      chosen_ += ", a sample drawn with seed " + std::to_string(seed);
    }
    return targets;
  }

  // Fails every statement of the cycle in turn in `mode`, and checks everything. With
  // `lote` above 1 a statement is a round trip that may carry a batch of them.
  void EveryStatement(FaultMode mode, std::string mode_name, int lote = 1) {
    WriteInis("LOTE=" + std::to_string(lote) + "\n");
    if (lote > 1) mode_name += ", batches of " + std::to_string(lote);
    // The clean run through the proxy: which statements make up the cycle.
    data_->Reset();
    proxy_->Reset();
    ASSERT_EQ(Once(proxied_ini_), service::kExitOk) << Output();
    const auto [start_up, cycle] = CycleOf(proxy_->texts());
    const std::vector<std::size_t> clean_upstreams = proxy_->upstreams();
    const std::vector<Place> places = Places(cycle);
    ASSERT_GT(cycle.size(), 100U) << "the scenario leaves too little to do";
    // QUENDREL_FAULT_LIST=1 lists the statements with their numbers, to reproduce one.
    if (std::getenv("QUENDREL_FAULT_LIST") != nullptr) {
      for (std::size_t k = 1; k <= cycle.size(); ++k) {
        std::cout << k << "\t" << places[k - 1].stage << "\t" << OneLine(cycle[k - 1], 110) << "\n";
      }
    }
    const std::vector<std::size_t> targets = Targets(start_up, cycle.size());
    {
      // The clean cycle itself must leave the data settled and sound.
      InvariantChecker clean(*admin_, data_->orders_to_import());
      clean.CheckAll();
      EXPECT_EQ(PendingRows(*admin_), 0) << "after a clean cycle";
      EXPECT_EQ(clean.violations(), std::vector<std::string>{}) << "after a clean cycle";
      EXPECT_EQ(ErrorRows(admin_->internal), std::vector<std::string>{}) << "after a clean cycle";
    }

    std::size_t injected = 0;
    int checks = 0;
    std::vector<std::string> violations;
    std::vector<std::string> traces;
    for (const std::size_t k : targets) {
      const std::string& statement = cycle[k - 1];
      const Place& place = places[k - 1];
      const std::string label = mode_name + ", statement " + std::to_string(k) + " (" +
                                place.stage + ": " + OneLine(statement, 90) + "): ";
      const auto check = [&](bool ok, const std::string& what) {
        ++checks;
        if (!ok) violations.push_back(label + what);
      };

      data_->Reset();
      proxy_->Reset();
      // Armed by its place among its own server's statements: the store's read of a next
      // batch travels while the ERP flags the batch before it.
      const std::size_t upstream = clean_upstreams[start_up + k - 1];
      const std::uint64_t of_upstream = static_cast<std::uint64_t>(
          std::count(clean_upstreams.begin(), clean_upstreams.begin() + start_up + k, upstream));
      proxy_->Arm(upstream, of_upstream, mode);
      const int status = Once(proxied_ini_);
      const std::string output = Output();
      const std::vector<std::string> seen = proxy_->texts();
      const std::vector<std::size_t> seen_upstreams = proxy_->upstreams();
      std::optional<std::string> failed;
      for (std::size_t i = 0, of = 0; i < seen.size() && !failed; ++i) {
        if (seen_upstreams[i] == upstream && ++of == of_upstream) failed = seen[i];
      }
      if (proxy_->injected()) ++injected;
      check(proxy_->injected(), "the fault was injected");
      check(failed && Shape(*failed) == Shape(statement),
            "the failed statement is the one of the clean run (is " +
                (failed ? OneLine(*failed, 90) : std::string("missing")) + ")");

      // The trace of the fault: its stage's row and the exit status that goes with it.
      const std::vector<std::string> rows = ErrorRows(admin_->internal);
      if (place.row) {
        check(rows.size() == 1 && StartsWith(rows[0], *place.row) &&
                  Contains(rows[0], "Lost connection"),
              "one row \"" + *place.row + "...Lost connection...\" (rows: " +
                  OneLine(::testing::PrintToString(rows), 300) + ")");
        check(status == service::kExitCycleFailed,
              "exit status 2 (is " + std::to_string(status) + "; " + OneLine(output) + ")");
      } else {
        check(rows.empty(),
              "no error row (rows: " + OneLine(::testing::PrintToString(rows), 300) + ")");
        // A lost answer to the lock statement can leave the server holding the lock of
        // the dead session for a moment: that cycle is skipped.
        const bool skipped = place.stage == "instance lock" && mode == FaultMode::kAnswerLost &&
                             status == service::kExitCycleSkipped;
        if (skipped) traces.push_back(label + "the cycle was skipped");
        check(status == service::kExitOk || skipped,
              "exit status 0 (is " + std::to_string(status) + "; " + OneLine(output) + ")");
      }

      // The settings travel in every cycle and carry no flag: at least one clean cycle.
      int clean_cycles = 0;
      while ((clean_cycles == 0 || PendingRows(*admin_) > 0) && clean_cycles < kCleanCycles) {
        ++clean_cycles;
        const int clean_status = Once(direct_ini_);
        check(clean_status == service::kExitOk, "clean cycle " + std::to_string(clean_cycles) +
                                                    " exits 0 (is " + std::to_string(clean_status) +
                                                    "; " + OneLine(Output()) + ")");
      }
      check(PendingRows(*admin_) == 0,
            "nothing pending after " + std::to_string(clean_cycles) + " clean cycle(s)");
      InvariantChecker invariants(*admin_, data_->orders_to_import());
      invariants.CheckAll();
      checks += invariants.checks();
      for (const std::string& violation : invariants.violations()) {
        violations.push_back(label + violation);
      }
    }

    const std::string figures =
        "fault injection: " + mode_name + ": " + std::to_string(cycle.size()) + " statements, " +
        (targets.size() < cycle.size()
             ? std::to_string(targets.size()) + " chosen (" + chosen_ + "), "
             : std::string()) +
        std::to_string(injected) + " faults injected, " + std::to_string(checks) +
        " invariant checks, " + std::to_string(violations.size()) + " violations";
    WriteFigures(
        "fault_injection_" +
            std::string(mode == FaultMode::kNeverReaches ? "statement_lost" : "answer_lost") +
            (lote > 1 ? "_batches" : ""),
        figures);
    for (const std::string& trace : traces) std::cout << "  trace: " << trace << "\n";
    EXPECT_EQ(injected, targets.size()) << mode_name;
    EXPECT_TRUE(violations.empty()) << figures;
    for (std::size_t i = 0; i < violations.size() && i < 60; ++i) {
      ADD_FAILURE() << violations[i];
    }
  }

  std::string chosen_;  // which statements Targets chose, for the figures
};

// The proxy itself: it counts the statements of every connection, and its two modes do
// what they promise, seen from a plain client.
TEST_F(FaultInjectionTest, ProxyFailsTheStatementItIsArmedFor) {
  struct Case {
    FaultMode mode;
    bool row_stored;
  } cases[] = {{FaultMode::kNeverReaches, false}, {FaultMode::kAnswerLost, true}};
  for (const Case& c : cases) {
    const std::string label = FaultModeName(c.mode);
    erp().Exec("DELETE FROM log_monitor");
    proxy_->Reset();
    proxy_->Arm(3, c.mode);
    std::unique_ptr<MYSQL, void (*)(MYSQL*)> client(mysql_init(nullptr), mysql_close);
    ASSERT_NE(
        mysql_real_connect(client.get(), "127.0.0.1", TestServer().user.c_str(),
                           TestServer().password.c_str(), kErpDatabase, proxy_->port(), nullptr, 0),
        nullptr)
        << label << ": " << mysql_error(client.get());
    const auto insert = [&](const std::string& text) {
      const std::string sql = "INSERT INTO log_monitor (descricao) VALUES ('" + text + "')";
      return mysql_real_query(client.get(), sql.data(), sql.size());
    };
    EXPECT_EQ(insert("one"), 0) << label;
    EXPECT_EQ(insert("two"), 0) << label;
    EXPECT_NE(insert("three"), 0) << label;
    EXPECT_EQ(mysql_errno(client.get()), 2013U) << label << ": " << mysql_error(client.get());
    EXPECT_TRUE(proxy_->injected()) << label;
    EXPECT_EQ(proxy_->statements(), 3U) << label;
    EXPECT_EQ(erp().Count("SELECT COUNT(*) FROM log_monitor WHERE descricao = 'three'"),
              c.row_stored ? 1 : 0)
        << label;
    // A new connection goes through again, and is counted on.
    client.reset(mysql_init(nullptr));
    ASSERT_NE(
        mysql_real_connect(client.get(), "127.0.0.1", TestServer().user.c_str(),
                           TestServer().password.c_str(), kErpDatabase, proxy_->port(), nullptr, 0),
        nullptr)
        << label << ": " << mysql_error(client.get());
    EXPECT_EQ(insert("four"), 0) << label << ": " << mysql_error(client.get());
    EXPECT_EQ(proxy_->statements(), 4U) << label;
    EXPECT_EQ(proxy_->texts().back(), "INSERT INTO log_monitor (descricao) VALUES ('four')")
        << label;
    EXPECT_EQ(erp().Count("SELECT COUNT(*) FROM log_monitor"), c.row_stored ? 4 : 3) << label;
  }
}

TEST_F(FaultInjectionTest, EveryStatementOfACycleLostBeforeTheServer) {
  EveryStatement(FaultMode::kNeverReaches, "statement lost");
}

TEST_F(FaultInjectionTest, EveryStatementOfACycleAppliedWithItsAnswerLost) {
  EveryStatement(FaultMode::kAnswerLost, "answer lost");
}

// Batches of three rows: every round trip, each carrying up to three writes, fails.
TEST_F(FaultInjectionTest, EveryRoundTripOfABatchedCycleLostBeforeTheServer) {
  EveryStatement(FaultMode::kNeverReaches, "statement lost", 3);
}

TEST_F(FaultInjectionTest, EveryRoundTripOfABatchedCycleAppliedWithItsAnswerLost) {
  EveryStatement(FaultMode::kAnswerLost, "answer lost", 3);
}

}  // namespace
}  // namespace quendrel::testing
