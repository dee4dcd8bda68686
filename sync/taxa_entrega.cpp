// Stage 2 of the cycle: the delivery fee of every neighbourhood whose own flag or whose
// quadrant's flag says it has not been sent yet.
#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "sync/Dados.h"
#include "sync/batches.h"
#include "sync/statements.h"

namespace quendrel {
namespace {

// The store's fee rows of the neighbourhoods of a batch.
std::string LeituraTaxas(const std::vector<sync::Key>& bairros) {
  return "select *\nfrom taxa_entrega\nwhere bairro " + sync::FirstColumnMatches(bairros);
}

void Execute(db::Query& query, const std::string& sql) {
  query.Close();
  query.SetSQL(sql);
  query.ExecSQL();
}

}  // namespace

sync::Outcome TcadQuendrel::EnviaTaxaEntrega() {
  try {
    qtaxaentrega.Close();
    qtaxaentrega.SetSQL(sync::kTaxaEntregaSql);
    qtaxaentrega.Open();
    metricas.Read(sync::Stage::kTaxaEntrega, qtaxaentrega.RecordCount());
    // A quadrant's flag covers the fee of every neighbourhood of it, so it is set only
    // after the last of its rows: when an earlier row fails, the quadrant stays "N" and
    // all its neighbourhoods travel again in the next cycle.
    std::map<std::int32_t, std::size_t> restantes;
    for (qtaxaentrega.First(); !qtaxaentrega.Eof(); qtaxaentrega.Next()) {
      ++restantes[qtaxaentregaquadrante.AsInteger()];
    }
    qtaxaentrega.First();
    const std::uint64_t adiadas = sync::SendInBatches(
        {.source = qtaxaentrega,
         .target = qtaxaext,
         .key = [this] { return sync::Key{qtaxaentregacodigo.AsInteger()}; },
         .key_columns = {"bairro"},
         .read = LeituraTaxas,
         .fill =
             [this] {
               qtaxaextbairro.SetInteger(qtaxaentregacodigo.AsInteger());
               qtaxaextnome.SetString(qtaxaentreganome.AsString());
               qtaxaextquadrante.SetInteger(qtaxaentregaquadrante.AsInteger());
               qtaxaexttaxa.SetFloat(qtaxaentregataxa.AsFloat());
             },
         // A flag is set only while its row still holds what was sent: an edit made
         // meanwhile keeps it "N", and the row travels in the next cycle.
         .after =
             [&] {
               Execute(qauxi, "update bairro set sincronizado = \"S\" where codigo = " +
                                  std::to_string(qtaxaentregacodigo.AsInteger()) + " and " +
                                  qtaxaentrega.StillAsRead("bairro"));
               const std::int32_t quadrante = qtaxaentregaquadrante.AsInteger();
               if (--restantes[quadrante] == 0) {
                 Execute(qauxi, "update quadrante set sincronizado = \"S\" where codigo = " +
                                    std::to_string(quadrante) + " and " +
                                    qtaxaentrega.StillAsRead("quadrante"));
               }
               metricas.Moved(sync::Stage::kTaxaEntrega);
             },
         .each_row = [this] { ProcessaMensagens(); },
         .time_is_up = [this] { return TempoEsgotado(sync::Stage::kTaxaEntrega); }},
        static_cast<std::size_t>(configuracao_.lote));
    AdiaParaProximoCiclo(sync::Stage::kTaxaEntrega, adiadas);
    qtaxaentrega.Close();
  } catch (const std::exception& error) {
    con_externo.Disconnect();
    GravaFalha(sync::Stage::kTaxaEntrega, error.what());
    return sync::Outcome::kFailed;
  }
  return sync::Outcome::kDone;
}

}  // namespace quendrel
