// Order import: every store order flagged "N" becomes an ERP order with its items and
// installments, and is then flagged "S". An order whose items or installments fail is
// removed again, so that the store order is imported afresh in a later cycle.
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "db/refusal.h"
#include "platform/system_log.h"
#include "sync/Dados.h"
#include "sync/copy_by_name.h"
#include "sync/receive_helpers.h"
#include "sync/received_rows.h"

namespace quendrel {
namespace {

// A column of a new ERP order that takes the ERP's own value, whatever the store sent.
struct FixedValue {
  std::string_view column;
  std::variant<std::int64_t, double, std::string_view> value;
};

std::vector<FixedValue> FixedValues(const TcadQuendrel& s, std::int64_t cliente,
                                    std::int64_t codigo_externo, double total, double taxaentrega) {
  return {{"tipomovimento", std::int64_t{s.configuracao()._tipomovimento}},
          {"setor", std::int64_t{s.configuracao()._setor}},
          {"empresa", std::int64_t{s.configuracao()._empresa}},
          {"historico", std::int64_t{s.configuracao()._historico}},
          {"cliente", cliente},
          {"orcamento", std::int64_t{0}},
          {"nota", std::int64_t{2}},
          {"vias", std::int64_t{0}},
          {"entregador", std::int64_t{0}},
          {"usuario", std::int64_t{s.configuracao()._usuario}},
          {"realizado", std::int64_t{s.configuracao()._usuario}},
          {"tabela_preco", std::int64_t{s.configuracao()._tabela}},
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

// The store user an order names, when that user waits for its own data to be corrected:
// the order waits with it rather than arrive without its customer.
std::optional<std::int64_t> UsuarioAguardando(const TcadQuendrel& s, const db::Field& cliente) {
  const auto usuario = sync::ParseInteger(cliente.AsString());
  if (usuario && s.esperas().Waits({std::string(sync::kUsuario), *usuario})) return usuario;
  return std::nullopt;
}

// Imports the current store order: creates its ERP order unless it exists, replaces its
// items and installments, and marks the store order. When the items or installments fail,
// removes the ERP order again, and answers the reason the store order waits for when its
// own data was refused. A refused order header raises.
std::optional<sync::Reason> RecebePedido(TcadQuendrel& s, const std::string& tabela,
                                         const std::string& campo_id, std::int32_t codigo_externo,
                                         sync::ReceivedMarks& marcas) {
  const std::string codigo_texto = std::to_string(codigo_externo);
  s.qinterno.Close();
  s.qinterno.SetSQL("select * from " + tabela + " where " + campo_id + " = " + codigo_texto);
  s.qinterno.Open();
  if (s.qinterno.IsEmpty()) CriaPedido(s, campo_id, codigo_externo);

  db::Query& lido = s.qauxi;
  lido.Close();
  lido.SetSQL("select codigo, condicao, soma, data from pedido where " + campo_id + " = " +
              codigo_texto);
  lido.Open();
  const bool existe = !lido.IsEmpty();
  const std::int32_t pedido = existe ? lido.FieldByName("codigo").AsInteger() : 0;
  const std::int32_t condicao = existe ? lido.FieldByName("condicao").AsInteger() : 0;
  const double soma = existe ? lido.FieldByName("soma").AsFloat() : 0;
  const db::DateTime data = existe ? lido.FieldByName("data").AsDateTime() : 0;
  lido.Close();

  std::string etapa = "items_pedido";
  std::string itens;
  try {
    itens = s.Recebesincronizmoitem("items_pedido", "pedido", pedido, codigo_externo);
    // Installments are replaced like the items, so that a re-import never doubles them.
    etapa = "parcelas_pedido";
    s.qauxi.Close();
    s.qauxi.SetSQL("delete from parcelas_pedido where pedido = " + std::to_string(pedido));
    s.qauxi.ExecSQL();
    s.geraparcelapedido(pedido, condicao, data, soma);
  } catch (const std::exception& e) {
    RemovePedido(s, codigo_texto);
    if (db::RefusesRowData(e)) return sync::RefusalOf("Recusado em " + etapa + ": ", e);
    // Tried afresh in the next cycle, as any failed order; the items say their own failure.
    if (etapa == "parcelas_pedido")
      s.GravaFalha(sync::Stage::kPedidos, e.what(), "RECEBENDO parcelas_pedido erro: ");
    return std::nullopt;
  }
  // The ERP order is complete. The mark covers the items as read: an item the store
  // edited or added meanwhile keeps the order "N", and the order is received again. A
  // refused mark lets the order wait; any other failure ends the stage, and the next
  // cycle finds the ERP order by its link and marks the store order then.
  marcas.Mark(itens);
  s.metricas.Moved(sync::Stage::kPedidos);
  return std::nullopt;
}

}  // namespace

sync::Outcome TcadQuendrel::Recebesincronizmo(const std::string& tabela,
                                              const std::string& campo_id) {
  try {
    qexterno.Close();
    qexterno.SetSQL("select * from " + tabela + " where sincronizado = \"N\"");
    qexterno.Open();
    metricas.Read(sync::Stage::kPedidos, qexterno.RecordCount());
    // An order refused (its header: no ERP order was written) waits for its data to be
    // corrected on the store; the orders after it go on.
    sync::ReceivedRows pedidos(*this, qexterno, sync::kPedido);
    for (; !qexterno.Eof(); qexterno.Next()) {
      const std::int32_t codigo_externo = qexterno.FieldByName("codigo").AsInteger();
      const sync::Subject linha = pedidos.SubjectOf(codigo_externo);
      if (const auto espera = UsuarioAguardando(*this, qexterno.FieldByName("cliente"))) {
        Aguarda(linha, {0, "Espera o usuario " + std::to_string(*espera)});
        continue;
      }
      if (!pedidos.DueForTry(linha)) continue;
      pedidos.Receive(
          linha,
          [&] { return RecebePedido(*this, tabela, campo_id, codigo_externo, pedidos.marks()); },
          qinterno);
    }
    pedidos.Finish();
    qinterno.Close();
    qexterno.Close();
  } catch (const std::exception& e) {
    GravaFalha(sync::Stage::kPedidos, e.what(), "RECEBENDO " + tabela + " erro: ");
    return sync::Outcome::kFailed;
  }
  return sync::Outcome::kDone;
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
