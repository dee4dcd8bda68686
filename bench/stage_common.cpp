/*
 * Shared stage helpers: rebuilding the three databases from schema files, bulk inserting ready
 * literal tuples, writing floats as text, reopening the service's connections and drawing seeded
 * made-up data. FreshDatabases closes the service's connections. Then, for each database, it
 * drops, recreates and selects that database on the admin connection and runs its schema files.
 * SchemaFiles lists those files in name order and ReadFile reads each one whole. A Generator keeps
 * one std::mt19937, so what a stage draws depends on its seed and on the order of its draws.
 */
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bench/stage.h"

namespace quendrel::bench {
namespace {

std::string QuoteName(const std::string& name) { return "`" + name + "`"; }

// Keeps names that start with the prefix and end in .sql, sorted so they run in name order; throws
// when none match.
std::vector<std::string> SchemaFiles(const std::string& directory, const std::string& prefix) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && entry.path().extension() == ".sql") {
      files.push_back(entry.path().string());
    }
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) throw BenchError("no schema files " + prefix + "*.sql in " + directory);
  return files;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  if (!file) throw BenchError("cannot read " + path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

// Order matters: the connections are closed, their remembered table shapes dropped, and only then
// reopened, so the next run reads every table's metadata on fresh sessions.
void Stage::PrepareOurs(Env& env) {
  TcadQuendrel& s = *env.service;
  s.con.Disconnect();
  s.con_fotos.Disconnect();
  s.con_externo.Disconnect();
  // Table shapes outlive sessions; every run reads them again, so that runs are alike.
  s.con.ForgetTables();
  s.con_fotos.ForgetTables();
  s.con_externo.ForgetTables();
  s.con.Connect();
  s.con_fotos.Connect();
  s.con_externo.Connect();
}

// Sets only the batch size in a copy of the service's settings and applies it; the store
// connection is then closed and pointed again with ApontaConExterno.
void UseLote(TcadQuendrel& s, int lote) {
  sync::Configuracao configuracao = s.configuracao();
  configuracao.lote = lote;
  s.Configura(configuracao);
  // Batches need several statements a request on the store session.
  s.con_externo.Disconnect();
  s.ApontaConExterno();
}

void FreshDatabases(Env& env) {
  TcadQuendrel& s = *env.service;
  s.con.Disconnect();
  s.con_fotos.Disconnect();
  s.con_externo.Disconnect();
  const std::string schemas = env.source_dir + "/tests/sql";
  const std::pair<const char*, const char*> databases[] = {
      {kErp, "erp_"}, {kPhotos, "fotos"}, {kStore, "store_"}};
  for (const auto& [database, prefix] : databases) {
    const std::string name = QuoteName(database);
    env.admin->Exec("DROP DATABASE IF EXISTS " + name + "; CREATE DATABASE " + name +
                    " CHARACTER SET utf8mb4");
    // USE makes the new database the admin connection's default, so unqualified statements in the
    // schema files land in it; each file's whole text goes in one Exec.
    env.admin->Exec("USE " + name);
    for (const std::string& file : SchemaFiles(schemas, prefix)) env.admin->Exec(ReadFile(file));
  }
}

void InsertRows(RawConnection& connection, const std::string& table, const std::string& columns,
                const std::vector<std::string>& tuples) {
  // A statement goes out once it passes 4 << 20 = 4194304 bytes, so it may exceed that by one
  // tuple; the last tuple flushes the rest, and an empty list sends nothing.
  constexpr std::size_t kBatchBytes = 4 << 20;
  std::string sql;
  for (std::size_t i = 0; i < tuples.size(); ++i) {
    if (sql.empty()) {
      sql = "INSERT INTO " + table + " (" + columns + ") VALUES ";
    } else {
      sql += ", ";
    }
    sql += "(" + tuples[i] + ")";
    if (sql.size() > kBatchBytes || i + 1 == tuples.size()) {
      connection.Exec(sql);
      sql.clear();
    }
  }
}

std::string FloatText(double value) {
  char text[64];
  // Without a precision, std::to_chars writes the shortest digits that round-trip, e.g. 0.1 gives
  // "0.1" and 12.0 gives "12".
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return std::string(text, end);
}

std::size_t Generator::Below(std::size_t limit) {
  return std::uniform_int_distribution<std::size_t>(0, limit - 1)(random_);
}

// Draws in [low, high), scales to cents and truncates, e.g. 12.3456 becomes 1234 cents, then
// 12.34.
double Generator::Price(double low, double high) {
  const auto cents =
      static_cast<long>(std::uniform_real_distribution<double>(low, high)(random_) * 100.0);
  return static_cast<double>(cents) / 100.0;
}

std::string Generator::Words(std::size_t count) {
  static const char* const kWords[] = {
      "pizza",        "calabresa", "mussarela", "frango",   "catupiry", "portuguesa", "atum",
      "bacon",        "cebola",    "tomate",    "azeitona", "orégano",  "manjericão", "presunto",
      "ovo",          "milho",     "ervilha",   "palmito",  "brócolis", "alho",       "parmesão",
      "queijo",       "molho",     "caseira",   "grande",   "média",    "pequena",    "borda",
      "recheio",      "chocolate", "morango",   "banana",   "canela",   "doce",       "salgada",
      "refrigerante", "suco",      "água",      "limão",    "laranja",  "uva",        "guaraná"};
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ' ';
    text += kWords[Below(std::size(kWords))];
  }
  return text;
}

std::string Generator::Digits(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += static_cast<char>('0' + Below(10));
  return text;
}

std::string Generator::Bytes(std::size_t count) {
  std::string bytes(count, '\0');
  std::uniform_int_distribution<int> byte(0, 255);
  for (char& c : bytes) c = static_cast<char>(byte(random_));
  return bytes;
}

}  // namespace quendrel::bench
