// Order status push: the status of every ERP order still flagged 0 goes to its store
// order, and the ERP order is flagged 1.
#include <exception>
#include <string>

#include "db/refusal.h"
#include "sync/Dados.h"

namespace quendrel {

void TcadQuendrel::EnviaSincronismostatus(const std::string& tabela,
                                          const std::string& campo_status,
                                          const std::string& campo_codigo_interno) {
  try {
    qinterno.Close();
    qinterno.SetSQL("select * from " + tabela + " where sincronizado = 0 and id_integracao > 0 ");
    qinterno.Open();
    esperas_.BeginStage(sync::kStatusPedido);
    while (!qinterno.Eof()) {
      const std::int32_t codigo = qinterno.FieldByName(campo_codigo_interno).AsInteger();
      try {
        qexterno.Close();
        qexterno.SetSQL("select * from " + tabela + " where codigo = " + std::to_string(codigo));
        qexterno.Open();
        if (!qexterno.IsEmpty()) {
          // Post sends only what changed, so an equal status is not written again.
          qexterno.Edit();
          qexterno.FieldByName(campo_status)
              .SetString(qinterno.FieldByName(campo_status).AsString());
          qexterno.Post();
          qinterno.Edit();
          qinterno.FieldByName("sincronizado").SetInteger(1);
          qinterno.Post();
        }
      } catch (const std::exception& e) {
        if (!db::RefusesRowData(e)) throw;
        // The ERP order keeps 0 and its status waits; the statuses after it go on.
        qexterno.Cancel();
        qinterno.Cancel();
        Aguarda({std::string(sync::kStatusPedido), codigo}, std::string("Recusado: ") + e.what());
      }
      qinterno.Next();
    }
    esperas_.EndStage(sync::kStatusPedido);
    qinterno.Close();
    qexterno.Close();
  } catch (const std::exception& e) {
    Gravalog("ENVIANDO STATUS DE " + tabela + " erro: " + e.what());
  }
}

}  // namespace quendrel
