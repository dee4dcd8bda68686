// Stage 3 of the cycle: the product catalogue with its prices, one store row per product
// and price table brand, for every product or price row not sent yet.
#include <cstdint>
#include <exception>
#include <map>
#include <string>

#include "db/datetime.h"
#include "sync/Dados.h"
#include "sync/statements.h"

namespace quendrel {
namespace {

constexpr const char* kProdutoExtSql =
    "select *\n"
    "from produtos\n"
    "where codigo = :codigo\n"
    "and marca = :marca";

enum class As { kInteger, kText, kFloat, kNow };

struct Mapping {
  const char* external;
  const char* internal;
  As as;
};

// The store columns in the order they are written, with their sources.
constexpr Mapping kProdutoMapping[] = {
    {"codigo", "codigo", As::kInteger},
    {"ativo", "ativo", As::kText},
    {"mostrarnainternet", "mostrarnainternet", As::kText},
    {"produto", "produto", As::kInteger},
    {"nome", "nome", As::kText},
    {"descricao", "descricao", As::kText},
    {"naocontrolanada", "naocontrolanada", As::kText},
    {"controlasabor", "controlasabor", As::kText},
    {"marca", "marca", As::kInteger},
    {"modelo", "modelo", As::kInteger},
    {"nomemarca", "descmarca", As::kText},
    {"nomemodelo", "descmodelo", As::kText},
    {"tamanho", "tamanho", As::kText},
    {"valor1", "valor1", As::kFloat},
    {"valor2", "valor2", As::kFloat},
    {"valor3", "valor3", As::kFloat},
    {"valor4", "valor4", As::kFloat},
    {"multiplo", "multiplo", As::kInteger},
    {"grupo", "grupo", As::kInteger},
    {"descgrupo", "descgrupo", As::kText},
    {"subgrupo", "subgrupo", As::kInteger},
    {"descsubgrupo", "descsubgrupo", As::kText},
    {"altura", "altura", As::kFloat},
    {"largura", "largura", As::kFloat},
    {"comprimento", "comprimento", As::kFloat},
    {"diametro", "diametro", As::kFloat},
    {"peso_bruto", "peso_bruto", As::kFloat},
    {"ultima_atualizacao", nullptr, As::kNow},
    {"destaque_internet", "destaque_internet", As::kText},
};

void Write(const Mapping& mapping, db::Query& source, db::Query& target) {
  db::Field& to = target.FieldByName(mapping.external);
  switch (mapping.as) {
    case As::kInteger:
      to.SetInteger(source.FieldByName(mapping.internal).AsInteger());
      break;
    case As::kText:
      to.SetString(source.FieldByName(mapping.internal).AsString());
      break;
    case As::kFloat:
      to.SetFloat(source.FieldByName(mapping.internal).AsFloat());
      break;
    case As::kNow:
      to.SetDateTime(db::Now());
      break;
  }
}

}  // namespace

bool TcadQuendrel::EnviaProdutos() {
  try {
    qproduto.Close();
    qproduto.SetSQL(sync::kProdutoSql);
    qproduto.Open();
    metricas.Read(sync::Stage::kProdutos, qproduto.RecordCount());
    // A product's flag covers all its rows (one per price table brand), so it is set
    // only after the last of them: when an earlier row fails, the product stays "N" and
    // all its rows travel again in the next cycle.
    std::map<std::int32_t, std::size_t> restantes;
    for (qproduto.First(); !qproduto.Eof(); qproduto.Next()) {
      ++restantes[qproduto.FieldByName("codigo").AsInteger()];
    }
    qproduto.First();
    qprodutoext.SetSQL(kProdutoExtSql);
    while (!qproduto.Eof()) {
      ProcessaMensagens();

      const std::int32_t codigo = qproduto.FieldByName("codigo").AsInteger();
      qprodutoext.Close();
      qprodutoext.ParamByName("codigo").SetInteger(codigo);
      qprodutoext.ParamByName("marca").SetInteger(qproduto.FieldByName("marca").AsInteger());
      qprodutoext.Open();
      qprodutoext.Edit();
      for (const Mapping& mapping : kProdutoMapping) Write(mapping, qproduto, qprodutoext);
      qprodutoext.Post();

      if (--restantes[codigo] == 0) {
        qauxi.Close();
        qauxi.SetSQL("update produto set sincronizado = \"S\" where codigo = " +
                     std::to_string(codigo));
        qauxi.ExecSQL();
      }
      metricas.Moved(sync::Stage::kProdutos);

      qproduto.Next();
    }
    qproduto.Close();
  } catch (const std::exception& error) {
    const std::string codigo = qproduto.Active() ? qproduto.FieldByName("codigo").AsString() : "";
    Gravalog("ENVIANDO TABELA PRODUTO " + codigo + ". Erro: " + error.what());
    con_externo.Disconnect();
    return false;
  }
  return true;
}

}  // namespace quendrel
