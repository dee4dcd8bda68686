// The service's start, stop and timer tick.
#include "db/event_log.h"
#include "platform/notify.h"
#include "platform/system_log.h"
#include "platform/timer.h"
#include "sync/Dados.h"

namespace quendrel {
namespace {

constexpr const char* kServiceName = "cadQuendrel";

std::string Resumo(const TcadQuendrel::ResultadoCiclo& resultado) {
  std::string resumo;
  if (!resultado.executado) {
    resumo = std::to_string(resultado.ciclos_ignorados) +
             " cycle(s) skipped: another instance holds this ERP database";
  } else if (resultado.linhas_de_erro == 0) {
    resumo = "last cycle ok";
  } else {
    resumo = "last cycle: " + std::to_string(resultado.linhas_de_erro) +
             " error row(s), last: " + resultado.ultimo_erro;
  }
  if (resultado.linhas_aguardando > 0) resumo += "; " + sync::LinhasAguardando(resultado);
  return resumo;
}

}  // namespace

void TcadQuendrel::ServiceStart(bool& Started) { Started = inicializavariaveis(); }

void TcadQuendrel::ServiceStop(bool& Stopped) {
  con_parada.settings() = con.settings();
  try {
    db::WriteEventLog(qlogparada, "PAROU SERVICO");
  } catch (const std::exception& e) {
    // The service manager has no failed stop: the stop goes on, and says what was lost.
    platform::WriteSystemLog(
        kServiceName, std::string("the row \"PAROU SERVICO\" could not be written: ") + e.what());
  }
  con_parada.Disconnect();
  metricas.Stopped();
  EscreveMetricas();
  Stopped = true;
}

std::optional<std::string> TcadQuendrel::CiclosSuspensosDesde() {
  // The rows are stamped to the second; within one second the end is taken as the later,
  // since skipping starts again only a cycle interval after it ended.
  db::Query ultima(con);
  ultima.SetSQL(
      "select descricao, data, hora from log_monitor where monitor = \"QUENDREL\" and descricao "
      "like \"CICLOS %\" order by data desc, hora desc, descricao like \"CICLOS RETOMADOS%\" "
      "desc limit 1");
  ultima.Open();
  if (ultima.IsEmpty() || ultima.Fields(0).AsString().rfind("CICLOS SUSPENSOS", 0) != 0) {
    return std::nullopt;
  }
  return ultima.Fields(1).AsString() + " " + ultima.Fields(2).AsString();
}

void TcadQuendrel::TimerTimer() {
  Timer->SetEnabled(false);
  resultado_ = ResultadoCiclo{};
  metricas.CycleStarted();
  try {
    if (!suspensao_anterior_lida_) {
      // Skipping that a restart interrupted still counts: its end is written as any other.
      // A read that fails (a lost session, log_monitor unreadable) leaves the question for
      // the next cycle; this one goes on, and its own statements meet the same fault and say
      // so where they always have.
      try {
        suspensao_anterior_ = CiclosSuspensosDesde().has_value();
        suspensao_anterior_lida_ = true;
      } catch (const db::Error&) {
      }
    }
    if (ObtemTravaDeInstancia()) {
      // The shop's own log shows when synchronisation stopped and when it went on.
      if (ciclos_ignorados_ > 0 || suspensao_anterior_) {
        Gravalog("CICLOS RETOMADOS: a outra instancia liberou o banco ERP " +
                 con.settings().database + " depois de " + std::to_string(ciclos_ignorados_) +
                 " ciclo(s) ignorado(s)" +
                 (suspensao_anterior_ ? std::string(" e outros antes de um reinicio") : ""));
        ciclos_ignorados_ = 0;
        suspensao_anterior_ = false;
      }
      resultado_.executado = true;
      Sincroniza();
    } else if (++ciclos_ignorados_ == 1 && !suspensao_anterior_) {
      Gravalog("CICLOS SUSPENSOS: outra instancia do quendrel trabalha no banco ERP " +
               con.settings().database + "; nada sincroniza enquanto ela estiver ativa");
    }
  } catch (const std::exception& e) {
    ++resultado_.linhas_de_erro;
    resultado_.ultimo_erro = e.what();
    FimDoTique();
    throw;
  }
  FimDoTique();
}

void TcadQuendrel::FimDoTique() {
  resultado_.ciclos_ignorados = ciclos_ignorados_;
  resultado_.linhas_aguardando = esperas_.Count();
  platform::NotifyStatus(Resumo(resultado_));
  for (const sync::StageRow& etapa : sync::kStages) {
    if (!etapa.waiting.kind.empty()) {
      metricas.Refused(etapa.stage, esperas_.Count(etapa.waiting.kind));
    }
  }
  ConcluiMetricasDoCiclo();
  Timer->SetEnabled(true);
}

// Two services against one ERP database would import every order twice, so a cycle
// runs only while this process holds a server-wide lock named after the ERP database.
bool TcadQuendrel::ObtemTravaDeInstancia() {
  const std::string nome = "quendrel:" + con.settings().database;
  if (!con_trava.Connected()) con_trava.settings() = con.settings();
  const std::string literal = con_trava.Quote(nome);
  db::Query consulta(con_trava);
  consulta.SetSQL("SELECT IF(IS_USED_LOCK(" + literal + ") = CONNECTION_ID(), 1, GET_LOCK(" +
                  literal + ", 0))");
  try {
    consulta.Open();
  } catch (const db::Error& e) {
    if (!e.connection_lost()) throw;
    // The session that held the lock is gone; take it again on a new one.
    consulta.Open();
  }
  if (consulta.Fields(0).AsInteger() == 1) return true;
  platform::WriteSystemLog(kServiceName,
                           "cycle skipped: another quendrel instance holds the ERP "
                           "database " +
                               con.settings().database + " (lock " + nome + ")");
  return false;
}

std::string sync::LinhasAguardando(const TcadQuendrel::ResultadoCiclo& resultado) {
  const std::size_t n = resultado.linhas_aguardando;
  return std::to_string(n) + (n == 1 ? " store row waiting" : " store rows waiting") +
         " (see /STATUS)";
}

}  // namespace quendrel
