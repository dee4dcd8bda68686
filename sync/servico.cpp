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
  if (!resultado.executado) return "last cycle skipped: another instance holds this ERP database";
  if (resultado.linhas_de_erro == 0) return "last cycle ok";
  return "last cycle: " + std::to_string(resultado.linhas_de_erro) +
         " error row(s), last: " + resultado.ultimo_erro;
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

void TcadQuendrel::TimerTimer() {
  Timer->SetEnabled(false);
  resultado_ = ResultadoCiclo{};
  metricas.CycleStarted();
  try {
    if (ObtemTravaDeInstancia()) {
      resultado_.executado = true;
      Sincroniza();
    }
  } catch (const std::exception& e) {
    ++resultado_.linhas_de_erro;
    resultado_.ultimo_erro = e.what();
    platform::NotifyStatus(Resumo(resultado_));
    ConcluiMetricasDoCiclo();
    Timer->SetEnabled(true);
    throw;
  }
  platform::NotifyStatus(Resumo(resultado_));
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

}  // namespace quendrel
