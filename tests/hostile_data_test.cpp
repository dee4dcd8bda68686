// Hostile store rows at volume. Seeded random store users, orders and order items full of
// quotes, backslashes, NUL, invalid UTF-8, 4-byte characters, text as long as the columns
// take, SQL fragments, NULL in every column and letters in numbers are mixed into the
// reference scenario. Every row must either travel intact or stay pending with its log
// row; canary tables in every database must survive; no process may crash.
//
// The seed is fixed so that CI runs the same rows every time; QUENDREL_HOSTILE_SEED picks
// another, and the seed is printed with the figures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "service/host.h"
#include "tests/receive_test_helpers.h"
#include "tests/run_command.h"
#include "tests/scenario.h"
#include "tests/temp_dir.h"
#include "text/acentos.h"

namespace quendrel::testing {
namespace {

using Text = std::optional<std::string>;  // nullopt: NULL
using Row = std::vector<std::string>;
constexpr const char* kNull = "<NULL>";  // how AdminConnection reads NULL

// ---------------------------------------------------------------------------------------
// Generating hostile text.

// Pieces of valid UTF-8 that break careless SQL, text handling or output.
const std::vector<std::string>& Pieces() {
  static const std::vector<std::string> pieces = {
      "'",
      "''",
      "\"",
      "\\",
      "\\'",
      "`",
      ";",
      "--",
      " -- ",
      "#",
      "/*",
      "*/",
      "%",
      "_",
      std::string(1, '\0'),
      "\n",
      "\r\n",
      "\t",
      "\x1a",
      "\xF0\x9F\x98\x80",   // U+1F600, four bytes
      "\xF0\x9D\x84\x9E",   // U+1D11E, four bytes
      "\xF0\x9F\x8D\x95",   // U+1F355, four bytes
      "\xC3\xA7\xC3\xA3o",  // "ção"
      "\xC3\x91",           // "Ñ"
      "\xE2\x82\xAC",       // "€"
      "\xC2\xBA",           // "º"
      "\xC2\xAA",           // "ª"
      "\xE2\x80\x8B",       // zero-width space
      "\xEF\xBB\xBF",       // byte order mark
      "\xEF\xBC\x87",       // fullwidth apostrophe
      "'); DROP TABLE canary; --",
      "' OR '1'='1",
      "\\' OR 1=1 -- ",
      ",(SELECT @@version))#",
      "'; DELETE FROM pedido; --",
      ":nome",
      "::x",
      "%s%n",
      "NULL",
      "a",
      "Z",
      " ",
  };
  return pieces;
}

// Bytes that are no UTF-8: a lone continuation, bytes never used, a cut sequence, an
// overlong form and an encoded surrogate.
const std::vector<std::string>& InvalidPieces() {
  static const std::vector<std::string> pieces = {"\x80", "\xFF",     "\xFE",
                                                  "\xC3", "\xC0\xAF", "\xED\xA0\x80"};
  return pieces;
}

bool HasDigit(const std::string& text) {
  return text.find_first_of("0123456789") != std::string::npos;
}

// Characters of valid UTF-8 (the width unit of a VARCHAR of utf8mb4).
std::size_t Characters(const std::string& text) {
  std::size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

class Generator {
 public:
  explicit Generator(unsigned seed) : random_(seed) {}

  bool Chance(double p) { return std::bernoulli_distribution(p)(random_); }
  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  template <typename T>
  const T& Pick(const std::vector<T>& from) {
    return from[static_cast<std::size_t>(Between(0, static_cast<int>(from.size()) - 1))];
  }

  // Hostile text of at most `width` characters, or bytes for a binary column, often as
  // long as the column takes. `invalid` mixes in bytes that are no UTF-8; `no_digits`
  // keeps digits out.
  std::string Hostile(std::size_t width, bool bytes = false, bool invalid = false,
                      bool no_digits = false) {
    const std::size_t target =
        Chance(0.2) ? width : static_cast<std::size_t>(Between(0, static_cast<int>(width)));
    const auto length = [bytes](const std::string& s) { return bytes ? s.size() : Characters(s); };
    std::string text;
    for (int tries = 0; tries < 400 && length(text) < target; ++tries) {
      std::string piece = invalid && Chance(0.15) ? Pick(InvalidPieces()) : Pick(Pieces());
      if (no_digits && HasDigit(piece)) continue;
      if (length(text + piece) > target) piece = "x";
      text += piece;
    }
    return text;
  }

  // NULL now and then, else hostile text.
  Text Maybe(std::size_t width, bool bytes = false, bool invalid = false) {
    if (Chance(0.15)) return std::nullopt;
    return Hostile(width, bytes, invalid);
  }

  std::string Date() {
    if (Chance(0.05)) return "0000-00-00";
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", Between(1900, 2099), Between(1, 12),
                  Between(1, 28));
    return text;
  }
  std::string Money() {
    return std::to_string(Between(0, 99999)) + "." + std::to_string(Between(10, 99));
  }

 private:
  std::mt19937 random_;
};

// ---------------------------------------------------------------------------------------
// Literals for the admin connection, byte for byte.

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

// A text literal of the connection's character set, or of bytes for a binary column.
std::string Literal(const Text& value, bool binary = false) {
  if (!value) return "NULL";
  return std::string(binary ? "" : "_utf8mb4 ") + "X'" + Hex(*value) + "'";
}

std::string Read(const Text& value) { return value ? *value : std::string(kNull); }

std::string UpperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

// ---------------------------------------------------------------------------------------
// The generated rows and what the ERP must hold for them.

struct User {
  int codigo;
  Text nome, cpf, cnpj, telefone, email, nascimento, data;
  std::optional<int> tipo;
};

struct Item {
  Text produto;
  Text observacoes;
  std::string quantidade, valor, total;
};

struct Order {
  int codigo;
  Text cliente;
  Text data;
  std::optional<int> condicao;
  Text endereco, numero, complemento, referencia, obs, bairro;
  std::string status;
  Text total, taxaentrega, troco;
  std::vector<Item> items;
  // Empty when the order must travel; else the log text its first refused item gives.
  std::string refusal;
};

// Store changes that let the store hold what a hostile store can hold: numbers kept as
// text, and bytes that are no UTF-8.
constexpr const char* kHostileStoreSchema =
    "ALTER TABLE usuario MODIFY nome VARBINARY(100) NULL;"
    "ALTER TABLE pedido MODIFY cliente VARCHAR(255) NULL;"
    "ALTER TABLE items_pedido MODIFY produto VARCHAR(255) NULL,"
    " MODIFY observacoes VARBINARY(255) NULL";

// The start of the row of an order that waits for an item the ERP refuses.
std::string ItemRefused(int pedido) {
  return "AGUARDANDO pedido " + std::to_string(pedido) + ". Recusado em items_pedido: ";
}

class HostileDataTest : public ServiceTest {
 public:
  using ServiceTest::erp;
  using ServiceTest::photos;
  using ServiceTest::store;

 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    // A store holds dates with zeros that came in under a laxer mode than MySQL's default
    // (an older server, an import). This session writes them so; the service's sessions
    // keep the server's mode.
    store().Exec(
        "SET SESSION sql_mode = REPLACE(REPLACE(@@sql_mode, 'NO_ZERO_IN_DATE', ''), "
        "'NO_ZERO_DATE', '')");
  }

  // A canary table in each database; each must keep its one row and every table its
  // database had.
  void PlantCanaries() {
    for (AdminConnection* db : {&erp(), &photos(), &store()}) {
      db->Exec(
          "CREATE TABLE canary (id INT PRIMARY KEY, v VARCHAR(10));"
          "INSERT INTO canary VALUES (1, 'alive')");
    }
    tables_ = TableCounts();
  }
  std::vector<long long> TableCounts() {
    std::vector<long long> counts;
    for (const char* name : {kErpDatabase, kPhotoDatabase, kStoreDatabase}) {
      AdminConnection& server = name == std::string(kStoreDatabase) ? store() : erp();
      counts.push_back(server.Count(
          std::string("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '") +
          name + "'"));
    }
    return counts;
  }
  void ExpectCanariesAlive(const std::string& label) {
    for (AdminConnection* db : {&erp(), &photos(), &store()}) {
      EXPECT_EQ(db->Rows("SELECT id, v FROM canary"), (std::vector<Row>{{"1", "alive"}}))
          << label << ": canary";
    }
    EXPECT_EQ(TableCounts(), tables_) << label << ": tables of ERP, fotos and store";
  }
  long long Orphans() {
    return erp().Count(
        "SELECT (SELECT COUNT(*) FROM items_pedido WHERE pedido NOT IN (SELECT codigo FROM pedido))"
        " + (SELECT COUNT(*) FROM parcelas_pedido"
        " WHERE pedido NOT IN (SELECT codigo FROM pedido))");
  }
  std::vector<std::string> LogSince(std::size_t first) {
    const std::vector<std::string> all = LogRows();
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(first), all.end());
  }

  std::vector<long long> tables_;
};

// ---------------------------------------------------------------------------------------

User MakeUser(Generator& g, int codigo) {
  User u{codigo, {}, {}, {}, {}, {}, {}, {}, {}};
  const bool all_null = g.Chance(0.05);
  if (all_null) return u;
  u.nome = g.Maybe(100, true, true);  // VARBINARY: any bytes
  const int tipo_choice = g.Between(0, 3);
  if (tipo_choice == 0) u.tipo = 0;
  if (tipo_choice == 1) u.tipo = 1;
  if (tipo_choice == 2) u.tipo = g.Between(2, 99);  // any other value: an individual
  // The tax numbers: digits of this user alone among letters and SQL, or no digit at all.
  const auto number = [&](int digits, long long base) -> Text {
    if (g.Chance(0.1)) return std::nullopt;
    if (g.Chance(0.1)) return g.Hostile(20, false, false, true);
    const std::string own = std::to_string(base + codigo);
    const std::string noise = g.Hostile(static_cast<std::size_t>(20 - digits), false, false, true);
    std::size_t cut = static_cast<std::size_t>(g.Between(0, static_cast<int>(noise.size())));
    while (cut < noise.size() && (static_cast<unsigned char>(noise[cut]) & 0xC0) == 0x80) ++cut;
    return noise.substr(0, cut) + own + noise.substr(cut);
  };
  u.cpf = number(11, 10000000000LL);
  u.cnpj = number(14, 20000000000000LL);
  u.telefone = g.Maybe(20);
  if (g.Chance(0.85)) u.email = g.Hostile(190) + "@" + std::to_string(codigo);
  if (g.Chance(0.7)) u.nascimento = g.Date();
  if (g.Chance(0.7)) u.data = g.Date();
  return u;
}

void InsertUser(AdminConnection& store, Generator& g, const User& u) {
  std::string tipo = u.tipo ? std::to_string(*u.tipo) : "NULL";
  store.Exec(
      "INSERT INTO usuario (codigo, nome, cpf, cnpj, tipo, telefone, sexo, nascimento, email, "
      "senha, concorda, data, card_id, ultimos_digitos, ativo, cod, id_interno, token, device, "
      "sincronizado) VALUES (" +
      std::to_string(u.codigo) + ", " + Literal(u.nome, true) + ", " + Literal(u.cpf) + ", " +
      Literal(u.cnpj) + ", " + tipo + ", " + Literal(u.telefone) + ", " + Literal(g.Maybe(1)) +
      ", " + Literal(u.nascimento) + ", " + Literal(u.email) + ", " + Literal(g.Maybe(50)) + ", " +
      Literal(g.Maybe(1)) + ", " + Literal(u.data) + ", " + Literal(g.Maybe(90)) + ", " +
      Literal(g.Maybe(10)) + ", " + Literal(g.Maybe(1)) + ", NULL, NULL, " + Literal(g.Maybe(200)) +
      ", " + Literal(g.Maybe(300)) + ", 'N')");
}

// The ERP customer columns the user must have become:
// razao, fantasia, tipo, cpf, cnpj, fone1, fone2, fax, email, nascimento, data, id_internet.
Row ExpectedCustomer(const User& u) {
  const bool empresa = !u.tipo || *u.tipo == 0;
  const std::string razao = UpperAscii(text::Acentos(u.nome.value_or("")));
  const std::string telefone = u.telefone.value_or("");
  const auto date = [](const Text& d, const char* if_null) {
    if (!d) return std::string(if_null);
    return *d == "0000-00-00" ? std::string("1899-12-30") : *d;
  };
  return {razao,
          razao,
          u.tipo ? std::to_string(*u.tipo) : "",
          empresa ? kNull : text::FormataCPF(u.cpf.value_or("")),
          empresa ? text::FormataCNPJ(u.cnpj.value_or("")) : kNull,
          telefone,
          telefone,
          telefone,
          u.email.value_or(""),
          date(u.nascimento, kNull),
          date(u.data, "1899-12-30"),
          std::to_string(u.codigo)};
}

// Products the ERP takes, and store products it refuses with the message it gives.
struct BadProduct {
  Text produto;
  std::string message;
};
const std::vector<BadProduct>& BadProducts() {
  static const std::vector<BadProduct> bad = {
      {"10abc", "'10abc' is not a valid integer value"},
      {"10; DROP TABLE canary", "'10; DROP TABLE canary' is not a valid integer value"},
      {"1' OR '1'='1", "'1' OR '1'='1' is not a valid integer value"},
      {"\xF0\x9F\x8D\x95", "'\xF0\x9F\x8D\x95' is not a valid integer value"},
      {"", "'' is not a valid integer value"},
      {std::nullopt, "Produto invalido: ''"},
  };
  return bad;
}

Order MakeOrder(Generator& g, int codigo, const std::vector<User>& users) {
  Order o{codigo, {}, {}, {}, {}, {}, {}, {}, {}, {}, "", {}, {}, {}, {}, ""};
  if (g.Chance(0.05)) {  // NULL in every column that takes it
    o.status = "PENDENTE";
    return o;
  }
  const std::vector<Text> odd_clients = {std::nullopt,
                                         "",
                                         "abc",
                                         "12abc",
                                         "1' OR '1'='1",
                                         "-5",
                                         "0",
                                         "99999999999",
                                         "100",
                                         " 100 ",
                                         "100; DROP TABLE canary"};
  o.cliente = g.Chance(0.6) ? Text(std::to_string(g.Pick(users).codigo)) : g.Pick(odd_clients);
  if (g.Chance(0.8)) {
    const std::string day = g.Date();
    o.data = day + (day == "0000-00-00" ? " 00:00:00" : " 19:30:00");
  }
  const int condicao = g.Between(0, 2);
  if (condicao > 0) o.condicao = condicao;  // 1: three rows; 2: no rows
  o.endereco = g.Maybe(100);
  o.numero = g.Maybe(10);
  o.complemento = g.Maybe(60);
  o.referencia = g.Maybe(100);
  o.obs = g.Maybe(500);
  o.bairro = g.Maybe(60);
  o.status = g.Hostile(20);
  if (g.Chance(0.9)) o.total = g.Money();
  if (g.Chance(0.8)) o.taxaentrega = g.Money();
  if (g.Chance(0.5)) o.troco = g.Money();
  const int count = g.Between(0, 4);
  const bool refuse = g.Chance(0.15);
  const int bad_at = refuse ? g.Between(0, count) : -1;
  for (int i = 0; i < count + (refuse ? 1 : 0); ++i) {
    Item item{std::to_string(g.Pick(std::vector<int>{10, 11, 12, 4000000})),
              g.Maybe(255, true),  // VARBINARY, valid UTF-8 but for a refused item
              std::to_string(g.Between(1, 50)) + "." + std::to_string(g.Between(100, 999)),
              g.Money(), g.Money()};
    if (i == bad_at) {
      if (g.Chance(0.3)) {
        // Bytes the ERP's text column cannot take, with a valid product.
        // (The server takes an encoded surrogate as utf8mb4, so that one is left out; the
        // blank keeps a cut sequence from joining what follows.)
        item.observacoes =
            "obs " + g.Pick(std::vector<std::string>{"\x80", "\xFF", "\xFE", "\xC0\xAF", "\xC3"}) +
            " " + g.Hostile(40, true, true);
        o.refusal = ItemRefused(codigo) + "Incorrect string value: ";
      } else {
        const BadProduct& bad = g.Pick(BadProducts());
        item.produto = bad.produto;
        o.refusal = ItemRefused(codigo) + bad.message;
      }
    }
    o.items.push_back(item);
  }
  return o;
}

void InsertOrder(AdminConnection& store, const Order& o) {
  store.Exec(
      "INSERT INTO pedido (codigo, cliente, data, condicao, forma_pagamento, endereco, numero, "
      "complemento, referencia, bairro, total, taxaentrega, troco, obs, status, sincronizado) "
      "VALUES (" +
      std::to_string(o.codigo) + ", " + Literal(o.cliente) + ", " + Literal(o.data) + ", " +
      (o.condicao ? std::to_string(*o.condicao) : "NULL") + ", " + (o.condicao ? "4" : "NULL") +
      ", " + Literal(o.endereco) + ", " + Literal(o.numero) + ", " + Literal(o.complemento) + ", " +
      Literal(o.referencia) + ", " + Literal(o.bairro) + ", " + Literal(o.total) + ", " +
      Literal(o.taxaentrega) + ", " + Literal(o.troco) + ", " + Literal(o.obs) + ", " +
      Literal(o.status) + ", 'N')");
  for (const Item& item : o.items) {
    store.Exec(
        "INSERT INTO items_pedido (pedido, produto, quantidade, valor, total, observacoes, "
        "sincronizado) VALUES (" +
        std::to_string(o.codigo) + ", " + Literal(item.produto) + ", " + item.quantidade + ", " +
        item.valor + ", " + item.total + ", " + Literal(item.observacoes, true) + ", 'N')");
  }
}

// Runs the executable for one cycle; the exit status, or -1 when a signal ended it.
int RunOnce(const std::string& ini) {
  return RunCommand(std::string(QUENDREL_BINARY_DIR) + "/quendrel /ONCE /CONFIG '" + ini + "'")
      .status;
}

unsigned Seed() {
  const char* seed = std::getenv("QUENDREL_HOSTILE_SEED");
  return seed != nullptr ? static_cast<unsigned>(std::stoul(seed)) : 20261212U;
}

TEST_F(HostileDataTest, HostileStoreRowsMixedIntoTheReferenceScenarioTravelIntactOrWaitLogged) {
  constexpr int kUsers = 80;
  constexpr int kOrders = 120;
  const unsigned seed = Seed();
  LoadScenario(erp(), photos(), store());
  store().Exec(kHostileStoreSchema);
  PlantCanaries();

  Generator g(seed);
  std::vector<User> users;
  for (int i = 0; i < kUsers; ++i) {
    users.push_back(MakeUser(g, 1000 + i));
    InsertUser(store(), g, users.back());
  }
  std::vector<Order> orders;
  std::size_t item_count = 0;
  std::size_t refused = 0;
  for (int i = 0; i < kOrders; ++i) {
    orders.push_back(MakeOrder(g, 2000 + i, users));
    InsertOrder(store(), orders.back());
    item_count += orders.back().items.size();
    refused += !orders.back().refusal.empty();
  }
  SCOPED_TRACE("seed " + std::to_string(seed));

  // Cycle 1 through the executable: it must end by itself, with the refused orders
  // waiting (status 2), never by a signal. Every good row arrives in this cycle.
  const TempDir dir;
  EXPECT_EQ(RunOnce(WriteTestIni(dir.str())),
            refused > 0 ? service::kExitCycleFailed : service::kExitOk)
      << "executable, cycle 1";
  const std::vector<std::string> first = LogRows();

  // Users: every one linked to an ERP customer holding its values.
  std::size_t users_intact = 0;
  for (const User& u : users) {
    const std::string label = "user " + std::to_string(u.codigo);
    const auto store_row = store().Rows("SELECT sincronizado, cod FROM usuario WHERE codigo = " +
                                        std::to_string(u.codigo));
    ASSERT_EQ(store_row.size(), 1U) << label;
    EXPECT_EQ(store_row[0][0], "S") << label;
    const auto customers = erp().Rows(
        "SELECT razao, fantasia, tipo, cpf, cnpj, fone1, fone2, fax, email, nascimento, data, "
        "id_internet, codigo FROM cliente WHERE id_internet = " +
        std::to_string(u.codigo));
    ASSERT_EQ(customers.size(), 1U) << label;
    Row customer = customers[0];
    EXPECT_EQ(store_row[0][1], customer.back()) << label << ": cod";
    customer.pop_back();
    EXPECT_EQ(customer, ExpectedCustomer(u)) << label;
    users_intact += customer == ExpectedCustomer(u);
  }
  EXPECT_EQ(erp().Count("SELECT COUNT(*) FROM cliente"), kUsers + 2) << "ERP customers";

  // Orders: each travelled with its values and items, or waits with its log row.
  std::size_t orders_intact = 0;
  std::vector<std::string> expected_refusals;
  for (const Order& o : orders) {
    const std::string label = "order " + std::to_string(o.codigo);
    const std::string flag =
        store().Value("SELECT sincronizado FROM pedido WHERE codigo = " + std::to_string(o.codigo));
    const auto erp_orders = erp().Rows(
        "SELECT codigo, cliente, data, condicao, endereco, numero, complemento, referencia, obs, "
        "status, troco, frete, total_produto, soma, sincronizado FROM pedido WHERE "
        "id_integracao = " +
        std::to_string(o.codigo));
    if (!o.refusal.empty()) {
      EXPECT_EQ(flag, "N") << label << ": refused, stays pending";
      EXPECT_TRUE(erp_orders.empty()) << label << ": refused, no ERP order";
      expected_refusals.push_back(o.refusal);
      continue;
    }
    EXPECT_EQ(flag, "S") << label;
    ASSERT_EQ(erp_orders.size(), 1U) << label << ": one ERP order";
    const Row& e = erp_orders[0];
    // The ERP customer: the linked one of a store user named by a plain positive number.
    std::string cliente = "0";
    if (o.cliente && !o.cliente->empty() &&
        o.cliente->find_first_not_of("0123456789") == std::string::npos && *o.cliente != "0" &&
        o.cliente->size() < 10) {
      const std::string found =
          erp().Value("SELECT codigo FROM cliente WHERE id_internet = " + *o.cliente);
      if (!found.empty()) cliente = found;
    }
    const std::string total = o.total.value_or("0.00");
    const std::string taxa = o.taxaentrega.value_or("0.00");
    const std::string soma =
        erp().Value("SELECT CAST(" + total + " + " + taxa + " AS DECIMAL(15,2))");
    const Row expected = {
        e[0],
        cliente,
        o.data ? (StartsWith(*o.data, "0000") ? "1899-12-30" : o.data->substr(0, 10)) : kNull,
        o.condicao ? std::to_string(*o.condicao) : kNull,
        Read(o.endereco),
        Read(o.numero),
        Read(o.complemento),
        Read(o.referencia),
        Read(o.obs),
        o.status,
        Read(o.troco),
        taxa,
        total,
        soma,
        "1"};
    EXPECT_EQ(e, expected) << label;
    // Its items, each with the store item's own codigo.
    std::vector<Row> expected_items;
    for (const auto& store_item : store().Rows(
             "SELECT codigo, produto, quantidade, valor, total, observacoes FROM items_pedido "
             "WHERE pedido = " +
             std::to_string(o.codigo) + " ORDER BY codigo")) {
      Row item = store_item;
      if (item[5] == kNull) item[5] = "";
      expected_items.push_back(item);
    }
    const auto items = erp().Rows(
        "SELECT codigo, produto, quantidade, valor, total, obs FROM items_pedido WHERE pedido = " +
        e[0] + " ORDER BY codigo");
    EXPECT_EQ(items, expected_items) << label << ": items";
    EXPECT_EQ(store().Count("SELECT COUNT(*) FROM items_pedido WHERE sincronizado <> 'S' AND "
                            "pedido = " +
                            std::to_string(o.codigo)),
              0)
        << label << ": store items flagged";
    // Its installments: one per condition row, one due today without rows, none for 0.
    const long long installments =
        erp().Count("SELECT COUNT(*) FROM parcelas_pedido WHERE pedido = " + e[0]);
    const long long expected_installments = soma == "0.00" ? 0 : o.condicao == 1 ? 3 : 1;
    EXPECT_EQ(installments, expected_installments) << label << ": installments";
    orders_intact +=
        e == expected && items == expected_items && installments == expected_installments;
  }
  EXPECT_EQ(Orphans(), 0) << "items and installments under no ERP order";

  // The reference scenario's own rows travelled too.
  EXPECT_EQ(store().Count("SELECT COUNT(*) FROM pedido WHERE codigo IN (500, 501) AND "
                          "sincronizado = 'S'"),
            2)
      << "reference orders";
  EXPECT_EQ(store().Value("SELECT status FROM pedido WHERE codigo = 499"), "ENTREGUE")
      << "reference status";
  EXPECT_EQ(erp().Count("SELECT COUNT(*) FROM produto WHERE sincronizado = 'N'"), 0)
      << "reference products";

  // Cycle 1 wrote one row per refused order, in the order of the store rows, and no other
  // error row.
  const auto errors = [](const std::vector<std::string>& rows) {
    std::vector<std::string> found;
    for (const std::string& row : rows) {
      if (!StartsWith(row, "LOG CLIENTE: ") && !StartsWith(row, "Conectado ") &&
          row != "PAROU SERVICO") {
        found.push_back(row);
      }
    }
    return found;
  };
  const std::vector<std::string> found = errors(first);
  ASSERT_EQ(found.size(), expected_refusals.size()) << ::testing::PrintToString(found);
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_TRUE(StartsWith(WithoutErrorNumber(found[i]), expected_refusals[i]))
        << "row " << i << ": " << found[i] << "\nexpected: " << expected_refusals[i];
  }
  ExpectCanariesAlive("after cycle 1");

  // Cycle 2 in this process: the refused orders are tried again and still wait; their rows
  // were written within the hour, so they are not written again.
  service->Sincroniza();
  const std::vector<std::string> second = LogSince(first.size());
  EXPECT_EQ(errors(second), std::vector<std::string>{}) << "cycle 2";
  for (const Order& o : orders) {
    if (o.refusal.empty()) continue;
    EXPECT_EQ(
        store().Value("SELECT sincronizado FROM pedido WHERE codigo = " + std::to_string(o.codigo)),
        "N")
        << "order " << o.codigo << ": still waits after cycle 2";
  }
  ExpectCanariesAlive("after cycle 2");

  std::cout << "hostile data: seed " << seed << ": " << kUsers << " users, " << kOrders
            << " orders, " << item_count << " items generated; " << users_intact << " users and "
            << orders_intact << " orders travelled intact, " << refused
            << " orders refused and waiting with one log row over two cycles\n";
}

// Rows the ERP cannot take at all. Each one waits with its one row and leaves nothing
// behind in the ERP, while every other store user and order arrives in the same cycle.
TEST_F(HostileDataTest, RowsTheErpCannotTakeWaitWhileEveryOtherRowTravels) {
  const std::string kUserWaits = "AGUARDANDO usuario 50. Recusado: ";
  const std::string kOrderWaits = "AGUARDANDO pedido 400. Recusado: ";
  std::string emoji_name;
  for (int i = 0; i < 100; ++i) emoji_name += "\xF0\x9F\x98\x80";
  struct Case {
    std::string label;
    std::string schema;  // store changes first, if any
    std::string row;     // the store row, codigo 50 (user) or 400 (order)
    bool user;
    std::string message;  // a part of the error row
  };
  const Case cases[] = {
      {"tax number whose mask is longer than the ERP column", "",
       "INSERT INTO usuario (codigo, tipo, cpf) VALUES (50, 1, '12345678901234567890')", true,
       "Data too long for column 'cpf'"},
      {"name that folds to more characters than the ERP column takes", "",
       "INSERT INTO usuario (codigo, tipo, cpf, nome) VALUES (50, 1, '11122233344', " +
           Literal(emoji_name) + ")",
       true, "Data too long for column 'razao'"},
      {"e-mail bytes that are no UTF-8", "ALTER TABLE usuario MODIFY email VARBINARY(200)",
       "INSERT INTO usuario (codigo, tipo, cpf, email) VALUES (50, 1, '11122233344', X'41FF42')",
       true, "Incorrect string value"},
      {"month 0 in the registration date", "",
       "INSERT INTO usuario (codigo, tipo, cpf, data) VALUES (50, 1, '11122233344', "
       "'2024-00-10')",
       true, "'2024-00-10' is not a valid date and time"},
      {"letters in the total", "ALTER TABLE pedido MODIFY total VARCHAR(20)",
       "INSERT INTO pedido (codigo, total) VALUES (400, '12abc')", false,
       "'12abc' is not a valid floating point value"},
      {"letters in the payment condition", "ALTER TABLE pedido MODIFY condicao VARCHAR(20)",
       "INSERT INTO pedido (codigo, condicao) VALUES (400, '1; DROP TABLE canary')", false,
       "'1; DROP TABLE canary' is not a valid integer value"},
      {"note bytes that are no UTF-8", "ALTER TABLE pedido MODIFY obs VARBINARY(500)",
       "INSERT INTO pedido (codigo, obs) VALUES (400, X'6E6F7465FF')", false,
       "Incorrect string value"},
      {"day 0 in the order date", "",
       "INSERT INTO pedido (codigo, data) VALUES (400, '2024-03-00 10:00:00')", false,
       "'2024-03-00 10:00:00' is not a valid date and time"},
  };
  for (const Case& c : cases) {
    SetUp();
    LoadScenario(erp(), photos(), store());
    if (!c.schema.empty()) store().Exec(c.schema);
    store().Exec(c.row);
    PlantCanaries();

    service->Sincroniza();

    const std::string table = c.user ? "usuario" : "pedido";
    const std::string codigo = c.user ? "50" : "400";
    EXPECT_EQ(store().Value("SELECT sincronizado FROM " + table + " WHERE codigo = " + codigo), "N")
        << c.label << ": stays pending";
    EXPECT_EQ(erp().Count(c.user ? "SELECT COUNT(*) FROM cliente WHERE id_internet = 50"
                                 : "SELECT COUNT(*) FROM pedido WHERE id_integracao = 400"),
              0)
        << c.label << ": nothing of it in the ERP";
    const std::string prefix = c.user ? kUserWaits : kOrderWaits;
    std::vector<std::string> rows;
    for (const std::string& row : LogRows()) {
      if (StartsWith(row, "AGUARDANDO ")) rows.push_back(row);
    }
    ASSERT_EQ(rows.size(), 1U) << c.label << ": " << ::testing::PrintToString(LogRows());
    EXPECT_TRUE(StartsWith(WithoutErrorNumber(rows[0]), prefix)) << c.label << ": " << rows[0];
    EXPECT_NE(rows[0].find(c.message), std::string::npos) << c.label << ": " << rows[0];
    EXPECT_EQ(
        store().Count("SELECT COUNT(*) FROM usuario WHERE sincronizado = 'N' AND codigo <> 50"), 0)
        << c.label << ": every other store user arrived";
    EXPECT_EQ(
        store().Count("SELECT COUNT(*) FROM pedido WHERE sincronizado = 'N' AND codigo <> 400"), 0)
        << c.label << ": every other store order arrived";
    EXPECT_EQ(Orphans(), 0) << c.label << ": orphans";
    ExpectCanariesAlive(c.label);
  }
}

// Text wider than the ERP column is not refused: the field layer cuts text set into a field
// to the field's width, so such an order travels with the text cut.
TEST_F(HostileDataTest, TextWiderThanTheErpColumnTravelsCutToItsWidth) {
  LoadScenario(erp(), photos(), store());
  store().Exec("ALTER TABLE pedido MODIFY endereco VARCHAR(300)");
  const std::string address = std::string(90, '\'') + "\xF0\x9F\x98\x80" + std::string(59, '\\');
  store().Exec("INSERT INTO pedido (codigo, endereco) VALUES (400, " + Literal(address) + ")");
  PlantCanaries();
  service->Sincroniza();
  EXPECT_EQ(store().Value("SELECT sincronizado FROM pedido WHERE codigo = 400"), "S");
  EXPECT_EQ(erp().Value("SELECT endereco FROM pedido WHERE id_integracao = 400"),
            address.substr(0, 90 + 4 + 9))
      << "the first 100 characters";
  ExpectCanariesAlive("wide address");
}

}  // namespace
}  // namespace quendrel::testing
