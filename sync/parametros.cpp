// Stage 1 of the cycle: the company's store settings into the store's parameters row.
#include <cstdint>
#include <exception>
#include <string>

#include "service/Dados.h"
#include "text/convert.h"

namespace quendrel {
namespace {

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

constexpr const char* kParametrosExtSql =
    "select *\n"
    "from parametros\n"
    "where codigo = :codigo";

}  // namespace

bool TcadQuendrel::EnviaParametros() {
  try {
    con.Connect();
    con_externo.Connect();

    qparametros.Close();
    qparametros.SetSQL(kParametrosSql);
    qparametros.ParamByName("empresa").SetInteger(_empresa);
    qparametros.Open();

    qparametrosext.Close();
    qparametrosext.SetSQL(kParametrosExtSql);
    qparametrosext.ParamByName("codigo").SetInteger(qparametroscodigo.AsInteger());
    qparametrosext.Open();
    qparametrosext.Edit();

    qparametrosextcodigo.SetInteger(qparametroscodigo.AsInteger());
    qparametrosextfantasia.SetString(qparametrosfantasia.AsString());
    qparametrosextforma_dinheiro.SetInteger(qparametrosdinheiro.AsInteger());
    qparametrosextforma_cartao.SetInteger(qparametroscartao_avista.AsInteger());
    qparametrosextforma_online.SetInteger(qparametrosduplicata.AsInteger());
    qparametrosextempresa.SetInteger(qparametrosempresa.AsInteger());
    qparametrosexthorario_atendimento_inicial.SetDateTime(text::StrToTime(hora_inicial));
    qparametrosexthorario_atendimento_final.SetDateTime(text::StrToTime(hora_final));
    qparametrosextematendimento.SetString(qparametrosematendimento.AsString());
    qparametrosextbloqueiapagmentoonline.SetString(qparametrosbloqueiapagmentoonline.AsString());
    // A counter of the store row itself, raised by one on every push.
    qparametrosextmarca_pizza.SetInteger(std::int64_t{qparametrosextmarca_pizza.AsInteger()} + 1);
    qparametrosextvalorminimoparcela.SetFloat(qparametrosvalorminimoparcela.AsFloat());
    qparametrosextmaximoparcela.SetInteger(qparametrosmaximoparcela.AsInteger());

    qparametrosext.Post();
  } catch (const std::exception& error) {
    con_externo.Disconnect();
    Gravalog(std::string("ENVIANDO TABELA PARAMETROS. Erro: ") + error.what());
  }
  return true;
}

}  // namespace quendrel
