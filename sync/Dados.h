// The service object: owns the cycle timer, the three database connections and every
// statement object, and carries all behaviour as methods. One instance per process.
//
// Threads: ServiceStart and ServiceStop run on the control thread, every tick and so
// every cycle on the main thread. The stop row is written through a connection of its
// own, so no connection is ever used by two threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "db/connection.h"
#include "db/datetime.h"
#include "db/query.h"
#include "sync/configuracao.h"
#include "sync/metricas.h"
#include "sync/stages.h"
#include "sync/waiting_rows.h"

namespace quendrel {

namespace platform {
class MainLoop;
class Timer;
}  // namespace platform

class TcadQuendrel {
 public:
  explicit TcadQuendrel(platform::MainLoop& loop);
  ~TcadQuendrel();
  TcadQuendrel(const TcadQuendrel&) = delete;
  TcadQuendrel& operator=(const TcadQuendrel&) = delete;

  // Lifecycle (service host).
  void ServiceStart(bool& Started);
  void ServiceStop(bool& Stopped);
  void TimerTimer();
  bool inicializavariaveis();
  // The parts of start-up: read the configuration file (raises for the integer keys
  // that must hold integers), and point each connection at its server.
  void LeConfiguracao();
  void ApontaCon();
  void ApontaConFotos();
  void ApontaConExterno();

  // One sync cycle.
  void Sincroniza();

  // The stages of a cycle, in its order (sync/stages.h holds what else is known of each).
  // Each runs in its own guarded block: on failure it writes its error row and answers
  // kFailed; the cycle's table decides whether the cycle goes on. An error of the error row
  // itself is not caught.
  sync::Outcome EnviaParametros();
  sync::Outcome EnviaTaxaEntrega();
  sync::Outcome EnviaProdutos();
  sync::Outcome EnviaFotos();
  sync::Outcome RecebeClientes();
  sync::Outcome Recebesincronizmo(const std::string& tabela, const std::string& campo_id);
  // Answers the condition under which the order's mark covers the items it received.
  std::string Recebesincronizmoitem(const std::string& tabela, const std::string& campo_id,
                                    std::int32_t id_interno, std::int32_t id_externo);
  void geraparcelapedido(std::int32_t pedido, std::int32_t condicao, db::DateTime data,
                         double valor);
  sync::Outcome EnviaSincronismostatus(const std::string& tabela, const std::string& campo_status,
                                       const std::string& campo_codigo_interno);
  std::string RetornaValor(const std::string& sql, const std::string& tipo,
                           db::Connection& servidor);

  // Writes one row to log_monitor through con.
  void Gravalog(const std::string& log);
  // Writes an error row of `etapa`, its opening (the stage's own unless `abertura` names
  // that of one of its steps) then `detalhe`, and counts it for the cycle's result and the
  // metrics.
  void GravaFalha(sync::Stage etapa, const std::string& detalhe, const std::string& abertura = {});

  // Lets a row wait, flagged as it is, for `motivo` (its own data refused, or its store user
  // waiting), and writes its "AGUARDANDO" row when due: once in a run, again when the
  // reason changes or an hour later. Rows logged within the hour by an earlier run count,
  // so a restarted service or a run of /ONCE does not log them again.
  // `linha_lida` (a digest of sync::RowText of its source row as tried) lets the row be
  // tried again as soon as it changes, and otherwise not before an hour
  // (WaitingRows::DueForTry): each try of a refused order costs the ERP an order number.
  void Aguarda(const sync::Subject& linha, const sync::Reason& motivo,
               const std::string& linha_lida = {});
  // The rows that wait in this run (sync/waiting_rows.h).
  sync::WaitingRows& esperas() { return esperas_; }
  const sync::WaitingRows& esperas() const { return esperas_; }

  // Whether `etapa` starts no further batch: it belongs to the catalogue (the stage table
  // says which do) and the catalogue's time in this cycle (TEMPOLIMITE_CATALOGO from its
  // start) is up.
  bool TempoEsgotado(sync::Stage etapa) const;
  // `linhas` rows of `etapa` are left for the next cycle because the catalogue's time was
  // up: says so in the event log and the metrics.
  // The connection to the database on that side.
  db::Connection& ConexaoDe(sync::Side lado);
  // Counts, for the metrics, the rows that make the stage's rows travel in every cycle.
  void ContaReenvios(sync::Stage etapa);
  void AdiaParaProximoCiclo(sync::Stage etapa, std::uint64_t linhas);

  // Lets the main thread's pending messages through once; the row loops call it.
  void ProcessaMensagens();

  platform::Timer& timer() { return *Timer; }

  // The configuration file start-up reads; MONITOR.INI beside the executable unless the
  // host names another before start.
  const std::filesystem::path& arquivo_ini() const { return arquivo_ini_; }
  void UsaArquivoIni(std::filesystem::path arquivo) { arquivo_ini_ = std::move(arquivo); }

  // What the last cycle did, for the host's status line and exit codes.
  struct ResultadoCiclo {
    bool executado = false;             // false: skipped, another instance holds the ERP
    int linhas_de_erro = 0;             // error rows written to the event log
    std::string ultimo_erro;            // the last of them, or the exception that left the cycle
    std::size_t linhas_aguardando = 0;  // rows waiting for their data to be corrected
    int ciclos_ignorados = 0;           // cycles skipped in a row because another instance works
    // The rows the cycle wrote to the event log, in their order: /ONCE shows them.
    struct Linha {
      std::string texto;
      bool erro = false;  // an error row
    };
    std::vector<Linha> linhas;
  };
  const ResultadoCiclo& resultado_ultimo_ciclo() const { return resultado_; }

  // When the latest row about the ERP's lock says cycles are skipped ("CICLOS SUSPENSOS"),
  // its date and time, "yyyy-mm-dd hh:mm:ss"; nothing when it says they go on or there is
  // none. Written by this process or by one before a restart. Reads through con.
  std::optional<std::string> CiclosSuspensosDesde();

  // Counted by the stages and the event log; written to the configuration's
  // arquivo_metricas after every cycle and at stop.
  sync::Metrics metricas;

  // The configuration start-up read. LeConfiguracao sets it; a host that configures by
  // other means, and the tests, hand over a whole one before the first cycle.
  const sync::Configuracao& configuracao() const { return configuracao_; }
  void Configura(const sync::Configuracao& configuracao) { configuracao_ = configuracao; }
  // What LeConfiguracao found in the file besides the values.
  const sync::NotasDaConfiguracao& notas_configuracao() const { return notas_configuracao_; }

  // Connections: the internal (ERP) database, its photo database and the external
  // (store) database.
  db::Connection con;
  db::Connection con_fotos;
  db::Connection con_externo;

  // Statement objects, by connection.
  db::Query qlog{con};
  db::Query qparametros{con};
  db::Query qtaxaentrega{con};
  db::Query qproduto{con};
  db::Query qauxi{con};
  db::Query query1{con};
  db::Query qinterno{con};
  db::Query qinternoitem{con};
  db::Query qparcelas{con};
  db::Query qfotos{con_fotos};
  db::Query qparametrosext{con_externo};
  db::Query qtaxaext{con_externo};
  db::Query qprodutoext{con_externo};
  db::Query qexterno{con_externo};
  db::Query qusuarioext{con_externo};
  db::Query qexternoitem{con_externo};
  // Belongs to no fixed connection: RetornaValor binds it to the one its caller names.
  db::Query qaux{con};

  // Typed fields, declared with their statements' column types and widths.
  // qparametros
  db::Field& qparametroscodigo = qparametros.Declare("codigo", db::FieldKind::kInteger, 0, true);
  db::Field& qparametrosmodelo_borda = qparametros.Declare("modelo_borda", db::FieldKind::kInteger);
  db::Field& qparametroscidade = qparametros.Declare("cidade", db::FieldKind::kText, 50);
  db::Field& qparametrosmodelo_tamanho =
      qparametros.Declare("modelo_tamanho", db::FieldKind::kInteger);
  db::Field& qparametrosuf = qparametros.Declare("uf", db::FieldKind::kText, 2);
  db::Field& qparametrosutilizaqrcode =
      qparametros.Declare("utilizaqrcode", db::FieldKind::kText, 1);
  db::Field& qparametrostabelapadrao = qparametros.Declare("tabelapadrao", db::FieldKind::kInteger);
  db::Field& qparametrosutilizapagamentoapp =
      qparametros.Declare("utilizapagamentoapp", db::FieldKind::kText, 1);
  db::Field& qparametrosdinheiro = qparametros.Declare("dinheiro", db::FieldKind::kInteger);
  db::Field& qparametrostipoatendimento =
      qparametros.Declare("tipoatendimento", db::FieldKind::kInteger);
  db::Field& qparametrosboleto = qparametros.Declare("boleto", db::FieldKind::kInteger);
  db::Field& qparametrosmodelo_adicional =
      qparametros.Declare("modelo_adicional", db::FieldKind::kInteger);
  db::Field& qparametroscartao_avista =
      qparametros.Declare("cartao_avista", db::FieldKind::kInteger);
  db::Field& qparametrosempresa = qparametros.Declare("empresa", db::FieldKind::kInteger);
  db::Field& qparametrosdeposito = qparametros.Declare("deposito", db::FieldKind::kInteger);
  db::Field& qparametrosbloqueiapagmentoonline =
      qparametros.Declare("bloqueiapagmentoonline", db::FieldKind::kText, 1);
  db::Field& qparametrosduplicata = qparametros.Declare("duplicata", db::FieldKind::kInteger);
  db::Field& qparametrosmarca_pizza = qparametros.Declare("marca_pizza", db::FieldKind::kInteger);
  db::Field& qparametroscondicao = qparametros.Declare("condicao", db::FieldKind::kInteger);
  db::Field& qparametrosmarca_calzone =
      qparametros.Declare("marca_calzone", db::FieldKind::kInteger);
  db::Field& qparametroshistorico_venda =
      qparametros.Declare("historico_venda", db::FieldKind::kInteger);
  db::Field& qparametrosgrupo_bebida = qparametros.Declare("grupo_bebida", db::FieldKind::kInteger);
  db::Field& qparametrosurl = qparametros.Declare("url", db::FieldKind::kText, 50);
  db::Field& qparametrosgrupo_outros = qparametros.Declare("grupo_outros", db::FieldKind::kInteger);
  db::Field& qparametrosfantasia = qparametros.Declare("fantasia", db::FieldKind::kText, 50);
  db::Field& qparametrosematendimento =
      qparametros.Declare("ematendimento", db::FieldKind::kText, 1);
  db::Field& qparametrosnaocontrolacomanda =
      qparametros.Declare("naocontrolacomanda", db::FieldKind::kSmallInt);
  db::Field& qparametrosbalcao_naoimprime =
      qparametros.Declare("balcao_naoimprime", db::FieldKind::kInteger);
  db::Field& qparametroslancaprodutoindividual =
      qparametros.Declare("lancaprodutoindividual", db::FieldKind::kSmallInt);
  db::Field& qparametrosvalorminimoparcela =
      qparametros.Declare("valorminimoparcela", db::FieldKind::kFloat);
  db::Field& qparametrosdatabaseatendimento =
      qparametros.Declare("databaseatendimento", db::FieldKind::kDate);
  db::Field& qparametrosmaximoparcela =
      qparametros.Declare("maximoparcela", db::FieldKind::kInteger);
  db::Field& qparametrosmodelo_sabor = qparametros.Declare("modelo_sabor", db::FieldKind::kInteger);
  // qparametrosext
  db::Field& qparametrosextcodigo =
      qparametrosext.Declare("codigo", db::FieldKind::kInteger, 0, true);
  db::Field& qparametrosextforma_cartao =
      qparametrosext.Declare("forma_cartao", db::FieldKind::kInteger);
  db::Field& qparametrosextip = qparametrosext.Declare("ip", db::FieldKind::kText, 20);
  db::Field& qparametrosextforma_online =
      qparametrosext.Declare("forma_online", db::FieldKind::kInteger);
  db::Field& qparametrosexturl = qparametrosext.Declare("url", db::FieldKind::kText, 100);
  db::Field& qparametrosextempresa = qparametrosext.Declare("empresa", db::FieldKind::kInteger);
  db::Field& qparametrosextfantasia = qparametrosext.Declare("fantasia", db::FieldKind::kText, 200);
  db::Field& qparametrosextsetor = qparametrosext.Declare("setor", db::FieldKind::kInteger);
  db::Field& qparametrosextnaocontrolacomanda =
      qparametrosext.Declare("naocontrolacomanda", db::FieldKind::kText, 1);
  db::Field& qparametrosextusuario = qparametrosext.Declare("usuario", db::FieldKind::kInteger);
  db::Field& qparametrosextlancaprodutoindividual =
      qparametrosext.Declare("lancaprodutoindividual", db::FieldKind::kText, 1);
  db::Field& qparametrosextbloqueiapagmentoonline =
      qparametrosext.Declare("bloqueiapagmentoonline", db::FieldKind::kText, 1);
  db::Field& qparametrosextdatabaseatendimento =
      qparametrosext.Declare("databaseatendimento", db::FieldKind::kDate);
  db::Field& qparametrosextematendimento =
      qparametrosext.Declare("ematendimento", db::FieldKind::kText, 1);
  db::Field& qparametrosextmodelo_sabor =
      qparametrosext.Declare("modelo_sabor", db::FieldKind::kInteger);
  db::Field& qparametrosexthorario_atendimento_inicial =
      qparametrosext.Declare("horario_atendimento_inicial", db::FieldKind::kTime);
  db::Field& qparametrosextmodelo_borda =
      qparametrosext.Declare("modelo_borda", db::FieldKind::kInteger);
  db::Field& qparametrosexthorario_atendimento_final =
      qparametrosext.Declare("horario_atendimento_final", db::FieldKind::kTime);
  db::Field& qparametrosextmodelo_tamanho =
      qparametrosext.Declare("modelo_tamanho", db::FieldKind::kInteger);
  db::Field& qparametrosexttempoestimado =
      qparametrosext.Declare("tempoestimado", db::FieldKind::kText, 45);
  db::Field& qparametrosextmodelo_adicional =
      qparametrosext.Declare("modelo_adicional", db::FieldKind::kInteger);
  db::Field& qparametrosexttempoestimadoentrega =
      qparametrosext.Declare("tempoestimadoentrega", db::FieldKind::kText, 45);
  db::Field& qparametrosextmarca_pizza =
      qparametrosext.Declare("marca_pizza", db::FieldKind::kInteger);
  db::Field& qparametrosextforma_transferencia =
      qparametrosext.Declare("forma_transferencia", db::FieldKind::kInteger);
  db::Field& qparametrosextmarca_calzone =
      qparametrosext.Declare("marca_calzone", db::FieldKind::kInteger);
  db::Field& qparametrosextvalorminimo =
      qparametrosext.Declare("valorminimo", db::FieldKind::kFloat);
  db::Field& qparametrosextgrupo_bebida =
      qparametrosext.Declare("grupo_bebida", db::FieldKind::kInteger);
  db::Field& qparametrosextultima_atualizacao =
      qparametrosext.Declare("ultima_atualizacao", db::FieldKind::kDateTime);
  db::Field& qparametrosextgrupo_outros =
      qparametrosext.Declare("grupo_outros", db::FieldKind::kInteger);
  db::Field& qparametrosextfone = qparametrosext.Declare("fone", db::FieldKind::kText, 18);
  db::Field& qparametrosextutilizaqrcode =
      qparametrosext.Declare("utilizaqrcode", db::FieldKind::kText, 1);
  db::Field& qparametrosextgoogle_chavenotificacao =
      qparametrosext.Declare("google_chavenotificacao", db::FieldKind::kText, 255);
  db::Field& qparametrosextutilizapagamentoapp =
      qparametrosext.Declare("utilizapagamentoapp", db::FieldKind::kText, 1);
  db::Field& qparametrosextvalorminimoparcela =
      qparametrosext.Declare("valorminimoparcela", db::FieldKind::kFloat);
  db::Field& qparametrosexttipoatendimento =
      qparametrosext.Declare("tipoatendimento", db::FieldKind::kText, 1);
  db::Field& qparametrosextmaximoparcela =
      qparametrosext.Declare("maximoparcela", db::FieldKind::kInteger);
  db::Field& qparametrosextforma_dinheiro =
      qparametrosext.Declare("forma_dinheiro", db::FieldKind::kInteger);
  // qtaxaentrega
  db::Field& qtaxaentregacodigo = qtaxaentrega.Declare("codigo", db::FieldKind::kInteger, 0, true);
  db::Field& qtaxaentreganome = qtaxaentrega.Declare("nome", db::FieldKind::kText, 100);
  db::Field& qtaxaentregaquadrante = qtaxaentrega.Declare("quadrante", db::FieldKind::kInteger);
  db::Field& qtaxaentregataxa = qtaxaentrega.Declare("taxa", db::FieldKind::kFloat);
  // qtaxaext
  db::Field& qtaxaextbairro = qtaxaext.Declare("bairro", db::FieldKind::kInteger);
  db::Field& qtaxaextnome = qtaxaext.Declare("nome", db::FieldKind::kText, 200);
  db::Field& qtaxaextquadrante = qtaxaext.Declare("quadrante", db::FieldKind::kInteger);
  db::Field& qtaxaexttaxa = qtaxaext.Declare("taxa", db::FieldKind::kFloat);
  // qproduto
  db::Field& qprodutocodigo = qproduto.Declare("codigo", db::FieldKind::kInteger, 0, true);
  db::Field& qprodutodescricao = qproduto.Declare("descricao", db::FieldKind::kText, 250);
  db::Field& qprodutonome = qproduto.Declare("nome", db::FieldKind::kText, 250);
  db::Field& qprodutomultiplo = qproduto.Declare("multiplo", db::FieldKind::kInteger);
  db::Field& qprodutoproduto = qproduto.Declare("produto", db::FieldKind::kLargeInt);
  db::Field& qprodutogrupo = qproduto.Declare("grupo", db::FieldKind::kInteger);
  db::Field& qprodutonaocontrolanada = qproduto.Declare("naocontrolanada", db::FieldKind::kText, 1);
  db::Field& qprodutodescgrupo = qproduto.Declare("descgrupo", db::FieldKind::kText, 50);
  db::Field& qprodutocontrolasabor = qproduto.Declare("controlasabor", db::FieldKind::kText, 1);
  db::Field& qprodutosubgrupo = qproduto.Declare("subgrupo", db::FieldKind::kInteger);
  db::Field& qprodutomarca = qproduto.Declare("marca", db::FieldKind::kInteger);
  db::Field& qprodutodescsubgrupo = qproduto.Declare("descsubgrupo", db::FieldKind::kText, 50);
  db::Field& qprodutodescmarca = qproduto.Declare("descmarca", db::FieldKind::kText, 50);
  db::Field& qprodutoativo = qproduto.Declare("ativo", db::FieldKind::kText, 1);
  db::Field& qprodutomodelo = qproduto.Declare("modelo", db::FieldKind::kInteger);
  db::Field& qprodutomostrarnainternet =
      qproduto.Declare("mostrarnainternet", db::FieldKind::kText, 1);
  db::Field& qprodutodescmodelo = qproduto.Declare("descmodelo", db::FieldKind::kText, 100);
  db::Field& qprodutocomprimento = qproduto.Declare("comprimento", db::FieldKind::kFloat);
  db::Field& qprodutotamanho = qproduto.Declare("tamanho", db::FieldKind::kText, 20);
  db::Field& qprodutoaltura = qproduto.Declare("altura", db::FieldKind::kFloat);
  db::Field& qprodutovalor1 = qproduto.Declare("valor1", db::FieldKind::kFloat);
  db::Field& qprodutolargura = qproduto.Declare("largura", db::FieldKind::kFloat);
  db::Field& qprodutovalor2 = qproduto.Declare("valor2", db::FieldKind::kFloat);
  db::Field& qprodutopeso_bruto = qproduto.Declare("peso_bruto", db::FieldKind::kFloat);
  db::Field& qprodutovalor3 = qproduto.Declare("valor3", db::FieldKind::kFloat);
  db::Field& qprodutodiametro = qproduto.Declare("diametro", db::FieldKind::kFloat);
  db::Field& qprodutovalor4 = qproduto.Declare("valor4", db::FieldKind::kFloat);
  db::Field& qprodutodestaque_internet =
      qproduto.Declare("destaque_internet", db::FieldKind::kText, 1);
  // qprodutoext
  db::Field& qprodutoextcod = qprodutoext.Declare("cod", db::FieldKind::kInteger, 0, true);
  db::Field& qprodutoextdescricao = qprodutoext.Declare("descricao", db::FieldKind::kText, 900);
  db::Field& qprodutoextcodigo = qprodutoext.Declare("codigo", db::FieldKind::kInteger, 0, true);
  db::Field& qprodutoextmultiplo = qprodutoext.Declare("multiplo", db::FieldKind::kInteger);
  db::Field& qprodutoextnome = qprodutoext.Declare("nome", db::FieldKind::kText, 100);
  db::Field& qprodutoextsubgrupo = qprodutoext.Declare("subgrupo", db::FieldKind::kInteger);
  db::Field& qprodutoextproduto = qprodutoext.Declare("produto", db::FieldKind::kInteger);
  db::Field& qprodutoextdescsubgrupo =
      qprodutoext.Declare("descsubgrupo", db::FieldKind::kText, 150);
  db::Field& qprodutoextnaocontrolanada =
      qprodutoext.Declare("naocontrolanada", db::FieldKind::kText, 1);
  db::Field& qprodutoextgrupo = qprodutoext.Declare("grupo", db::FieldKind::kInteger);
  db::Field& qprodutoextcontrolasabor =
      qprodutoext.Declare("controlasabor", db::FieldKind::kText, 1);
  db::Field& qprodutoextdescgrupo = qprodutoext.Declare("descgrupo", db::FieldKind::kText, 150);
  db::Field& qprodutoextmarca = qprodutoext.Declare("marca", db::FieldKind::kInteger);
  db::Field& qprodutoextmostrarnainternet =
      qprodutoext.Declare("mostrarnainternet", db::FieldKind::kText, 1);
  db::Field& qprodutoextnomemarca = qprodutoext.Declare("nomemarca", db::FieldKind::kText, 150);
  db::Field& qprodutoextimagem = qprodutoext.Declare("imagem", db::FieldKind::kBlob);
  db::Field& qprodutoextmodelo = qprodutoext.Declare("modelo", db::FieldKind::kInteger);
  db::Field& qprodutoextativo = qprodutoext.Declare("ativo", db::FieldKind::kText, 1);
  db::Field& qprodutoextnomemodelo = qprodutoext.Declare("nomemodelo", db::FieldKind::kText, 150);
  db::Field& qprodutoextdestaque_internet =
      qprodutoext.Declare("destaque_internet", db::FieldKind::kText, 1);
  db::Field& qprodutoexttamanho = qprodutoext.Declare("tamanho", db::FieldKind::kText, 11);
  db::Field& qprodutoextultima_atualizacao =
      qprodutoext.Declare("ultima_atualizacao", db::FieldKind::kDateTime);
  db::Field& qprodutoextvalor1 = qprodutoext.Declare("valor1", db::FieldKind::kFloat);
  db::Field& qprodutoextaltura = qprodutoext.Declare("altura", db::FieldKind::kFloat);
  db::Field& qprodutoextvalor2 = qprodutoext.Declare("valor2", db::FieldKind::kFloat);
  db::Field& qprodutoextlargura = qprodutoext.Declare("largura", db::FieldKind::kFloat);
  db::Field& qprodutoextvalor3 = qprodutoext.Declare("valor3", db::FieldKind::kFloat);
  db::Field& qprodutoextcomprimento = qprodutoext.Declare("comprimento", db::FieldKind::kFloat);
  db::Field& qprodutoextvalor4 = qprodutoext.Declare("valor4", db::FieldKind::kFloat);
  db::Field& qprodutoextdiametro = qprodutoext.Declare("diametro", db::FieldKind::kFloat);
  db::Field& qprodutoextpeso_bruto = qprodutoext.Declare("peso_bruto", db::FieldKind::kFloat);
  // qparcelas
  db::Field& qparcelaspedido = qparcelas.Declare("pedido", db::FieldKind::kInteger, 0, true);
  db::Field& qparcelasparcela = qparcelas.Declare("parcela", db::FieldKind::kInteger, 0, true);
  db::Field& qparcelasvalor = qparcelas.Declare("valor", db::FieldKind::kFloat);
  db::Field& qparcelasvencimento = qparcelas.Declare("vencimento", db::FieldKind::kDate);
  db::Field& qparcelasdia = qparcelas.Declare("dia", db::FieldKind::kText, 50);
  db::Field& qparcelasempresa = qparcelas.Declare("empresa", db::FieldKind::kInteger);
  db::Field& qparcelasvalor2 = qparcelas.Declare("valor2", db::FieldKind::kFloat);
  // qusuarioext
  db::Field& qusuarioextcodigo = qusuarioext.Declare("codigo", db::FieldKind::kInteger);
  db::Field& qusuarioextsincronizado = qusuarioext.Declare("sincronizado", db::FieldKind::kText, 1);
  db::Field& qusuarioextnome = qusuarioext.Declare("nome", db::FieldKind::kText, 100);
  db::Field& qusuarioextcpf = qusuarioext.Declare("cpf", db::FieldKind::kText, 20);
  db::Field& qusuarioexttelefone = qusuarioext.Declare("telefone", db::FieldKind::kText, 20);
  db::Field& qusuarioextsexo = qusuarioext.Declare("sexo", db::FieldKind::kText, 1);
  db::Field& qusuarioextnascimento = qusuarioext.Declare("nascimento", db::FieldKind::kDate);
  db::Field& qusuarioextemail = qusuarioext.Declare("email", db::FieldKind::kText, 200);
  db::Field& qusuarioextsenha = qusuarioext.Declare("senha", db::FieldKind::kText, 50);
  db::Field& qusuarioextconcorda = qusuarioext.Declare("concorda", db::FieldKind::kText, 1);
  db::Field& qusuarioextdata = qusuarioext.Declare("data", db::FieldKind::kDate);
  db::Field& qusuarioextcard_id = qusuarioext.Declare("card_id", db::FieldKind::kText, 90);
  db::Field& qusuarioextultimos_digitos =
      qusuarioext.Declare("ultimos_digitos", db::FieldKind::kText, 10);
  db::Field& qusuarioextativo = qusuarioext.Declare("ativo", db::FieldKind::kText, 1);
  db::Field& qusuarioextcod = qusuarioext.Declare("cod", db::FieldKind::kInteger);
  db::Field& qusuarioexttipo = qusuarioext.Declare("tipo", db::FieldKind::kInteger);
  db::Field& qusuarioextid_interno = qusuarioext.Declare("id_interno", db::FieldKind::kInteger);
  db::Field& qusuarioexttoken = qusuarioext.Declare("token", db::FieldKind::kText, 200);
  db::Field& qusuarioextultima_atualizacao =
      qusuarioext.Declare("ultima_atualizacao", db::FieldKind::kDateTime);
  db::Field& qusuarioextdevice = qusuarioext.Declare("device", db::FieldKind::kText, 300);
  db::Field& qusuarioextcnpj = qusuarioext.Declare("cnpj", db::FieldKind::kText, 20);

 private:
  bool ObtemTravaDeInstancia();
  // The end of every tick: the result's counts, the status line, the timer again.
  void FimDoTique();
  void PreparaArquivoMetricas(std::filesystem::path& arquivo_metricas) const;
  void ConcluiMetricasDoCiclo();
  void EscreveMetricas();
  void LembraEsperasRegistradas();

  platform::MainLoop& loop_;
  std::unique_ptr<platform::Timer> Timer;
  // The stop row travels through a connection of its own: the stop request arrives on
  // the control thread while a cycle may be using con on the main thread.
  db::Connection con_parada;
  db::Query qlogparada{con_parada};
  // Holds the one-instance-per-ERP lock for the life of the service; no cycle touches it.
  db::Connection con_trava;
  std::filesystem::path arquivo_ini_;
  sync::Configuracao configuracao_;
  sync::NotasDaConfiguracao notas_configuracao_;
  // When this cycle's catalogue time ends; never outside a cycle.
  std::chrono::steady_clock::time_point prazo_catalogo_ =
      std::chrono::steady_clock::time_point::max();
  // The product the next product pass starts from: the first of those a cut left; 0 none.
  std::int64_t produtos_a_partir_de_ = 0;
  ResultadoCiclo resultado_;
  sync::WaitingRows esperas_;
  bool esperas_lembradas_ = false;
  // Cycles skipped in a row since another instance holds the ERP's lock; 0 while working.
  int ciclos_ignorados_ = 0;
  // Whether the log was read for skipping that went on before this process started; and
  // whether it did, so that the end of it is written once the lock is ours.
  bool suspensao_anterior_lida_ = false;
  bool suspensao_anterior_ = false;
};

namespace sync {
// "1 store row waiting (see /STATUS)", "2 store rows waiting (see /STATUS)".
std::string LinhasAguardando(const TcadQuendrel::ResultadoCiclo& resultado);
}  // namespace sync

}  // namespace quendrel
