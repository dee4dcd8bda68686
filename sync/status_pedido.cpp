// Order status push: the status of every ERP order still flagged 0 goes to its store
// order, and the ERP order is flagged 1.
#include <exception>
#include <string>

#include "sync/Dados.h"

namespace quendrel {

void TcadQuendrel::EnviaSincronismostatus(const std::string& tabela,
                                          const std::string& campo_status,
                                          const std::string& campo_codigo_interno) {
  try {
    qinterno.Close();
    qinterno.SetSQL("select * from " + tabela + " where sincronizado = 0 and id_integracao > 0 ");
    qinterno.Open();
    metricas.Read(sync::Stage::kStatusPedido, qinterno.RecordCount());
    while (!qinterno.Eof()) {
      qexterno.Close();
      qexterno.SetSQL("select * from " + tabela + " where codigo = " +
                      std::to_string(qinterno.FieldByName(campo_codigo_interno).AsInteger()));
      qexterno.Open();
      if (!qexterno.IsEmpty()) {
        // Post sends only what changed, so an equal status is not written again.
        qexterno.Edit();
        qexterno.FieldByName(campo_status).SetString(qinterno.FieldByName(campo_status).AsString());
        qexterno.Post();
        qinterno.Edit();
        qinterno.FieldByName("sincronizado").SetInteger(1);
        qinterno.Post();
        metricas.Moved(sync::Stage::kStatusPedido);
      }
      qinterno.Next();
    }
    qinterno.Close();
    qexterno.Close();
  } catch (const std::exception& e) {
    Gravalog("ENVIANDO STATUS DE " + tabela + " erro: " + e.what());
  }
}

}  // namespace quendrel
