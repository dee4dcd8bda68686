// Stage 3 of the cycle: the product catalogue with its prices, one store row per product
// and price table brand, for every product or price row not sent yet.
#include <cstdint>
#include <exception>
#include <map>
#include <string>

#include "db/datetime.h"
#include "service/Dados.h"

namespace quendrel {
namespace {

constexpr const char* kProdutoSql =
    "select p.codigo,\n"
    "p.nome,\n"
    "coalesce(a.produto,0) as produto,\n"
    "coalesce(a.naocontrolanada, 'N') as naocontrolanada,\n"
    "p.controlasabor,\n"
    "ma.codigo as marca,\n"
    "ma.descricao as descmarca,\n"
    "mo.codigo as modelo,\n"
    "mo.descricao as descmodelo,\n"
    "p.situa_tribut_cofins as tamanho,\n"
    "coalesce(i.valor, 0) as valor1,\n"
    "coalesce(i.valor_avista, 0) as valor2,\n"
    "coalesce(i.valor_atacado, 0) as valor3,\n"
    "coalesce(i.valor_minimo, 0) as valor4,\n"
    "p.descricao, p.multiplo,\n"
    "p.grupo,\n"
    "g.descricao as descgrupo,\n"
    "p.subgrupo,\n"
    "s.descricao as descsubgrupo,\n"
    "p.ativo,\n"
    "case when (t.ativa = 'S') then p.mostrarnainternet else 'N' end as mostrarnainternet,\n"
    "p.comprimento,\n"
    "p.altura,\n"
    "p.largura,\n"
    "p.peso_bruto,\n"
    "p.diametro,\n"
    "p.destaque_internet\n"
    "from produto p\n"
    "left join tabela_preco t on t.marca in (0, 1, 2, p.marca) and t.modelo = p.modelo\n"
    "left join items_tabela i on i.tabela = t.codigo and i.produto = p.codigo\n"
    "left join produtoatendimento a on a.produto = p.codigo\n"
    "left join marca ma on ma.codigo = coalesce(t.marca,p.marca)\n"
    "left join modelo mo on mo.codigo = p.modelo\n"
    "left join grupo g on g.codigo = p.grupo\n"
    "left join subgrupo s on s.codigo = p.subgrupo\n"
    "where ( (p.sincronizado = 'N') or (i.sincronizado = 'N'))\n"
    "order by p.codigo, ma.codigo";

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
    qproduto.SetSQL(kProdutoSql);
    qproduto.Open();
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
