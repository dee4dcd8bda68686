/*
 * Checks that the ERP, photo and store databases agree once syncing has settled. ERP and photo
 * tables are read through db_.internal and store tables through db_.store. Rows are compared as
 * '|'-joined strings, and each comparison goes through Check, which counts it and keeps a message
 * when it fails. CheckAll runs the stages one after another without stopping at a violation, and
 * CheckOrders calls CheckInstallments for each order it checks in detail. PendingRows separately
 * adds up the rows still flagged as unsent on both servers.
 */
#include "tests/invariants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>

#include "tests/service_fixture.h"

namespace quendrel::testing {
namespace {

// Joins a row's columns with '|' so a whole row compares as one string and reads well in a
// message; for example {"3","Centro","0"} gives "3|Centro|0".
std::string Joined(const std::vector<std::string>& row) {
  std::string text;
  for (const std::string& value : row) text += (text.empty() ? "" : "|") + value;
  return text;
}

// Accepts only 1 to 9 decimal digits with a value of at least 1, so std::stol can neither overflow
// nor throw; "", "0", "-3" and any text with a non-digit give false.
bool IsPositiveInteger(const std::string& text) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return std::stol(text) >= 1;
}

}  // namespace

void InvariantChecker::Check(bool ok, const std::string& what) {
  // Each call counts, passing or not, so checks() tells how many comparisons ran even when
  // violations() is empty.
  ++checks_;
  if (!ok) violations_.push_back(what);
}

// The stages only append to checks_ and violations_, so a violation in one stage never stops the
// stages after it.
void InvariantChecker::CheckAll() {
  CheckSettings();
  CheckFees();
  CheckProducts();
  CheckPhotos();
  CheckCustomers();
  CheckOrders();
  CheckStatus();
}

void InvariantChecker::CheckOrders() {
  const auto orders = db_.store.Rows("SELECT codigo, sincronizado, cliente FROM " + kStore +
                                     "pedido ORDER BY codigo");
  for (const auto& order : orders) {
    const std::string& codigo = order[0];
    const std::string label = "store order " + codigo + ": ";
    Check(order[1] == "S", label + "flagged S (is " + order[1] + ")");
    // The ERP order is found by id_integracao, which holds the store codigo; codigo goes into the
    // SQL unquoted, as a number.
    const auto erp = db_.internal.Rows("SELECT codigo, cliente FROM " + kErp +
                                       "pedido WHERE id_integracao = " + codigo);
    Check(erp.size() == 1,
          label + "exactly one ERP order (has " + std::to_string(erp.size()) + ")");
    // With zero or several ERP orders there is no single order to compare, and orders outside
    // imported_orders_ are checked only for existence. Either case skips the item, customer and
    // installment checks.
    if (erp.size() != 1 || imported_orders_.count(codigo) == 0) continue;
    // The ERP codigo, which the ERP items and installments reference through their pedido column.
    const std::string& pedido = erp[0][0];

    // Items as multisets of product, quantity and value.
    const std::string items =
        "SELECT COALESCE(GROUP_CONCAT(CONCAT_WS('|', produto, quantidade, valor) ORDER BY "
        "produto, quantidade, valor SEPARATOR ';'), '') FROM ";
    // Each side becomes one string of "produto|quantidade|valor" entries, sorted and joined by
    // ';', so equal multisets give equal strings whatever the insertion order; an order without
    // items gives '' on both sides.
    const std::string store_items =
        db_.store.Value(items + kStore + "items_pedido WHERE pedido = " + codigo);
    const std::string erp_items =
        db_.internal.Value(items + kErp + "items_pedido WHERE pedido = " + pedido);
    Check(store_items == erp_items, label + "ERP order " + pedido + " holds the store items [" +
                                        store_items + "], has [" + erp_items + "]");

    // The customer: the ERP customer linked to the store user, 0 when the order names no
    // linked store user.
    std::string expected = "0";
    // Only a positive integer customer is looked up, which also keeps arbitrary text out of the
    // SQL; anything else leaves the expected customer at "0".
    if (IsPositiveInteger(order[2])) {
      // If several ERP customers carry this id_internet, the lowest codigo is expected; with none,
      // linked is empty and the expectation stays "0".
      const std::string linked = db_.internal.Value("SELECT codigo FROM " + kErp +
                                                    "cliente WHERE id_internet = " + order[2] +
                                                    " ORDER BY codigo LIMIT 1");
      if (!linked.empty()) expected = linked;
    }
    Check(erp[0][1] == expected,
          label + "ERP order " + pedido + " has customer " + expected + " (has " + erp[0][1] + ")");
    CheckInstallments(codigo, pedido);
  }

  // Counts the id_integracao values used by more than one ERP order; values of 0 or below are not
  // store links and are ignored.
  Check(db_.internal.Count(
            "SELECT COUNT(*) FROM (SELECT id_integracao FROM " + kErp +
            "pedido WHERE id_integracao > 0 GROUP BY id_integracao HAVING COUNT(*) > 1) d") == 0,
        "no two ERP orders share a store order");
  // Returns the distinct pedido values of an ERP child table that match no ERP order,
  // comma-joined, or '' when every row has its order.
  const auto orphans = [&](const std::string& table) {
    return db_.internal.Value("SELECT COALESCE(GROUP_CONCAT(DISTINCT pedido), '') FROM " + kErp +
                              table + " WHERE pedido NOT IN (SELECT codigo FROM " + kErp +
                              "pedido)");
  };
  const std::string orphan_items = orphans("items_pedido");
  Check(orphan_items.empty(),
        "no ERP item under a codigo without order (found under " + orphan_items + ")");
  const std::string orphan_installments = orphans("parcelas_pedido");
  Check(orphan_installments.empty(),
        "no installment under a codigo without order (found under " + orphan_installments + ")");
}

void InvariantChecker::CheckInstallments(const std::string& store_order,
                                         const std::string& erp_order) {
  const std::string label = "store order " + store_order + ", ERP order " + erp_order + ": ";
  // soma is the order total and condicao selects the payment condition whose items give the
  // installment periods.
  const auto order = db_.internal.Rows("SELECT soma, condicao FROM " + kErp +
                                       "pedido WHERE codigo = " + erp_order);
  const auto actual =
      db_.internal.Rows("SELECT parcela, valor, vencimento FROM " + kErp +
                        "parcelas_pedido WHERE pedido = " + erp_order + " ORDER BY parcela");
  // No ERP order with this codigo: there is nothing to build the expectation from.
  if (order.empty()) return;
  const std::string& soma = order[0][0];
  std::vector<std::string> expected;
  // soma is compared as text, so this relies on the database printing a zero total with two
  // decimals.
  if (soma == "0.00") {
    // Nothing to split: no installment.
  } else {
    // Periods come in ordem order; a NULL periodo counts as 0 days.
    std::vector<std::int64_t> periods;
    for (const auto& row :
         db_.internal.Rows("SELECT COALESCE(periodo, 0) FROM " + kErp +
                           "items_condicao WHERE condicao = " + order[0][1] + " ORDER BY ordem")) {
      periods.push_back(std::stoll(row[0]));
    }
    if (periods.empty()) {
      // One installment of the whole amount, due on the day of the import.
      const std::string today = db_.internal.Value("SELECT CURRENT_DATE");
      // A single installment dated yesterday is accepted as well as one dated today, so an import
      // made just before midnight still matches when the check runs after it.
      const std::string due = actual.size() == 1 ? actual[0][2] : "";
      const std::string yesterday = db_.internal.Value("SELECT CURRENT_DATE - INTERVAL 1 DAY");
      expected.push_back("1|" + soma + "|" + (due == yesterday ? yesterday : today));
    } else {
      // Installment k is due p1 + (p1 + ... + p(k-1)) days after the order date.
      std::int64_t offset = periods[0];
      for (std::size_t k = 0; k < periods.size(); ++k) {
        if (k > 0) offset += periods[k - 1];
        // The database computes each amount as soma divided by the installment count, rounded to 2
        // places. For example 100.00 over 3 expects 33.33 each. The due date is data plus the
        // offset.
        const auto row =
            db_.internal.Rows("SELECT CAST(ROUND(soma / " + std::to_string(periods.size()) +
                              ", 2) AS DECIMAL(15,2)), data + INTERVAL " + std::to_string(offset) +
                              " DAY FROM " + kErp + "pedido WHERE codigo = " + erp_order);
        // Built as "k|valor|date" to match Joined of an actual row's parcela, valor and
        // vencimento.
        expected.push_back(std::to_string(k + 1) + "|" + row[0][0] + "|" + row[0][1]);
      }
    }
  }
  // Extra rows, including duplicates, show up here as a count mismatch.
  Check(actual.size() == expected.size(), label + std::to_string(expected.size()) +
                                              " installment(s), no duplicates (has " +
                                              std::to_string(actual.size()) + ")");
  // Pairs are compared only up to the shorter list, so the common installments are still reported
  // when the counts differ.
  for (std::size_t i = 0; i < expected.size() && i < actual.size(); ++i) {
    Check(Joined(actual[i]) == expected[i],
          label + "installment " + expected[i] + " (is " + Joined(actual[i]) + ")");
  }
}

void InvariantChecker::CheckCustomers() {
  // Store user codigos, collected so the end of the method can find ERP customers linked to a user
  // that does not exist.
  std::set<std::string> users;
  for (const auto& user : db_.store.Rows("SELECT codigo, sincronizado, cod FROM " + kStore +
                                         "usuario ORDER BY codigo")) {
    users.insert(user[0]);
    const std::string label = "store user " + user[0] + ": ";
    Check(user[1] == "S", label + "flagged S (is " + user[1] + ")");
    // Only rows with opcao 'CLIENTE' count as the link back to the store user.
    const auto linked =
        db_.internal.Rows("SELECT codigo FROM " + kErp + "cliente WHERE id_internet = " + user[0] +
                          " AND opcao = 'CLIENTE'");
    Check(linked.size() == 1, label + "exactly one ERP customer links back to it (" +
                                  std::to_string(linked.size()) + ")");
    if (linked.size() == 1) {
      // The store user's cod must name the ERP customer; this is compared only when exactly one
      // link exists.
      Check(user[2] == linked[0][0],
            label + "cod names its ERP customer " + linked[0][0] + " (is " + user[2] + ")");
    }
  }
  for (const char* column : {"cpf", "cnpj"}) {
    // Only values containing a digit take part, so blank or punctuation-only cpf or cnpj values
    // never count as shared.
    const std::string doubled = db_.internal.Value(
        std::string("SELECT COALESCE(GROUP_CONCAT(n), '') FROM (SELECT ") + column + " AS n FROM " +
        kErp + "cliente WHERE opcao = 'CLIENTE' AND " + column + " REGEXP '[0-9]' GROUP BY " +
        column + " HAVING COUNT(*) > 1) d");
    Check(doubled.empty(),
          std::string("no two ERP customers share a ") + column + " (" + doubled + ")");
  }
  std::string strays;
  // Unlike the link check above, this query has no opcao filter: any ERP customer with id_internet
  // of at least 1 must name an existing store user.
  for (const auto& customer : db_.internal.Rows("SELECT codigo, id_internet FROM " + kErp +
                                                "cliente WHERE id_internet >= 1 ORDER BY codigo")) {
    if (users.count(customer[1]) == 0) strays += (strays.empty() ? "" : ",") + customer[0];
  }
  Check(strays.empty(), "every linked ERP customer names a store user (" + strays + ")");
}

void InvariantChecker::CheckSettings() {
  // Reads only empresa 1. The production parameters come through a LEFT JOIN, so a missing row
  // reads as ''. The column order matches the store SELECT below, so the two Joined strings
  // compare position by position.
  const auto erp = db_.internal.Rows(
      "SELECT p.codigo, COALESCE(p.fantasia, ''), COALESCE(p.dinheiro, 0), "
      "COALESCE(p.cartao_avista, 0), COALESCE(p.duplicata, 0), p.empresa, "
      "COALESCE(pp.ematendimento, ''), COALESCE(pp.bloqueiapagmentoonline, ''), "
      "p.valorminimoparcela, p.maximoparcela FROM " +
      kErp + "parametros p LEFT JOIN " + kErp +
      "parametros_producao pp ON pp.empresa = p.empresa WHERE p.empresa = 1");
  for (const auto& row : erp) {
    const auto store = db_.store.Rows(
        "SELECT codigo, fantasia, forma_dinheiro, forma_cartao, forma_online, empresa, "
        "ematendimento, bloqueiapagmentoonline, valorminimoparcela, maximoparcela FROM " +
        kStore + "parametros WHERE codigo = " + row[0]);
    // Fails both when the store has no row or several rows and when the values differ.
    Check(store.size() == 1 && Joined(store[0]) == Joined(row),
          "store settings " + row[0] + " hold " + Joined(row) + " (hold " +
              (store.empty() ? std::string("nothing") : Joined(store[0])) + ")");
    // Requires the store row's marca_pizza to be at least 1, which the message reads as at least
    // one push having counted it.
    Check(db_.store.Count("SELECT COUNT(*) FROM " + kStore + "parametros WHERE codigo = " + row[0] +
                          " AND marca_pizza >= 1") == 1,
          "store settings " + row[0] + " counted at least one push");
  }
}

void InvariantChecker::CheckFees() {
  // Through the LEFT JOIN, a neighbourhood without a quadrante expects quadrante 0 and fee 0, and
  // its missing quadrante flag counts as 'S'.
  const auto erp = db_.internal.Rows(
      "SELECT b.codigo, b.nome, COALESCE(b.quadrante, 0), "
      "COALESCE(q.taxa, 0), b.sincronizado, COALESCE(q.sincronizado, 'S') "
      "FROM " +
      kErp + "bairro b LEFT JOIN " + kErp +
      "quadrante q ON q.codigo = b.quadrante ORDER BY b.codigo");
  for (const auto& row : erp) {
    const std::string label = "neighbourhood " + row[0] + ": ";
    const auto store = db_.store.Rows("SELECT bairro, nome, quadrante, taxa FROM " + kStore +
                                      "taxa_entrega WHERE bairro = " + row[0]);
    Check(store.size() == 1,
          label + "one store fee row (has " + std::to_string(store.size()) + ")");
    // The first four columns are the values the store must hold; columns 4 and 5 are the ERP sync
    // flags.
    const std::string expected = Joined({row[0], row[1], row[2], row[3]});
    if (!store.empty()) {
      Check(Joined(store[0]) == expected,
            label + "store holds " + expected + " (holds " + Joined(store[0]) + ")");
    }
    // Both the bairro flag and the flag of its quadrante must be 'S'.
    Check(row[4] == "S" && row[5] == "S", label + "ERP flags say sent (" + row[4] + row[5] + ")");
  }
}

void InvariantChecker::CheckProducts() {
  // The catalogue as the product stage reads it, without the sync flag condition.
  const auto expected = db_.internal.Rows(
      "SELECT p.codigo, COALESCE(ma.codigo, 0), LEFT(p.nome, 100), COALESCE(i.valor, 0), "
      "COALESCE(i.valor_avista, 0), COALESCE(i.valor_atacado, 0), COALESCE(i.valor_minimo, 0), "
      "CASE WHEN t.ativa = 'S' THEN p.mostrarnainternet ELSE 'N' END, p.ativo, "
      "LEFT(COALESCE(p.situa_tribut_cofins, ''), 11), COALESCE(ma.descricao, ''), "
      "COALESCE(mo.descricao, ''), COALESCE(g.descricao, ''), COALESCE(s.descricao, ''), "
      "COALESCE(a.produto, 0), COALESCE(a.naocontrolanada, 'N') FROM " +
      kErp + "produto p LEFT JOIN " + kErp +
      "tabela_preco t ON t.marca IN (0, 1, 2, p.marca) AND t.modelo = p.modelo LEFT JOIN " + kErp +
      "items_tabela i ON i.tabela = t.codigo AND i.produto = p.codigo LEFT JOIN " + kErp +
      "marca ma ON ma.codigo = COALESCE(t.marca, p.marca) LEFT JOIN " + kErp +
      "modelo mo ON mo.codigo = p.modelo LEFT JOIN " + kErp + "grupo g ON g.codigo = p.grupo " +
      "LEFT JOIN " + kErp + "subgrupo s ON s.codigo = p.subgrupo LEFT JOIN " + kErp +
      "produtoatendimento a ON a.produto = p.codigo ORDER BY p.codigo, ma.codigo");
  for (const auto& row : expected) {
    const std::string label = "product " + row[0] + " of brand " + row[1] + ": ";
    // Store products are keyed by codigo and marca together, matching the first two expected
    // columns.
    const auto store = db_.store.Rows(
        "SELECT codigo, marca, nome, valor1, valor2, valor3, valor4, mostrarnainternet, ativo, "
        "tamanho, nomemarca, nomemodelo, descgrupo, descsubgrupo, produto, naocontrolanada "
        "FROM " +
        kStore + "produtos WHERE codigo = " + row[0] + " AND marca = " + row[1]);
    Check(store.size() == 1 && Joined(store[0]) == Joined(row),
          label + "store holds " + Joined(row) + " (holds " +
              (store.empty() ? std::string("nothing") : Joined(store[0])) + ")");
  }
  // The per-row checks cannot see extra store rows; comparing the totals catches them.
  Check(db_.store.Count("SELECT COUNT(*) FROM " + kStore + "produtos") ==
            static_cast<long long>(expected.size()),
        "the store holds one row per product and brand, no more");
  // This covers every ERP product, including ones the catalogue query above yields no store row
  // for.
  const std::string unsent = db_.internal.Value("SELECT COALESCE(GROUP_CONCAT(codigo), '') FROM " +
                                                kErp + "produto WHERE sincronizado <> 'S'");
  Check(unsent.empty(), "every ERP product flagged sent (" + unsent + ")");
}

void InvariantChecker::CheckPhotos() {
  const std::string columns = "codigo, produto, descricao, principal, foto";
  // Store photos are keyed by codigo; with a duplicate codigo, emplace keeps the first row.
  std::map<std::string, std::vector<std::string>> in_store;
  for (auto& row : db_.store.Rows("SELECT " + columns + " FROM " + kStore + "fotos")) {
    in_store.emplace(row[0], std::move(row));
  }
  // The sync flag is read as an extra last column and popped off, so the remaining five columns,
  // image bytes included, compare whole against the store row.
  for (auto& row : db_.internal.Rows("SELECT " + columns + ", sincronizado FROM " + kPhotos +
                                     "fotos ORDER BY codigo")) {
    const std::string label = "photo " + row[0] + ": ";
    const std::string flag = row.back();
    row.pop_back();
    const auto stored = in_store.find(row[0]);
    Check(stored != in_store.end(), label + "in the store");
    // A missing photo fails both this check and the one above, so it is counted as two violations.
    Check(stored != in_store.end() && stored->second == row,
          label + "the store holds its values and bytes");
    Check(flag == "S", label + "flagged sent (is " + flag + ")");
  }
}

namespace {

// The status of every store order, by codigo.
std::map<std::string, std::string> StoreOrderStatus(AdminConnection& store) {
  // Maps each store order codigo to its status; with a duplicate codigo, emplace keeps the first.
  std::map<std::string, std::string> status;
  for (auto& row : store.Rows("SELECT codigo, status FROM " + kStore + "pedido")) {
    status.emplace(row[0], row[1]);
  }
  return status;
}

}  // namespace

void InvariantChecker::CheckStatus() {
  const auto in_store = StoreOrderStatus(db_.store);
  for (const auto& row :
       db_.internal.Rows("SELECT codigo, COALESCE(status, ''), sincronizado, id_integracao FROM " +
                         kErp + "pedido WHERE id_integracao > 0 ORDER BY codigo")) {
    // id_integracao holds the store codigo; ERP orders whose store order does not exist are
    // skipped rather than reported.
    const auto store = in_store.find(row[3]);
    if (store == in_store.end()) continue;
    const std::string label = "ERP order " + row[0] + ": ";
    Check(store->second == row[1],
          label + "store holds status " + row[1] + " (holds " + store->second + ")");
    // The ERP order flag is numeric here, 1 for sent, unlike the 'S' text flags of the other
    // tables.
    Check(row[2] == "1", label + "status flagged sent (is " + row[2] + ")");
  }
}

long long PendingRows(AdminConnections& db) {
  const auto in_store = StoreOrderStatus(db.store);
  long long unsent_status = 0;
  for (const auto& row : db.internal.Rows("SELECT id_integracao FROM " + kErp +
                                          "pedido WHERE sincronizado = 0 AND id_integracao > 0")) {
    // Adds 0 or 1 per unsent ERP order, so only statuses bound for an existing store order count,
    // as in CheckStatus.
    unsent_status += static_cast<long long>(in_store.count(row[0]));
  }
  // One query per server returns the sum of its flagged rows, and these are added to the unsent
  // statuses.
  return unsent_status +
         db.internal.Count("SELECT (SELECT COUNT(*) FROM " + kErp +
                           "bairro WHERE sincronizado = 'N') + " + "(SELECT COUNT(*) FROM " + kErp +
                           "quadrante WHERE sincronizado = 'N') + " + "(SELECT COUNT(*) FROM " +
                           kErp + "produto WHERE sincronizado = 'N') + " +
                           "(SELECT COUNT(*) FROM " + kPhotos + "fotos WHERE sincronizado = 'N')") +
         db.store.Count("SELECT (SELECT COUNT(*) FROM " + kStore +
                        "usuario WHERE sincronizado = 'N') + (SELECT COUNT(*) FROM " + kStore +
                        "pedido WHERE sincronizado = 'N')");
}

}  // namespace quendrel::testing
