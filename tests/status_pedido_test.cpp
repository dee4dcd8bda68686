// Order status push: the ERP's order status goes back to the store order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/receive_test_helpers.h"
#include "tests/service_fixture.h"

namespace quendrel::testing {
namespace {

// Fixture for pushing each pending ERP order's status to the store order its link column names.
class StatusPedidoTest : public ServiceTest {
 protected:
  // The AFTER UPDATE trigger fires for every row an UPDATE matches, even if no value changes. So a
  // row in escritas shows that an UPDATE was sent at all.
  void SetUp() override {
    ServiceTest::SetUp();
    // Every write that reaches a store order is recorded.
    store().Exec(
        "CREATE TABLE escritas (pedido INT, status VARCHAR(20));"
        "CREATE TRIGGER anota AFTER UPDATE ON pedido FOR EACH ROW"
        " INSERT INTO escritas VALUES (NEW.codigo, NEW.status)");
  }

  // The arguments are the table, the status column and the column holding the store order code.
  void Push() { service->EnviaSincronismostatus("pedido", "status", "id_integracao"); }
};

TEST_F(StatusPedidoTest, SendsTheStatusOfEveryPendingLinkedOrder) {
  struct Case {
    std::string label;
    // These are inserted verbatim, so "NULL" is SQL NULL. An erp_flag of 0 means pending and 1
    // means already sent.
    std::string id_integracao, erp_status, erp_flag;  // SQL literals
    std::string store_codigo;                         // empty: no store order
    std::string store_status;
    std::string expected_store_status, expected_flag;
    bool written;
  };
  // Only pending orders with a positive link to an existing store order end flagged 1. An equal
  // status is flagged without a write. Missing, NULL, zero and negative links stay 0. Already-sent
  // orders are left alone.
  const Case cases[] = {
      {"different status", "11", "'FATURADO'", "0", "11", "PENDENTE", "FATURADO", "1", true},
      {"equal status is not written", "12", "'PENDENTE'", "0", "12", "PENDENTE", "PENDENTE", "1",
       false},
      {"NULL status goes as empty text", "13", "NULL", "0", "13", "PENDENTE", "", "1", true},
      {"store order missing", "99", "'FATURADO'", "0", "", "", "", "0", false},
      {"NULL link", "NULL", "'FATURADO'", "0", "", "", "", "0", false},
      {"link 0", "0", "'FATURADO'", "0", "", "", "", "0", false},
      {"negative link", "-14", "'FATURADO'", "0", "", "", "", "0", false},
      {"already sent", "15", "'ENTREGUE'", "1", "15", "PENDENTE", "PENDENTE", "1", false},
  };
  std::vector<std::string> erp_codes;
  for (const Case& c : cases) {
    if (!c.store_codigo.empty()) {
      InsertRow(
          store(), "pedido",
          {{"codigo", c.store_codigo}, {"status", Lit(c.store_status)}, {"sincronizado", "'S'"}});
    }
    // InsertRow returns the new ERP codigo, kept in case order to read each flag back.
    erp_codes.push_back(InsertRow(erp(), "pedido",
                                  {{"id_integracao", c.id_integracao},
                                   {"status", c.erp_status},
                                   {"sincronizado", c.erp_flag}}));
  }

  Push();

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(erp().Value("SELECT sincronizado FROM pedido WHERE codigo = " + erp_codes[i]),
              c.expected_flag)
        << c.label;
    if (c.store_codigo.empty()) continue;
    EXPECT_EQ(store().Value("SELECT status FROM pedido WHERE codigo = " + c.store_codigo),
              c.expected_store_status)
        << c.label;
    // 0 here for "equal status" proves the store row was skipped, not rewritten with the same
    // value.
    EXPECT_EQ(store().Count("SELECT COUNT(*) FROM escritas WHERE pedido = " + c.store_codigo),
              c.written ? 1 : 0)
        << c.label;
  }
  // Links to missing store orders are skipped silently and log nothing.
  EXPECT_TRUE(LogRows().empty());
}

TEST_F(StatusPedidoTest, FailureLogsAndLeavesTheRestForTheNextCycle) {
  // The trigger makes the store reject the update of order 2 alone, with the error message that
  // the log must show.
  store().Exec(
      "CREATE TRIGGER recusa BEFORE UPDATE ON pedido FOR EACH ROW IF NEW.status = 'BLOQUEADO'"
      " THEN SIGNAL SQLSTATE '45000' SET MYSQL_ERRNO = 1142, MESSAGE_TEXT = 'status recusado'; END "
      "IF");
  for (const char* codigo : {"1", "2", "3"}) {
    InsertRow(store(), "pedido", {{"codigo", codigo}, {"sincronizado", "'S'"}});
  }
  erp().Exec(
      "INSERT INTO pedido (codigo, id_integracao, status) VALUES (1, 1, 'FATURADO'),"
      " (2, 2, 'BLOQUEADO'), (3, 3, 'ENTREGUE')");

  Push();

  // Order 1 was sent before the failure. Orders 2 and 3 both stay pending, so the push stops at
  // the first error and leaves the rest of its orders for the next cycle. The store rows show
  // PENDENTE as the default status of orders inserted without one.
  EXPECT_EQ(erp().Rows("SELECT codigo, sincronizado FROM pedido ORDER BY codigo"),
            (Rows{{"1", "1"}, {"2", "0"}, {"3", "0"}}));
  EXPECT_EQ(store().Rows("SELECT codigo, status FROM pedido ORDER BY codigo"),
            (Rows{{"1", "FATURADO"}, {"2", "PENDENTE"}, {"3", "PENDENTE"}}));
  EXPECT_EQ(LogRows(),
            (std::vector<std::string>{"ENVIANDO STATUS DE pedido erro: status recusado"}));

  // A status the trigger accepts lets order 2 go through on the next push, together with order 3.
  erp().Exec("UPDATE pedido SET status = 'CANCELADO' WHERE codigo = 2");
  Push();

  EXPECT_EQ(erp().Count("SELECT COUNT(*) FROM pedido WHERE sincronizado = 1"), 3);
  EXPECT_EQ(store().Rows("SELECT codigo, status FROM pedido ORDER BY codigo"),
            (Rows{{"1", "FATURADO"}, {"2", "CANCELADO"}, {"3", "ENTREGUE"}}));
}

}  // namespace
}  // namespace quendrel::testing
