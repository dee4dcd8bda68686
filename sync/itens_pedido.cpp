// Order item import: replaces the items of one ERP order with those of its store order,
// each with its cost price.
#include <exception>
#include <stdexcept>
#include <string>

#include "db/error.h"
#include "db/refusal.h"
#include "sync/Dados.h"
#include "sync/copy_by_name.h"
#include "sync/receive_helpers.h"
#include "sync/statements.h"

namespace quendrel {
namespace {

// The product of the current store item. The ERP knows products by integer code only, so
// anything else fails the item.
std::int64_t ProdutoDoItem(const db::Field& produto) {
  const auto codigo = sync::ParseInteger(produto.AsString());
  if (!codigo) throw db::ValueError("Produto invalido: '" + produto.AsString() + "'");
  return *codigo;
}

// The product's cost price (sync::CustoSql); 0 when there is none.
double Custo(TcadQuendrel& s, std::int64_t produto) {
  s.qauxi.Close();
  s.qauxi.SetSQL(sync::CustoSql(s.configuracao()._tabelacusto, s.configuracao()._empresa,
                                std::to_string(produto)));
  s.qauxi.Open();
  const double custo = s.qauxi.IsEmpty() ? 0 : s.qauxi.FieldByName("valor").AsFloat();
  s.qauxi.Close();
  return custo;
}

}  // namespace

std::string TcadQuendrel::Recebesincronizmoitem(const std::string& tabela,
                                                const std::string& campo_id,
                                                std::int32_t id_interno, std::int32_t id_externo) {
  sync::ReceivedMarks marcas(qexternoitem, static_cast<std::size_t>(configuracao_.lote));
  try {
    sync::CoveredRows itens("items_pedido", "pedido = " + std::to_string(id_externo));
    const std::string pedido = std::to_string(id_interno);
    qinternoitem.Close();
    qinternoitem.SetSQL("delete from items_pedido where pedido = " + pedido);
    qinternoitem.ExecSQL();

    qexternoitem.Close();
    qexternoitem.SetSQL("select * from items_pedido  where items_pedido.pedido = " +
                        std::to_string(id_externo));
    qexternoitem.Open();
    while (!qexternoitem.Eof()) {
      qinternoitem.Close();
      qinternoitem.SetSQL("select * from items_pedido where pedido = " + pedido);
      qinternoitem.Open();
      qinternoitem.Append();
      sync::CopyByName(qexternoitem, qinternoitem, {"pedido", "sincronizado"});
      qinternoitem.FieldByName(campo_id).SetInteger(id_interno);
      qinternoitem.FieldByName("obs").SetString(qexternoitem.FieldByName("observacoes").AsString());
      qinternoitem.FieldByName("custo").SetFloat(
          Custo(*this, ProdutoDoItem(qexternoitem.FieldByName("produto"))));
      qinternoitem.Post();
      itens.Add(qexternoitem);
      marcas.Mark();
      qexternoitem.Next();
    }
    marcas.Send();
    qinternoitem.Close();
    qexternoitem.Close();
    return itens.Condition();
  } catch (const std::exception&) {
    // Row by row has marked the items before the failed one by now, so a batch marks them
    // too; a failure of those marks is the one row by row would have met first.
    std::exception_ptr failure = std::current_exception();
    try {
      marcas.Send();
    } catch (const std::exception&) {
      failure = std::current_exception();
    }
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      // An item refused for its own data goes up unchanged: its order waits for the item
      // to be corrected, with a row of its own.
      if (db::RefusesRowData(e)) throw;
      GravaFalha(sync::Stage::kPedidos, e.what(), "RECEBENDO " + tabela + " erro: ");
      throw std::runtime_error("Erro");
    }
  }
}

}  // namespace quendrel
