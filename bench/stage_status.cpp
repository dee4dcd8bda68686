// Order status: ERP orders imported earlier whose status changed, each sent to its store
// order.
#include "bench/stage.h"

namespace quendrel::bench {
namespace {

// Builds rows_ store orders marked 'PENDENTE' and, for each, an ERP order marked 'ENTREGUE' that
// points back to it. RunOurs then runs the service's status send, and Check confirms that every
// store order took the ERP status.
class Status final : public Stage {
 public:
  explicit Status(std::size_t rows) : rows_(rows) {}

  std::string Name() const override { return "order status"; }
  std::size_t Rows() const override { return rows_; }
  // The store's and the ERP's order tables.
  std::uint64_t MetadataReads() const override { return 2; }

  void Setup(Env& env) override {
    FreshDatabases(env);
    RawConnection erp(env.server, kErp, true);
    RawConnection store(env.server, kStore, true);
    std::vector<std::string> store_rows, erp_rows;
    for (std::size_t o = 1; o <= rows_; ++o) {
      const std::string code = std::to_string(o);
      // The customer cycles through 1 + o % 200, so order 1 gets customer 2 and order 200 gets
      // customer 1.
      store_rows.push_back(code + ", " + std::to_string(1 + o % 200) +
                           ", '2024-03-10 19:30:00', 1, 1, 'Rua A', '10', 50, 7.5, "
                           "'PENDENTE', 'S'");
      // Each ERP code is 5000 + o, and its id_integracao is the store order's code, so ERP order
      // 5001 links to store order 1. sincronizado 0 leaves every row pending.
      erp_rows.push_back(std::to_string(5000 + o) + ", '2024-03-10', " +
                         std::to_string(1 + o % 200) + ", 57.5, 'ENTREGUE', " + code + ", 0");
    }
    InsertRows(store, "pedido",
               "codigo, cliente, data, condicao, forma_pagamento, endereco, numero, total, "
               "taxaentrega, status, sincronizado",
               store_rows);
    InsertRows(erp, "pedido", "codigo, data, cliente, soma, status, id_integracao, sincronizado",
               erp_rows);
  }

  // Reset puts back what Setup left, so each timed run in wan.cpp's TimedRun starts with all rows
  // pending and an empty error log. Without it, a second run would find nothing to send.
  void Reset(Env& env) override {
    env.admin->Exec("UPDATE quendrel_erp.pedido SET sincronizado = 0");
    env.admin->Exec("UPDATE quendrel_loja.pedido SET status = 'PENDENTE'");
    env.admin->Exec("TRUNCATE TABLE quendrel_erp.log_monitor");
  }

  void RunOurs(Env& env) override {
    env.service->EnviaSincronismostatus("pedido", "status", "id_integracao");
  }

  void Check(Env& env) override {
    const std::uint64_t sent =
        env.admin->Count("SELECT COUNT(*) FROM quendrel_loja.pedido WHERE status = 'ENTREGUE'");
    const std::uint64_t pending =
        env.admin->Count("SELECT COUNT(*) FROM quendrel_erp.pedido WHERE sincronizado = 0");
    const std::uint64_t errors = env.admin->Count("SELECT COUNT(*) FROM quendrel_erp.log_monitor");
    // Passes only if all rows_ store orders read 'ENTREGUE', no ERP order is still unsynchronised
    // and log_monitor is empty. Otherwise it throws with all three counts.
    if (sent != rows_ || pending != 0 || errors != 0) {
      throw BenchError(Name() + ": " + std::to_string(sent) + " store orders sent, " +
                       std::to_string(pending) + " still pending, " + std::to_string(errors) +
                       " error rows");
    }
  }

 private:
  std::size_t rows_;
};

}  // namespace

// The only way to create the stage, since Status lives in an anonymous namespace.
std::unique_ptr<Stage> MakeStatusStage(std::size_t rows) { return std::make_unique<Status>(rows); }

}  // namespace quendrel::bench
