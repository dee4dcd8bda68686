// Delivery fees: neighbourhoods spread over fee quadrants, all waiting to be sent. The
// store starts empty, so every neighbourhood is a new store row.
#include "bench/stage.h"
#include "bench/stage_sql.h"

namespace quendrel::bench {
namespace {

constexpr std::size_t kQuadrants = 20;

class Fees final : public Stage {
 public:
  explicit Fees(std::size_t rows) : rows_(rows) {}

  std::string Name() const override { return "delivery fees"; }
  std::size_t Rows() const override { return rows_; }
  std::uint64_t MetadataReads() const override { return 1; }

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

  void Reset(Env& env) override {
    env.admin->Exec("TRUNCATE TABLE quendrel_loja.taxa_entrega");
    env.admin->Exec("UPDATE quendrel_erp.bairro SET sincronizado = 'N'");
    env.admin->Exec("UPDATE quendrel_erp.quadrante SET sincronizado = 'N'");
  }

  void RunOurs(Env& env) override {
    if (env.service->EnviaTaxaEntrega() != sync::Outcome::kDone)
      throw BenchError("the delivery fee stage failed");
  }

  void PrepareFloor(Env& env) override {
    erp_ = std::make_unique<RawConnection>(env.server, kErp);
    store_ = std::make_unique<RawConnection>(env.server, kStore);
    const std::vector<TableColumn> columns = TableColumns(*store_, kStore, "taxa_entrega");
    std::vector<std::string> names;
    const std::vector<RawRow> rows = erp_->Rows(sql::kTaxaEntrega, &names);
    // A quadrant's flag is set after the last of its neighbourhoods.
    std::map<std::string, std::size_t> remaining;
    for (const RawRow& row : rows) ++remaining[IntegerText(row[IndexOf(names, "quadrante")])];
    for (const RawRow& row : rows) {
      const std::string code = IntegerText(row[IndexOf(names, "codigo")]);
      const std::string quadrant = IntegerText(row[IndexOf(names, "quadrante")]);
      const Values values = {{"bairro", code},
                             {"nome", Text(row[IndexOf(names, "nome")])},
                             {"quadrante", quadrant},
                             {"taxa", FloatText(row[IndexOf(names, "taxa")])}};
      texts_.push_back({"select *\nfrom taxa_entrega\nwhere bairro = " + code,
                        InsertText(*store_, kStore, "taxa_entrega", columns, values),
                        "update bairro set sincronizado = \"S\" where codigo = " + code,
                        --remaining[quadrant] == 0
                            ? "update quadrante set sincronizado = \"S\" where codigo = " + quadrant
                            : std::string()});
    }
  }

  std::uint64_t RunFloor() override {
    MYSQL* erp = erp_->handle();
    MYSQL* store = store_->handle();
    const std::string read = sql::kTaxaEntrega;
    if (mysql_real_query(erp, read.data(), read.size()) != 0) throw BenchError(mysql_error(erp));
    MYSQL_RES* result = mysql_store_result(erp);
    if (result == nullptr) throw BenchError(mysql_error(erp));
    std::uint64_t statements = 1;
    for (const RowTexts& row : texts_) {
      Send(store, row.select);
      SendOne(store, row.write);
      Send(erp, row.neighbourhood);
      statements += 3;
      if (!row.quadrant.empty()) {
        Send(erp, row.quadrant);
        ++statements;
      }
    }
    mysql_free_result(result);
    return statements;
  }

  void ReleaseFloor() override {
    std::vector<RowTexts>().swap(texts_);
    erp_.reset();
    store_.reset();
  }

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
  struct RowTexts {
    std::string select, write, neighbourhood, quadrant;
  };
  std::size_t rows_;
  std::unique_ptr<RawConnection> erp_, store_;
  std::vector<RowTexts> texts_;
};

}  // namespace

std::unique_ptr<Stage> MakeFeeStage(std::size_t rows) { return std::make_unique<Fees>(rows); }

}  // namespace quendrel::bench
