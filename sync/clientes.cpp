// Customer import: every store user flagged "N" is found in the ERP by tax number, or
// created there, linked both ways and flagged "S".
#include <algorithm>
#include <exception>
#include <string>

#include "sync/Dados.h"
#include "sync/receive_helpers.h"
#include "sync/received_rows.h"
#include "sync/statements.h"
#include "text/acentos.h"

namespace quendrel {
namespace {

// Upper-cases the ASCII letters a to z only.
std::string UpperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

bool HasDigit(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void Reopen(db::Query& query, const std::string& sql) {
  query.Close();
  query.SetSQL(sql);
  query.Open();
}

// Creates the ERP customer from the current store user; `empresa` chooses the CNPJ
// column over the CPF one for the formatted `numero`.
void InsereCliente(TcadQuendrel& s, bool empresa, const std::string& numero) {
  db::Query& q = s.query1;
  q.Close();
  q.SetSQL(sync::kInsereCliente);
  q.ParamByName("empresa").SetInteger(s.configuracao()._empresa);
  q.ParamByName("criador").SetInteger(s.configuracao()._usuario);
  q.ParamByName("usuario").SetInteger(s.configuracao()._usuario);
  q.ParamByName("data").SetDate(s.qusuarioextdata.AsDateTime());
  q.ParamByName("id_internet").SetInteger(s.qusuarioextcodigo.AsInteger());
  const std::string nome = UpperAscii(text::Acentos(s.qusuarioextnome.AsString()));
  q.ParamByName("razao").SetString(nome);
  q.ParamByName("fantasia").SetString(nome);
  q.ParamByName("tipo").SetString(s.qusuarioexttipo.AsString());
  q.ParamByName(empresa ? "cnpj" : "cpf").SetString(numero);
  q.ParamByName("email").SetString(s.qusuarioextemail.AsString());
  const std::string telefone = s.qusuarioexttelefone.AsString();
  q.ParamByName("fone1").SetString(telefone);
  q.ParamByName("fone2").SetString(telefone);
  q.ParamByName("fax").SetString(telefone);
  if (!s.qusuarioextnascimento.IsNull()) {
    q.ParamByName("nascimento").SetDate(s.qusuarioextnascimento.AsDateTime());
  }
  q.ExecSQL();
}

// Finds or creates the ERP customer of the current store user, links the two and flags
// the store user.
void RecebeCliente(TcadQuendrel& s, sync::ReceivedMarks& marcas) {
  const bool empresa = s.qusuarioexttipo.AsInteger() == 0;
  const std::string numero = empresa ? text::FormataCNPJ(s.qusuarioextcnpj.AsString())
                                     : text::FormataCPF(s.qusuarioextcpf.AsString());
  const std::int32_t codigo = s.qusuarioextcodigo.AsInteger();
  // A number without digits is the bare mask, the same for every such user: those users
  // are found through their own link instead.
  const std::string chave =
      HasDigit(numero) ? std::string(empresa ? "cnpj" : "cpf") + " = " + s.con.Quote(numero)
                       : "id_internet = " + std::to_string(codigo);

  Reopen(s.qauxi,
         "select codigo, id_internet from cliente where " + chave + " and opcao = \"CLIENTE\" ");
  const bool encontrado = !s.qauxi.IsEmpty();
  if (!encontrado) {
    InsereCliente(s, empresa, numero);
    Reopen(s.qauxi, "select codigo from cliente where " + chave + " and opcao = \"CLIENTE\"");
  } else if (s.qauxi.FieldByName("id_internet").AsInteger() < 1) {
    s.query1.Close();
    s.query1.SetSQL("update cliente set id_internet = " + std::to_string(codigo) + "," +
                    " observacao = CONCAT(observacao, \"CADASTRO ATUALIZADO VIA APP\")  where "
                    "codigo = " +
                    std::to_string(s.qauxi.FieldByName("codigo").AsInteger()));
    s.query1.ExecSQL();
  }

  s.qusuarioext.Edit();
  s.qusuarioextsincronizado.SetString("S");
  s.qusuarioextultima_atualizacao.SetDateTime(db::Now());
  s.qusuarioextcod.SetInteger(s.qauxi.IsEmpty() ? 0 : s.qauxi.FieldByName("codigo").AsInteger());
  marcas.Post();
  // Written once the user has travelled, so that a user who waits for its data to be
  // corrected adds no row in every cycle.
  s.Gravalog(std::string("LOG CLIENTE: ") + (encontrado ? "0" : "-1"));
}

}  // namespace

sync::Outcome TcadQuendrel::RecebeClientes() {
  try {
    qusuarioext.Close();
    qusuarioext.SetSQL("select *\nfrom usuario\nwhere sincronizado = 'N'");
    qusuarioext.Open();
    metricas.Read(sync::Stage::kClientes, qusuarioext.RecordCount());
    // A user refused waits for its data to be corrected on the store; the users after it,
    // and the orders of everybody else, go on.
    sync::ReceivedRows usuarios(*this, qusuarioext, sync::kUsuario);
    for (; !qusuarioext.Eof(); qusuarioext.Next()) {
      ProcessaMensagens();
      const sync::Subject linha = usuarios.SubjectOf(qusuarioextcodigo.AsLargeInt());
      if (!usuarios.DueForTry(linha)) continue;
      usuarios.Receive(
          linha,
          [&]() -> std::optional<sync::Reason> {
            RecebeCliente(*this, usuarios.marks());
            metricas.Moved(sync::Stage::kClientes);
            return std::nullopt;
          },
          qusuarioext);
    }
    usuarios.Finish();
    qusuarioext.Close();
    return sync::Outcome::kDone;
  } catch (const std::exception& e) {
    con_externo.Disconnect();
    GravaFalha(sync::Stage::kClientes, e.what());
    return sync::Outcome::kFailed;
  }
}

}  // namespace quendrel
