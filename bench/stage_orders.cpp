// Orders: store orders of known customers, each with its items and a payment condition of
// several installments, none imported yet. Each becomes a new ERP order with its items
// (and their cost prices) and installments, and the store order and items are marked.
#include "bench/stage.h"

namespace quendrel::bench {
namespace {

// Orders draw their customer from 200 ERP customers whose id_internet equals their codigo, so
// every store customer is already known.
constexpr std::size_t kUsers = 200;
// Items draw from these 100 products, and each product gets three stock entries.
constexpr std::size_t kProducts = 100;
// The one payment condition every order uses; its installments are its items_condicao rows.
constexpr std::int32_t kCondition = 1;

class Orders final : public Stage {
 public:
  Orders(std::size_t orders, std::size_t items, std::size_t installments)
      : orders_(orders), items_(items), installments_(installments) {}

  // E.g. 3 items and 2 installments give "orders x3 items x2 installments".
  std::string Name() const override {
    return "orders x" + std::to_string(items_) + " items x" + std::to_string(installments_) +
           " installments";
  }
  std::size_t Rows() const override { return orders_; }
  // The ERP's order, item and installment tables for the new rows; the store's order and
  // item tables for the marks.
  std::uint64_t MetadataReads() const override { return 5; }

  void Setup(Env& env) override {
    FreshDatabases(env);
    RawConnection erp(env.server, kErp, true);
    RawConnection store(env.server, kStore, true);
    Generator gen(19);
    std::vector<std::string> tuples;
    for (std::size_t c = 1; c <= kUsers; ++c) {
      tuples.push_back(std::to_string(c) + ", " + erp.Quote("CLIENTE " + std::to_string(c)) + ", " +
                       std::to_string(c));
    }
    InsertRows(erp, "cliente", "codigo, razao, id_internet", tuples);
    tuples.clear();
    // One row per installment, ordem 1 to installments_, each 30 apart in periodo, so every order
    // yields installments_ ERP installments.
    for (std::size_t k = 1; k <= installments_; ++k) {
      tuples.push_back(std::to_string(kCondition) + ", " + std::to_string(k) + ", 30");
    }
    InsertRows(erp, "items_condicao", "condicao, ordem, periodo", tuples);
    erp.Exec("INSERT INTO est_mov (codigo, empresa, tipo) VALUES (1, 1, 'E')");
    tuples.clear();
    // 100 products times 3 entries make 300 est_items rows, each of 10 units at Price(1, 40), all
    // under the single movement inserted just above.
    for (std::size_t p = 1; p <= kProducts; ++p) {
      for (int entry = 0; entry < 3; ++entry) {
        tuples.push_back("1, 1, 'E', " + std::to_string(p) + ", 10, " +
                         FloatText(gen.Price(1, 40)));
      }
    }
    InsertRows(erp, "est_items", "est_mov, empresa, tipo, produto, quantidade, valor", tuples);

    tuples.clear();
    std::vector<std::string> items;
    // The items of all orders gather in one list and go in after the orders, giving orders_ *
    // items_ store item rows.
    for (std::size_t o = 1; o <= orders_; ++o) {
      double total = 0;
      for (std::size_t i = 0; i < items_; ++i) {
        // Quantity is 1 to 3 at Price(5, 60); total sums quantity * price over the order's items,
        // e.g. 2 x 12.5 plus 1 x 8 gives 33, without the 7.5 delivery fee.
        const double quantity = static_cast<double>(1 + gen.Below(3));
        const double price = gen.Price(5, 60);
        total += quantity * price;
        items.push_back(std::to_string(o) + ", " + std::to_string(1 + gen.Below(kProducts)) + ", " +
                        FloatText(quantity) + ", " + FloatText(price) + ", " +
                        FloatText(quantity * price) + ", " +
                        (i % 2 == 0 ? store.Quote("sem " + gen.Words(1)) : "NULL") + ", 'N'");
      }
      // Per order: a customer from 1 to 200, a day from 10 to 27 of the month and a payment form
      // from 1 to 3. Every third order has a complemento, every fourth a change of 100 and every
      // second an obs. All start as 'PENDENTE' and 'N'.
      tuples.push_back(std::to_string(o) + ", " + std::to_string(1 + gen.Below(kUsers)) +
                       ", '2024-03-" + std::to_string(10 + gen.Below(18)) + " 19:30:00', " +
                       std::to_string(kCondition) + ", " + std::to_string(1 + gen.Below(3)) + ", " +
                       store.Quote("Rua " + gen.Words(2)) + ", '" +
                       std::to_string(1 + gen.Below(2000)) + "', " +
                       (o % 3 == 0 ? store.Quote("apto " + gen.Digits(3)) : "NULL") + ", " +
                       store.Quote("perto da " + gen.Words(2)) + ", 'Centro', " + FloatText(total) +
                       ", 7.5, " + (o % 4 == 0 ? "100" : "NULL") + ", " +
                       (o % 2 == 0 ? store.Quote(gen.Words(4)) : "NULL") + ", 'PENDENTE', 'N'");
    }
    InsertRows(store, "pedido",
               "codigo, cliente, data, condicao, forma_pagamento, endereco, numero, complemento, "
               "referencia, bairro, total, taxaentrega, troco, obs, status, sincronizado",
               tuples);
    InsertRows(store, "items_pedido",
               "pedido, produto, quantidade, valor, total, observacoes, sincronizado", items);
  }

  // Empties the ERP orders, items, installments and error log, and sets every store order and item
  // pending again.
  void Reset(Env& env) override {
    env.admin->Exec("TRUNCATE TABLE quendrel_erp.pedido");
    env.admin->Exec("TRUNCATE TABLE quendrel_erp.items_pedido");
    env.admin->Exec("TRUNCATE TABLE quendrel_erp.parcelas_pedido");
    env.admin->Exec("TRUNCATE TABLE quendrel_erp.log_monitor");
    env.admin->Exec(
        "UPDATE quendrel_loja.pedido SET sincronizado = 'N', ultima_atualizacao = NULL");
    env.admin->Exec(
        "UPDATE quendrel_loja.items_pedido SET sincronizado = 'N', ultima_atualizacao = NULL");
  }

  // Success is judged by Check's counts alone.
  void RunOurs(Env& env) override { env.service->Recebesincronizmo("pedido", "id_integracao"); }

  void Check(Env& env) override {
    const std::uint64_t orders = env.admin->Count("SELECT COUNT(*) FROM quendrel_erp.pedido");
    const std::uint64_t items = env.admin->Count("SELECT COUNT(*) FROM quendrel_erp.items_pedido");
    const std::uint64_t installments =
        env.admin->Count("SELECT COUNT(*) FROM quendrel_erp.parcelas_pedido");
    const std::uint64_t pending =
        env.admin->Count("SELECT COUNT(*) FROM quendrel_loja.pedido WHERE sincronizado = 'N'");
    const std::uint64_t errors = env.admin->Count("SELECT COUNT(*) FROM quendrel_erp.log_monitor");
    // The counts must match exactly, e.g. 1000 orders of 3 items and 2 installments need 3000 ERP
    // items, 2000 installments, no pending store order and an empty error log.
    if (orders != orders_ || items != orders_ * items_ || installments != orders_ * installments_ ||
        pending != 0 || errors != 0) {
      throw BenchError(Name() + ": " + std::to_string(orders) + " orders, " +
                       std::to_string(items) + " items, " + std::to_string(installments) +
                       " installments, " + std::to_string(pending) + " still pending, " +
                       std::to_string(errors) + " error rows");
    }
  }

 private:
  std::size_t orders_, items_, installments_;
};

}  // namespace

std::unique_ptr<Stage> MakeOrderStage(std::size_t orders, std::size_t items,
                                      std::size_t installments) {
  return std::make_unique<Orders>(orders, items, installments);
}

}  // namespace quendrel::bench
