// A store row whose own data the ERP refuses waits, flagged "N", with one log row, while every
// other user and order travels; the orders of its user wait with it; corrected on the store,
// both travel in the next cycle. Through the executable, one process per cycle, as a shop
// that runs /ONCE would.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "service/host.h"
#include "tests/receive_test_helpers.h"
#include "tests/run_command.h"
#include "tests/scenario.h"
#include "tests/temp_dir.h"

namespace quendrel::testing {
namespace {

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

// Runs the executable with the configuration `ini`; its exit status, and what it printed
// on stdout.
struct Outcome {
  int status;
  std::string out;
};
Outcome Quendrel(const std::string& command_switch, const std::string& ini) {
  const CommandOutput run = RunCommand(std::string(QUENDREL_BINARY_DIR) + "/quendrel " +
                                       command_switch + " /CONFIG '" + ini + "' 2>/dev/null");
  return {run.status, run.output};
}

class RefusedRowsTest : public ServiceTest {
 protected:
  std::vector<std::string> RowsStartingWith(const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& row : LogRows()) {
      if (StartsWith(WithoutErrorNumber(row), prefix)) found.push_back(WithoutErrorNumber(row));
    }
    return found;
  }
  std::string Flag(const char* table, const char* codigo) {
    return store().Value(std::string("SELECT sincronizado FROM ") + table +
                         " WHERE codigo = " + codigo);
  }
  // Store users and orders still flagged "N" besides the bad user 50 and its order 600.
  long long OthersPending() {
    return store().Count(
        "SELECT (SELECT COUNT(*) FROM usuario WHERE sincronizado = 'N' AND codigo <> 50) + "
        "(SELECT COUNT(*) FROM pedido WHERE sincronizado = 'N' AND codigo <> 600)");
  }
  // Moves every log row two hours back, as if the last cycle had run then.
  void AgeLogRows() {
    erp().Exec(
        "UPDATE log_monitor SET data = DATE(TIMESTAMP(data, hora) - INTERVAL 2 HOUR), "
        "hora = TIME(TIMESTAMP(data, hora) - INTERVAL 2 HOUR)");
  }
};

TEST_F(RefusedRowsTest, ARefusedStoreUserWaitsWithItsOrderWhileEverythingElseTravels) {
  struct Case {
    const char* label;
    std::string schema;      // ERP and store changes that make the value refused
    std::string user;        // columns of store user 50 besides codigo and the flag
    std::string message;     // a part of the server's message
    std::string correction;  // what the shop corrects on the store
  } cases[] = {
      {"CPF too wide for the ERP column", "", "tipo = 1, cpf = '12345678901234567890'",
       "Data too long for column 'cpf'", "UPDATE usuario SET cpf = '11122233344'"},
      {"e-mail with bytes that are not UTF-8",
       "store: ALTER TABLE usuario MODIFY email VARBINARY(200)",
       "tipo = 1, cpf = '11122233344', email = X'41FF42'", "Incorrect string value",
       "UPDATE usuario SET email = 'ab@example.com'"},
      {"birth date out of the ERP column's range",
       "erp: ALTER TABLE cliente MODIFY nascimento TIMESTAMP NULL DEFAULT NULL",
       "tipo = 1, cpf = '11122233344', nascimento = '1950-05-01'", "Incorrect datetime value",
       "UPDATE usuario SET nascimento = '1985-05-01'"},
      {"number too large for the ERP column", "erp: ALTER TABLE cliente MODIFY tipo TINYINT NULL",
       "tipo = 1000, cpf = '11122233344'", "Out of range value for column 'tipo'",
       "UPDATE usuario SET tipo = 1"},
      {"duplicate key in the ERP",
       "erp: ALTER TABLE cliente ADD UNIQUE KEY cliente_email (email);"
       "INSERT INTO cliente (codigo, razao, cpf, email) VALUES (900, 'OUTRO', '000.000.000-01', "
       "'dup@example.com')",
       "tipo = 1, cpf = '11122233344', email = 'dup@example.com'", "Duplicate entry",
       "UPDATE usuario SET email = 'ab@example.com'"},
  };
  const TempDir temp;
  const std::string ini = WriteTestIni(temp.str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetUp();
    LoadScenario(erp(), photos(), store());
    if (StartsWith(c.schema, "erp: ")) erp().Exec(c.schema.substr(5));
    if (StartsWith(c.schema, "store: ")) store().Exec(c.schema.substr(7));
    store().Exec("INSERT INTO usuario SET codigo = 50, sincronizado = 'N', " + c.user);
    // The bad user's order, and a good user's order behind it.
    InsertRow(store(), "usuario",
              {{"codigo", "51"}, {"tipo", "1"}, {"cpf", "'55566677788'"}, {"sincronizado", "'N'"}});
    for (const char* pedido : {"600", "601"}) {
      InsertRow(store(), "pedido",
                {{"codigo", pedido},
                 {"cliente", pedido == std::string("600") ? "50" : "51"},
                 {"total", "20"},
                 {"sincronizado", "'N'"}});
      InsertRow(store(), "items_pedido",
                {{"pedido", pedido}, {"produto", "10"}, {"total", "20"}, {"sincronizado", "'N'"}});
    }

    // Several cycles: the bad user and its order wait, each with exactly one row.
    for (int cycle = 1; cycle <= 3; ++cycle) {
      EXPECT_EQ(Quendrel("/ONCE", ini).status, service::kExitCycleFailed) << "cycle " << cycle;
      EXPECT_EQ(Flag("usuario", "50"), "N") << "cycle " << cycle;
      EXPECT_EQ(Flag("pedido", "600"), "N") << "cycle " << cycle;
      EXPECT_EQ(OthersPending(), 0) << "cycle " << cycle << ": everything else arrived";
      const auto user_rows = RowsStartingWith("AGUARDANDO usuario 50. Recusado: ");
      ASSERT_EQ(user_rows.size(), 1U) << "cycle " << cycle;
      EXPECT_NE(user_rows[0].find(c.message), std::string::npos) << user_rows[0];
      EXPECT_EQ(
          RowsStartingWith("AGUARDANDO "),
          (std::vector<std::string>{user_rows[0], "AGUARDANDO pedido 600. Espera o usuario 50"}))
          << "cycle " << cycle;
    }
    EXPECT_EQ(erp().Count("SELECT COUNT(*) FROM cliente WHERE id_internet = 50"), 0);
    EXPECT_EQ(erp().Count("SELECT COUNT(*) FROM pedido WHERE id_integracao = 600"), 0)
        << "not imported with cliente 0";
    EXPECT_EQ(erp().Value("SELECT c.id_internet FROM pedido p JOIN cliente c ON c.codigo = "
                          "p.cliente WHERE p.id_integracao = 601"),
              "51");

    // The operator sees both, with the reason and how long they have waited.
    const Outcome status = Quendrel("/STATUS", ini);
    EXPECT_EQ(status.status, 0);
    // A refused row is tried again when it changes, at the next start, or an hour after
    // its last try.
    const std::string next_try =
        ", tried again when it changes on the store, at the next start, or in (1 h 0 min|59 "
        "min): ";
    EXPECT_TRUE(std::regex_search(status.out,
                                  std::regex("rows waiting for their data to be corrected on the "
                                             "store: 2\n"
                                             "  pedido 600, waiting for less than a minute" +
                                             next_try +
                                             "Espera o usuario 50\n"
                                             "  usuario 50, waiting for less than a minute" +
                                             next_try + "Recusado: ")))
        << status.out;

    // An hour after the last rows they are written once more.
    AgeLogRows();
    EXPECT_EQ(Quendrel("/ONCE", ini).status, service::kExitCycleFailed);
    EXPECT_EQ(RowsStartingWith("AGUARDANDO ").size(), 4U);
    EXPECT_NE(Quendrel("/STATUS", ini).out.find("usuario 50, waiting for 2 h 0 min"),
              std::string::npos);

    // Corrected on the store, the user and its order travel in the next cycle.
    store().Exec(c.correction + " WHERE codigo = 50");
    EXPECT_EQ(Quendrel("/ONCE", ini).status, service::kExitOk);
    EXPECT_EQ(Flag("usuario", "50"), "S");
    EXPECT_EQ(Flag("pedido", "600"), "S");
    EXPECT_EQ(erp().Value("SELECT c.id_internet FROM pedido p JOIN cliente c ON c.codigo = "
                          "p.cliente WHERE p.id_integracao = 600"),
              "50");
    EXPECT_EQ(RowsStartingWith("AGUARDANDO ").size(), 4U) << "nothing more logged";
    EXPECT_NE(Quendrel("/STATUS", ini)
                  .out.find("rows waiting for their data to be corrected on the store: 0\n"),
              std::string::npos);
  }
}

// A lost connection or a missing column is no refusal of the row's data:
// those still end the customer stage and the cycle.
TEST_F(RefusedRowsTest, OtherFailuresOfAStoreUserStillEndTheCycle) {
  LoadScenario(erp(), photos(), store());
  erp().Exec("ALTER TABLE cliente DROP COLUMN fax");
  EXPECT_EQ(service->RecebeClientes(), sync::Outcome::kFailed);
  EXPECT_EQ(RowsStartingWith("AGUARDANDO ").size(), 0U);
  EXPECT_EQ(RowsStartingWith("RECEBENDO TABELA CLIENTE. Erro: Unknown column 'fax'").size(), 1U);
  EXPECT_EQ(service->esperas().Count(), 0U);
}

// Within one run of the service: no row per cycle; a new reason is logged at once; the
// status line's count follows the rows that wait.
TEST_F(RefusedRowsTest, WithinOneRunARowIsLoggedAgainOnlyWhenItsReasonChanges) {
  LoadScenario(erp(), photos(), store());
  store().Exec("INSERT INTO usuario SET codigo = 50, tipo = 1, cpf = '12345678901234567890'");
  for (int cycle = 0; cycle < 3; ++cycle) service->TimerTimer();
  EXPECT_EQ(RowsStartingWith("AGUARDANDO usuario 50. ").size(), 1U);
  EXPECT_EQ(service->resultado_ultimo_ciclo().linhas_aguardando, 1U);
  EXPECT_EQ(sync::LinhasAguardando(service->resultado_ultimo_ciclo()),
            "1 store row waiting (see /STATUS)");
  EXPECT_NE(service->metricas.Text().find("quendrel_rows_refused{stage=\"customers\"} 1\n"),
            std::string::npos);

  store().Exec(
      "UPDATE usuario SET cpf = '11122233344', tipo = 1, nome = REPEAT(_utf8mb4 X'F09F9880', 100)");
  service->TimerTimer();
  const auto rows = RowsStartingWith("AGUARDANDO usuario 50. ");
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_NE(LogRows().back().find("AGUARDANDO usuario 50 (erro 1406). "), std::string::npos)
      << "the row names the server's error number";
  EXPECT_NE(rows[1].find("Data too long for column 'razao'"), std::string::npos) << rows[1];

  store().Exec("UPDATE usuario SET nome = 'Corrigido'");
  service->TimerTimer();
  EXPECT_EQ(Flag("usuario", "50"), "S");
  EXPECT_EQ(service->resultado_ultimo_ciclo().linhas_aguardando, 0U);
  EXPECT_NE(service->metricas.Text().find("quendrel_rows_refused{stage=\"customers\"} 0\n"),
            std::string::npos);
  EXPECT_EQ(RowsStartingWith("AGUARDANDO ").size(), 2U);
}

// Each try of a refused row costs the ERP statements (and an order, a number): unchanged
// within the hour, a waiting row is not tried again.
TEST_F(RefusedRowsTest, AnUnchangedWaitingRowIsNotTriedAgainWithinTheHour) {
  LoadScenario(erp(), photos(), store());
  store().Exec("INSERT INTO usuario SET codigo = 50, tipo = 1, cpf = '12345678901234567890'");
  const auto erp_statements_of_a_cycle = [&] {
    const std::uint64_t before = service->con.statements_sent();
    service->TimerTimer();
    return service->con.statements_sent() - before;
  };
  erp_statements_of_a_cycle();
  ASSERT_TRUE(service->esperas().Waits({std::string(sync::kUsuario), 50}));
  const std::uint64_t waiting = erp_statements_of_a_cycle();
  EXPECT_TRUE(service->esperas().Waits({std::string(sync::kUsuario), 50}));
  store().Exec("DELETE FROM usuario WHERE codigo = 50");
  EXPECT_EQ(waiting, erp_statements_of_a_cycle())
      << "a cycle with the unchanged waiting row sends what a cycle without it sends";
  EXPECT_EQ(RowsStartingWith("AGUARDANDO usuario 50. ").size(), 1U);
}

// The order header and the status update refused for their own data wait like a user.
TEST_F(RefusedRowsTest, ARefusedOrderHeaderOrStatusWaitsAndTheOthersGoOn) {
  LoadScenario(erp(), photos(), store());
  store().Exec(
      "ALTER TABLE pedido MODIFY troco DECIMAL(20,2) NULL;"
      "INSERT INTO pedido (codigo, cliente, total, troco, sincronizado) VALUES "
      "(600, 100, 10, 123456789012345678, 'N'), (601, 100, 10, NULL, 'N');"
      "INSERT INTO pedido (codigo, status, sincronizado) VALUES (700, 'PENDENTE', 'S'), "
      "(701, 'PENDENTE', 'S');"
      "ALTER TABLE pedido ADD CONSTRAINT status_conhecido CHECK (status <> 'BLOQUEADO')");
  erp().Exec(
      "INSERT INTO pedido (codigo, id_integracao, status, sincronizado) VALUES "
      "(9001, 700, 'BLOQUEADO', 0), (9002, 701, 'FATURADO', 0)");
  service->Sincroniza();
  EXPECT_EQ(Flag("pedido", "600"), "N");
  EXPECT_EQ(Flag("pedido", "601"), "S");
  EXPECT_EQ(erp().Value("SELECT sincronizado FROM pedido WHERE codigo = 9001"), "0");
  const auto rows = RowsStartingWith("AGUARDANDO ");
  ASSERT_EQ(rows.size(), 2U) << ::testing::PrintToString(LogRows());
  EXPECT_TRUE(StartsWith(rows[0],
                         "AGUARDANDO pedido 600. Recusado: Out of range value for "
                         "column 'troco'"))
      << rows[0];
  EXPECT_TRUE(StartsWith(rows[1], "AGUARDANDO STATUS DE pedido 700. Recusado: ")) << rows[1];
  EXPECT_EQ(store().Value("SELECT status FROM pedido WHERE codigo = 701"), "FATURADO")
      << "the status after it went on";
  EXPECT_EQ(service->esperas().Count(), 2U);
}

// A second instance writes one row when its cycles start being skipped and one when they go
// on again, and says so in its result.
TEST_F(RefusedRowsTest, SkippedCyclesWriteOneRowWhenSkippingStartsAndOneWhenItEnds) {
  TcadQuendrel second(loop);
  second.con.settings() = service->con.settings();
  second.con_externo.settings() = service->con_externo.settings();
  second.con_fotos.settings() = service->con_fotos.settings();
  service->TimerTimer();
  second.TimerTimer();
  second.TimerTimer();
  EXPECT_FALSE(second.resultado_ultimo_ciclo().executado);
  EXPECT_EQ(second.resultado_ultimo_ciclo().ciclos_ignorados, 2);
  EXPECT_EQ(RowsStartingWith("CICLOS ").size(), 1U);
  EXPECT_TRUE(StartsWith(RowsStartingWith("CICLOS ")[0], "CICLOS SUSPENSOS: "));
  const TempDir temp;
  const std::string ini = WriteTestIni(temp.str());
  EXPECT_NE(Quendrel("/STATUS", ini).out.find("cycles skipped since "), std::string::npos);
  service.reset();
  second.TimerTimer();
  second.TimerTimer();
  EXPECT_TRUE(second.resultado_ultimo_ciclo().executado);
  EXPECT_EQ(second.resultado_ultimo_ciclo().linhas_de_erro, 0);
  const auto rows = RowsStartingWith("CICLOS ");
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_TRUE(StartsWith(rows[1], "CICLOS RETOMADOS: ")) << rows[1];
  EXPECT_EQ(Quendrel("/STATUS", ini).out.find("cycles skipped"), std::string::npos);
}

}  // namespace
}  // namespace quendrel::testing
