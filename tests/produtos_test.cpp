// Stage 3: the product catalogue with its prices pushed into the store, one row per
// product and price table brand.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/service_fixture.h"

namespace quendrel::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Brands 1 and 5, a model with a price table under each, a group and a subgroup.
constexpr const char* kCatalogue =
    "INSERT INTO marca (codigo, descricao) VALUES (1, 'Casa'), (5, 'Forno Nobre');"
    "INSERT INTO modelo (codigo, descricao) VALUES (3, 'Pizza'), (9, 'Bebida');"
    "INSERT INTO grupo (codigo, descricao) VALUES (2, 'Pizzas');"
    "INSERT INTO subgrupo (codigo, grupo, descricao) VALUES (4, 2, 'Tradicionais');"
    "INSERT INTO tabela_preco (codigo, descricao, marca, modelo, ativa) VALUES"
    " (20, 'Casa', 1, 3, 'S'), (21, 'Nobre', 5, 3, 'S')";

// Product 1234 of brand 5 and model 3, priced in both tables.
constexpr const char* kCalabresa =
    "INSERT INTO produto (codigo, nome, descricao, marca, modelo, grupo, subgrupo,"
    " situa_tribut_cofins, controlasabor, multiplo, ativo, mostrarnainternet,"
    " destaque_internet, comprimento, altura, largura, peso_bruto, diametro) VALUES"
    " (1234, 'Calabresa', 'Calabresa com cebola', 5, 3, 2, 4, 'G', 'S', 1, 'S', 'S', 'S',"
    " 35, 5, 35, 1.25, NULL);"
    "INSERT INTO items_tabela (tabela, produto, valor, valor_avista, valor_atacado, valor_minimo,"
    " sincronizado) VALUES (20, 1234, 30, 29, 28, 27, 'S'), (21, 1234, 40, 39, 38, 37, 'S');"
    "INSERT INTO produtoatendimento (produto, naocontrolanada) VALUES (1234, 'S')";

class ProdutosTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    // Each test starts from brands 1 and 5 and price tables 20 (brand 1) and 21 (brand 5), both
    // under model 3.
    erp().Exec(kCatalogue);
  }
  // Clears products, their price and service rows, the error log and the store rows, but keeps the
  // catalogue, so a looping test can start each case afresh.
  void ClearProducts() {
    erp().Exec(
        "DELETE FROM produto; DELETE FROM items_tabela; DELETE FROM produtoatendimento;"
        " DELETE FROM log_monitor");
    store().Exec("DELETE FROM produtos");
  }
  // Queues a message that, each time the pending messages are let through, records what
  // `look` returns and queues itself again.
  void RecordAtEachPass(std::function<std::string()> look) {
    // Kept in a member so the lambda can post itself again; `seen` grows by one each time it runs.
    probe_ = [this, look] {
      seen.push_back(look());
      loop.Post(probe_);
    };
    loop.Post(probe_);
  }
  std::vector<std::string> seen;

 private:
  std::function<void()> probe_;
};

TEST_F(ProdutosTest, OneRowPerPriceTableBrandInBrandOrder) {
  erp().Exec(kCalabresa);

  // Calls the product stage directly, without the rest of the cycle.
  ASSERT_EQ(service->EnviaProdutos(), sync::Outcome::kDone);

  // Written in brand order, each with its price table's brand and prices.
  EXPECT_EQ(store().Rows("SELECT codigo, marca, nomemarca, valor1, valor2, valor3, valor4"
                         " FROM produtos ORDER BY cod"),
            (Rows{{"1234", "1", "Casa", "30", "29", "28", "27"},
                  {"1234", "5", "Forno Nobre", "40", "39", "38", "37"}}));
  // The product's own columns, the same in both rows.
  const std::vector<std::pair<std::string, std::string>> same = {
      {"ativo", "S"},
      {"mostrarnainternet", "S"},
      {"produto", "1234"},
      {"nome", "Calabresa"},
      {"descricao", "Calabresa com cebola"},
      {"naocontrolanada", "S"},
      {"controlasabor", "S"},
      {"modelo", "3"},
      {"nomemodelo", "Pizza"},
      {"tamanho", "G"},
      {"multiplo", "1"},
      {"grupo", "2"},
      {"descgrupo", "Pizzas"},
      {"subgrupo", "4"},
      {"descsubgrupo", "Tradicionais"},
      {"altura", "5"},
      {"largura", "35"},
      {"comprimento", "35"},
      {"diametro", "0"},
      {"peso_bruto", "1.25"},
      {"destaque_internet", "S"},
      {"imagem", "<NULL>"},
      {"ultima_atualizacao IS NOT NULL", "1"}};
  std::string select;
  // The select list keeps the order of `same`, so rows[r][i] lines up with same[i], e.g. "ativo,
  // mostrarnainternet, produto, ...".
  for (const auto& [column, value] : same) select += (select.empty() ? "" : ", ") + column;
  const Rows rows = store().Rows("SELECT " + select + " FROM produtos ORDER BY cod");
  ASSERT_EQ(rows.size(), 2u);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t i = 0; i < same.size(); ++i) {
      EXPECT_EQ(rows[r][i], same[i].second) << "row " << r << ": " << same[i].first;
    }
  }
  // The product is flagged only after both of its rows are written.
  EXPECT_EQ(erp().Value("SELECT sincronizado FROM produto WHERE codigo = 1234"), "S");
  EXPECT_TRUE(LogRows().empty());
}

TEST_F(ProdutosTest, PriceTableBrandAndFlagCases) {
  struct Case {
    std::string label;
    std::string erp;
    Rows expected;  // codigo, marca, nomemarca, valor1, mostrarnainternet
    Rows flags;     // codigo, sincronizado of every product
  };
  // Products 50 and 51 use model 9, which has no price table in the catalogue.
  const Case cases[] = {
      {"no price table",
       "INSERT INTO produto (codigo, nome, marca, modelo) VALUES (50, 'Guaraná', 5, 9)",
       {{"50", "5", "Forno Nobre", "0", "N"}},
       {{"50", "S"}}},
      {"inactive price table",
       "INSERT INTO tabela_preco (codigo, marca, modelo, ativa) VALUES (30, 5, 9, 'N');"
       "INSERT INTO items_tabela (tabela, produto, valor) VALUES (30, 50, 12);"
       "INSERT INTO produto (codigo, nome, marca, modelo) VALUES (50, 'Guaraná', 5, 9)",
       {{"50", "5", "Forno Nobre", "12", "N"}},
       {{"50", "S"}}},
      {"brand without a row",
       "INSERT INTO produto (codigo, nome, marca, modelo) VALUES (51, 'Água', 77, 9)",
       {{"51", "0", "", "0", "N"}},
       {{"51", "S"}}},
      {"price row pending, product sent",
       "INSERT INTO produto (codigo, nome, marca, modelo, sincronizado) VALUES"
       " (52, 'Portuguesa', 5, 3, 'S'), (53, 'Marguerita', 5, 3, 'S');"
       "INSERT INTO items_tabela (tabela, produto, valor, sincronizado) VALUES"
       " (20, 52, 31, 'S'), (21, 52, 41, 'N'), (20, 53, 33, 'S'), (21, 53, 43, 'S')",
       {{"52", "5", "Forno Nobre", "41", "S"}},
       {{"52", "S"}, {"53", "S"}}},
  };
  for (const Case& c : cases) {
    ClearProducts();
    // ClearProducts leaves tabela_preco alone, so table 30 from the inactive case must be removed
    // here.
    erp().Exec("DELETE FROM tabela_preco WHERE codigo = 30");
    erp().Exec(c.erp);

    EXPECT_EQ(service->EnviaProdutos(), sync::Outcome::kDone) << c.label;

    EXPECT_EQ(store().Rows("SELECT codigo, marca, nomemarca, valor1, mostrarnainternet"
                           " FROM produtos ORDER BY cod"),
              c.expected)
        << c.label;
    EXPECT_EQ(erp().Rows("SELECT codigo, sincronizado FROM produto ORDER BY codigo"), c.flags)
        << c.label;
    EXPECT_TRUE(LogRows().empty()) << c.label;
  }
  // Price row flags are never changed, so a pending price row travels again every cycle.
  EXPECT_EQ(erp().Count("SELECT COUNT(*) FROM items_tabela WHERE sincronizado = 'N'"), 1);
}

// Product 60 has two price rows in table 20, and product 61 two identical service rows, so both
// keys come twice.
TEST_F(ProdutosTest, DuplicateKeysLastRowWins) {
  // Product 60: two price rows in the same table. Product 61: two identical service rows.
  erp().Exec(
      "INSERT INTO produto (codigo, nome, marca, modelo) VALUES"
      " (60, 'Mussarela', 1, 3), (61, 'Napolitana', 1, 3);"
      "INSERT INTO items_tabela (tabela, produto, valor) VALUES"
      " (20, 60, 10), (20, 60, 11), (20, 61, 20);"
      "INSERT INTO produtoatendimento (produto, naocontrolanada) VALUES (61, 'S'), (61, 'S')");
  RecordAtEachPass(
      [this] { return store().Value("SELECT valor1 FROM produtos WHERE codigo = 60"); });

  ASSERT_EQ(service->EnviaProdutos(), sync::Outcome::kDone);

  EXPECT_TRUE(LogRows().empty());
  const std::string last = store().Value("SELECT valor1 FROM produtos WHERE codigo = 60");
  // Product 60's first row was written, then overwritten by its second one.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ((std::set<std::string>{seen[1], last}), (std::set<std::string>{"10", "11"}));
  EXPECT_EQ(store().Rows("SELECT codigo, marca, valor1 FROM produtos ORDER BY codigo"),
            (Rows{{"60", "1", last}, {"61", "1", "20"}}));
}

TEST_F(ProdutosTest, TextIsCutToTheStoreWidths) {
  // Half of the characters are two bytes long: widths count characters.
  const auto name = [](int characters) {
    std::string text;
    // name(n) gives n characters, half of them two bytes, so name(100) is 150 bytes and cutting by
    // bytes would fail the check.
    for (int i = 0; i < characters; ++i) text += i % 2 == 0 ? "ã" : "b";
    return text;
  };
  erp().Exec(
      "INSERT INTO produto (codigo, nome, marca, modelo, situa_tribut_cofins) VALUES (70, '" +
      name(150) + "', 1, 9, 'ABCDEFGHIJKLMNOPQRST')");

  ASSERT_EQ(service->EnviaProdutos(), sync::Outcome::kDone);

  // The name is cut from 150 characters to 100, and the 20-letter situa_tribut_cofins value,
  // stored as tamanho, to 11 characters.
  EXPECT_EQ(store().Rows("SELECT nome, tamanho FROM produtos"), (Rows{{name(100), "ABCDEFGHIJK"}}));
}

TEST_F(ProdutosTest, UpdateKeepsCodAndImagem) {
  erp().Exec(kCalabresa);
  // An existing store row for product 1234 and brand 5, with its own cod and image.
  store().Exec(
      "INSERT INTO produtos (cod, codigo, marca, nome, valor1, imagem, ultima_atualizacao)"
      " VALUES (500, 1234, 5, 'Antigo', 1, X'FFD8FF00E0', '2020-01-01 00:00:00')");

  ASSERT_EQ(service->EnviaProdutos(), sync::Outcome::kDone);

  // The brand 5 row is updated in place: cod 500 and the image stay, while the name, price and
  // timestamp change.
  EXPECT_EQ(store().Rows("SELECT cod, nome, valor1, HEX(imagem), ultima_atualizacao > '2020-01-01'"
                         " FROM produtos WHERE codigo = 1234 AND marca = 5"),
            (Rows{{"500", "Calabresa", "40", "FFD8FF00E0", "1"}}));
  // The brand 1 row had no match, so it is inserted with a new cod and no image.
  EXPECT_EQ(
      store().Rows("SELECT cod <> 500, imagem FROM produtos WHERE codigo = 1234 AND marca = 1"),
      (Rows{{"1", "<NULL>"}}));
}

TEST_F(ProdutosTest, FailureLogsTheProductAndEndsTheCycle) {
  struct Case {
    std::string label;
    std::string erp;
    std::string store;
    std::string prefix;
    Rows sent;   // store rows written before the failure
    Rows flags;  // codigo, sincronizado of every product
  };
  const Case cases[] = {
      {"store refuses product 1234",
       "INSERT INTO produto (codigo, nome, marca, modelo) VALUES (1000, 'Coca-Cola', 1, 9)",
       "ALTER TABLE produtos ADD CONSTRAINT recusa CHECK (codigo <> 1234)",
       "ENVIANDO TABELA PRODUTO 1234. Erro: ",
       {{"1000", "1"}},
       {{"1000", "S"}, {"1234", "N"}}},
      {"product statement fails to open",
       "DROP TABLE subgrupo",
       "",
       "ENVIANDO TABELA PRODUTO . Erro: ",
       {},
       {{"1234", "N"}}},
  };
  for (const Case& c : cases) {
    ClearProducts();
    erp().Exec(kCalabresa);
    erp().Exec(c.erp);
    if (!c.store.empty()) store().Exec(c.store);
    service->con_externo.Connect();

    EXPECT_EQ(service->EnviaProdutos(), sync::Outcome::kFailed) << c.label;

    const auto log = LogRows();
    ASSERT_EQ(log.size(), 1u) << c.label;
    // The log line must carry an error text after the prefix.
    EXPECT_TRUE(log[0].starts_with(c.prefix) && log[0].size() > c.prefix.size())
        << c.label << ": " << log[0];
    EXPECT_EQ(store().Rows("SELECT codigo, marca FROM produtos ORDER BY cod"), c.sent) << c.label;
    EXPECT_EQ(erp().Rows("SELECT codigo, sincronizado FROM produto ORDER BY codigo"), c.flags)
        << c.label;
    EXPECT_FALSE(service->con_externo.Connected()) << c.label;
  }
}

TEST_F(ProdutosTest, LetsPendingMessagesThroughOnceAtTheTopOfEachRow) {
  erp().Exec(kCalabresa);
  RecordAtEachPass([this] { return store().Value("SELECT COUNT(*) FROM produtos"); });

  ASSERT_EQ(service->EnviaProdutos(), sync::Outcome::kDone);

  // Calabresa has two rows, so there are two passes: before the first write, when the count is 0,
  // and before the second, when it is 1.
  EXPECT_EQ(seen, (std::vector<std::string>{"0", "1"}));
}

}  // namespace
}  // namespace quendrel::testing

namespace quendrel::testing {
namespace {

// A product priced under two brands is flagged only once both of its rows are in the
// store: when the second is refused, the product stays pending and both travel again.
TEST_F(ProdutosTest, AProductStaysPendingUntilAllItsBrandRowsAreWritten) {
  erp().Exec(kCalabresa);
  // Brand 1 is written first, in brand order, and the brand 5 row is refused.
  store().Exec("ALTER TABLE produtos ADD CONSTRAINT recusa_marca_5 CHECK (marca <> 5)");
  EXPECT_EQ(service->EnviaProdutos(), sync::Outcome::kFailed);
  EXPECT_EQ(erp().Value("SELECT sincronizado FROM produto WHERE codigo = 1234"), "N");

  store().Exec("ALTER TABLE produtos DROP CONSTRAINT recusa_marca_5");
  EXPECT_EQ(service->EnviaProdutos(), sync::Outcome::kDone);
  // The rerun writes both rows again, and the brand 1 row already written is updated rather than
  // doubled.
  EXPECT_EQ(store().Rows("SELECT codigo, marca FROM produtos ORDER BY marca"),
            (Rows{{"1234", "1"}, {"1234", "5"}}));
  EXPECT_EQ(erp().Value("SELECT sincronizado FROM produto WHERE codigo = 1234"), "S");
}

}  // namespace
}  // namespace quendrel::testing
