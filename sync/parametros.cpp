// Stage 1 of the cycle: the company's store settings into the store's parameters row.
#include <cstdint>
#include <exception>
#include <string>

#include "sync/Dados.h"
#include "sync/statements.h"
#include "text/convert.h"

namespace quendrel {
namespace {

// The store's parameters row with the same codigo as the ERP's row. :codigo is bound before each
// open, so the statement text never changes.
constexpr const char* kParametrosExtSql =
    "select *\n"
    "from parametros\n"
    "where codigo = :codigo";

}  // namespace

sync::Outcome TcadQuendrel::EnviaParametros() {
  try {
    con.Connect();
    con_externo.Connect();

    qparametros.Close();
    qparametros.SetSQL(sync::kParametrosSql);
    qparametros.ParamByName("empresa").SetInteger(configuracao_._empresa);
    qparametros.Open();

    qparametrosext.Close();
    qparametrosext.SetSQL(kParametrosExtSql);
    // The code comes from the current row of the ERP query, which is its first row after Open, so
    // both rows describe the same codigo.
    qparametrosext.ParamByName("codigo").SetInteger(qparametroscodigo.AsInteger());
    qparametrosext.Open();
    qparametrosext.Edit();

    qparametrosextcodigo.SetInteger(qparametroscodigo.AsInteger());
    qparametrosextfantasia.SetString(qparametrosfantasia.AsString());
    qparametrosextforma_dinheiro.SetInteger(qparametrosdinheiro.AsInteger());
    qparametrosextforma_cartao.SetInteger(qparametroscartao_avista.AsInteger());
    qparametrosextforma_online.SetInteger(qparametrosduplicata.AsInteger());
    qparametrosextempresa.SetInteger(qparametrosempresa.AsInteger());
    // HORAINICIAL and HORAFINAL are kept as text in the configuration and parsed here on every
    // push.
    qparametrosexthorario_atendimento_inicial.SetDateTime(
        text::StrToTime(configuracao_.hora_inicial));
    qparametrosexthorario_atendimento_final.SetDateTime(text::StrToTime(configuracao_.hora_final));
    qparametrosextematendimento.SetString(qparametrosematendimento.AsString());
    qparametrosextbloqueiapagmentoonline.SetString(qparametrosbloqueiapagmentoonline.AsString());
    // A counter of the store row itself, raised by one on every push.
    qparametrosextmarca_pizza.SetInteger(std::int64_t{qparametrosextmarca_pizza.AsInteger()} + 1);
    qparametrosextvalorminimoparcela.SetFloat(qparametrosvalorminimoparcela.AsFloat());
    qparametrosextmaximoparcela.SetInteger(qparametrosmaximoparcela.AsInteger());

    qparametrosext.Post();
    // Counted only once Post has returned, so a push that fails anywhere above adds nothing to the
    // sent total.
    metricas.Moved(sync::Stage::kParametros);
  } catch (const std::exception& error) {
    // Only the store connection is dropped here, and the next push connects it afresh. The failure
    // is then recorded against the parameters stage.
    con_externo.Disconnect();
    GravaFalha(sync::Stage::kParametros, error.what());
    return sync::Outcome::kFailed;
  }
  return sync::Outcome::kDone;
}

}  // namespace quendrel
