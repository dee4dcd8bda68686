// Order import: every store order flagged "N" becomes an ERP order with its items and
// installments, and is then flagged "S". An order whose items or installments fail is
// removed again, so that the store order is imported afresh in a later cycle.
#include <exception>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/system_log.h"
#include "sync/Dados.h"
#include "sync/copy_by_name.h"
#include "sync/receive_helpers.h"

namespace quendrel {
namespace {

// A column of a new ERP order that takes the ERP's own value, whatever the store sent.
struct FixedValue {
  std::string_view column;
  std::variant<std::int64_t, double, std::string_view> value;
};

std::vector<FixedValue> FixedValues(const TcadQuendrel& s, std::int64_t cliente,
                                    std::int64_t codigo_externo, double total, double taxaentrega) {
  return {{"tipomovimento", std::int64_t{s._tipomovimento}},
          {"setor", std::int64_t{s._setor}},
          {"empresa", std::int64_t{s._empresa}},
          {"historico", std::int64_t{s._historico}},
          {"cliente", cliente},
          {"orcamento", std::int64_t{0}},
          {"nota", std::int64_t{2}},
          {"vias", std::int64_t{0}},
          {"entregador", std::int64_t{0}},
          {"usuario", std::int64_t{s._usuario}},
          {"realizado", std::int64_t{s._usuario}},
          {"tabela_preco", std::int64_t{s._tabela}},
          {"quadrante", std::int64_t{0}},
          {"prazo_entrega", std::int64_t{0}},
          {"cobrar_frete", std::string_view("N")},
          {"impresso", std::string_view("N")},
          {"id_integracao", codigo_externo},
          {"frete", taxaentrega},
          {"total_produto", total},
          {"subtotal", total},
          {"soma", total + taxaentrega}};
}

void SetValue(db::Field& field, const FixedValue& fixed) {
  if (const auto* integer = std::get_if<std::int64_t>(&fixed.value)) {
    field.SetInteger(*integer);
  } else if (const auto* number = std::get_if<double>(&fixed.value)) {
    field.SetFloat(*number);
  } else {
    field.SetString(std::get<std::string_view>(fixed.value));
  }
}

// The ERP customer linked to the store user that the order names. A `cliente` that is not
// a positive integer names no store user, and would match no customer or every unlinked
// one: it gets 0 without a lookup.
std::int64_t ClienteDoPedido(TcadQuendrel& s, const db::Field& cliente) {
  const auto usuario = sync::ParseInteger(cliente.AsString());
  if (!usuario || *usuario < 1) return 0;
  s.qauxi.Close();
  s.qauxi.SetSQL("select codigo from cliente where id_internet = " + std::to_string(*usuario));
  s.qauxi.Open();
  const std::int64_t codigo = s.qauxi.IsEmpty() ? 0 : s.qauxi.FieldByName("codigo").AsInteger();
  s.qauxi.Close();
  return codigo;
}

// Appends the ERP order of the current store order to `qinterno` and posts it.
void CriaPedido(TcadQuendrel& s, const std::string& campo_id, std::int32_t codigo_externo) {
  db::Query& externo = s.qexterno;
  db::Query& interno = s.qinterno;
  interno.Append();
  // `cliente` is left out as the fixed value replaces it: a store value that is no number
  // must not fail the copy.
  sync::CopyByName(externo, interno, {"codigo", "sincronizado", "bairro", "cliente"});
  interno.FieldByName(campo_id).SetInteger(codigo_externo);
  const std::int64_t cliente = ClienteDoPedido(s, externo.FieldByName("cliente"));
  const double total = externo.FieldByName("total").AsFloat();
  const double taxaentrega = externo.FieldByName("taxaentrega").AsFloat();
  for (const FixedValue& fixo : FixedValues(s, cliente, codigo_externo, total, taxaentrega)) {
    SetValue(interno.FieldByName(fixo.column), fixo);
  }
  interno.Post();
}

// Removes the ERP order of a store order with its items and installments, children first
// so that none is left behind when a later statement fails.
void RemovePedido(TcadQuendrel& s, const std::string& codigo_externo) {
  const std::string pedidos =
      "(select codigo from pedido where id_integracao = " + codigo_externo + ")";
  const std::string removals[] = {"delete from items_pedido where pedido in " + pedidos,
                                  "delete from parcelas_pedido where pedido in " + pedidos,
                                  "delete from pedido where id_integracao = " + codigo_externo};
  for (const std::string& sql : removals) {
    if (s.RetornaValor(sql, "E", s.con) == "ERRO") return;
  }
}

// Replaces the items and installments of the ERP order `pedido`. When any of it fails,
// removes the order and answers false.
bool CompletaPedido(TcadQuendrel& s, std::int32_t pedido, std::int32_t condicao, db::DateTime data,
                    double soma, std::int32_t codigo_externo) {
  try {
    s.Recebesincronizmoitem("items_pedido", "pedido", pedido, codigo_externo);
    // Installments are replaced like the items, so that a re-import never doubles them.
    s.qauxi.Close();
    s.qauxi.SetSQL("delete from parcelas_pedido where pedido = " + std::to_string(pedido));
    s.qauxi.ExecSQL();
    s.geraparcelapedido(pedido, condicao, data, soma);
    return true;
  } catch (...) {
    RemovePedido(s, std::to_string(codigo_externo));
    return false;
  }
}

}  // namespace

void TcadQuendrel::Recebesincronizmo(const std::string& tabela, const std::string& campo_id) {
  try {
    qexterno.Close();
    qexterno.SetSQL("select * from " + tabela + " where sincronizado = \"N\"");
    qexterno.Open();
    // A mark that fails leaves the complete ERP order for the next cycle, which finds it
    // by its link and marks the store order then.
    sync::ReceivedMarks marcas(qexterno, static_cast<std::size_t>(lote));
    metricas.Read(sync::Stage::kPedidos, qexterno.RecordCount());
    while (!qexterno.Eof()) {
      const std::int32_t codigo_externo = qexterno.FieldByName("codigo").AsInteger();
      const std::string codigo_texto = std::to_string(codigo_externo);

      qinterno.Close();
      qinterno.SetSQL("select * from " + tabela + " where " + campo_id + " = " + codigo_texto);
      qinterno.Open();
      if (qinterno.IsEmpty()) CriaPedido(*this, campo_id, codigo_externo);

      qauxi.Close();
      qauxi.SetSQL("select codigo, condicao, soma, data from pedido where " + campo_id + " = " +
                   codigo_texto);
      qauxi.Open();
      const bool lido = !qauxi.IsEmpty();
      const std::int32_t pedido = lido ? qauxi.FieldByName("codigo").AsInteger() : 0;
      const std::int32_t condicao = lido ? qauxi.FieldByName("condicao").AsInteger() : 0;
      const double soma = lido ? qauxi.FieldByName("soma").AsFloat() : 0;
      const db::DateTime data = lido ? qauxi.FieldByName("data").AsDateTime() : 0;
      qauxi.Close();

      if (CompletaPedido(*this, pedido, condicao, data, soma, codigo_externo)) {
        try {
          marcas.Mark();
          metricas.Moved(sync::Stage::kPedidos);
        } catch (const std::exception&) {
          qexterno.Cancel();
        }
      }
      qexterno.Next();
    }
    try {
      marcas.Send();
    } catch (const std::exception&) {
    }
    qinterno.Close();
    qexterno.Close();
  } catch (const std::exception& e) {
    Gravalog("RECEBENDO " + tabela + " erro: " + e.what());
  }
}

std::string TcadQuendrel::RetornaValor(const std::string& sql, const std::string& tipo,
                                       db::Connection& servidor) {
  qaux.SetConnection(servidor);
  std::string valor;
  try {
    qaux.SetSQL(sql);
    if (tipo == "E") {
      qaux.ExecSQL();
    } else {
      qaux.Open();
      if (!qaux.IsEmpty()) valor = qaux.Fields(0).AsString();
    }
  } catch (const std::exception& e) {
    valor = "ERRO";
    platform::WriteSystemLog("cadQuendrel", std::string("Erro na consulta SQL. ERRO: ") + e.what());
  }
  qaux.Close();
  return valor;
}

}  // namespace quendrel
