// Delivery fees: neighbourhoods spread over fee quadrants, all waiting to be sent. The
// store starts empty, so every neighbourhood is a new store row.
#include "bench/stage.h"

namespace quendrel::bench {
namespace {

// Each neighbourhood draws one of these quadrants, numbered 1 to 20, so every fee comes from 20
// rows.
constexpr std::size_t kQuadrants = 20;

class Fees final : public Stage {
 public:
  explicit Fees(std::size_t rows) : rows_(rows) {}

  std::string Name() const override { return "delivery fees"; }
  std::size_t Rows() const override { return rows_; }
  std::uint64_t MetadataReads() const override { return 1; }

  // Writes the 20 quadrants, each with a fee from Price(3, 25), then rows_ neighbourhoods with
  // random quadrants, all marked 'N'.
  void Setup(Env& env) override {
    FreshDatabases(env);
    RawConnection erp(env.server, kErp, true);
    Generator gen(11);
    std::vector<std::string> tuples;
    for (std::size_t q = 1; q <= kQuadrants; ++q) {
      tuples.push_back(std::to_string(q) + ", " + erp.Quote("Quadrante " + std::to_string(q)) +
                       ", " + FloatText(gen.Price(3, 25)) + ", 'N'");
    }
    InsertRows(erp, "quadrante", "codigo, descricao, taxa, sincronizado", tuples);
    tuples.clear();
    for (std::size_t b = 1; b <= rows_; ++b) {
      tuples.push_back(std::to_string(b) + ", " + erp.Quote("Jardim " + gen.Words(2)) +
                       ", 'Curitiba', " + std::to_string(gen.Below(kQuadrants) + 1) + ", 'N'");
    }
    InsertRows(erp, "bairro", "codigo, nome, cidade, quadrante, sincronizado", tuples);
  }

  // The store fee table is emptied and both ERP tables are set pending again, so every
  // neighbourhood is sent as a new store row on each run.
  void Reset(Env& env) override {
    env.admin->Exec("TRUNCATE TABLE quendrel_loja.taxa_entrega");
    env.admin->Exec("UPDATE quendrel_erp.bairro SET sincronizado = 'N'");
    env.admin->Exec("UPDATE quendrel_erp.quadrante SET sincronizado = 'N'");
  }

  // Fails the run unless the service reports kDone.
  void RunOurs(Env& env) override {
    if (env.service->EnviaTaxaEntrega() != sync::Outcome::kDone)
      throw BenchError("the delivery fee stage failed");
  }

  // Needs one store row per neighbourhood, e.g. 5000 for rows_ = 5000, and no neighbourhood left
  // pending; the quadrants' flags are not counted.
  void Check(Env& env) override {
    const std::uint64_t stored =
        env.admin->Count("SELECT COUNT(*) FROM quendrel_loja.taxa_entrega");
    const std::uint64_t pending =
        env.admin->Count("SELECT COUNT(*) FROM quendrel_erp.bairro WHERE sincronizado = 'N'");
    if (stored != rows_ || pending != 0) {
      throw BenchError(Name() + ": " + std::to_string(stored) + " store rows, " +
                       std::to_string(pending) + " neighbourhoods still pending");
    }
  }

 private:
  std::size_t rows_;
};

}  // namespace

std::unique_ptr<Stage> MakeFeeStage(std::size_t rows) { return std::make_unique<Fees>(rows); }

}  // namespace quendrel::bench
