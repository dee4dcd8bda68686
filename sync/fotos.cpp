// Stage 4 of the cycle: every photo not sent yet, copied whole by column name into the
// store's photo table.
#include <exception>
#include <string>
#include <vector>

#include "sync/Dados.h"
#include "sync/batches.h"
#include "sync/copy_by_name.h"
#include "sync/stages.h"

namespace quendrel {
namespace {

std::string LeituraFotos(const std::vector<sync::Key>& fotos) {
  return "select * from fotos where codigo " + sync::FirstColumnMatches(fotos);
}

}  // namespace

sync::Outcome TcadQuendrel::EnviaFotos() {
  try {
    std::uint64_t adiadas = 0;
    if (TempoEsgotado(sync::Stage::kFotos)) {
      // Out of time before the first photo: their bytes are counted, not read.
      db::Query pendentes(con_fotos);
      pendentes.SetSQL(sync::RowOf(sync::Stage::kFotos).pending[0].sql);
      pendentes.Open();
      adiadas = static_cast<std::uint64_t>(pendentes.Fields(0).AsLargeInt());
    } else {
      qfotos.Close();
      qfotos.SetSQL("select * from fotos where sincronizado = \"N\"");
      qfotos.Open();
      metricas.Read(sync::Stage::kFotos, qfotos.RecordCount());
      qfotos.First();
      adiadas = sync::SendInBatches(
          {.source = qfotos,
           .target = qexterno,
           .key = [this] { return sync::Key{qfotos.FieldByName("codigo").AsInteger()}; },
           .key_columns = {"codigo"},
           .read = LeituraFotos,
           .fill = [this] { sync::CopyByName(qfotos, qexterno); },
           // The store row first: a photo whose store write fails keeps its flag and
           // travels again in the next cycle; so does one edited meanwhile.
           .after =
               [this] {
                 qfotos.Edit();
                 qfotos.FieldByName("sincronizado").SetString("S");
                 if (qfotos.PostIfStillAsRead()) metricas.Moved(sync::Stage::kFotos);
               },
           .time_is_up = [this] { return TempoEsgotado(sync::Stage::kFotos); }},
          static_cast<std::size_t>(configuracao_.lote));
    }
    AdiaParaProximoCiclo(sync::Stage::kFotos, adiadas);
    qfotos.Close();
    qexterno.Close();
    con_externo.Disconnect();
    con.Disconnect();
  } catch (const std::exception& error) {
    GravaFalha(sync::Stage::kFotos, error.what());
    return sync::Outcome::kFailed;
  }
  return sync::Outcome::kDone;
}

}  // namespace quendrel
