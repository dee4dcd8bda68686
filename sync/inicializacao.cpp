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
  {
    const platform::IniFile ini(arquivo_ini_);
    const auto ler = [&](const char* key, const char* default_value) {
      return ini.ReadString(sync::kSecaoIni, key, default_value);
    };
    c.host = ler("HOST", "");
    c.banco = ler("BANCO", "ERP");
    c.porta = ler("PORTA", "3306");
    c.usuario = ler("USUARIO", "TARQ");
    c.senha = ler("SENHA", "531862");
    c.hostint = ler("HOST_I", "");
    c.bancoint = ler("BANCO_I", "ERP");
    c.portaint = ler("PORTA_I", "3306");
    c.usuarioint = ler("USUARIO_I", "TARQ");
    c.senhaint = ler("SENHA_I", "531862");
    c._empresa = text::StrToIntDef(ler("EMPRESA", "1"), 1);
    c._usuario = text::StrToIntDef(ler("USUARIO_IMPORTACAO", "0"), 0);
    c._setor = text::StrToInt(ler("SETOR", "0"));
    c._tipomovimento = text::StrToInt(ler("TIPOMOVIMENTO", "0"));
    c._historico = text::StrToInt(ler("HISTORICO", "0"));
    c._tabelacusto = text::StrToInt(ler("TABELACUSTO", "0"));
    c._tabela = text::StrToInt(ler("TABELA", "0"));
    c.tempo = text::ReadIniInteger(ler("TEMPOFORCADEVENDA", ""), 10000);
    c.hora_inicial = ler("HORAINICIAL", "00:00:00");
    c.hora_final = ler("HORAFINAL", "00:00:00");
    // Keys of this port: time limits and TLS. A bad limit keeps the default, since a
    // limit of 0 would mean waiting forever.
    c.tempo_conexao = text::StrToIntDef(ler("TEMPOLIMITE_CONEXAO", "30"), 30);
    if (c.tempo_conexao <= 0) c.tempo_conexao = 30;
    c.tempo_leitura = text::StrToIntDef(ler("TEMPOLIMITE_LEITURA", "600"), 600);
    if (c.tempo_leitura <= 0) c.tempo_leitura = 600;
    c.tempo_catalogo = text::StrToIntDef(ler("TEMPOLIMITE_CATALOGO", "8"), 8);
    if (c.tempo_catalogo < 0) c.tempo_catalogo = 8;
    c.lote = text::StrToInt(ler("LOTE", std::to_string(sync::kLotePadrao).c_str()));
    if (c.lote < 1 || c.lote > kLoteMaximo) {
      throw text::ConversionError("LOTE=" + std::to_string(c.lote) +
                                  " is out of range: give the rows per batch, from 1 (row by "
                                  "row) to " +
                                  std::to_string(kLoteMaximo));
    }
    c.tls = Sim(ler("TLS", "N"));
    c.tls_ca = ler("TLS_CA", "");
    c.tls_verifica = Sim(ler("TLS_VERIFICA", "N"));
    c.tls_i = Sim(ler("TLS_I", "N"));
    c.tls_ca_i = ler("TLS_CA_I", "");
    c.tls_verifica_i = Sim(ler("TLS_VERIFICA_I", "N"));
    c.arquivo_metricas = ler("METRICAS", "");
  }
  ValidaPorta("PORTA", c.porta);
  ValidaPorta("PORTA_I", c.portaint);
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
