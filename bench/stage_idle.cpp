// The idle cycle: a whole cycle with nothing pending, repeated. Only the store settings
// travel (they do in every cycle); every other stage finds nothing to do.
#include "bench/measure.h"
#include "bench/stage.h"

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
};

}  // namespace

std::unique_ptr<IdleStage> MakeIdleStage(std::size_t cycles) {
  return std::make_unique<Idle>(cycles);
}

}  // namespace quendrel::bench
