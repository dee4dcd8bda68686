// Installment generation: splits an ERP order's amount over the rows of its payment
// condition, or into one installment due today when the condition has none.
#include <string>

#include "sync/Dados.h"

namespace quendrel {

void TcadQuendrel::geraparcelapedido(std::int32_t pedido, std::int32_t condicao, db::DateTime data,
                                     double valor) {
  if (valor == 0) return;

  qauxi.Close();
  qauxi.SetSQL("select * from items_condicao where condicao = " + std::to_string(condicao) + " " +
               "order by ordem");
  qauxi.Open();

  qparcelas.Close();
  qparcelas.SetSQL("select * from parcelas_pedido where pedido = :pedido");
  qparcelas.ParamByName("pedido").SetInteger(pedido);
  qparcelas.Open();

  std::int32_t Contador = 1;
  if (!qauxi.IsEmpty()) {
    const double TotalParcelas = valor / static_cast<double>(qauxi.RecordCount());
    // Each due date is the previous one plus the period of the row before it; the first
    // row's period also separates the order date from the first installment.
    db::DateTime somadata = data + qauxi.FieldByName("periodo").AsInteger();
    while (!qauxi.Eof()) {
      qparcelas.Append();
      qparcelaspedido.SetInteger(pedido);
      qparcelasparcela.SetInteger(Contador);
      qparcelasvalor.SetFloat(TotalParcelas);
      qparcelasvencimento.SetDateTime(somadata);
      qparcelas.Post();
      somadata += qauxi.FieldByName("periodo").AsInteger();
      ++Contador;
      qauxi.Next();
    }
  } else {
    qparcelas.Append();
    qparcelaspedido.SetInteger(pedido);
    qparcelasparcela.SetInteger(Contador);
    qparcelasvalor.SetFloat(valor);
    qparcelasvencimento.SetDateTime(db::Today());
    qparcelas.Post();
  }
  qauxi.Close();
}

}  // namespace quendrel
