// Stage 4 of the cycle: every photo not sent yet, copied whole by column name into the
// store's photo table.
#include <exception>
#include <string>

#include "sync/Dados.h"
#include "sync/copy_by_name.h"

namespace quendrel {

bool TcadQuendrel::EnviaFotos() {
  try {
    qfotos.Close();
    qfotos.SetSQL("select * from fotos where sincronizado = \"N\"");
    qfotos.Open();
    metricas.Read(sync::Stage::kFotos, qfotos.RecordCount());
    qfotos.First();
    while (!qfotos.Eof()) {
      qexterno.Close();
      qexterno.SetSQL("select * from fotos where codigo = " +
                      std::to_string(qfotos.FieldByName("codigo").AsInteger()));
      qexterno.Open();
      qexterno.Edit();
      sync::CopyByName(qfotos, qexterno);
      // The store row first: a photo whose store write fails keeps its flag and travels
      // again in the next cycle.
      qexterno.Post();

      qfotos.Edit();
      qfotos.FieldByName("sincronizado").SetString("S");
      qfotos.Post();
      metricas.Moved(sync::Stage::kFotos);

      qfotos.Next();
    }
    qfotos.Close();
    qexterno.Close();
    con_externo.Disconnect();
    con.Disconnect();
  } catch (const std::exception& error) {
    Gravalog(std::string("ENVIANDO fotos erro: ") + error.what());
  }
  return true;
}

}  // namespace quendrel
