// Products: a catalogue whose every product is priced under two brands, so each product
// gives two result rows. The store starts empty, so every row is a new store row.
#include <cctype>

#include "bench/measure.h"
#include "bench/stage.h"
#include "db/datetime.h"
#include "db/query.h"
#include "sync/produtos.h"
#include "sync/statements.h"

namespace quendrel::bench {
namespace {

// Catalogue shape: 20 models, 10 groups and 30 subgroups; products and subgroups cycle through
// them by their code.
constexpr std::size_t kModels = 20;
constexpr std::size_t kGroups = 10;
constexpr std::size_t kSubgroups = 30;

using sync::As;
using sync::Mapping;

// Upper-cases byte by byte through std::toupper, each byte read as unsigned char to stay in range.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

class Products final : public ProductStage {
 public:
  explicit Products(std::size_t rows) : rows_(rows) {}

  // Whole thousands get a short label, e.g. 10000 rows give "products 10k"; other counts give just
  // "products".
  std::string Name() const override {
    return rows_ % 1000 == 0 ? "products " + std::to_string(rows_ / 1000) + "k" : "products";
  }
  std::size_t Rows() const override { return rows_; }
  std::uint64_t MetadataReads() const override { return 1; }

  void Setup(Env& env) override {
    FreshDatabases(env);
    RawConnection erp(env.server, kErp, true);
    Generator gen(7);
    erp.Exec(
        "INSERT INTO marca (codigo, descricao) VALUES (1, 'Pizzaria Casa'), "
        "(2, 'Pizzaria Delivery')");
    std::vector<std::string> tuples;
    for (std::size_t m = 1; m <= kModels; ++m) {
      tuples.push_back(std::to_string(m) + ", " + erp.Quote(Upper(gen.Words(2))));
    }
    InsertRows(erp, "modelo", "codigo, descricao", tuples);
    tuples.clear();
    for (std::size_t g = 1; g <= kGroups; ++g) {
      tuples.push_back(std::to_string(g) + ", " + erp.Quote(Upper(gen.Words(1))));
    }
    InsertRows(erp, "grupo", "codigo, descricao", tuples);
    tuples.clear();
    // Subgroup g belongs to group g % 10 + 1, e.g. subgroup 10 belongs to group 1.
    for (std::size_t g = 1; g <= kSubgroups; ++g) {
      tuples.push_back(std::to_string(g) + ", " + std::to_string(g % kGroups + 1) + ", " +
                       erp.Quote(Upper(gen.Words(2))));
    }
    InsertRows(erp, "subgrupo", "codigo, grupo, descricao", tuples);
    tuples.clear();
    // Each model has a price table under brand 1 and one under brand 2.
    for (std::size_t m = 1; m <= kModels; ++m) {
      for (std::size_t brand = 1; brand <= 2; ++brand) {
        // Table code 2m - 2 + brand gives model 1 tables 1 and 2 and model 2 tables 3 and 4, up to
        // 40.
        tuples.push_back(std::to_string(2 * m - 2 + brand) + ", 'Tabela " + std::to_string(m) +
                         "', " + std::to_string(brand) + ", " + std::to_string(m) + ", 'S'");
      }
    }
    InsertRows(erp, "tabela_preco", "codigo, descricao, marca, modelo, ativa", tuples);

    // Two result rows per product, so rows_ = 10000 makes 5000 products.
    const std::size_t products = rows_ / 2;
    static const char* const kSizes[] = {"GRANDE", "MEDIA", "BROTO", "2L", "600ML", "UN"};
    std::vector<std::string> items, service_rows;
    tuples.clear();
    for (std::size_t p = 1; p <= products; ++p) {
      const std::string code = std::to_string(p);
      // Product p uses model p % 20 + 1, e.g. p = 7 uses model 8, and its two items_tabela rows
      // name that model's price tables 15 and 16.
      const std::size_t model = p % kModels + 1;
      // Each measure is NULL one time in five and otherwise Price(0.1, 60); five calls fill
      // comprimento through diametro.
      auto measure = [&gen] {
        return gen.Below(5) == 0 ? std::string("NULL") : FloatText(gen.Price(0.1, 60));
      };
      // marca is 1 or 2, controlasabor is S or N at even odds, destaque_internet is 'S' one time
      // in ten, and sincronizado 'N' leaves every product pending.
      tuples.push_back(code + ", " + erp.Quote(Upper(gen.Words(3)) + " " + code) + ", " +
                       erp.Quote(gen.Words(8 + gen.Below(7))) + ", " +
                       std::to_string(gen.Below(2) + 1) + ", " + std::to_string(model) + ", " +
                       std::to_string(p % kGroups + 1) + ", " + std::to_string(p % kSubgroups + 1) +
                       ", '" + kSizes[gen.Below(std::size(kSizes))] + "', '" +
                       (gen.Below(2) == 0 ? "S" : "N") + "', 1, 'S', 'S', '" +
                       (gen.Below(10) == 0 ? "S" : "N") + "', " + measure() + ", " + measure() +
                       ", " + measure() + ", " + measure() + ", " + measure() + ", 'N'");
      for (std::size_t brand = 1; brand <= 2; ++brand) {
        // One price per brand, with avista, atacado and minimo at 95, 90 and 80 percent, e.g. 40
        // gives 38, 36 and 32.
        const double price = gen.Price(5, 120);
        items.push_back(std::to_string(2 * model - 2 + brand) + ", " + code + ", " +
                        FloatText(price) + ", " + FloatText(price * 0.95) + ", " +
                        FloatText(price * 0.9) + ", " + FloatText(price * 0.8) + ", 'S'");
      }
      // Every fourth product gets a produtoatendimento row; with fewer than 4 products there are
      // none, and the insert is skipped.
      if (p % 4 == 0) service_rows.push_back(code + ", 'N'");
    }
    InsertRows(erp, "produto",
               "codigo, nome, descricao, marca, modelo, grupo, subgrupo, situa_tribut_cofins, "
               "controlasabor, multiplo, ativo, mostrarnainternet, destaque_internet, "
               "comprimento, altura, largura, peso_bruto, diametro, sincronizado",
               tuples);
    InsertRows(erp, "items_tabela",
               "tabela, produto, valor, valor_avista, valor_atacado, valor_minimo, sincronizado",
               items);
    if (!service_rows.empty()) {
      InsertRows(erp, "produtoatendimento", "produto, naocontrolanada", service_rows);
    }
    // Refreshes the server's index statistics for the freshly loaded tables.
    erp.Exec("ANALYZE TABLE produto, items_tabela, tabela_preco, produtoatendimento");
  }

  // Empties the store products and sets every ERP product pending again.
  void Reset(Env& env) override {
    env.admin->Exec("TRUNCATE TABLE quendrel_loja.produtos");
    env.admin->Exec("UPDATE quendrel_erp.produto SET sincronizado = 'N'");
  }

  void RunOurs(Env& env) override {
    if (env.service->EnviaProdutos() != sync::Outcome::kDone)
      throw BenchError("the product stage failed");
  }

  // Needs exactly rows_ store rows, two per product, and no ERP product left pending.
  void Check(Env& env) override {
    const std::uint64_t stored = env.admin->Count("SELECT COUNT(*) FROM quendrel_loja.produtos");
    const std::uint64_t pending =
        env.admin->Count("SELECT COUNT(*) FROM quendrel_erp.produto WHERE sincronizado = 'N'");
    if (stored != rows_ || pending != 0) {
      throw BenchError(Name() + ": " + std::to_string(stored) + " store rows, " +
                       std::to_string(pending) + " products still pending");
    }
  }

  // Measures the product read outside the service. Reset first leaves every product pending, as a
  // run finds them, and the connection is opened before the baseline so its own memory is not
  // counted. buffered is the peak resident growth while mysql_store_result holds the whole result.
  // values sums each field's length over all rows, with NULLs counting 0.
  ResultSize MeasureResult(Env& env) override {
    RawConnection erp(env.server, kErp);
    Reset(env);
    ResetPeak();
    const std::uint64_t before = CurrentRss();
    const std::string read = sync::ProdutoSql();
    if (mysql_real_query(erp.handle(), read.data(), read.size()) != 0) {
      throw BenchError(mysql_error(erp.handle()));
    }
    MYSQL_RES* result = mysql_store_result(erp.handle());
    if (result == nullptr) throw BenchError(mysql_error(erp.handle()));
    ResultSize size;
    size.buffered = PeakRss() - before;
    const unsigned int columns = mysql_num_fields(result);
    while (mysql_fetch_row(result) != nullptr) {
      const unsigned long* lengths = mysql_fetch_lengths(result);
      for (unsigned int i = 0; i < columns; ++i) size.values += lengths[i];
    }
    mysql_free_result(result);
    return size;
  }

 private:
  std::size_t rows_;
};

}  // namespace

std::unique_ptr<ProductStage> MakeProductStage(std::size_t rows) {
  return std::make_unique<Products>(rows);
}

}  // namespace quendrel::bench
