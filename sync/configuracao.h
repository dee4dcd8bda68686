// What start-up reads from MONITOR.INI, named as the keys' readers have always called
// them. The cycle only reads it; LeConfiguracao fills it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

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

}  // namespace quendrel::sync
