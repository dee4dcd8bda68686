// Order status push: the status of every ERP order still flagged 0 goes to its store
// order, and the ERP order is flagged 1.
#include <exception>
#include <string>
#include <vector>

#include "db/refusal.h"
#include "sync/Dados.h"
#include "sync/batches.h"
#include "sync/receive_helpers.h"

namespace quendrel {

sync::Outcome TcadQuendrel::EnviaSincronismostatus(const std::string& tabela,
                                                   const std::string& campo_status,
                                                   const std::string& campo_codigo_interno) {
  try {
    qinterno.Close();
    qinterno.SetSQL("select * from " + tabela + " where sincronizado = 0 and id_integracao > 0 ");
    qinterno.Open();
    metricas.Read(sync::Stage::kStatusPedido, qinterno.RecordCount());
    esperas_.BeginStage(sync::kStatusDePedido);
    sync::SendInBatches(
        {.source = qinterno,
         .target = qexterno,
         .key = [&] { return sync::Key{qinterno.FieldByName(campo_codigo_interno).AsInteger()}; },
         .key_columns = {"codigo"},
         .read =
             [&](const std::vector<sync::Key>& pedidos) {
               return "select * from " + tabela + " where codigo " +
                      sync::FirstColumnMatches(pedidos);
             },
         // An order the store does not have is left alone.
         .insert_missing = false,
         // Post sends only what changed, so an equal status is not written again.
         .fill =
             [&] {
               qexterno.FieldByName(campo_status)
                   .SetString(qinterno.FieldByName(campo_status).AsString());
             },
         // Only while the order still holds the status sent: a status changed
         // meanwhile travels in the next cycle.
         .after =
             [&] {
               qinterno.Edit();
               qinterno.FieldByName("sincronizado").SetInteger(1);
               if (qinterno.PostIfStillAsRead({campo_status, campo_codigo_interno})) {
                 metricas.Moved(sync::Stage::kStatusPedido);
               }
             },
         // A status the store refuses keeps its ERP order at 0 and waits; the statuses
         // after it go on.
         .refused =
             [&](const std::exception& error) {
               if (!db::RefusesRowData(error)) return false;
               Aguarda({std::string(sync::kStatusDePedido),
                        qinterno.FieldByName(campo_codigo_interno).AsLargeInt()},
                       sync::RefusalOf("Recusado: ", error));
               return true;
             }},
        static_cast<std::size_t>(configuracao_.lote));
    esperas_.EndStage(sync::kStatusDePedido);
    qinterno.Close();
    qexterno.Close();
  } catch (const std::exception& e) {
    GravaFalha(sync::Stage::kStatusPedido, e.what(), "ENVIANDO STATUS DE " + tabela + " erro: ");
    return sync::Outcome::kFailed;
  }
  return sync::Outcome::kDone;
}

}  // namespace quendrel
