/*
 * Reads the keys of one section of an INI file, converting each as its field needs and collecting
 * warnings for the operator. Every reader goes through Valor, which records the key as read and,
 * when the file lacks it, as defaulted; the reader then converts, defaults, warns or throws
 * text::ConversionError. Avisos is meant to run after all reads: it compares the file's keys with
 * those read to report duplicates and unknown keys, suggesting the nearest known one.
 */
#include "sync/configuracao.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "text/convert.h"

namespace quendrel::sync {
namespace {

// Letters to insert, delete or replace to turn one name into the other, in any case.
std::size_t Distancia(std::string_view a, std::string_view b) {
  // Single-row edit distance: after row i, linha[j] is the distance between the first i letters of
  // x and the first j of y, and `diagonal` keeps the previous row's linha[j-1]; LOTES against LOTE
  // gives 1, one deletion.
  const std::string x = text::AsciiUpper(a), y = text::AsciiUpper(b);
  std::vector<std::size_t> linha(y.size() + 1);
  for (std::size_t j = 0; j <= y.size(); ++j) linha[j] = j;
  for (std::size_t i = 1; i <= x.size(); ++i) {
    std::size_t diagonal = linha[0];
    linha[0] = i;
    for (std::size_t j = 1; j <= y.size(); ++j) {
      const std::size_t acima = linha[j];
      linha[j] = std::min({linha[j] + 1, linha[j - 1] + 1, diagonal + (x[i - 1] != y[j - 1])});
      diagonal = acima;
    }
  }
  return linha[y.size()];
}

// The words are compared with the upper-cased value, so they must be written in upper case; "sim"
// then matches SIM.
bool Entre(const std::string& valor, std::initializer_list<const char*> palavras) {
  const std::string upper = text::AsciiUpper(valor);
  return std::any_of(palavras.begin(), palavras.end(),
                     [&](const char* palavra) { return upper == palavra; });
}

}  // namespace

LeitorConfiguracao::LeitorConfiguracao(std::filesystem::path arquivo)
    : arquivo_(std::move(arquivo)) {
  try {
    // A file that cannot be opened or read throws std::system_error, turned here into a
    // configuration error; an absent file gives Found() false and only a warning below.
    ini_.emplace(arquivo_);
  } catch (const std::system_error& e) {
    throw text::ConversionError(std::string(e.what()) +
                                ": the configuration file cannot be read; check that it is a "
                                "file and that this user may read it");
  }
  if (!ini_->Found()) {
    avisos_.push_back("configuration file " + arquivo_.string() +
                      " not found: every key takes its default");
  } else if (!ini_->HasSection(kSecaoIni)) {
    avisos_.push_back(arquivo_.string() + " has no [" + kSecaoIni +
                      "] section: every key takes its default");
  }
}

std::string LeitorConfiguracao::Onde(const char* chave) const {
  return std::string(chave) + " in " + arquivo_.string();
}

std::optional<std::string> LeitorConfiguracao::Valor(const char* chave) {
  lidas_.emplace_back(chave);
  const std::vector<std::string> chaves = ini_->KeysOf(kSecaoIni);
  // Only the file's keys are upper-cased, so `chave` must be given in upper case to be found; an
  // absent key is noted as defaulted and gives nothing, while a present key with an empty value
  // gives an empty string.
  if (std::none_of(chaves.begin(), chaves.end(),
                   [&](const std::string& k) { return text::AsciiUpper(k) == chave; })) {
    no_padrao_.emplace_back(chave);
    return std::nullopt;
  }
  return ini_->ReadString(kSecaoIni, chave, "");
}

std::string LeitorConfiguracao::Texto(const char* chave, const char* padrao) {
  return Valor(chave).value_or(padrao);
}

std::int32_t LeitorConfiguracao::Inteiro(const char* chave, std::int32_t padrao) {
  const auto valor = Valor(chave);
  if (!valor) return padrao;
  try {
    return text::StrToInt(*valor);
  } catch (const text::ConversionError& e) {
    throw text::ConversionError(std::string(e.what()) + ": " + Onde(chave) +
                                " must be a whole number");
  }
}

std::int32_t LeitorConfiguracao::InteiroOuPadrao(const char* chave, std::int32_t padrao) {
  const auto valor = Valor(chave);
  if (!valor) return padrao;
  try {
    return text::StrToInt(*valor);
  } catch (const text::ConversionError&) {
    avisos_.push_back(std::string(chave) + "=" + *valor + " in " + arquivo_.string() +
                      " is not a whole number: using " + std::to_string(padrao));
    return padrao;
  }
}

std::int32_t LeitorConfiguracao::Intervalo(const char* chave, std::int32_t padrao) {
  const auto valor = Valor(chave);
  if (!valor) return padrao;
  // Text that is no integer gives the default, whatever default is asked for.
  const bool inteiro = text::ReadIniInteger(*valor, 0) == text::ReadIniInteger(*valor, 1);
  if (!inteiro) {
    avisos_.push_back(std::string(chave) + "=" + *valor + " in " + arquivo_.string() +
                      " is not a whole number of milliseconds: using " + std::to_string(padrao));
  }
  return text::ReadIniInteger(*valor, padrao);
}

std::int32_t LeitorConfiguracao::Numero(const char* chave, std::int32_t padrao, std::int32_t minimo,
                                        std::int32_t maximo, const char* permitido) {
  const auto valor = Valor(chave);
  if (!valor) return padrao;
  // Unparsable text becomes minimo - 1, so it fails the range check like an out-of-range number
  // and throws.
  const std::int32_t numero = text::StrToIntDef(*valor, minimo - 1);
  if (numero < minimo || numero > maximo) {
    throw text::ConversionError(std::string(chave) + "=" + *valor + " in " + arquivo_.string() +
                                " is not allowed: give " + permitido);
  }
  return numero;
}

std::string LeitorConfiguracao::Porta(const char* chave) {
  const auto valor = Valor(chave);
  if (!valor) return "3306";
  // Unparsable text becomes -1 and throws; a valid port is returned as the file's own text, not
  // the parsed number.
  const std::int32_t porta = text::StrToIntDef(*valor, -1);
  if (porta < 0 || porta > 65535) {
    throw text::ConversionError(std::string(chave) + "=" + *valor + " in " + arquivo_.string() +
                                " is not allowed: give a port number, 0 to 65535");
  }
  return *valor;
}

bool LeitorConfiguracao::Chave(const char* chave) {
  const auto valor = Valor(chave);
  if (!valor) return false;
  if (Entre(*valor, {"S", "SIM", "Y", "YES", "1", "TRUE", "ON"})) return true;
  if (Entre(*valor, {"", "N", "NAO", "NO", "0", "FALSE", "OFF"})) return false;
  throw text::ConversionError(std::string(chave) + "=" + *valor + " in " + arquivo_.string() +
                              " is not allowed: give S (yes) or N (no)");
}

std::string LeitorConfiguracao::Horario(const char* chave, const char* padrao, bool& valido) {
  // `valido` is only ever set to false here, so the caller starts it at true; the text is returned
  // even when it does not convert.
  std::string valor = Texto(chave, padrao);
  try {
    text::StrToTime(valor);
  } catch (const text::ConversionError& e) {
    valido = false;
    avisos_.push_back(std::string(e.what()) + ": " + Onde(chave) +
                      " must be a time of day such as 08:00 or 22:30:00; until it is, the store "
                      "settings stage fails in every cycle");
  }
  return valor;
}

std::vector<std::string> LeitorConfiguracao::Avisos() {
  // The warnings gathered while reading come first, then those about the file's keys.
  std::vector<std::string> avisos = std::move(avisos_);
  std::vector<std::string> vistas;
  for (const std::string& chave : ini_->KeysOf(kSecaoIni)) {
    const std::string upper = text::AsciiUpper(chave);
    // Keys repeat when they match in any case; the first one goes on to the unknown-key check and
    // each later one only warns.
    if (std::find(vistas.begin(), vistas.end(), upper) != vistas.end()) {
      // No value: the key may be a password.
      avisos.push_back(chave + " is given more than once in [" + kSecaoIni + "] of " +
                       arquivo_.string() + ": the first is used and the others are ignored");
      continue;
    }
    vistas.push_back(upper);
    if (std::find(lidas_.begin(), lidas_.end(), upper) != lidas_.end()) continue;
    std::string aviso =
        "unknown key " + chave + " in [" + kSecaoIni + "] of " + arquivo_.string() + " is ignored";
    // The nearest read key by Distancia; with lidas_ empty this is end() and no suggestion. For
    // LOTES with LOTE read, distance 1 prefixes "LOTES: did you mean LOTE?".
    const auto proxima = std::min_element(lidas_.begin(), lidas_.end(),
                                          [&](const std::string& a, const std::string& b) {
                                            return Distancia(chave, a) < Distancia(chave, b);
                                          });
    if (proxima != lidas_.end() && Distancia(chave, *proxima) <= 2) {
      aviso = chave + ": did you mean " + *proxima + "? " + aviso;
    }
    avisos.push_back(std::move(aviso));
  }
  return avisos;
}

}  // namespace quendrel::sync
