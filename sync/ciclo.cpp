// One sync cycle: the seven stages in their fixed order, then the common end.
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

void TcadQuendrel::Sincroniza() {
  const FimDoCiclo fim(con, con_externo);
  // A failed parameters or photo stage lets the cycle go on; a failed fee, product or
  // customer stage ends it. Orders and status catch their own errors.
  EnviaParametros();
  if (!EnviaTaxaEntrega()) return;
  if (!EnviaProdutos()) return;
  EnviaFotos();
  if (!RecebeClientes()) return;
  Recebesincronizmo("pedido", "id_integracao");
  EnviaSincronismostatus("pedido", "status", "id_integracao");
}

}  // namespace quendrel
