// One sync cycle: the stages of sync/stages.h in their order, then the common end.
#include "sync/Dados.h"

namespace quendrel {
namespace {

// Disconnects both cycle connections however the cycle ends.
class FimDoCiclo {
 public:
  FimDoCiclo(db::Connection& interna, db::Connection& externa)
      : interna_(interna), externa_(externa) {}
  ~FimDoCiclo() {
    interna_.Disconnect();
    externa_.Disconnect();
  }
  FimDoCiclo(const FimDoCiclo&) = delete;
  FimDoCiclo& operator=(const FimDoCiclo&) = delete;

 private:
  db::Connection& interna_;
  db::Connection& externa_;
};

}  // namespace

// Each stage's method, by the stage's place in the cycle's table.
using Etapa = sync::Outcome (*)(TcadQuendrel&);
constexpr Etapa kEtapas[sync::kStageCount] = {
    [](TcadQuendrel& s) { return s.EnviaParametros(); },
    [](TcadQuendrel& s) { return s.EnviaTaxaEntrega(); },
    [](TcadQuendrel& s) { return s.EnviaProdutos(); },
    [](TcadQuendrel& s) { return s.EnviaFotos(); },
    [](TcadQuendrel& s) { return s.RecebeClientes(); },
    [](TcadQuendrel& s) { return s.Recebesincronizmo("pedido", "id_integracao"); },
    [](TcadQuendrel& s) { return s.EnviaSincronismostatus("pedido", "status", "id_integracao"); },
};

void TcadQuendrel::Sincroniza() {
  const FimDoCiclo fim(con, con_externo);
  using Clock = std::chrono::steady_clock;
  // The catalogue's time counts from the cycle's start and ends with the cycle.
  struct Prazo {
    Clock::time_point& ate;
    ~Prazo() { ate = Clock::time_point::max(); }
  } const prazo{prazo_catalogo_};
  if (configuracao_.tempo_catalogo > 0) {
    prazo_catalogo_ = Clock::now() + std::chrono::seconds(configuracao_.tempo_catalogo);
  }
  for (const sync::StageRow& etapa : sync::kStages) {
    const sync::Outcome resultado = kEtapas[static_cast<std::size_t>(etapa.stage)](*this);
    if (resultado == sync::Outcome::kFailed && etapa.failure_ends_cycle) return;
  }
}

}  // namespace quendrel
