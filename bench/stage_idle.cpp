// The idle cycle: a whole cycle with nothing pending, repeated. Only the store settings
// travel (they do in every cycle); every other stage finds nothing to do.
#include "bench/measure.h"
#include "bench/stage.h"
#include "bench/stage_sql.h"
#include "db/sql_params.h"

namespace quendrel::bench {
namespace {

class Idle final : public IdleStage {
 public:
  explicit Idle(std::size_t cycles) : cycles_(cycles) {}

  std::string Name() const override { return "idle cycle"; }
  std::size_t Rows() const override { return cycles_; }
  // None: the set-up's cycle read the settings table's shape, and the service keeps it
  // across the sessions that each cycle ends.
  std::uint64_t MetadataReads() const override { return 0; }
  const Memory& memory() const override { return memory_; }

  void Setup(Env& env) override {
    FreshDatabases(env);
    RawConnection erp(env.server, kErp, true);
    RawConnection store(env.server, kStore, true);
    erp.Exec(
        "INSERT INTO parametros (codigo, empresa, fantasia, cidade, uf, site, tabelapadrao, "
        "dinheiro, boleto, cartao_avista, deposito, duplicata, condicao, historico_venda, "
        "databaseatendimento, tipoatendimento, valorminimoparcela, maximoparcela) VALUES (1, 1, "
        "'Pizzaria Bella', 'Curitiba', 'PR', 'www.bella.example', 1, 1, 2, 3, 4, 5, 2, 1, "
        "'2024-03-10', 1, 30, 3)");
    erp.Exec(
        "INSERT INTO parametros_producao (empresa, utilizaqrcode, modelo_sabor, modelo_borda, "
        "modelo_tamanho, modelo_adicional, utilizapagamentoapp, ematendimento, "
        "bloqueiapagmentoonline, marca_pizza, marca_calzone, grupo_bebida, grupo_outros) VALUES "
        "(1, 'N', 1, 0, 0, 0, 'S', 'S', 'N', 1, 0, 2, 0)");
    // One cycle brings the store's settings row to the state every later cycle finds.
    env.service->Sincroniza();
    Check(env);
  }

  // Every run starts the push counter from the same value.
  void Reset(Env& env) override {
    env.admin->Exec("UPDATE quendrel_loja.parametros SET marca_pizza = 1");
  }

  // The cycle begins as after the previous one: its two connections closed, the photo
  // connection open.
  void PrepareOurs(Env& env) override {
    TcadQuendrel& s = *env.service;
    s.con.Disconnect();
    s.con_externo.Disconnect();
    s.con_fotos.Disconnect();
    s.con_fotos.Connect();
  }

  void RunOurs(Env& env) override {
    TcadQuendrel& s = *env.service;
    for (std::size_t cycle = 1; cycle <= cycles_; ++cycle) {
      s.Sincroniza();
      if (cycle == cycles_ / 10) {
        memory_.heap_early = HeapInUse();
        memory_.rss_early = CurrentRss();
      }
    }
    memory_.heap_late = HeapInUse();
    memory_.rss_late = CurrentRss();
  }

  double MetadataReadMicros(Env& env) override {
    const std::string read =
        "SELECT COLUMN_NAME, COLUMN_DEFAULT, COLUMN_KEY, EXTRA FROM information_schema.COLUMNS "
        "WHERE TABLE_SCHEMA = 'quendrel_loja' AND TABLE_NAME = 'parametros' ORDER BY "
        "ORDINAL_POSITION";
    RawConnection store(env.server, kStore);
    double seconds = 0;
    for (std::size_t i = 0; i < cycles_; ++i) {
      store.Close();
      store.Connect();
      const double begin = Seconds();
      Send(store.handle(), read);
      seconds += Seconds() - begin;
    }
    return seconds * 1e6 / static_cast<double>(cycles_);
  }

  void PrepareFloor(Env& env) override {
    photos_ = std::make_unique<RawConnection>(env.server, kPhotos);
    erp_ = std::make_unique<RawConnection>(env.server, kErp);
    store_ = std::make_unique<RawConnection>(env.server, kStore);
    db::SqlText settings(sql::kParametros);
    settings.Find("empresa")->SetInteger(env.service->configuracao()._empresa);
    texts_.settings = settings.Render([this](std::string_view t) { return erp_->Quote(t); });
    std::vector<std::string> names;
    const RawRow internal = erp_->Rows(texts_.settings, &names).at(0);
    const std::string code = IntegerText(internal[IndexOf(names, "codigo")]);
    texts_.store_settings = "select *\nfrom parametros\nwhere codigo = " + code;
    const RawRow external = store_->Rows(texts_.store_settings, &names).at(0);
    // The only column that changes from one cycle to the next: the push counter.
    const std::int64_t counter = std::stoll(IntegerText(external[IndexOf(names, "marca_pizza")]));
    texts_.counter.clear();
    for (std::size_t cycle = 1; cycle <= cycles_; ++cycle) {
      texts_.counter.push_back(
          UpdateText(*store_, kStore, "parametros",
                     {{"marca_pizza", std::to_string(counter + static_cast<std::int64_t>(cycle))}},
                     "codigo", code));
    }
    erp_->Close();
    store_->Close();
  }

  std::uint64_t RunFloor() override {
    MYSQL* photos = photos_->handle();
    for (std::size_t cycle = 0; cycle < cycles_; ++cycle) {
      // Parameters: both cycle connections open, the settings read and written.
      erp_->Connect();
      store_->Connect();
      MYSQL* erp = erp_->handle();
      MYSQL* store = store_->handle();
      Send(erp, texts_.settings);
      Send(store, texts_.store_settings);
      SendOne(store, texts_.counter[cycle]);
      // Fees, products, photos: nothing pending. The photo stage closes both.
      Send(erp, texts_.fees);
      Send(erp, texts_.products);
      Send(photos, texts_.photos);
      store_->Close();
      erp_->Close();
      // Customers, orders, status: each connection opens again on its first statement.
      store_->Connect();
      store = store_->handle();
      Send(store, texts_.users);
      Send(store, texts_.orders);
      erp_->Connect();
      erp = erp_->handle();
      Send(erp, texts_.status);
      erp_->Close();
      store_->Close();
    }
    return 9 * cycles_;
  }

  void ReleaseFloor() override {
    std::vector<std::string>().swap(texts_.counter);
    erp_.reset();
    store_.reset();
    photos_.reset();
  }

  void Check(Env& env) override {
    const std::uint64_t errors = env.admin->Count("SELECT COUNT(*) FROM quendrel_erp.log_monitor");
    const std::uint64_t settings =
        env.admin->Count("SELECT COUNT(*) FROM quendrel_loja.parametros");
    if (errors != 0 || settings != 1) {
      throw BenchError(Name() + ": " + std::to_string(errors) + " error rows, " +
                       std::to_string(settings) + " store settings rows");
    }
  }

 private:
  std::size_t cycles_;
  Memory memory_;
  std::unique_ptr<RawConnection> erp_, store_, photos_;
  struct {
    std::string settings, store_settings;
    std::vector<std::string> counter;
    // The reads of the stages that find nothing pending.
    std::string fees = sql::kTaxaEntrega;
    std::string products = sql::Produto();
    std::string photos = "select * from fotos where sincronizado = \"N\"";
    std::string users = "select *\nfrom usuario\nwhere sincronizado = 'N'";
    std::string orders = "select * from pedido where sincronizado = \"N\"";
    std::string status = "select * from pedido where sincronizado = 0 and id_integracao > 0 ";
  } texts_;
};

}  // namespace

std::unique_ptr<IdleStage> MakeIdleStage(std::size_t cycles) {
  return std::make_unique<Idle>(cycles);
}

}  // namespace quendrel::bench
