// Stage 2: the delivery fee of every pending neighbourhood pushed into the store.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/service_fixture.h"

namespace quendrel::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Adds two views of the state: StoreFees reads the store's fee table in neighbourhood order, and
// ErpFlags lists each ERP neighbourhood and quadrant code with its sync flag, tagged by table and
// sorted, so flags can be compared before and after a run.
class TaxaEntregaTest : public ServiceTest {
 protected:
  Rows StoreFees() {
    return store().Rows("SELECT bairro, nome, quadrante, taxa FROM taxa_entrega ORDER BY bairro");
  }
  Rows ErpFlags() {
    return erp().Rows(
        "SELECT 'bairro', codigo, sincronizado FROM bairro UNION ALL "
        "SELECT 'quadrante', codigo, sincronizado FROM quadrante ORDER BY 1, 2");
  }
};

TEST_F(TaxaEntregaTest, SendsPendingNeighbourhoodsAndFlagsThem) {
  struct Case {
    std::string label;
    std::string erp;
    std::string store;
    Rows expected;
  };
  // "insert" gives a new neighbourhood its quadrant's fee; "update" overwrites name, quadrant and
  // fee. In "quadrant only", pending quadrant 1 rewrites the fees of 10 and 11, flagged 'S', to
  // 7.25, while 12 in synced quadrant 2 keeps 4. "no quadrant" stores quadrant 0 with fee 0.
  const Case cases[] = {
      {"insert",
       "INSERT INTO quadrante (codigo, descricao, taxa, sincronizado) VALUES (1, 'Q1', 5.5, 'S');"
       "INSERT INTO bairro (codigo, nome, quadrante, sincronizado) VALUES"
       " (10, 'Água Verde', 1, 'N')",
       "",
       {{"10", "Água Verde", "1", "5.5"}}},
      {"update",
       "INSERT INTO quadrante (codigo, descricao, taxa, sincronizado) VALUES (2, 'Q2', 8, 'N');"
       "INSERT INTO bairro (codigo, nome, quadrante, sincronizado) VALUES (10, 'Centro', 2, 'N')",
       "INSERT INTO taxa_entrega (bairro, nome, quadrante, taxa) VALUES (10, 'Velho', 1, 5.5)",
       {{"10", "Centro", "2", "8"}}},
      {"quadrant only",
       "INSERT INTO quadrante (codigo, descricao, taxa, sincronizado) VALUES"
       " (1, 'Q1', 7.25, 'N'), (2, 'Q2', 9, 'S');"
       "INSERT INTO bairro (codigo, nome, quadrante, sincronizado) VALUES"
       " (10, 'Centro', 1, 'S'), (11, 'Batel', 1, 'S'), (12, 'Bacacheri', 2, 'S')",
       "INSERT INTO taxa_entrega (bairro, nome, quadrante, taxa) VALUES"
       " (10, 'Centro', 1, 5.5), (11, 'Batel', 1, 5.5), (12, 'Bacacheri', 2, 4)",
       {{"10", "Centro", "1", "7.25"},
        {"11", "Batel", "1", "7.25"},
        {"12", "Bacacheri", "2", "4"}}},
      {"no quadrant",
       "INSERT INTO quadrante (codigo, descricao, taxa, sincronizado) VALUES (1, 'Q1', 3, 'S');"
       "INSERT INTO bairro (codigo, nome, quadrante, sincronizado) VALUES (13, 'Rural', NULL, 'N')",
       "",
       {{"13", "Rural", "0", "0"}}},
  };
  // Each case starts from empty tables on both sides; store rows are seeded only when the case
  // gives some.
  for (const Case& c : cases) {
    erp().Exec("DELETE FROM bairro; DELETE FROM quadrante");
    store().Exec("DELETE FROM taxa_entrega");
    erp().Exec(c.erp);
    if (!c.store.empty()) store().Exec(c.store);

    EXPECT_EQ(service->EnviaTaxaEntrega(), sync::Outcome::kDone) << c.label;

    EXPECT_EQ(StoreFees(), c.expected) << c.label;
    // After a successful run not one neighbourhood or quadrant is left with a flag other than 'S'.
    EXPECT_EQ(erp().Count("SELECT (SELECT COUNT(*) FROM bairro WHERE sincronizado <> 'S') +"
                          " (SELECT COUNT(*) FROM quadrante WHERE sincronizado <> 'S')"),
              0)
        << c.label;
  }
  // No case may log an error, checked once after all of them have run.
  EXPECT_TRUE(LogRows().empty());
}

TEST_F(TaxaEntregaTest, LetsPendingMessagesThroughOnceAtTheTopOfEachRow) {
  erp().Exec(
      "INSERT INTO quadrante (codigo, descricao, taxa) VALUES (1, 'Q1', 5);"
      "INSERT INTO bairro (codigo, nome, quadrante) VALUES (10, 'Centro', 1), (11, 'Batel', 1)");
  // Each message records how many fees the store holds, then queues the next one.
  std::vector<long long> seen;
  // The probe queues itself again each time it runs, so every time the loop drains messages it
  // records the store's current fee count.
  std::function<void()> probe = [&] {
    seen.push_back(store().Count("SELECT COUNT(*) FROM taxa_entrega"));
    loop.Post(probe);
  };
  loop.Post(probe);

  ASSERT_EQ(service->EnviaTaxaEntrega(), sync::Outcome::kDone);

  // The probe ran at the top of the first row with the store empty and at the top of the second
  // with one fee written. Had a drain also run the message it just queued, it would never end, and
  // a drain after the last row would add a 2.
  EXPECT_EQ(seen, (std::vector<long long>{0, 1}));
}

TEST_F(TaxaEntregaTest, UnreachableStore) {
  struct Case {
    std::string label;
    std::string erp;
    sync::Outcome outcome;
    std::size_t log_rows;
  };
  const Case cases[] = {
      {"rows pending",
       "INSERT INTO quadrante (codigo, descricao, taxa) VALUES (1, 'Q1', 5);"
       "INSERT INTO bairro (codigo, nome, quadrante) VALUES (10, 'Centro', 1)",
       sync::Outcome::kFailed, 1},
      {"nothing pending",
       "INSERT INTO quadrante (codigo, descricao, taxa, sincronizado) VALUES (1, 'Q1', 5, 'S');"
       "INSERT INTO bairro (codigo, nome, quadrante, sincronizado) VALUES (10, 'Centro', 1, 'S')",
       sync::Outcome::kDone, 0},
  };
  // Points the store connection at port 1, where the test expects no server to answer.
  service->con_externo.settings().port = 1;
  for (const Case& c : cases) {
    // The log table is emptied too, so LogRows holds only what this case wrote.
    erp().Exec("DELETE FROM bairro; DELETE FROM quadrante; DELETE FROM log_monitor");
    erp().Exec(c.erp);
    // Flags are taken before the run so the test can show that a failed run changes none of them.
    const Rows flags = ErpFlags();

    EXPECT_EQ(service->EnviaTaxaEntrega(), c.outcome) << c.label;

    const auto log = LogRows();
    // With rows pending, the failure leaves one log row and kFailed. With nothing pending, the run
    // ends kDone and logs nothing, though the store cannot be reached.
    ASSERT_EQ(log.size(), c.log_rows) << c.label;
    for (const std::string& row : log) {
      const std::string prefix = "ENVIANDO TABELA BAIRRO E TAXA. Erro: ";
      // A log row must hold the fixed prefix followed by some error text, never the prefix alone.
      EXPECT_TRUE(row.starts_with(prefix) && row.size() > prefix.size()) << c.label << ": " << row;
    }
    EXPECT_EQ(ErpFlags(), flags) << c.label;
    // After either case the store connection is not left open.
    EXPECT_FALSE(service->con_externo.Connected()) << c.label;
  }
}

}  // namespace
}  // namespace quendrel::testing

namespace quendrel::testing {
namespace {

// A quadrant whose fee changed is flagged only once every neighbourhood of it carries the
// new fee: when one is refused, the quadrant stays pending and all of them travel again.
TEST_F(TaxaEntregaTest, AQuadrantStaysPendingUntilAllItsNeighbourhoodsAreWritten) {
  erp().Exec(
      "INSERT INTO quadrante (codigo, descricao, taxa, sincronizado) VALUES (1, 'Q1', 7.25, 'N');"
      "INSERT INTO bairro (codigo, nome, quadrante, sincronizado) VALUES"
      " (10, 'Centro', 1, 'S'), (11, 'Batel', 1, 'S')");
  // The check constraint lets Centro take 7.25 but refuses Batel any fee of 7 or more, so one of
  // the quadrant's two rows fails.
  store().Exec(
      "INSERT INTO taxa_entrega (bairro, nome, quadrante, taxa) VALUES"
      " (10, 'Centro', 1, 5.5), (11, 'Batel', 1, 5.5);"
      "ALTER TABLE taxa_entrega ADD CONSTRAINT recusa_batel CHECK (bairro <> 11 OR taxa < 7)");
  EXPECT_EQ(service->EnviaTaxaEntrega(), sync::Outcome::kFailed);
  // One refused neighbourhood keeps the whole quadrant pending.
  EXPECT_EQ(erp().Value("SELECT sincronizado FROM quadrante WHERE codigo = 1"), "N");

  store().Exec("ALTER TABLE taxa_entrega DROP CONSTRAINT recusa_batel");
  // With the constraint gone, the pending quadrant sends both neighbourhoods again and is then
  // flagged 'S'.
  EXPECT_EQ(service->EnviaTaxaEntrega(), sync::Outcome::kDone);
  EXPECT_EQ(StoreFees(), (Rows{{"10", "Centro", "1", "7.25"}, {"11", "Batel", "1", "7.25"}}));
  EXPECT_EQ(erp().Value("SELECT sincronizado FROM quadrante WHERE codigo = 1"), "S");
}

}  // namespace
}  // namespace quendrel::testing
