// Order import: store orders become ERP orders with their items and installments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system_log.h"
#include "tests/receive_test_helpers.h"
#include "tests/service_fixture.h"

namespace quendrel::testing {
namespace {

// Tests Recebesincronizmo("pedido", "id_integracao"), which copies store orders flagged 'N' into
// ERP pedido rows, their items into items_pedido and generated installments into parcelas_pedido,
// then flags the store order 'S'. The ERP order's id_integracao holds the store order's codigo.
// SetUp fixes the configuration values that imported orders take and seeds conditions 1 and 2.
// Helpers add store orders and items and read back ERP orders, items, installments, store flags
// and orphan rows. Tests also cover RecebeClientes before import, status sent back by
// EnviaSincronismostatus, cost prices, partial failures, reruns, hostile text and RetornaValor.
class PedidosTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    // These values reappear as fixed columns of every imported order: tipomovimento 5, setor 3,
    // empresa 1, historico 9, usuario and realizado 42, and tabela_preco 2. _tabelacusto 4 selects
    // the cost table read for item costs.
    Configure([](sync::Configuracao& c) {
      c._empresa = 1;
      c._usuario = 42;
      c._setor = 3;
      c._tipomovimento = 5;
      c._historico = 9;
      c._tabela = 2;
      c._tabelacusto = 4;
    });
    // Condition 1 pays in 30, 30, 30 days; condition 2 in 30, 60, 90.
    erp().Exec(
        "INSERT INTO items_condicao (condicao, ordem, periodo) VALUES"
        " (1, 1, 30), (1, 2, 30), (1, 3, 30), (2, 1, 30), (2, 2, 60), (2, 3, 90)");
  }

  // Adds a store order flagged "N" and returns its codigo.
  std::string AddOrder(Columns columns) {
    // Columns hold SQL literals, so the flag is given quoted.
    columns.emplace_back("sincronizado", "'N'");
    return InsertRow(store(), "pedido", columns);
  }
  // Adds an item to store order `pedido`.
  void AddItem(const std::string& pedido, const std::string& produto, const std::string& valor,
               const std::string& observacoes = "NULL") {
    // quantidade 1 with total equal to valor keeps item totals trivial. observacoes is an SQL
    // literal and defaults to NULL.
    InsertRow(store(), "items_pedido",
              {{"pedido", pedido},
               {"produto", produto},
               {"quantidade", "1"},
               {"valor", valor},
               {"total", valor},
               {"observacoes", observacoes}});
  }
  // A store order of 280 plus 20 delivery, dated 10 March 2024, with two items.
  std::string AddTypicalOrder(const std::string& condicao = "1") {
    // 280 in products plus 20 delivery gives an ERP soma of 300, which condition 1 splits into
    // kThirtyThirtyThirty.
    const std::string pedido = AddOrder({{"cliente", "NULL"},
                                         {"data", "'2024-03-10 19:30:00'"},
                                         {"condicao", condicao},
                                         {"total", "280"},
                                         {"taxaentrega", "20"}});
    AddItem(pedido, "10", "200", "'borda recheada'");
    AddItem(pedido, "20", "80");
    return pedido;
  }

  void Import() { service->Recebesincronizmo("pedido", "id_integracao"); }

  std::string ErpOrder(const std::string& store_order) {
    // The store order's codigo is matched against the ERP's id_integracao.
    return erp().Value("SELECT codigo FROM pedido WHERE id_integracao = " + store_order);
  }
  long long ErpOrders(const std::string& store_order) {
    return erp().Count("SELECT COUNT(*) FROM pedido WHERE id_integracao = " + store_order);
  }
  Rows Items(const std::string& erp_order) {
    return erp().Rows(
        "SELECT codigo, produto, valor, obs, custo FROM items_pedido WHERE pedido = " + erp_order +
        " ORDER BY codigo");
  }
  Rows Installments(const std::string& erp_order) {
    return erp().Rows("SELECT parcela, valor, vencimento FROM parcelas_pedido WHERE pedido = " +
                      erp_order + " ORDER BY parcela");
  }
  std::string StoreFlag(const std::string& store_order) {
    return store().Value("SELECT sincronizado FROM pedido WHERE codigo = " + store_order);
  }
  // ERP items and installments under no ERP order.
  long long Orphans() {
    // Both counts are summed in one SELECT, so a single Count checks that no item or installment
    // outlives its order.
    return erp().Count(
        "SELECT (SELECT COUNT(*) FROM items_pedido WHERE pedido NOT IN (SELECT codigo FROM pedido))"
        " + (SELECT COUNT(*) FROM parcelas_pedido"
        " WHERE pedido NOT IN (SELECT codigo FROM pedido))");
  }
};

// Installments of the 300 typical order under condition 1 from 10 March: 9 April, 9 May and 8
// June.
const Rows kThirtyThirtyThirty = {
    {"1", "100.00", "2024-04-09"}, {"2", "100.00", "2024-05-09"}, {"3", "100.00", "2024-06-08"}};

TEST_F(PedidosTest, WholeRoadOfOneOrder) {
  // Cost table 4 prices only products 10 and 11, so item 20 of the first order gets custo 0.
  erp().Exec("INSERT INTO items_tabela (tabela, produto, valor) VALUES (4, 10, 12.5), (4, 11, 7)");
  // Store columns named like fixed ERP values, which must never win.
  store().Exec(
      "ALTER TABLE pedido ADD empresa INT DEFAULT 99, ADD setor INT DEFAULT 99,"
      " ADD impresso CHAR(1) DEFAULT 'S', ADD nota INT DEFAULT 99");
  // tipo 1 with a cpf and tipo 0 with a cnpj give one individual and one company user for
  // RecebeClientes to bring into the ERP.
  const std::string person =
      InsertRow(store(), "usuario", {{"nome", "'Ana'"}, {"tipo", "1"}, {"cpf", "'98765432100'"}});
  const std::string company = InsertRow(
      store(), "usuario", {{"nome", "'Forno Ltda'"}, {"tipo", "0"}, {"cnpj", "'11222333000181'"}});
  const std::string first = AddOrder({{"cliente", person},
                                      {"data", "'2024-03-10 19:30:00'"},
                                      {"condicao", "1"},
                                      {"forma_pagamento", "3"},
                                      {"endereco", "'Rua das Flores'"},
                                      {"numero", "'10'"},
                                      {"bairro", "'Centro'"},
                                      {"obs", "'sem cebola'"},
                                      {"troco", "50"},
                                      {"total", "280"},
                                      {"taxaentrega", "20"}});
  AddItem(first, "10", "200", "'borda recheada'");
  AddItem(first, "20", "80");
  const std::string second = AddOrder({{"cliente", company},
                                       {"data", "'2024-03-10'"},
                                       {"condicao", "2"},
                                       {"total", "300"},
                                       {"taxaentrega", "NULL"}});
  AddItem(second, "11", "300");

  // Customers go first because the order's cliente is taken from the ERP cliente whose id_internet
  // is the store user's codigo.
  ASSERT_EQ(service->RecebeClientes(), sync::Outcome::kDone);
  Import();

  struct Expected {
    std::string label, store_order, store_user;
    Rows installments;
    std::string frete, total, soma;
  };
  // The second order's NULL taxaentrega becomes frete 0.00, so its soma equals its total of 300.
  // Condition 2 spaces its dates by 30 and then 60 days.
  const Expected orders[] = {
      {"individual's order", first, person, kThirtyThirtyThirty, "20.00", "280.00", "300.00"},
      {"company's order without a delivery fee", second, company,
       Rows{{"1", "100.00", "2024-04-09"},
            {"2", "100.00", "2024-05-09"},
            {"3", "100.00", "2024-07-08"}},
       "0.00", "300.00", "300.00"},
  };
  for (const Expected& e : orders) {
    const std::string customer =
        erp().Value("SELECT codigo FROM cliente WHERE id_internet = " + e.store_user);
    // The ERP customer's codigo must also be written back into the store user's cod.
    EXPECT_EQ(store().Value("SELECT cod FROM usuario WHERE codigo = " + e.store_user), customer)
        << e.label;
    const Rows order = erp().Rows(
        "SELECT tipomovimento, setor, empresa, historico, cliente, orcamento, nota, vias,"
        " entregador, usuario, realizado, tabela_preco, quadrante, prazo_entrega, cobrar_frete,"
        " impresso, id_integracao, frete, total_produto, subtotal, soma, sincronizado, bairro,"
        " data, condicao FROM pedido WHERE id_integracao = " +
        e.store_order);
    const std::string condicao = e.store_order == first ? "1" : "2";
    // The store's extra empresa, setor, impresso and nota columns lose: the ERP gets empresa 1,
    // setor 3, impresso N and nota 2. bairro stays NULL though the first order sent one, and data
    // keeps only the date of 19:30:00.
    EXPECT_EQ(order, (Rows{{"5", "3",      "1",           "9",     customer, "0",     "2",
                            "0", "0",      "42",          "42",    "2",      "0",     "0",
                            "N", "N",      e.store_order, e.frete, e.total,  e.total, e.soma,
                            "0", "<NULL>", "2024-03-10",  condicao}}))
        << e.label;
    EXPECT_EQ(Installments(ErpOrder(e.store_order)), e.installments) << e.label;
    EXPECT_EQ(StoreFlag(e.store_order), "S") << e.label;
  }
  // Only the first order carries these fields. status starts as PENDENTE and troco keeps two
  // decimals.
  EXPECT_EQ(erp().Rows("SELECT forma_pagamento, endereco, numero, obs, troco, status FROM pedido"
                       " WHERE id_integracao = " +
                       first),
            (Rows{{"3", "Rua das Flores", "10", "sem cebola", "50.00", "PENDENTE"}}));
  const Rows store_items =
      store().Rows("SELECT codigo FROM items_pedido WHERE pedido = " + first + " ORDER BY codigo");
  // ERP items reuse the store item codigos. A NULL observacoes arrives as an empty obs, and custo
  // comes from cost table 4.
  EXPECT_EQ(Items(ErpOrder(first)),
            (Rows{{store_items[0][0], "10", "200.00", "borda recheada", "12.5000"},
                  {store_items[1][0], "20", "80.00", "", "0.0000"}}));
  // All three store items get the S flag and a ultima_atualizacao stamp, and both store orders get
  // the stamp too.
  EXPECT_EQ(store().Count("SELECT COUNT(*) FROM items_pedido WHERE sincronizado = 'S'"
                          " AND ultima_atualizacao IS NOT NULL"),
            3);
  EXPECT_EQ(store().Count("SELECT COUNT(*) FROM pedido WHERE ultima_atualizacao IS NOT NULL"), 2);
  // The only log_monitor entries are these two LOG CLIENTE lines; the import adds no error rows.
  EXPECT_EQ(LogRows(), (std::vector<std::string>{"LOG CLIENTE: -1", "LOG CLIENTE: -1"}));

  // The ERP bills the first order; its status travels back, the second one's is already equal.
  erp().Exec("UPDATE pedido SET status = 'FATURADO' WHERE id_integracao = " + first);
  // EnviaSincronismostatus copies the ERP status to the store order named by id_integracao.
  // Afterwards both ERP orders have sincronizado 1, including the one whose status already
  // matched.
  service->EnviaSincronismostatus("pedido", "status", "id_integracao");
  EXPECT_EQ(store().Rows("SELECT codigo, status FROM pedido ORDER BY codigo"),
            (Rows{{first, "FATURADO"}, {second, "PENDENTE"}}));
  EXPECT_EQ(erp().Count("SELECT COUNT(*) FROM pedido WHERE sincronizado = 1"), 2);
}

TEST_F(PedidosTest, CostPriceFromTheCostTableOrTheLatestStockEntry) {
  // Product 20 has company 1 entries of 3 (mov 1) and 4.5 (mov 2), a company 2 entry of 50 and an
  // S row of 60. Product 30 has only a company 2 entry, and product 40 a NULL value.
  erp().Exec(
      "INSERT INTO items_tabela (tabela, produto, valor) VALUES (4, 10, 12.5), (5, 10, 99),"
      " (5, 20, 98);"
      "INSERT INTO est_mov (codigo, empresa, tipo) VALUES (1, 1, 'E'), (2, 1, 'E'), (3, 2, 'E'),"
      " (4, 1, 'S');"
      "INSERT INTO est_items (est_mov, empresa, tipo, produto, valor) VALUES"
      " (1, 1, 'E', 20, 3), (2, 1, 'E', 20, 4.5), (3, 2, 'E', 20, 50), (4, 1, 'S', 20, 60),"
      " (1, 1, 'E', 40, NULL), (3, 2, 'E', 30, 70)");
  const std::string pedido = AddOrder({{"total", "0"}});
  for (const char* produto : {"10", "20", "30", "40"}) AddItem(pedido, produto, "1");

  struct Case {
    std::string label;
    std::int32_t tabelacusto;
    Rows costs;  // produto, custo
  };
  // With table 4 only product 10 is priced, and table 5 is never read. With _tabelacusto 0 the
  // cost is company 1's latest E entry, so product 20 gets 4.5. Other companies, S rows, NULL
  // values and products without entries all give 0.
  const Case cases[] = {
      {"cost table 4",
       4,
       {{"10", "12.5000"}, {"20", "0.0000"}, {"30", "0.0000"}, {"40", "0.0000"}}},
      {"no cost table: latest stock entry of the company",
       0,
       {{"10", "0.0000"}, {"20", "4.5000"}, {"30", "0.0000"}, {"40", "0.0000"}}},
  };
  for (const Case& c : cases) {
    Configure([&](sync::Configuracao& configuracao) { configuracao._tabelacusto = c.tabelacusto; });
    // Each case re-flags the order and imports it again. Exactly four rows with the newly chosen
    // costs show the items are rewritten, not duplicated.
    store().Exec("UPDATE pedido SET sincronizado = 'N'");
    Import();
    EXPECT_EQ(erp().Rows("SELECT produto, custo FROM items_pedido ORDER BY produto"), c.costs)
        << c.label;
  }
  EXPECT_TRUE(LogRows().empty());
}

TEST_F(PedidosTest, FailureHalfwayLeavesNothingAndTheNextRunImportsOnce) {
  struct Case {
    std::string label;
    std::string trigger;
    std::vector<std::string> log;
  };
  // Each trigger refuses one child row of the typical order, item 20 of two or installment 2 of
  // three, to show the whole order is undone.
  const Case cases[] = {
      {"an item the ERP rejects",
       "CREATE TRIGGER recusa BEFORE INSERT ON items_pedido FOR EACH ROW IF NEW.produto = 20"
       " THEN SIGNAL SQLSTATE '45000' SET MYSQL_ERRNO = 1142, MESSAGE_TEXT = 'produto bloqueado'; "
       "END IF",
       {"RECEBENDO items_pedido erro: produto bloqueado"}},
      {"an installment the ERP rejects",
       "CREATE TRIGGER recusa BEFORE INSERT ON parcelas_pedido FOR EACH ROW IF NEW.parcela = 2"
       " THEN SIGNAL SQLSTATE '45000' SET MYSQL_ERRNO = 1142, MESSAGE_TEXT = 'parcela recusada'; "
       "END IF",
       {"RECEBENDO parcelas_pedido erro: parcela recusada"}},
  };
  for (const Case& c : cases) {
    erp().Exec(c.trigger);
    const std::string failing = AddTypicalOrder();
    // Condition 9 has no seeded rows. This order comes after the failing one, so it shows the
    // stage goes on past a child-row failure.
    const std::string healthy = AddOrder({{"total", "10"}, {"condicao", "9"}});

    Import();

    // The failed order leaves no ERP order, item or installment. It stays N in the store, and the
    // log names the table that refused it.
    EXPECT_EQ(ErpOrders(failing), 0) << c.label;
    EXPECT_EQ(Orphans(), 0) << c.label;
    EXPECT_EQ(StoreFlag(failing), "N") << c.label;
    EXPECT_EQ(StoreFlag(healthy), "S") << c.label << ": the stage went on";
    EXPECT_EQ(LogRows(), c.log) << c.label;

    erp().Exec("DROP TRIGGER recusa");
    // With the trigger dropped, the retry imports the failed order exactly once. The healthy
    // order, already S, is not imported again.
    Import();

    EXPECT_EQ(ErpOrders(failing), 1) << c.label;
    EXPECT_EQ(Items(ErpOrder(failing)).size(), 2u) << c.label;
    EXPECT_EQ(Installments(ErpOrder(failing)), kThirtyThirtyThirty) << c.label;
    EXPECT_EQ(StoreFlag(failing), "S") << c.label;
    EXPECT_EQ(ErpOrders(healthy), 1) << c.label;
    // Clearing log_monitor limits the next case's log check to its own row; both cases reuse the
    // trigger name recusa.
    erp().Exec("DELETE FROM log_monitor");
  }
}

TEST_F(PedidosTest, ReimportGivesTheSameItemsAndInstallments) {
  // Marking a store order fails while the lock row says so.
  store().Exec(
      "CREATE TABLE trava (ligada INT); INSERT INTO trava VALUES (0);"
      "CREATE TRIGGER marca BEFORE UPDATE ON pedido FOR EACH ROW"
      " IF NEW.sincronizado = 'S' AND (SELECT ligada FROM trava) = 1"
      " THEN SIGNAL SQLSTATE '45000' SET MYSQL_ERRNO = 1142, MESSAGE_TEXT = 'conexao perdida'; END "
      "IF");
  struct Case {
    std::string label;
    std::string before_first_run, before_second_run;
    std::string flag_after_first_run;
  };
  // The first case re-flags an imported order and changes its total. In the second, the ERP write
  // succeeds but flagging the store order fails, leaving it N until the lock is lifted.
  const Case cases[] = {
      {"store flag set back to N", "", "UPDATE pedido SET sincronizado = 'N', total = 999", "S"},
      {"marking the store order failed", "UPDATE trava SET ligada = 1",
       "UPDATE trava SET ligada = 0", "N"},
  };
  for (const Case& c : cases) {
    const std::string pedido = AddTypicalOrder();
    // The first case has no setup before its first run.
    if (!c.before_first_run.empty()) store().Exec(c.before_first_run);

    Import();

    ASSERT_EQ(ErpOrders(pedido), 1) << c.label;
    const std::string erp_order = ErpOrder(pedido);
    const Rows items = Items(erp_order);
    EXPECT_EQ(items.size(), 2u) << c.label;
    EXPECT_EQ(Installments(erp_order), kThirtyThirtyThirty) << c.label;
    EXPECT_EQ(StoreFlag(pedido), c.flag_after_first_run) << c.label;

    store().Exec(c.before_second_run);
    Import();

    // However the order comes back as N, the rerun finds the existing ERP order by id_integracao
    // and keeps it. The codigo is the same and soma stays 300 despite total 999. Items and
    // installments equal the first run's rather than doubling.
    EXPECT_EQ(ErpOrders(pedido), 1) << c.label;
    EXPECT_EQ(ErpOrder(pedido), erp_order) << c.label;
    EXPECT_EQ(erp().Value("SELECT soma FROM pedido WHERE codigo = " + erp_order), "300.00")
        << c.label << ": the ERP order keeps its own values";
    EXPECT_EQ(Items(erp_order), items) << c.label;
    EXPECT_EQ(Installments(erp_order), kThirtyThirtyThirty) << c.label;
    EXPECT_EQ(StoreFlag(pedido), "S") << c.label;
    // Flags every store order S so that the next case's AddTypicalOrder is the only pending order.
    store().Exec("UPDATE pedido SET sincronizado = 'S'");
  }
  // The failed mark is said; the order is marked in the next run.
  EXPECT_EQ(LogRows(), (std::vector<std::string>{"RECEBENDO pedido erro: conexao perdida"}));
}

TEST_F(PedidosTest, CustomerOfTheOrder) {
  // cliente becomes text so that non-numeric and injected values can reach the import.
  store().Exec("ALTER TABLE pedido MODIFY cliente VARCHAR(255) NULL");
  store().Exec("CREATE TABLE canary (id INT); INSERT INTO canary VALUES (1)");
  // ERP customers linked to store users 12, 0, NULL and -1; only 700 corresponds to a case meant
  // to match.
  erp().Exec(
      "INSERT INTO cliente (codigo, id_internet) VALUES (700, 12), (701, 0), (702, NULL),"
      " (703, -1)");
  struct Case {
    std::string label;
    std::string cliente;  // SQL literal
    std::string expected;
  };
  // Only a store user linked to a customer yields that customer. '0' and '-1' must not match 701
  // or 703, and appended conditions, statements or quotes must neither widen the lookup nor run.
  const Case cases[] = {
      {"linked store user", "'12'", "700"},
      {"store user without an ERP customer", "'13'", "0"},
      {"NULL", "NULL", "0"},
      {"empty", "''", "0"},
      {"letters", "'abc'", "0"},
      {"zero would match every unlinked customer", "'0'", "0"},
      {"negative", "'-1'", "0"},
      {"condition appended", Lit("12 or 1=1"), "0"},
      {"statement appended", Lit("12; DROP TABLE canary"), "0"},
      {"quote", Lit("12' OR '1'='1"), "0"},
  };
  std::vector<std::string> orders;
  for (const Case& c : cases) {
    orders.push_back(AddOrder({{"cliente", c.cliente}, {"total", "10"}, {"condicao", "9"}}));
  }

  // Every order still imports, with cliente 0 where no link applies, is flagged S and adds nothing
  // to log_monitor.
  Import();

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(erp().Value("SELECT cliente FROM pedido WHERE id_integracao = " + orders[i]),
              cases[i].expected)
        << cases[i].label;
    EXPECT_EQ(StoreFlag(orders[i]), "S") << cases[i].label;
  }
  EXPECT_TRUE(LogRows().empty());
  // The canary row surviving shows the appended DROP TABLE never ran.
  EXPECT_EQ(store().Count("SELECT COUNT(*) FROM canary"), 1);
}

TEST_F(PedidosTest, HostileStoreOrdersNeverAlterAStatement) {
  erp().Exec("CREATE TABLE canary (id INT); INSERT INTO canary VALUES (1)");
  // produto becomes text in the store so that non-integer products can be stored.
  store().Exec(
      "CREATE TABLE canary (id INT); INSERT INTO canary VALUES (1);"
      "ALTER TABLE items_pedido MODIFY produto VARCHAR(255) NULL");
  // Quotes, backslashes, injection attempts, 500 characters and multibyte text. endereco gets the
  // first 100 characters and item obs the first 255.
  const std::vector<std::string> texts = {"it's \"quoted\"",     "C:\\",
                                          "\\' OR 1=1 -- ",      "x'); DROP TABLE canary; --",
                                          std::string(500, 'l'), "pizza 🍕 já"};
  std::vector<std::string> stored;
  for (const std::string& text : texts) {
    stored.push_back(AddOrder({{"obs", Lit(text)},
                               {"endereco", Lit(text.substr(0, 100))},
                               {"total", "10"},
                               {"condicao", "9"}}));
    AddItem(stored.back(), "10", "10", Lit(text.substr(0, 255)));
  }
  // Each of these, the empty string included, is text the ERP's integer produto column rejects.
  const std::vector<std::string> products = {"10' OR '1'='1", "10; DROP TABLE canary", "\\", "🍕",
                                             ""};
  std::vector<std::string> refused;
  for (const std::string& produto : products) {
    refused.push_back(AddOrder({{"total", "10"}}));
    AddItem(refused.back(), Lit(produto), "10");
  }
  refused.push_back(AddOrder({{"total", "10"}}));
  // A NULL product is refused with Produto invalido rather than a conversion error.
  AddItem(refused.back(), "NULL", "10");
  // Every listed column is NULL. The order must still import with cliente 0 and soma 0.00, keep
  // NULL data, condicao and obs, and be flagged S.
  const std::string all_null = AddOrder({{"cliente", "NULL"},
                                         {"data", "NULL"},
                                         {"condicao", "NULL"},
                                         {"forma_pagamento", "NULL"},
                                         {"endereco", "NULL"},
                                         {"numero", "NULL"},
                                         {"complemento", "NULL"},
                                         {"referencia", "NULL"},
                                         {"bairro", "NULL"},
                                         {"total", "NULL"},
                                         {"taxaentrega", "NULL"},
                                         {"troco", "NULL"},
                                         {"obs", "NULL"},
                                         {"ultima_atualizacao", "NULL"}});

  Import();

  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string label = "stored text " + std::to_string(i);
    // Each text must arrive unchanged in obs, endereco and item obs, and its order must be flagged
    // S.
    EXPECT_EQ(erp().Rows("SELECT obs, endereco FROM pedido WHERE id_integracao = " + stored[i]),
              (Rows{{texts[i], texts[i].substr(0, 100)}}))
        << label;
    EXPECT_EQ(erp().Value("SELECT obs FROM items_pedido WHERE pedido = " + ErpOrder(stored[i])),
              texts[i].substr(0, 255))
        << label;
    EXPECT_EQ(StoreFlag(stored[i]), "S") << label;
  }
  // Each refused order waits with one row: text the ERP product column cannot take fails
  // the copy, a NULL product the cost lookup.
  const std::vector<std::string> log = LogRows();
  // One log row per refused order, in the order the orders were added; other orders add none.
  ASSERT_EQ(log.size(), refused.size());
  const auto waits = [&](std::size_t i) {
    return "AGUARDANDO pedido " + refused[i] + ". Recusado em items_pedido: ";
  };
  for (std::size_t i = 0; i < products.size(); ++i) {
    EXPECT_EQ(WithoutErrorNumber(log[i]),
              waits(i) + "'" + products[i] + "' is not a valid integer value")
        << "product " << products[i];
  }
  EXPECT_EQ(WithoutErrorNumber(log.back()), waits(products.size()) + "Produto invalido: ''");
  for (const std::string& pedido : refused) {
    // A refused order writes nothing to the ERP and stays N, so a later run picks it up again.
    EXPECT_EQ(ErpOrders(pedido), 0) << "refused order " << pedido;
    EXPECT_EQ(StoreFlag(pedido), "N") << "refused order " << pedido;
  }
  EXPECT_EQ(Orphans(), 0);
  EXPECT_EQ(erp().Rows("SELECT cliente, data, condicao, soma, obs FROM pedido WHERE id_integracao"
                       " = " +
                       all_null),
            (Rows{{"0", "<NULL>", "<NULL>", "0.00", "<NULL>"}}));
  EXPECT_EQ(StoreFlag(all_null), "S");
  // Both canaries surviving show no stored text ran as a statement in either database.
  EXPECT_EQ(erp().Count("SELECT COUNT(*) FROM canary"), 1);
  EXPECT_EQ(store().Count("SELECT COUNT(*) FROM canary"), 1);
}

TEST_F(PedidosTest, OtherErrorStopsTheStageAtThatOrder) {
  // The trigger refuses the ERP order row for the store order whose total of 13 is copied into
  // total_produto.
  erp().Exec(
      "CREATE TRIGGER recusa BEFORE INSERT ON pedido FOR EACH ROW IF NEW.total_produto = 13"
      " THEN SIGNAL SQLSTATE '45000' SET MYSQL_ERRNO = 1142, MESSAGE_TEXT = 'pedido recusado'; END "
      "IF");
  const std::string before = AddOrder({{"total", "10"}});
  const std::string failing = AddOrder({{"total", "13"}});
  const std::string after = AddOrder({{"total", "10"}});

  Import();

  // Orders run in codigo order: the earlier one imports, and an error on the order row stops the
  // stage there. The later order stays N, unlike the child-row failures above, which let the stage
  // go on.
  EXPECT_EQ(store().Rows("SELECT codigo, sincronizado FROM pedido ORDER BY codigo"),
            (Rows{{before, "S"}, {failing, "N"}, {after, "N"}}));
  EXPECT_EQ(erp().Count("SELECT COUNT(*) FROM pedido"), 1);
  EXPECT_EQ(LogRows(), (std::vector<std::string>{"RECEBENDO pedido erro: pedido recusado"}));
}

TEST_F(PedidosTest, NoPendingOrderWritesNothing) {
  AddTypicalOrder();
  // Orders already flagged S are never picked up.
  store().Exec("UPDATE pedido SET sincronizado = 'S'");

  Import();

  EXPECT_EQ(erp().Count("SELECT COUNT(*) FROM pedido"), 0);
  EXPECT_TRUE(LogRows().empty());
}

TEST_F(PedidosTest, RetornaValorRunsOneStatementAndReportsFailuresToTheSystemLog) {
  erp().Exec("CREATE TABLE t (v VARCHAR(10)); INSERT INTO t VALUES ('a'), ('b')");
  struct Case {
    std::string label, sql, tipo, result, table_after, system_log;
  };
  // tipo "E" executes and gives "". Any other tipo, even "e", reads the first column of the first
  // row. An empty result gives "", and a failing statement gives "ERRO" plus a system log line.
  const Case cases[] = {
      {"E executes", "insert into t values ('c')", "E", "", "3", ""},
      {"other tipo reads the first column of the first row", "select v, 'x' from t order by v", "S",
       "a", "3", ""},
      {"no row gives empty text", "select v from t where v = 'z'", "", "", "3", ""},
      {"tipo compares case-sensitively", "select count(*) from t", "e", "3", "3", ""},
      {"failure", "delete from sem_tabela", "E", "ERRO", "3",
       "cadQuendrel: Erro na consulta SQL. ERRO: Table 'quendrel_erp.sem_tabela' doesn't exist\n"},
  };
  // Echo writes system log messages to stderr so CaptureStderr can compare them; it is switched
  // off after the loop.
  platform::SetSystemLogEcho(true);
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(service->RetornaValor(c.sql, c.tipo, service->con), c.result) << c.label;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.system_log) << c.label;
    // qaux is expected to be inactive after every call, failing or not.
    EXPECT_FALSE(service->qaux.Active()) << c.label;
    // Only the first case inserts, so the count stays 3 through the selects and the failure.
    EXPECT_EQ(erp().Value("SELECT COUNT(*) FROM t"), c.table_after) << c.label;
  }
  platform::SetSystemLogEcho(false);
  // RetornaValor reports failures to the system log only, never to log_monitor.
  EXPECT_TRUE(LogRows().empty());
}

}  // namespace
}  // namespace quendrel::testing
