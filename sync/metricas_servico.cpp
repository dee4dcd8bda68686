// The service's metrics file: written after every cycle and once more at stop.
#include "platform/system_log.h"
#include "sync/Dados.h"

namespace quendrel {

void TcadQuendrel::ConcluiMetricasDoCiclo() {
  metricas.CycleEnded(!resultado_.executado           ? sync::CycleOutcome::kSkipped
                      : resultado_.linhas_de_erro > 0 ? sync::CycleOutcome::kErrors
                                                      : sync::CycleOutcome::kOk);
  EscreveMetricas();
}

// A metrics file that cannot be written never disturbs the cycles; the system log says so
// once, and again when the reason changes.
void TcadQuendrel::EscreveMetricas() {
  if (arquivo_metricas.empty()) return;
  try {
    metricas.WriteFile(arquivo_metricas);
    falha_metricas_.clear();
  } catch (const std::exception& e) {
    if (falha_metricas_ == e.what()) return;
    falha_metricas_ = e.what();
    platform::WriteSystemLog("cadQuendrel",
                             "the metrics file (METRICAS) cannot be written: " + falha_metricas_);
  }
}

}  // namespace quendrel
