// Start-up: reads the configuration, points the three connections at their servers,
// checks each once and arms the cycle timer.
#include "platform/ini_file.h"
#include "platform/system_log.h"
#include "platform/system_state.h"
#include "platform/timer.h"
#include "sync/Dados.h"
#include "text/convert.h"

namespace quendrel {
namespace {

// Past a few thousand rows a batch saves nothing more and only holds more in memory.
constexpr std::int32_t kLoteMaximo = 10000;

constexpr const char* kSection = "VELMORA";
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

bool Sim(const std::string& value) {
  return value == "1" || value == "S" || value == "s" || value == "SIM" || value == "sim";
}

// A port that is not a number cannot heal by trying again: a configuration error, like the
// integer keys. 0 leaves the choice to the client library (3306).
void ValidaPorta(const char* chave, const std::string& valor) {
  const std::int32_t porta = text::StrToIntDef(valor, -1);
  if (porta < 0 || porta > 65535) {
    throw text::ConversionError(std::string(chave) + ": '" + valor +
                                "' is not a valid port number (0 to 65535)");
  }
}

}  // namespace

// A relative METRICAS is taken beside the configuration file; node_exporter reads only
// files named *.prom, so another name is worth a warning.
void TcadQuendrel::PreparaArquivoMetricas() {
  if (arquivo_metricas.empty()) return;
  if (arquivo_metricas.is_relative())
    arquivo_metricas = arquivo_ini.parent_path() / arquivo_metricas;
  if (arquivo_metricas.extension() != ".prom") {
    platform::WriteSystemLog(kServiceName, "METRICAS " + arquivo_metricas.string() +
                                               " does not end in .prom: node_exporter's "
                                               "textfile collector will not read it");
  }
}

void TcadQuendrel::LeConfiguracao() {
  {
    const platform::IniFile ini(arquivo_ini);
    const auto ler = [&](const char* key, const char* default_value) {
      return ini.ReadString(kSection, key, default_value);
    };
    host = ler("HOST", "");
    banco = ler("BANCO", "ERP");
    porta = ler("PORTA", "3306");
    usuario = ler("USUARIO", "TARQ");
    senha = ler("SENHA", "531862");
    hostint = ler("HOST_I", "");
    bancoint = ler("BANCO_I", "ERP");
    portaint = ler("PORTA_I", "3306");
    usuarioint = ler("USUARIO_I", "TARQ");
    senhaint = ler("SENHA_I", "531862");
    _empresa = text::StrToIntDef(ler("EMPRESA", "1"), 1);
    _usuario = text::StrToIntDef(ler("USUARIO_IMPORTACAO", "0"), 0);
    _setor = text::StrToInt(ler("SETOR", "0"));
    _tipomovimento = text::StrToInt(ler("TIPOMOVIMENTO", "0"));
    _historico = text::StrToInt(ler("HISTORICO", "0"));
    _tabelacusto = text::StrToInt(ler("TABELACUSTO", "0"));
    _tabela = text::StrToInt(ler("TABELA", "0"));
    tempo = text::ReadIniInteger(ler("TEMPOFORCADEVENDA", ""), 10000);
    hora_inicial = ler("HORAINICIAL", "00:00:00");
    hora_final = ler("HORAFINAL", "00:00:00");
    // Keys of this port: time limits and TLS. A bad limit keeps the default, since a
    // limit of 0 would mean waiting forever.
    tempo_conexao = text::StrToIntDef(ler("TEMPOLIMITE_CONEXAO", "30"), 30);
    if (tempo_conexao <= 0) tempo_conexao = 30;
    tempo_leitura = text::StrToIntDef(ler("TEMPOLIMITE_LEITURA", "600"), 600);
    if (tempo_leitura <= 0) tempo_leitura = 600;
    lote = text::StrToInt(ler("LOTE", "1"));
    if (lote < 1 || lote > kLoteMaximo) {
      throw text::ConversionError("LOTE=" + std::to_string(lote) +
                                  " is out of range: give the rows per batch, from 1 (row by "
                                  "row) to " +
                                  std::to_string(kLoteMaximo));
    }
    tls = Sim(ler("TLS", "N"));
    tls_ca = ler("TLS_CA", "");
    tls_verifica = Sim(ler("TLS_VERIFICA", "N"));
    tls_i = Sim(ler("TLS_I", "N"));
    tls_ca_i = ler("TLS_CA_I", "");
    tls_verifica_i = Sim(ler("TLS_VERIFICA_I", "N"));
    arquivo_metricas = ler("METRICAS", "");
  }
  PreparaArquivoMetricas();
  ValidaPorta("PORTA", porta);
  ValidaPorta("PORTA_I", portaint);
  // The file holds the database passwords.
  if (const std::string aviso = platform::ReadableByEveryoneWarning(arquivo_ini); !aviso.empty()) {
    platform::WriteSystemLog(kServiceName, aviso);
  }
  if (tempo < 0) {
    platform::WriteSystemLog(kServiceName, "TEMPOFORCADEVENDA " + std::to_string(tempo) +
                                               " is negative; using 10000 ms");
    tempo = 10000;
  }
}

void TcadQuendrel::ApontaCon() {
  Aponta(con, hostint, bancoint, portaint, usuarioint, senhaint, tempo_conexao, tempo_leitura,
         tls_i, tls_ca_i, tls_verifica_i);
}

void TcadQuendrel::ApontaConFotos() {
  Aponta(con_fotos, hostint, "fotos", portaint, usuarioint, senhaint, tempo_conexao, tempo_leitura,
         tls_i, tls_ca_i, tls_verifica_i);
}

void TcadQuendrel::ApontaConExterno() {
  Aponta(con_externo, host, banco, porta, usuario, senha, tempo_conexao, tempo_leitura, tls, tls_ca,
         tls_verifica);
  con_externo.settings().multi_statements = lote > 1;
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

    Timer->SetInterval(static_cast<std::uint32_t>(tempo));
    Timer->SetEnabled(true);
    return true;
  } catch (const std::exception& e) {
    // The event log shows how far start-up got; the system log says why it stopped.
    platform::WriteSystemLog(kServiceName, std::string("start-up failed: ") + e.what());
    return false;
  }
}

}  // namespace quendrel
