// What start-up reads from MONITOR.INI, named as the keys' readers have always called
// them. The cycle only reads it; LeConfiguracao fills it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/ini_file.h"

namespace quendrel::sync {

// The section of MONITOR.INI that holds every key.
inline constexpr const char* kSecaoIni = "VELMORA";

// The keys that say where the two servers are and who signs in: the store's, then the ERP's.
// An installer may set them (quendrel /SETUP).
inline constexpr const char* kChavesConexao[] = {"HOST",      "PORTA",  "BANCO",   "USUARIO",
                                                 "SENHA",     "HOST_I", "PORTA_I", "BANCO_I",
                                                 "USUARIO_I", "SENHA_I"};

// Rows a batch carries to the store unless LOTE says otherwise: a store across the internet
// costs a round trip a batch instead of two a row, and nearby a batch costs no more.
inline constexpr std::int32_t kLotePadrao = 1000;

struct Configuracao {
  // The external (store) server, then the internal (ERP) one.
  std::string host, banco, porta, usuario, senha;
  std::string hostint, bancoint, portaint, usuarioint, senhaint;
  std::string hora_inicial = "00:00:00";
  std::string hora_final = "00:00:00";
  // Milliseconds between cycles (TEMPOFORCADEVENDA).
  std::int32_t tempo = 10000;
  std::int32_t _empresa = 1;
  std::int32_t _usuario = 0;
  std::int32_t _setor = 0;
  std::int32_t _tipomovimento = 0;
  std::int32_t _historico = 0;
  std::int32_t _tabela = 0;
  std::int32_t _tabelacusto = 0;
  // Rows a batch carries to the store (key LOTE); 1 sends row by row.
  std::int32_t lote = kLotePadrao;
  // Seconds; connect, read and write limits of all three connections.
  std::int32_t tempo_conexao = 30;
  std::int32_t tempo_leitura = 600;
  // Seconds from a cycle's start after which the catalogue's stages (fees, products,
  // photos) start no new batch and carry their other rows to the next cycle, so that the
  // store's orders never wait behind a large catalogue (key TEMPOLIMITE_CATALOGO); 0: no
  // limit.
  std::int32_t tempo_catalogo = 8;
  // TLS to the external (store) and the internal server.
  bool tls = false, tls_verifica = false, tls_i = false, tls_verifica_i = false;
  std::string tls_ca, tls_ca_i;
  // Where the metrics are written after every cycle and at stop (key METRICAS); empty: nowhere.
  std::filesystem::path arquivo_metricas;

  bool operator==(const Configuracao&) const = default;
};

// What reading the file showed, beside the values it gave.
struct NotasDaConfiguracao {
  // What the operator should hear about the file, one sentence each: a missing file or
  // section, keys unknown or given twice, values replaced by their default, times the store
  // settings stage cannot convert. Start-up writes them to the system log.
  std::vector<std::string> avisos;
  // The keys absent from the file, which took their default.
  std::vector<std::string> chaves_no_padrao;
  // HORAINICIAL and HORAFINAL convert as the store settings stage converts them; if not,
  // that stage fails in every cycle.
  bool horarios_validos = true;
};

// Reads the keys of MONITOR.INI's section one by one, each as its field converts it, and
// keeps what the operator should hear about them (NotasDaConfiguracao). Every message
// names the file, the key and the value.
class LeitorConfiguracao {
 public:
  // Throws text::ConversionError when the file exists but cannot be read: a configuration
  // error, not a reason to run on the defaults.
  explicit LeitorConfiguracao(std::filesystem::path arquivo);

  std::string Texto(const char* chave, const char* padrao);
  // SETOR and its kind: a value that is not an integer stops the start, in the conversion's
  // own words ("'abc' is not a valid integer value"), the key and the file added.
  std::int32_t Inteiro(const char* chave, std::int32_t padrao);
  // EMPRESA and USUARIO_IMPORTACAO: a value that is not an integer gives the default, and
  // says so.
  std::int32_t InteiroOuPadrao(const char* chave, std::int32_t padrao);
  // TEMPOFORCADEVENDA: as InteiroOuPadrao, with hexadecimal after "0x".
  std::int32_t Intervalo(const char* chave, std::int32_t padrao);
  // The keys of this port: a whole number from `minimo` to `maximo`, else a configuration
  // error that says what is allowed.
  std::int32_t Numero(const char* chave, std::int32_t padrao, std::int32_t minimo,
                      std::int32_t maximo, const char* permitido);
  // A port, "3306" by default: a number from 0 (the client library's choice, 3306) to
  // 65535, else a configuration error, since trying again cannot mend it.
  std::string Porta(const char* chave);
  // A switch, off by default: the usual yes and no words in any case (S, SIM, Y, YES, 1,
  // TRUE, ON; N, NAO, NO, 0, FALSE, OFF, or empty); anything else is a configuration
  // error.
  bool Chave(const char* chave);
  // A time of day as text, warned about when the stage that uses it cannot convert it.
  std::string Horario(const char* chave, const char* padrao, bool& valido);

  // After every key is read: the file's keys that none of them is, with the nearest known
  // key as a suggestion, and the keys given twice.
  std::vector<std::string> Avisos();
  const std::vector<std::string>& ChavesNoPadrao() const { return no_padrao_; }

 private:
  // The key's value, or nothing when the file does not give it.
  std::optional<std::string> Valor(const char* chave);
  std::string Onde(const char* chave) const;

  std::filesystem::path arquivo_;
  std::optional<platform::IniFile> ini_;
  std::vector<std::string> lidas_;
  std::vector<std::string> no_padrao_;
  std::vector<std::string> avisos_;
};

}  // namespace quendrel::sync
