/*
 * Implements the helpers the sync stages share. Event-log rows go both to log_monitor and to the
 * cycle's result. Error rows are counted for the result and the metrics. A side is mapped to its
 * connection, and resent and deferred catalogue rows are counted for the metrics. Aguarda loads
 * the last day's "AGUARDANDO" rows into esperas_ once per instance, before its first wait, so rows
 * logged by an earlier run are not logged again.
 */
#include "sync/Dados.h"

#include <algorithm>
#include <chrono>

#include "db/event_log.h"
#include "platform/main_loop.h"
#include "platform/timer.h"

namespace quendrel {

TcadQuendrel::TcadQuendrel(platform::MainLoop& loop)
    : loop_(loop), Timer(std::make_unique<platform::Timer>(loop)) {
  // The callback captures this; the timer is owned through a unique_ptr member, so it is destroyed
  // with this object.
  Timer->SetOnTimer([this] { TimerTimer(); });
}

TcadQuendrel::~TcadQuendrel() = default;

void TcadQuendrel::Gravalog(const std::string& log) {
  db::WriteEventLog(qlog, log);
  resultado_.linhas.push_back({.texto = log});
}

void TcadQuendrel::GravaFalha(sync::Stage etapa, const std::string& detalhe,
                              const std::string& abertura) {
  // An empty abertura selects the stage's own opening, so GravaFalha(etapa, "x") writes error_row
  // followed by "x".
  const std::string linha =
      (abertura.empty() ? std::string(sync::RowOf(etapa).error_row) : abertura) + detalhe;
  Gravalog(linha);
  // Must follow Gravalog: back() is the row it just pushed, and marking it flags it as an error
  // row.
  resultado_.linhas.back().erro = true;
  metricas.ErrorRow(etapa);
  ++resultado_.linhas_de_erro;
  resultado_.ultimo_erro = linha;
}

void TcadQuendrel::ProcessaMensagens() { loop_.ProcessMessages(); }

db::Connection& TcadQuendrel::ConexaoDe(sync::Side lado) {
  switch (lado) {
    case sync::Side::kErp:
      return con;
    case sync::Side::kPhotos:
      return con_fotos;
    case sync::Side::kStore:
      return con_externo;
  }
  // Not reached for the three listed sides; it covers any other value of the enum.
  return con;
}

void TcadQuendrel::ContaReenvios(sync::Stage etapa) {
  for (const sync::PendingCount& count : sync::RowOf(etapa).pending) {
    // Only counts marked resent_every_cycle are queried, each on its own side, with column 0 read
    // as the count.
    if (!count.resent_every_cycle) continue;
    db::Query conta(ConexaoDe(count.side));
    conta.SetSQL(std::string(count.sql));
    conta.Open();
    metricas.Resent(etapa, static_cast<std::uint64_t>(conta.Fields(0).AsLargeInt()));
  }
}

bool TcadQuendrel::TempoEsgotado(sync::Stage etapa) const {
  // Non-catalogue stages are never cut short. Outside a cycle the deadline is time_point::max(),
  // so now() never reaches it.
  return sync::RowOf(etapa).catalogue && std::chrono::steady_clock::now() >= prazo_catalogo_;
}

void TcadQuendrel::AdiaParaProximoCiclo(sync::Stage etapa, std::uint64_t linhas) {
  metricas.Carried(etapa, linhas);
  // The metrics take a zero too, but the event log gets a row only when rows were actually carried
  // over.
  if (linhas == 0) return;
  Gravalog("CATALOGO ADIADO: " + std::to_string(linhas) + " linhas de " +
           std::string(sync::RowOf(etapa).metric_label) +
           " ficam para o proximo ciclo (TEMPOLIMITE_CATALOGO=" +
           std::to_string(configuracao_.tempo_catalogo) + " s); os pedidos da loja passam antes");
}

void TcadQuendrel::Aguarda(const sync::Subject& linha, const sync::Reason& motivo,
                           const std::string& linha_lida) {
  if (!esperas_lembradas_) {
    LembraEsperasRegistradas();
    esperas_lembradas_ = true;
  }
  // Wait answers whether this row's log entry is due now.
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
    // Descriptions that do not parse as a waiting row are skipped.
    if (!linha) continue;
    // A stamp later than the server's now() would give a negative age, so it is clamped to zero.
    const std::int64_t idade = std::max<std::int64_t>(0, consulta.Fields(1).AsLargeInt());
    esperas_.Remember(linha->subject, linha->reason, std::chrono::seconds(idade));
  }
}

}  // namespace quendrel
