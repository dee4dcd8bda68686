// Stage 1: the company's store settings pushed into the store's parameters row.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/service_fixture.h"

namespace quendrel::testing {
namespace {

using Columns = std::vector<std::pair<std::string, std::string>>;

// Exercises EnviaParametros, which reads the configured company's ERP parametros and
// parametros_producao rows and writes one store parametros row keyed by the ERP codigo. Each test
// seeds the ERP through erp() and sometimes the store through store(). It adjusts
// sync::Configuracao through Configure, runs the stage, then reads the store row back column by
// column with ExpectStoreRow. Failures are judged by the returned Outcome, the log_monitor rows
// from LogRows and whether con_externo is still connected. kErpCompany seeds company 1 with codigo
// 7. The doubled quote in its fantasia literal is SQL escaping, so the store must end up with a
// single apostrophe.
constexpr const char* kErpCompany =
    "INSERT INTO parametros (codigo, empresa, fantasia, cidade, uf, site, tabelapadrao, dinheiro,"
    " boleto, cartao_avista, deposito, duplicata, condicao, historico_venda, naocontrolacomanda,"
    " lancaprodutoindividual, databaseatendimento, tipoatendimento, valorminimoparcela,"
    " maximoparcela) VALUES (7, 1, 'Pizzaria D''Sol', 'Curitiba', 'PR', 'www.sol.com.br', 2,"
    " 11, 12, 13, 14, 15, 16, 17, 1, 1, '2026-01-02', 3, 25.5, 6);"
    "INSERT INTO parametros_producao (empresa, utilizaqrcode, modelo_sabor, ematendimento,"
    " bloqueiapagmentoonline, marca_pizza, marca_calzone) VALUES (1, 'S', 4, 'S', 'N', 99, 98)";

class ParametrosTest : public ServiceTest {
 protected:
  // Expects the store row `codigo` to hold every listed column value.
  void ExpectStoreRow(const std::string& codigo, const Columns& expected,
                      const std::string& label) {
    // The column list is built in the order of expected, so the SELECT returns the values in that
    // same order; for example {fantasia, empresa} gives "fantasia, empresa".
    std::string select;
    for (const auto& [column, value] : expected) select += (select.empty() ? "" : ", ") + column;
    const auto rows =
        store().Rows("SELECT " + select + " FROM parametros WHERE codigo = " + codigo);
    // ASSERT only returns from this helper, so a missing or duplicated row skips the column checks
    // below while the calling test keeps running.
    ASSERT_EQ(rows.size(), 1u) << label;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      // Values compare as the text Rows returns, so each expected value is spelled the way the
      // store renders it, as in 25.5 or 18:00:00.
      EXPECT_EQ(rows[0][i], expected[i].second) << label << ": " << expected[i].first;
    }
  }
};

TEST_F(ParametrosTest, InsertsThenUpdatesTheMappedColumns) {
  struct Run {
    std::string label;
    std::string erp_change;
    std::string hora_inicial, hora_final;
    Columns expected;
  };
  // The update run builds on the insert run. Its ERP changes apply on top of kErpCompany, and the
  // same store row must be updated in place.
  const Run runs[] = {
      {"insert",
       kErpCompany,
       "18:00:00",
       "23:30:00",
       {{"fantasia", "Pizzaria D'Sol"},
        {"forma_dinheiro", "11"},
        {"forma_cartao", "13"},
        {"forma_online", "15"},
        {"empresa", "1"},
        {"horario_atendimento_inicial", "18:00:00"},
        {"horario_atendimento_final", "23:30:00"},
        {"ematendimento", "S"},
        {"bloqueiapagmentoonline", "N"},
        {"marca_pizza", "1"},
        {"valorminimoparcela", "25.5"},
        {"maximoparcela", "6"}}},
      {"update",
       "UPDATE parametros SET fantasia = 'Sol Nascente', dinheiro = 21, cartao_avista = 23,"
       " duplicata = 25, valorminimoparcela = 30.25, maximoparcela = 3;"
       "UPDATE parametros_producao SET ematendimento = 'N', bloqueiapagmentoonline = 'S'",
       "00:00:00",
       "22:15",
       {{"fantasia", "Sol Nascente"},
        {"forma_dinheiro", "21"},
        {"forma_cartao", "23"},
        {"forma_online", "25"},
        {"empresa", "1"},
        {"horario_atendimento_inicial", "00:00:00"},
        {"horario_atendimento_final", "22:15:00"},
        {"ematendimento", "N"},
        {"bloqueiapagmentoonline", "S"},
        {"marca_pizza", "2"},
        {"valorminimoparcela", "30.25"},
        {"maximoparcela", "3"}}},
  };
  // Runs are ordered: the second depends on the ERP and store state the first left behind.
  for (const Run& run : runs) {
    erp().Exec(run.erp_change);
    // Opening hours come from the configuration, not the ERP. The update run's "22:15" is expected
    // back padded as 22:15:00. marca_pizza goes 1 then 2, never the ERP's 99, so it counts runs.
    Configure([&](sync::Configuracao& c) {
      c.hora_inicial = run.hora_inicial;
      c.hora_final = run.hora_final;
    });
    EXPECT_EQ(service->EnviaParametros(), sync::Outcome::kDone) << run.label;
    // A single store row after both runs shows the second run updated codigo 7 instead of
    // inserting another row.
    EXPECT_EQ(store().Count("SELECT COUNT(*) FROM parametros"), 1) << run.label;
    ExpectStoreRow("7", run.expected, run.label);
  }
  // A successful stage adds nothing to log_monitor.
  EXPECT_TRUE(LogRows().empty());
}

// With no store row beforehand, marca_pizza starts at 1 and each run adds one.
TEST_F(ParametrosTest, CounterRisesByOneOnEveryRun) {
  erp().Exec(kErpCompany);
  for (int run = 1; run <= 3; ++run) {
    ASSERT_EQ(service->EnviaParametros(), sync::Outcome::kDone);
    EXPECT_EQ(store().Value("SELECT marca_pizza FROM parametros WHERE codigo = 7"),
              std::to_string(run))
        << "run " << run;
  }
}

TEST_F(ParametrosTest, ColumnsThatAreNotMappedKeepTheirValues) {
  erp().Exec(kErpCompany);
  // These columns are not mapped. Some also appear in the ERP seed with other values
  // (naocontrolacomanda 1, modelo_sabor 4, marca_calzone 98), and the store must still keep its
  // own values.
  const Columns kept = {{"ip", "10.0.0.1"},
                        {"url", "loja.sol.com.br"},
                        {"naocontrolacomanda", "N"},
                        {"databaseatendimento", "2020-05-05"},
                        {"modelo_sabor", "8"},
                        {"marca_calzone", "5"},
                        {"tipoatendimento", "D"},
                        {"setor", "2"},
                        {"tempoestimado", "40 min"},
                        {"valorminimo", "15"},
                        {"ultima_atualizacao", "2025-01-01 10:00:00"},
                        {"fone", "(41) 3333-4444"}};
  // The existing row starts with marca_pizza 41 and must end with 42, so the counter continues
  // from the stored value. Every kept value is inserted as a quoted text literal.
  std::string names = "codigo, fantasia, marca_pizza";
  std::string values = "7, 'Antiga', 41";
  for (const auto& [column, value] : kept) {
    names += ", " + column;
    values += ", '" + value + "'";
  }
  store().Exec("INSERT INTO parametros (" + names + ") VALUES (" + values + ")");

  ASSERT_EQ(service->EnviaParametros(), sync::Outcome::kDone);

  ExpectStoreRow("7", kept, "kept");
  ExpectStoreRow("7", {{"fantasia", "Pizzaria D'Sol"}, {"marca_pizza", "42"}}, "written");
}

TEST_F(ParametrosTest, CompanyWithoutProductionRowWritesEmptyFlags) {
  // Without the production row the stage still succeeds. It writes empty text for the two flags
  // taken from that row, while the other columns still come from parametros.
  erp().Exec(std::string(kErpCompany) + "; DELETE FROM parametros_producao");

  ASSERT_EQ(service->EnviaParametros(), sync::Outcome::kDone);

  ExpectStoreRow("7",
                 {{"fantasia", "Pizzaria D'Sol"},
                  {"forma_dinheiro", "11"},
                  {"ematendimento", ""},
                  {"bloqueiapagmentoonline", ""},
                  {"marca_pizza", "1"}},
                 "no production row");
}

TEST_F(ParametrosTest, NoInternalRowWritesCodigoZero) {
  erp().Exec(kErpCompany);
  Configure([](sync::Configuracao& c) {
    // Company 2 has no ERP parametros row. The stage still writes one store row, with codigo 0 and
    // empty or zero values apart from the configured opening time. hora_final is not set here and
    // comes out as 00:00:00.
    c._empresa = 2;
    c.hora_inicial = "08:00:00";
  });

  ASSERT_EQ(service->EnviaParametros(), sync::Outcome::kDone);

  EXPECT_EQ(store().Count("SELECT COUNT(*) FROM parametros"), 1);
  ExpectStoreRow("0",
                 {{"fantasia", ""},
                  {"forma_dinheiro", "0"},
                  {"forma_cartao", "0"},
                  {"forma_online", "0"},
                  {"empresa", "0"},
                  {"horario_atendimento_inicial", "08:00:00"},
                  {"horario_atendimento_final", "00:00:00"},
                  {"ematendimento", ""},
                  {"bloqueiapagmentoonline", ""},
                  {"marca_pizza", "1"},
                  {"valorminimoparcela", "0"},
                  {"maximoparcela", "0"}},
                 "no internal row");
}

TEST_F(ParametrosTest, BadClosingTimeWritesNothingAndLogs) {
  // Both a non-time value and an hour past 23 must fail. bad is a std::string built from each
  // literal, so it can be concatenated into the expected log text.
  for (const std::string bad : {"abc", "25:00:00"}) {
    // Each iteration resets the ERP tables, log_monitor and the store row, so the assertions see
    // only this iteration's effects.
    erp().Exec("DELETE FROM parametros; DELETE FROM parametros_producao; DELETE FROM log_monitor;" +
               std::string(kErpCompany));
    store().Exec(
        "DELETE FROM parametros; INSERT INTO parametros (codigo, fantasia, marca_pizza)"
        " VALUES (7, 'Antiga', 10)");
    Configure([&](sync::Configuracao& c) { c.hora_final = bad; });

    // The bad time stops the stage before any write: the store row keeps its old values, exactly
    // one log row quotes the value, and con_externo is left closed.
    EXPECT_EQ(service->EnviaParametros(), sync::Outcome::kFailed) << bad;

    ExpectStoreRow("7", {{"fantasia", "Antiga"}, {"marca_pizza", "10"}}, bad);
    EXPECT_EQ(LogRows(), std::vector<std::string>{"ENVIANDO TABELA PARAMETROS. Erro: '" + bad +
                                                  "' is not a valid time"})
        << bad;
    EXPECT_FALSE(service->con_externo.Connected()) << bad;
  }
}

TEST_F(ParametrosTest, UnreachableStoreLogsAndLetsTheCycleGoOn) {
  erp().Exec(kErpCompany);
  // Port 1 makes the store connection fail. EnviaParametros reports kFailed instead of throwing,
  // which lets the rest of the cycle run.
  service->con_externo.settings().port = 1;

  EXPECT_EQ(service->EnviaParametros(), sync::Outcome::kFailed);

  const auto log = LogRows();
  ASSERT_EQ(log.size(), 1u);
  const std::string prefix = "ENVIANDO TABELA PARAMETROS. Erro: ";
  // Only the prefix is fixed because the connection error text comes from the client library; the
  // size check ensures some message follows it.
  EXPECT_TRUE(log[0].starts_with(prefix) && log[0].size() > prefix.size()) << log[0];
  EXPECT_FALSE(service->con_externo.Connected());
}

}  // namespace
}  // namespace quendrel::testing
