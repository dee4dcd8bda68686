// Orders: store orders of known customers, each with its items and a payment condition of
// several installments, none imported yet. Each becomes a new ERP order with its items
// (and their cost prices) and installments, and the store order and items are marked.
#include <charconv>
#include <cstdio>
#include <cstring>

#include "bench/stage.h"
#include "db/datetime.h"

namespace quendrel::bench {
namespace {

constexpr const char* kPending = "select * from pedido where sincronizado = \"N\"";
constexpr std::size_t kUsers = 200;
constexpr std::size_t kProducts = 100;
constexpr std::int32_t kCondition = 1;

class Orders final : public Stage {
 public:
  Orders(std::size_t orders, std::size_t items, std::size_t installments)
      : orders_(orders), items_(items), installments_(installments) {}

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
    for (std::size_t k = 1; k <= installments_; ++k) {
      tuples.push_back(std::to_string(kCondition) + ", " + std::to_string(k) + ", 30");
    }
    InsertRows(erp, "items_condicao", "condicao, ordem, periodo", tuples);
    erp.Exec("INSERT INTO est_mov (codigo, empresa, tipo) VALUES (1, 1, 'E')");
    tuples.clear();
    for (std::size_t p = 1; p <= kProducts; ++p) {
      for (int entry = 0; entry < 3; ++entry) {
        tuples.push_back("1, 1, 'E', " + std::to_string(p) + ", 10, " +
                         FloatText(gen.Price(1, 40)));
      }
    }
    InsertRows(erp, "est_items", "est_mov, empresa, tipo, produto, quantidade, valor", tuples);

    tuples.clear();
    std::vector<std::string> items;
    for (std::size_t o = 1; o <= orders_; ++o) {
      double total = 0;
      for (std::size_t i = 0; i < items_; ++i) {
        const double quantity = static_cast<double>(1 + gen.Below(3));
        const double price = gen.Price(5, 60);
        total += quantity * price;
        items.push_back(std::to_string(o) + ", " + std::to_string(1 + gen.Below(kProducts)) + ", " +
                        FloatText(quantity) + ", " + FloatText(price) + ", " +
                        FloatText(quantity * price) + ", " +
                        (i % 2 == 0 ? store.Quote("sem " + gen.Words(1)) : "NULL") + ", 'N'");
      }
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

  void RunOurs(Env& env) override { env.service->Recebesincronizmo("pedido", "id_integracao"); }

  void PrepareFloor(Env& env) override;
  std::uint64_t RunFloor() override;

  void ReleaseFloor() override {
    std::vector<OrderTexts>().swap(texts_);
    erp_.reset();
    store_.reset();
  }

  void Check(Env& env) override {
    const std::uint64_t orders = env.admin->Count("SELECT COUNT(*) FROM quendrel_erp.pedido");
    const std::uint64_t items = env.admin->Count("SELECT COUNT(*) FROM quendrel_erp.items_pedido");
    const std::uint64_t installments =
        env.admin->Count("SELECT COUNT(*) FROM quendrel_erp.parcelas_pedido");
    const std::uint64_t pending =
        env.admin->Count("SELECT COUNT(*) FROM quendrel_loja.pedido WHERE sincronizado = 'N'");
    const std::uint64_t errors = env.admin->Count("SELECT COUNT(*) FROM quendrel_erp.log_monitor");
    if (orders != orders_ || items != orders_ * items_ || installments != orders_ * installments_ ||
        pending != 0 || errors != 0) {
      throw BenchError(Name() + ": " + std::to_string(orders) + " orders, " +
                       std::to_string(items) + " items, " + std::to_string(installments) +
                       " installments, " + std::to_string(pending) + " still pending, " +
                       std::to_string(errors) + " error rows");
    }
  }

 private:
  struct ItemTexts {
    std::string internal_items, cost, insert, mark;
  };
  struct OrderTexts {
    std::string find, customer, insert, read_back, clear_items, store_items;
    std::vector<ItemTexts> items;
    std::string clear_installments, condition, installments;
    std::vector<std::string> installment_inserts;
    std::string mark;
  };

  std::size_t orders_, items_, installments_;
  std::unique_ptr<RawConnection> erp_, store_;
  std::vector<OrderTexts> texts_;
};

void Orders::PrepareFloor(Env& env) {
  erp_ = std::make_unique<RawConnection>(env.server, kErp);
  store_ = std::make_unique<RawConnection>(env.server, kStore);
  const TcadQuendrel& s = *env.service;
  const std::vector<TableColumn> order_columns = TableColumns(*erp_, kErp, "pedido");
  const std::vector<TableColumn> item_columns = TableColumns(*erp_, kErp, "items_pedido");
  const std::vector<TableColumn> installment_columns = TableColumns(*erp_, kErp, "parcelas_pedido");
  const std::string now = db::FormatSqlDateTime(db::Now());

  // What the stage reads from the ERP along the way: customers by store user, cost prices
  // by product, the condition's periods.
  std::map<std::string, std::string> customers;
  for (const RawRow& row : erp_->Rows("SELECT id_internet, codigo FROM cliente")) {
    customers[*row[0]] = *row[1];
  }
  std::vector<std::int64_t> periods;
  std::vector<std::string> names;
  for (const RawRow& row : erp_->Rows("select * from items_condicao where condicao = " +
                                          std::to_string(kCondition) + " order by ordem",
                                      &names)) {
    periods.push_back(std::stoll(IntegerText(row[IndexOf(names, "periodo")])));
  }

  std::vector<std::string> order_names, item_names;
  const std::vector<RawRow> orders = store_->Rows(kPending, &order_names);
  std::size_t order_code = 0;  // the ERP tables start empty
  for (const RawRow& order : orders) {
    auto value = [&](const char* name) { return order[IndexOf(order_names, name)]; };
    const std::string external = IntegerText(value("codigo"));
    const std::string pedido = std::to_string(++order_code);
    OrderTexts t;
    t.find = "select * from pedido where id_integracao = " + external;
    const std::string user = IntegerText(value("cliente"));
    t.customer = "select codigo from cliente where id_internet = " + user;
    const std::string customer = customers.count(user) != 0 ? customers[user] : "0";

    // The new ERP order: the store columns the ERP table shares, then the fixed values.
    Values values;
    for (std::size_t i = 0; i < order_names.size(); ++i) {
      const std::string& name = order_names[i];
      if (name == "codigo" || name == "sincronizado" || name == "bairro" || name == "cliente") {
        continue;
      }
      if (!order[i]) continue;
      if (name == "data") {
        values[name] = db::FormatSqlDate(db::ParseSqlDateTime(*order[i]));
      } else if (name == "troco") {
        values[name] = FloatText(order[i]);
      } else if (name == "condicao" || name == "forma_pagamento") {
        values[name] = IntegerText(order[i]);
      } else if (name == "endereco" || name == "numero" || name == "complemento" ||
                 name == "referencia" || name == "obs" || name == "status") {
        values[name] = *order[i];
      }
    }
    double total = 0, fee = 0;
    std::from_chars(value("total")->data(), value("total")->data() + value("total")->size(), total);
    std::from_chars(value("taxaentrega")->data(),
                    value("taxaentrega")->data() + value("taxaentrega")->size(), fee);
    const std::pair<const char*, std::string> fixed[] = {
        {"tipomovimento", std::to_string(s.configuracao()._tipomovimento)},
        {"setor", std::to_string(s.configuracao()._setor)},
        {"empresa", std::to_string(s.configuracao()._empresa)},
        {"historico", std::to_string(s.configuracao()._historico)},
        {"cliente", customer},
        {"orcamento", "0"},
        {"nota", "2"},
        {"vias", "0"},
        {"entregador", "0"},
        {"usuario", std::to_string(s.configuracao()._usuario)},
        {"realizado", std::to_string(s.configuracao()._usuario)},
        {"tabela_preco", std::to_string(s.configuracao()._tabela)},
        {"quadrante", "0"},
        {"prazo_entrega", "0"},
        {"cobrar_frete", "N"},
        {"impresso", "N"},
        {"id_integracao", external},
        {"frete", FloatText(fee)},
        {"total_produto", FloatText(total)},
        {"subtotal", FloatText(total)},
        {"soma", FloatText(total + fee)}};
    for (const auto& [name, text] : fixed) values[name] = text;
    t.insert = InsertText(*erp_, kErp, "pedido", order_columns, values);
    t.read_back =
        "select codigo, condicao, soma, data from pedido where id_integracao = " + external;
    t.clear_items = "delete from items_pedido where pedido = " + pedido;
    t.store_items = "select * from items_pedido  where items_pedido.pedido = " + external;

    for (const RawRow& item : store_->Rows(t.store_items, &item_names)) {
      auto field = [&](const char* name) { return item[IndexOf(item_names, name)]; };
      const std::string product = IntegerText(field("produto"));
      ItemTexts it;
      it.internal_items = "select * from items_pedido where pedido = " + pedido;
      it.cost =
          "select est_items.valor  from est_items   left outer join est_mov on est_mov.codigo = "
          "est_items.est_mov  where produto = " +
          product + " and est_items.empresa = " + std::to_string(s.configuracao()._empresa) +
          " and est_items.tipo = \"E\" " + " order by est_items.codigo desc LIMIT 1";
      const std::string cost = FloatText(std::optional<std::string>(erp_->Value(it.cost)));
      Values item_values = {{"codigo", IntegerText(field("codigo"))},
                            {"pedido", pedido},
                            {"produto", product},
                            {"quantidade", FloatText(field("quantidade"))},
                            {"valor", FloatText(field("valor"))},
                            {"total", FloatText(field("total"))},
                            {"custo", cost},
                            {"obs", Text(field("observacoes"))}};
      it.insert = InsertText(*erp_, kErp, "items_pedido", item_columns, item_values);
      it.mark = UpdateText(*store_, kStore, "items_pedido",
                           {{"sincronizado", "S"}, {"ultima_atualizacao", now}}, "codigo",
                           IntegerText(field("codigo")));
      t.items.push_back(std::move(it));
    }

    t.clear_installments = "delete from parcelas_pedido where pedido = " + pedido;
    t.condition =
        "select * from items_condicao where condicao = " + IntegerText(value("condicao")) +
        " order by ordem";
    t.installments = "select * from parcelas_pedido where pedido = " + pedido;
    // The amount as the ERP order holds it: soma is stored with two decimals.
    char stored[64];
    std::snprintf(stored, sizeof stored, "%.2f", total + fee);
    double amount = 0;
    std::from_chars(stored, stored + std::strlen(stored), amount);
    db::DateTime due = db::ParseSqlDateTime(values["data"]) + static_cast<double>(periods.front());
    for (std::size_t k = 0; k < periods.size(); ++k) {
      t.installment_inserts.push_back(
          InsertText(*erp_, kErp, "parcelas_pedido", installment_columns,
                     {{"pedido", pedido},
                      {"parcela", std::to_string(k + 1)},
                      {"valor", FloatText(amount / static_cast<double>(periods.size()))},
                      {"vencimento", db::FormatSqlDate(due)}}));
      due += static_cast<double>(periods[k]);
    }
    t.mark = UpdateText(*store_, kStore, "pedido",
                        {{"sincronizado", "S"}, {"ultima_atualizacao", now}}, "codigo", external);
    texts_.push_back(std::move(t));
  }
}

std::uint64_t Orders::RunFloor() {
  MYSQL* erp = erp_->handle();
  MYSQL* store = store_->handle();
  const std::string read = kPending;
  if (mysql_real_query(store, read.data(), read.size()) != 0) {
    throw BenchError(mysql_error(store));
  }
  MYSQL_RES* result = mysql_store_result(store);
  if (result == nullptr) throw BenchError(mysql_error(store));
  std::uint64_t statements = 1;
  for (const OrderTexts& t : texts_) {
    Send(erp, t.find);
    Send(erp, t.customer);
    SendOne(erp, t.insert);
    Send(erp, t.read_back);
    Send(erp, t.clear_items);
    Send(store, t.store_items);
    statements += 6;
    for (const ItemTexts& it : t.items) {
      Send(erp, it.internal_items);
      Send(erp, it.cost);
      SendOne(erp, it.insert);
      SendOne(store, it.mark);
      statements += 4;
    }
    Send(erp, t.clear_installments);
    Send(erp, t.condition);
    Send(erp, t.installments);
    statements += 3;
    for (const std::string& insert : t.installment_inserts) SendOne(erp, insert);
    statements += t.installment_inserts.size();
    SendOne(store, t.mark);
    ++statements;
  }
  mysql_free_result(result);
  return statements;
}

}  // namespace

std::unique_ptr<Stage> MakeOrderStage(std::size_t orders, std::size_t items,
                                      std::size_t installments) {
  return std::make_unique<Orders>(orders, items, installments);
}

}  // namespace quendrel::bench
