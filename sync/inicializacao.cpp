// Start-up: reads the configuration, points the three connections at their servers,
// checks each once and arms the cycle timer.
#include "platform/system_log.h"
#include "platform/system_state.h"
#include "platform/timer.h"
#include "sync/Dados.h"
#include "text/convert.h"

namespace quendrel {
namespace {

// Past a few thousand rows a batch saves nothing more and only holds more in memory.
constexpr std::int32_t kLoteMaximo = 10000;

constexpr const char* kServiceName = "cadQuendrel";

void Aponta(db::Connection& connection, const std::string& host, const std::string& database,
            const std::string& port, const std::string& user, const std::string& password,
            std::int32_t connect_timeout, std::int32_t read_timeout, bool tls,
            const std::string& tls_ca, bool tls_verify) {
  connection.Disconnect();
  db::ConnectionSettings& settings = connection.settings();
  settings.host = host;
  settings.database = database;
  settings.port = static_cast<unsigned int>(text::StrToInt(port));
  settings.user = user;
  settings.password = password;
  settings.connect_timeout = static_cast<unsigned int>(connect_timeout);
  settings.read_timeout = settings.write_timeout = static_cast<unsigned int>(read_timeout);
  settings.tls = tls;
  settings.tls_ca = tls_ca;
  settings.tls_verify_server = tls_verify;
}

}  // namespace

// A relative METRICAS is taken beside the configuration file; node_exporter reads only
// files named *.prom, so another name is worth a warning.
void TcadQuendrel::PreparaArquivoMetricas(std::filesystem::path& arquivo_metricas) const {
  if (arquivo_metricas.empty()) return;
  if (arquivo_metricas.is_relative())
    arquivo_metricas = arquivo_ini_.parent_path() / arquivo_metricas;
  if (arquivo_metricas.extension() != ".prom") {
    platform::WriteSystemLog(kServiceName, "METRICAS " + arquivo_metricas.string() +
                                               " does not end in .prom: node_exporter's "
                                               "textfile collector will not read it");
  }
}

// Reads into a value of its own and takes it only when every key holds: a bad file leaves
// the configuration as it was.
void TcadQuendrel::LeConfiguracao() {
  sync::Configuracao c;
  sync::NotasDaConfiguracao notas;
  sync::LeitorConfiguracao ler(arquivo_ini_);
  c.host = ler.Texto("HOST", "");
  c.banco = ler.Texto("BANCO", "ERP");
  c.porta = ler.Porta("PORTA");
  c.usuario = ler.Texto("USUARIO", "TARQ");
  c.senha = ler.Texto("SENHA", "531862");
  c.hostint = ler.Texto("HOST_I", "");
  c.bancoint = ler.Texto("BANCO_I", "ERP");
  c.portaint = ler.Porta("PORTA_I");
  c.usuarioint = ler.Texto("USUARIO_I", "TARQ");
  c.senhaint = ler.Texto("SENHA_I", "531862");
  c._empresa = ler.InteiroOuPadrao("EMPRESA", 1);
  c._usuario = ler.InteiroOuPadrao("USUARIO_IMPORTACAO", 0);
  c._setor = ler.Inteiro("SETOR", 0);
  c._tipomovimento = ler.Inteiro("TIPOMOVIMENTO", 0);
  c._historico = ler.Inteiro("HISTORICO", 0);
  c._tabelacusto = ler.Inteiro("TABELACUSTO", 0);
  c._tabela = ler.Inteiro("TABELA", 0);
  c.tempo = ler.Intervalo("TEMPOFORCADEVENDA", 10000);
  c.hora_inicial = ler.Horario("HORAINICIAL", "00:00:00", notas.horarios_validos);
  c.hora_final = ler.Horario("HORAFINAL", "00:00:00", notas.horarios_validos);
  // Keys of this port: time limits, batches and TLS. A limit of 0 would mean waiting forever.
  constexpr std::int32_t kMaximo = 2147483647;
  c.tempo_conexao = ler.Numero("TEMPOLIMITE_CONEXAO", 30, 1, kMaximo, "whole seconds, 1 or more");
  c.tempo_leitura = ler.Numero("TEMPOLIMITE_LEITURA", 600, 1, kMaximo, "whole seconds, 1 or more");
  c.tempo_catalogo =
      ler.Numero("TEMPOLIMITE_CATALOGO", 8, 0, kMaximo, "whole seconds, or 0 for no limit");
  c.lote = ler.Numero(
      "LOTE", sync::kLotePadrao, 1, kLoteMaximo,
      ("the rows per batch, from 1 (row by row) to " + std::to_string(kLoteMaximo)).c_str());
  c.tls = ler.Chave("TLS");
  c.tls_ca = ler.Texto("TLS_CA", "");
  c.tls_verifica = ler.Chave("TLS_VERIFICA");
  c.tls_i = ler.Chave("TLS_I");
  c.tls_ca_i = ler.Texto("TLS_CA_I", "");
  c.tls_verifica_i = ler.Chave("TLS_VERIFICA_I");
  c.arquivo_metricas = ler.Texto("METRICAS", "");
  notas.avisos = ler.Avisos();
  notas.chaves_no_padrao = ler.ChavesNoPadrao();
  for (const std::string& aviso : notas.avisos) platform::WriteSystemLog(kServiceName, aviso);
  PreparaArquivoMetricas(c.arquivo_metricas);
  // The file holds the database passwords.
  if (const std::string aviso = platform::ReadableByEveryoneWarning(arquivo_ini_); !aviso.empty()) {
    platform::WriteSystemLog(kServiceName, aviso);
  }
  if (c.tempo < 0) {
    platform::WriteSystemLog(kServiceName, "TEMPOFORCADEVENDA " + std::to_string(c.tempo) +
                                               " is negative; using 10000 ms");
    c.tempo = 10000;
  }
  configuracao_ = std::move(c);
  notas_configuracao_ = std::move(notas);
}

void TcadQuendrel::ApontaCon() {
  const sync::Configuracao& c = configuracao_;
  Aponta(con, c.hostint, c.bancoint, c.portaint, c.usuarioint, c.senhaint, c.tempo_conexao,
         c.tempo_leitura, c.tls_i, c.tls_ca_i, c.tls_verifica_i);
}

void TcadQuendrel::ApontaConFotos() {
  const sync::Configuracao& c = configuracao_;
  Aponta(con_fotos, c.hostint, "fotos", c.portaint, c.usuarioint, c.senhaint, c.tempo_conexao,
         c.tempo_leitura, c.tls_i, c.tls_ca_i, c.tls_verifica_i);
}

void TcadQuendrel::ApontaConExterno() {
  const sync::Configuracao& c = configuracao_;
  Aponta(con_externo, c.host, c.banco, c.porta, c.usuario, c.senha, c.tempo_conexao,
         c.tempo_leitura, c.tls, c.tls_ca, c.tls_verifica);
  con_externo.settings().multi_statements = c.lote > 1;
}
bool TcadQuendrel::inicializavariaveis() {
  LeConfiguracao();
  try {
    ApontaCon();
    con.Connect();
    con.Disconnect();
    Gravalog("Conectado interno");

    ApontaConFotos();
    con_fotos.Connect();
    Gravalog("Conectado foto");

    ApontaConExterno();
    con_externo.Connect();
    con_externo.Disconnect();
    Gravalog("Conectado externo");

    Timer->SetInterval(static_cast<std::uint32_t>(configuracao_.tempo));
    Timer->SetEnabled(true);
    return true;
  } catch (const std::exception& e) {
    // The event log shows how far start-up got; the system log says why it stopped.
    platform::WriteSystemLog(kServiceName, std::string("start-up failed: ") + e.what());
    return false;
  }
}

}  // namespace quendrel
