// Order status push: the status of every ERP order still flagged 0 goes to its store
// order, and the ERP order is flagged 1.
#include <exception>
#include <string>
#include <vector>

#include "sync/Dados.h"
#include "sync/batches.h"

namespace quendrel {

void TcadQuendrel::EnviaSincronismostatus(const std::string& tabela,
                                          const std::string& campo_status,
                                          const std::string& campo_codigo_interno) {
  try {
    qinterno.Close();
    qinterno.SetSQL("select * from " + tabela + " where sincronizado = 0 and id_integracao > 0 ");
    qinterno.Open();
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
               qinterno.PostIfStillAsRead({campo_status, campo_codigo_interno});
             }},
        static_cast<std::size_t>(lote));
    qinterno.Close();
    qexterno.Close();
  } catch (const std::exception& e) {
    Gravalog("ENVIANDO STATUS DE " + tabela + " erro: " + e.what());
  }
}

}  // namespace quendrel
