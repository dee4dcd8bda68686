// Customer import: store users become linked ERP customers.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/receive_test_helpers.h"
#include "tests/service_fixture.h"

namespace quendrel::testing {
namespace {

class ClientesTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    // The 3 and 42 set here are what the fixed columns of each inserted customer expect in
    // empresa, criador and usuario.
    Configure([](sync::Configuracao& c) {
      c._empresa = 3;
      c._usuario = 42;
    });
  }

  // Adds a store user flagged "N" with the given columns and returns its codigo.
  std::string AddUser(Columns columns) {
    // RecebeClientes takes only users flagged 'N', as NoPendingUserWritesNothing shows, and a
    // successful import turns the flag to 'S'.
    columns.emplace_back("sincronizado", "'N'");
    return InsertRow(store(), "usuario", columns);
  }

  // The ERP customers linked to store user `codigo`, with the listed columns.
  Rows Linked(const std::string& codigo, const std::string& columns) {
    // A store user is linked through cliente.id_internet holding its codigo. Every matching row is
    // returned, so callers check the row count to catch a user linked twice.
    return erp().Rows("SELECT " + columns + " FROM cliente WHERE id_internet = " + codigo);
  }
};

TEST_F(ClientesTest, InsertsEachNewStoreUserWithItsValues) {
  struct Case {
    std::string label;
    Columns store;
    // razao, tipo, cpf, cnpj, nascimento, fone1, fone2, fax, email, data
    std::vector<std::string> erp;
  };
  // The cases run in this order on purpose: the <NULL> nascimento, cpf and cnpj expected after an
  // individual or a company show that no value carries over between rows. Only the number that
  // fits tipo is kept, cpf for 1 and 2 and cnpj for 0 or NULL, masked when it comes bare. The name
  // is upper-cased with quotes turned to spaces, telefone fills fone1, fone2 and fax, and a NULL
  // data becomes 1899-12-30.
  const Case cases[] = {
      {"individual with an unmasked CPF",
       {{"nome", "'Árvore d''Água nº 3'"},
        {"tipo", "1"},
        {"cpf", "'98765432100'"},
        {"telefone", "'(41) 99999-0000'"},
        {"nascimento", "'1990-05-17'"},
        {"email", "'arvore@example.com'"},
        {"data", "'2024-03-01'"}},
       {"ARVORE D AGUA N. 3", "1", "987.654.321-00", "<NULL>", "1990-05-17", "(41) 99999-0000",
        "(41) 99999-0000", "(41) 99999-0000", "arvore@example.com", "2024-03-01"}},
      {"company right after an individual with a birth date",
       {{"nome", "'Pizzaria Boa Ltda'"},
        {"tipo", "0"},
        {"cnpj", "'11222333000181'"},
        {"cpf", "'11111111111'"},
        {"telefone", "'4133334444'"},
        {"email", "'boa@example.com'"},
        {"data", "'2024-03-02'"}},
       {"PIZZARIA BOA LTDA", "0", "<NULL>", "11.222.333/0001-81", "<NULL>", "4133334444",
        "4133334444", "4133334444", "boa@example.com", "2024-03-02"}},
      {"individual with a masked CPF right after a company",
       {{"nome", "'joão ñandu'"},
        {"tipo", "2"},
        {"cpf", "'123.456.789-09'"},
        {"cnpj", "'99888777000166'"},
        {"email", "'joao@example.com'"},
        {"data", "'2024-03-03'"}},
       {"JOAO ñANDU", "2", "123.456.789-09", "<NULL>", "<NULL>", "", "", "", "joao@example.com",
        "2024-03-03"}},
      {"NULL tipo is a company",
       {{"nome", "'Sem Tipo'"}, {"tipo", "NULL"}, {"cnpj", "'22.333.444/0001-55'"}},
       {"SEM TIPO", "", "<NULL>", "22.333.444/0001-55", "<NULL>", "", "", "", "", "1899-12-30"}},
  };
  std::vector<std::string> codes;
  for (const Case& c : cases) codes.push_back(AddUser(c.store));

  ASSERT_EQ(service->RecebeClientes(), sync::Outcome::kDone) << ::testing::PrintToString(LogRows());

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // fantasia = razao reads 1 when the name was copied into fantasia, so it sits with the fixed
    // values. codigo is asked for last so it can be split off and compared with the store user's
    // cod.
    const auto rows = Linked(codes[i],
                             "razao, tipo, cpf, cnpj, nascimento, fone1, fone2, fax, email, data,"
                             " fantasia = razao, empresa, criador, usuario, ativo, opcao,"
                             " consum_final, origem, simples, importado, observacao, sincronizado,"
                             " codigo");
    ASSERT_EQ(rows.size(), 1u) << c.label;
    // In the order asked for: fantasia equal to razao, then empresa 3, criador 42, usuario 42,
    // ativo, opcao, consum_final, origem 28, simples 0, importado, observacao NULL and
    // sincronizado 1.
    const std::vector<std::string> fixed = {"1", "3",  "42", "42", "S",      "CLIENTE",
                                            "S", "28", "0",  "S",  "<NULL>", "1"};
    EXPECT_EQ(std::vector<std::string>(rows[0].begin(), rows[0].begin() + 10), c.erp) << c.label;
    EXPECT_EQ(std::vector<std::string>(rows[0].begin() + 10, rows[0].end() - 1), fixed) << c.label;
    const auto user = store().Rows(
        "SELECT cod, sincronizado, ultima_atualizacao IS NOT NULL FROM usuario WHERE codigo = " +
        codes[i]);
    // The import writes back to the store: the user's cod becomes the customer's codigo, the flag
    // turns to 'S' and ultima_atualizacao is set.
    EXPECT_EQ(user[0], (std::vector<std::string>{rows[0].back(), "S", "1"})) << c.label;
  }
  // One log row per inserted customer. A new customer logs -1, while linking to an existing one
  // logs 0, as the next test shows.
  EXPECT_EQ(LogRows(), std::vector<std::string>(std::size(cases), "LOG CLIENTE: -1"));
}

TEST_F(ClientesTest, MatchesExistingCustomersByTaxNumber) {
  struct Case {
    std::string label;
    std::string erp_row;  // the ERP customer already there (codigo given)
    Columns store;
    std::string matched;                  // codigo the store user gets; empty: a new customer
    std::string id_internet, observacao;  // of the pre-existing row afterwards; "user": linked
  };
  // Linking sets id_internet to the user's codigo only where it was 0, and appends CADASTRO
  // ATUALIZADO VIA APP to a non-NULL observacao. A customer already linked to user 55 keeps its
  // link and note, yet the user still takes its codigo. A FORNECEDOR row with the same CPF is
  // passed over, and a new customer is made instead.
  const Case cases[] = {
      {"unmasked store CPF finds the masked one and links it",
       "(101, 'CLIENTE', '987.654.321-00', NULL, 0, 'VIP')",
       {{"tipo", "1"}, {"cpf", "'98765432100'"}},
       "101",
       "user",
       "VIPCADASTRO ATUALIZADO VIA APP"},
      {"NULL observacao stays NULL when linking",
       "(102, 'CLIENTE', '111.222.333-44', NULL, NULL, NULL)",
       {{"tipo", "1"}, {"cpf", "'111.222.333-44'"}},
       "102",
       "user",
       "<NULL>"},
      {"customer linked to another user is left as it is",
       "(103, 'CLIENTE', '555.666.777-88', NULL, 55, 'X')",
       {{"tipo", "1"}, {"cpf", "'55566677788'"}},
       "103",
       "55",
       "X"},
      {"company found by its CNPJ",
       "(104, 'CLIENTE', NULL, '11.222.333/0001-81', 0, '')",
       {{"tipo", "0"}, {"cnpj", "'11222333000181'"}},
       "104",
       "user",
       "CADASTRO ATUALIZADO VIA APP"},
      {"a supplier with the same number is not a customer",
       "(105, 'FORNECEDOR', '999.888.777-66', NULL, 0, 'F')",
       {{"tipo", "1"}, {"cpf", "'99988877766'"}},
       "",
       "0",
       "F"},
  };
  std::vector<std::string> codes;
  for (const Case& c : cases) {
    erp().Exec("INSERT INTO cliente (codigo, opcao, cpf, cnpj, id_internet, observacao) VALUES " +
               c.erp_row);
    codes.push_back(AddUser(c.store));
  }

  ASSERT_EQ(service->RecebeClientes(), sync::Outcome::kDone) << ::testing::PrintToString(LogRows());

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // The three characters after the opening parenthesis are the pre-existing codigo, e.g. '101'
    // from "(101, 'CLIENTE', ...". This only works because every codigo here has three digits.
    const std::string existing = c.erp_row.substr(1, 3);
    const auto before =
        erp().Rows("SELECT id_internet, observacao FROM cliente WHERE codigo = " + existing);
    EXPECT_EQ(before[0][0], c.id_internet == "user" ? codes[i] : c.id_internet) << c.label;
    EXPECT_EQ(before[0][1], c.observacao) << c.label;
    const std::string cod = store().Value("SELECT cod FROM usuario WHERE codigo = " + codes[i]);
    if (c.matched.empty()) {
      EXPECT_EQ(Linked(codes[i], "codigo"), (Rows{{cod}})) << c.label;
      EXPECT_NE(cod, existing) << c.label;
    } else {
      EXPECT_EQ(cod, c.matched) << c.label;
    }
  }
  // The five customers inserted above plus the single new one made for the supplier case give 6.
  EXPECT_EQ(erp().Count("SELECT COUNT(*) FROM cliente"), 6) << "one new customer only";
  // Users are taken in codigo order: four links to existing customers log 0, then the new customer
  // logs -1.
  EXPECT_EQ(LogRows(),
            (std::vector<std::string>{"LOG CLIENTE: 0", "LOG CLIENTE: 0", "LOG CLIENTE: 0",
                                      "LOG CLIENTE: 0", "LOG CLIENTE: -1"}));
}

// A second import with cod cleared must land on the customers of the first run. The same cod
// values must come back, no third customer may appear, and both customers must still hold their
// user's codigo in id_internet.
TEST_F(ClientesTest, ImportedAgainFindsTheSameCustomer) {
  const std::string individual = AddUser({{"tipo", "1"}, {"cpf", "'98765432100'"}});
  const std::string company = AddUser({{"tipo", "0"}, {"cnpj", "'11222333000181'"}});
  ASSERT_EQ(service->RecebeClientes(), sync::Outcome::kDone) << ::testing::PrintToString(LogRows());
  const auto first = store().Rows("SELECT codigo, cod FROM usuario ORDER BY codigo");

  store().Exec("UPDATE usuario SET sincronizado = 'N', cod = NULL");
  ASSERT_EQ(service->RecebeClientes(), sync::Outcome::kDone) << ::testing::PrintToString(LogRows());

  EXPECT_EQ(store().Rows("SELECT codigo, cod FROM usuario ORDER BY codigo"), first);
  EXPECT_EQ(erp().Count("SELECT COUNT(*) FROM cliente"), 2);
  EXPECT_EQ(erp().Count("SELECT COUNT(*) FROM cliente WHERE id_internet IN (" + individual + ", " +
                        company + ")"),
            2);
}

// Customer 900's masks hold no digits, and neither do the tax numbers below. Each user must get a
// customer of its own rather than 900, both on the first run and on a second run after its flag is
// reset.
TEST_F(ClientesTest, TaxNumberWithoutDigitsIsNeverMatchedByIt) {
  // A customer stored under the bare mask, as a careless import would have left it.
  erp().Exec(
      "INSERT INTO cliente (codigo, opcao, cpf, cnpj, id_internet) VALUES"
      " (900, 'CLIENTE', '..-', '../-', 0)");
  struct Case {
    std::string label;
    Columns store;
  };
  // The all-NULL user of HostileStoreUsersAreStoredAsTheyStand ends with cnpj '../-', the very
  // text customer 900 holds. So equal masked text alone must not be enough to make a match.
  const Case cases[] = {
      {"letters in the CPF", {{"tipo", "1"}, {"cpf", "'abc.def'"}}},
      {"NULL CPF", {{"tipo", "1"}, {"cpf", "NULL"}}},
      {"empty CNPJ", {{"tipo", "0"}, {"cnpj", "''"}}},
      {"NULL tipo and NULL CNPJ", {{"tipo", "NULL"}}},
  };
  std::vector<std::string> codes;
  for (const Case& c : cases) codes.push_back(AddUser(c.store));

  const std::string runs[] = {"first run", "run after the flags went back to N"};
  for (const std::string& run : runs) {
    ASSERT_EQ(service->RecebeClientes(), sync::Outcome::kDone) << run;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      const std::string label = cases[i].label + ", " + run;
      // On the second run cod is still set and the user's customer already holds its codigo. A
      // single linked row therefore means no second customer was made.
      const auto linked = Linked(codes[i], "codigo");
      ASSERT_EQ(linked.size(), 1u) << label;
      EXPECT_NE(linked[0][0], "900") << label;
      EXPECT_EQ(store().Value("SELECT cod FROM usuario WHERE codigo = " + codes[i]), linked[0][0])
          << label;
    }
    store().Exec("UPDATE usuario SET sincronizado = 'N'");
  }
  EXPECT_EQ(erp().Value("SELECT id_internet FROM cliente WHERE codigo = 900"), "0");
  EXPECT_EQ(erp().Count("SELECT COUNT(*) FROM cliente"), 1 + std::ssize(cases));
}

// The trigger refuses the middle user's customer. The stage stops there: the earlier user is
// already 'S', while the failing and later users stay 'N'. The store connection is closed, and the
// error row carries the trigger's message text.
TEST_F(ClientesTest, FailureLogsDisconnectsTheStoreAndEndsTheCycle) {
  erp().Exec(
      "CREATE TRIGGER recusa BEFORE INSERT ON cliente FOR EACH ROW"
      " IF NEW.razao = 'RECUSADO' THEN"
      " SIGNAL SQLSTATE '45000' SET MYSQL_ERRNO = 1142, MESSAGE_TEXT = 'cliente recusado';"
      " END IF");
  const std::string before = AddUser({{"nome", "'Antes'"}, {"tipo", "1"}, {"cpf", "'1'"}});
  const std::string failing = AddUser({{"nome", "'Recusado'"}, {"tipo", "1"}, {"cpf", "'2'"}});
  const std::string after = AddUser({{"nome", "'Depois'"}, {"tipo", "1"}, {"cpf", "'3'"}});

  EXPECT_EQ(service->RecebeClientes(), sync::Outcome::kFailed);

  EXPECT_FALSE(service->con_externo.Connected());
  EXPECT_EQ(store().Rows("SELECT codigo, sincronizado FROM usuario ORDER BY codigo"),
            (Rows{{before, "S"}, {failing, "N"}, {after, "N"}}));
  EXPECT_EQ(LogRows(), (std::vector<std::string>{
                           "LOG CLIENTE: -1", "RECEBENDO TABELA CLIENTE. Erro: cliente recusado"}));
}

TEST_F(ClientesTest, NoPendingUserWritesNothing) {
  AddUser({{"tipo", "1"}, {"cpf", "'1'"}});
  store().Exec("UPDATE usuario SET sincronizado = 'S'");

  EXPECT_EQ(service->RecebeClientes(), sync::Outcome::kDone);

  EXPECT_TRUE(LogRows().empty());
  EXPECT_EQ(erp().Count("SELECT COUNT(*) FROM cliente"), 0);
}

TEST_F(ClientesTest, HostileStoreUsersAreStoredAsTheyStand) {
  // Canary tables in both databases must still hold their row at the end, showing no text below
  // was run as a statement on either side.
  erp().Exec("CREATE TABLE canary (id INT); INSERT INTO canary VALUES (1)");
  store().Exec("CREATE TABLE canary (id INT); INSERT INTO canary VALUES (1)");
  const std::string long_name(100, 'x');
  struct Case {
    std::string label;
    std::string nome, email, telefone, cpf;
    std::string razao;  // expected
  };
  // razao is upper-cased, with quotes of either kind turned to spaces. Backslashes and statement
  // punctuation are kept, as is a 100-character name; an accented letter is reduced to its base,
  // and the emoji becomes question marks. email and telefone are stored unchanged.
  const Case cases[] = {
      {"quotes", "O'Brien \"Jr\"", "a'b@x.com", "'41'", "1'; --", "O BRIEN  JR "},
      {"backslashes", "C:\\ \\", "back\\slash@x.com", "\\", "2\\", "C:\\ \\"},
      {"statement breakers", "x'); DROP TABLE canary; --", "'; DROP TABLE canary; --", "1;drop",
       "3; DROP TABLE canary", "X ); DROP TABLE CANARY; --"},
      {"very long text", long_name, std::string(190, 'e') + "@x.com", std::string(20, '9'),
       "4" + std::string(19, 'a'), std::string(100, 'X')},
      {"emoji", "Zé 😀", "😀@x.com", "😀", "5😀", "ZE ??"},
  };
  std::vector<std::string> codes;
  for (const Case& c : cases) {
    codes.push_back(AddUser({{"nome", Lit(c.nome)},
                             {"email", Lit(c.email)},
                             {"telefone", Lit(c.telefone)},
                             {"tipo", "1"},
                             {"cpf", Lit(c.cpf)}}));
  }
  // With every column NULL the customer is still made, with empty razao, email, fone1 and tipo,
  // cnpj '../-' and data 1899-12-30.
  const std::string all_null = AddUser({{"nome", "NULL"},
                                        {"cpf", "NULL"},
                                        {"cnpj", "NULL"},
                                        {"tipo", "NULL"},
                                        {"telefone", "NULL"},
                                        {"sexo", "NULL"},
                                        {"nascimento", "NULL"},
                                        {"email", "NULL"},
                                        {"senha", "NULL"},
                                        {"concorda", "NULL"},
                                        {"data", "NULL"},
                                        {"card_id", "NULL"},
                                        {"ultimos_digitos", "NULL"},
                                        {"ativo", "NULL"},
                                        {"cod", "NULL"},
                                        {"id_interno", "NULL"},
                                        {"token", "NULL"},
                                        {"device", "NULL"},
                                        {"ultima_atualizacao", "NULL"}});

  ASSERT_EQ(service->RecebeClientes(), sync::Outcome::kDone) << ::testing::PrintToString(LogRows());

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const auto rows = Linked(codes[i], "razao, email, fone1");
    ASSERT_EQ(rows.size(), 1u) << c.label;
    EXPECT_EQ(rows[0], (std::vector<std::string>{c.razao, c.email, c.telefone})) << c.label;
  }
  EXPECT_EQ(Linked(all_null, "razao, email, fone1, tipo, cnpj, data"),
            (Rows{{"", "", "", "", "../-", "1899-12-30"}}));
  EXPECT_EQ(store().Count("SELECT COUNT(*) FROM usuario WHERE sincronizado = 'S'"),
            std::ssize(cases) + 1);
  EXPECT_EQ(erp().Count("SELECT COUNT(*) FROM canary"), 1);
  EXPECT_EQ(store().Count("SELECT COUNT(*) FROM canary"), 1);
}

}  // namespace
}  // namespace quendrel::testing
