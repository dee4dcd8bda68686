#include "sync/Dados.h"

#include "db/event_log.h"
#include "platform/main_loop.h"
#include "platform/timer.h"

namespace quendrel {

TcadQuendrel::TcadQuendrel(platform::MainLoop& loop)
    : loop_(loop), Timer(std::make_unique<platform::Timer>(loop)) {
  Timer->SetOnTimer([this] { TimerTimer(); });
}

TcadQuendrel::~TcadQuendrel() = default;

void TcadQuendrel::Gravalog(const std::string& log) {
  db::WriteEventLog(qlog, log);
  RegistraLinha(log);
}

// Counts the cycle's error rows: every row but the progress rows.
void TcadQuendrel::RegistraLinha(const std::string& log) {
  metricas.LogRow(log);
  const bool progresso = log.rfind("LOG CLIENTE: ", 0) == 0 || log == "Conectado interno" ||
                         log == "Conectado foto" || log == "Conectado externo" ||
                         log == "PAROU SERVICO";
  if (progresso) return;
  ++resultado_.linhas_de_erro;
  resultado_.ultimo_erro = log;
}

void TcadQuendrel::ProcessaMensagens() { loop_.ProcessMessages(); }

}  // namespace quendrel
