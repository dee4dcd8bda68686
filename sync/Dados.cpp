#include "sync/Dados.h"

#include <algorithm>
#include <chrono>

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

// Counts the cycle's error rows: every row but the progress rows and the rows of rows that
// wait (those are counted apart).
void TcadQuendrel::RegistraLinha(const std::string& log) {
  metricas.LogRow(log);
  const bool progresso = log.rfind("LOG CLIENTE: ", 0) == 0 || log == "Conectado interno" ||
                         log == "Conectado foto" || log == "Conectado externo" ||
                         log == "PAROU SERVICO" || log.rfind("CICLOS ", 0) == 0 ||
                         sync::ParseWaitingLogText(log).has_value();
  if (progresso) return;
  ++resultado_.linhas_de_erro;
  resultado_.ultimo_erro = log;
}

void TcadQuendrel::ProcessaMensagens() { loop_.ProcessMessages(); }

void TcadQuendrel::Aguarda(const sync::Subject& linha, const sync::Reason& motivo,
                           const std::string& linha_lida) {
  if (!esperas_lembradas_) {
    LembraEsperasRegistradas();
    esperas_lembradas_ = true;
  }
  if (esperas_.Wait(linha, motivo, linha_lida)) Gravalog(sync::WaitingLogText(linha, motivo));
}

// The waiting rows' log rows of the last day, with their age by the server's clock (the
// clock that stamped them).
void TcadQuendrel::LembraEsperasRegistradas() {
  db::Query consulta(con);
  consulta.SetSQL(
      "select descricao, timestampdiff(second, timestamp(data, hora), now()) from log_monitor "
      "where monitor = \"QUENDREL\" and descricao like \"AGUARDANDO %\" and data >= "
      "current_date - interval 1 day");
  consulta.Open();
  for (; !consulta.Eof(); consulta.Next()) {
    const auto linha = sync::ParseWaitingLogText(consulta.Fields(0).AsString());
    if (!linha) continue;
    const std::int64_t idade = std::max<std::int64_t>(0, consulta.Fields(1).AsLargeInt());
    esperas_.Remember(linha->subject, linha->reason, std::chrono::seconds(idade));
  }
}

}  // namespace quendrel
