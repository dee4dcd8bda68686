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
  if (configuracao_.arquivo_metricas.empty()) return;
  if (const auto falha = metricas.WriteFile(configuracao_.arquivo_metricas)) {
    platform::WriteSystemLog("cadQuendrel",
                             "the metrics file (METRICAS) cannot be written: " + *falha);
  }
}

}  // namespace quendrel
