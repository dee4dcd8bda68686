// Statement texts of the stages that other programs (the benchmark's floor) send as
// they stand.
//
// The catalogue query ends with the product's own brand, model and web display, which
// the other columns show only through joins and an expression: the product's flag is set
// only while all of its columns that shaped the rows sent still hold what was read, and
// the query, read again for the product, still yields the rows sent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quendrel::sync {

// The catalogue's columns and joins, without its condition.
constexpr const char* kProdutoLinhas =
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
    "p.destaque_internet,\n"
    "p.marca as produto_marca, p.modelo as produto_modelo,\n"
    "p.mostrarnainternet as produto_mostrarnainternet\n"
    "from produto p\n"
    "left join tabela_preco t on t.marca in (0, 1, 2, p.marca) and t.modelo = p.modelo\n"
    "left join items_tabela i on i.tabela = t.codigo and i.produto = p.codigo\n"
    "left join produtoatendimento a on a.produto = p.codigo\n"
    "left join marca ma on ma.codigo = coalesce(t.marca,p.marca)\n"
    "left join modelo mo on mo.codigo = p.modelo\n"
    "left join grupo g on g.codigo = p.grupo\n"
    "left join subgrupo s on s.codigo = p.subgrupo\n";

// The rows of every product or price row not sent yet.
// Products from `a_partir_de` on come first, then those before it: the rows an earlier cycle
// left for lack of time go first, so that a catalogue that keeps changing still travels
// whole. 0 keeps the plain order.
inline std::string ProdutoSql(std::int64_t a_partir_de = 0) {
  return std::string(kProdutoLinhas) +
         "where ( (p.sincronizado = 'N') or (i.sincronizado = 'N'))\n" +
         (a_partir_de == 0
              ? std::string("order by p.codigo, ma.codigo")
              : "order by p.codigo < " + std::to_string(a_partir_de) + ", p.codigo, ma.codigo");
}

// The condition on a column that picks these values: "= a" for one value, the text row by
// row sends, and "in (a, b, c)" for several.
inline std::string MatchesAny(const std::vector<std::int64_t>& values) {
  if (values.size() == 1) return "= " + std::to_string(values[0]);
  std::string list = "in (";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) list += ", ";
    list += std::to_string(values[i]);
  }
  list += ')';
  return list;
}

// All rows of these products, as the catalogue query shows them now.
inline std::string ProdutoSqlDe(const std::vector<std::int64_t>& codigos) {
  return std::string(kProdutoLinhas) + "where p.codigo " + MatchesAny(codigos);
}

constexpr const char* kTaxaEntregaSql =
    "select bairro.codigo, bairro.nome,  bairro.quadrante, quadrante.taxa\n"
    "from bairro\n"
    "left outer join quadrante on quadrante.codigo = bairro.quadrante\n"
    "where ((bairro.sincronizado = 'N') or (quadrante.sincronizado = 'N'))";

constexpr const char* kParametrosSql =
    "select parametros.codigo, parametros.cidade , parametros.uf, parametros.tabelapadrao, "
    "parametros.dinheiro,\n"
    "parametros.boleto, parametros.cartao_avista,\n"
    "parametros.deposito, parametros.duplicata , parametros.condicao,\n"
    "parametros.historico_venda,\n"
    "parametros.site as url,\n"
    "parametros.fantasia,\n"
    "parametros.naocontrolacomanda,\n"
    "parametros.lancaprodutoindividual,\n"
    "parametros.databaseatendimento,\n"
    "parametros.tipoatendimento,\n"
    "parametros.empresa,\n"
    "parametros.valorminimoparcela,\n"
    "parametros.maximoparcela,\n"
    "p.utilizaqrcode,\n"
    "p.modelo_sabor,\n"
    "p.modelo_borda,\n"
    "p.modelo_tamanho,\n"
    "p.modelo_adicional,\n"
    "p.utilizapagamentoapp,\n"
    "p.ematendimento,\n"
    "p.bloqueiapagmentoonline,\n"
    "p.marca_pizza,\n"
    "p.marca_calzone,\n"
    "p.grupo_bebida,\n"
    "p.grupo_outros,\n"
    "p.balcao_naoimprime\n"
    "from parametros\n"
    "left outer join parametros_producao p on p.empresa = parametros.empresa\n"
    "where parametros.empresa = :empresa";

constexpr const char* kInsereCliente =
    "insert into cliente (empresa, data, id_internet, razao, fantasia, ativo, opcao, tipo, "
    "nascimento, cpf, cnpj, fone1, fone2, fax, email, criador, usuario, consum_final, origem, "
    "simples, importado, observacao, sincronizado)values(:empresa, :data, :id_internet, :razao, "
    ":fantasia, \"S\", \"CLIENTE\", :tipo, :nascimento, :cpf, :cnpj, :fone1, :fone2, :fax, "
    ":email, :criador, :usuario, \"S\", 28, \"0\", \"S\", :observacao, \"1\");";

// The cost price of an imported item's product: from the cost price table when one is
// configured (`tabela` 1 or more), else from the company's latest stock entry.
inline std::string CustoSql(std::int32_t tabela, std::int32_t empresa, std::string_view produto) {
  if (tabela >= 1) {
    return "select valor from items_tabela where tabela = " + std::to_string(tabela) +
           " and produto = " + std::string(produto);
  }
  return "select est_items.valor  from est_items   left outer join est_mov on est_mov.codigo = "
         "est_items.est_mov  where produto = " +
         std::string(produto) + " and est_items.empresa = " + std::to_string(empresa) +
         " and est_items.tipo = \"E\"  order by est_items.codigo desc LIMIT 1";
}

}  // namespace quendrel::sync
