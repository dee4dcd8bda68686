/*
 * Implements the test-server helpers: it reads the addresses of the test server and the store
 * server from environment variables, each once, and opens raw MariaDB client connections. These
 * connections run SQL scripts, read rows, and drop and recreate databases. Each failure throws
 * std::runtime_error carrying the client's error text, so a test fails instead of being skipped.
 * The store address falls back field by field to the test server's, so the QUENDREL_TEST_
 * variables must all be set.
 */
#include "tests/test_server.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quendrel::testing {
namespace {

// Throws rather than returning empty text, naming the missing variable and how the tests are meant
// to be started.
std::string RequiredEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) {
    throw std::runtime_error(std::string(name) +
                             " is not set: run the tests through 'make test', which starts the "
                             "throwaway MariaDB server");
  }
  return value;
}

// Appends the client library's last error on this handle to the caller's context text.
[[noreturn]] void Fail(MYSQL* handle, const std::string& what) {
  throw std::runtime_error(what + ": " + mysql_error(handle));
}

// The server that the environment variables `prefix`HOST, PORT, USER, PASSWORD and DB_DIR
// name. Each one missing is `fallback`'s value, or an error when there is no fallback.
ServerAddress AddressFromEnv(const std::string& prefix, const ServerAddress* fallback) {
  // An environment variable that is set always wins. Otherwise the fallback server's field is
  // used, or, with no fallback, RequiredEnv throws. For example, QUENDREL_STORE_HOST unset gives
  // TestServer()'s host.
  const auto value = [&](const char* key, const std::string& fallback_value) {
    const std::string name = prefix + key;
    if (const char* set = std::getenv(name.c_str())) return std::string(set);
    return fallback != nullptr ? fallback_value : RequiredEnv(name.c_str());
  };
  // With no fallback, base only supplies unused default arguments, since every missing variable
  // throws.
  const ServerAddress none;
  const ServerAddress& base = fallback != nullptr ? *fallback : none;
  ServerAddress address;
  address.host = value("HOST", base.host);
  // std::stoul throws when PORT does not start with a number.
  address.port = static_cast<unsigned int>(std::stoul(value("PORT", std::to_string(base.port))));
  address.user = value("USER", base.user);
  address.password = value("PASSWORD", base.password);
  address.directory = value("DB_DIR", base.directory);
  return address;
}

void Connect(MYSQL* handle, const ServerAddress& server, const std::string& database) {
  // The character set is chosen before connecting so the session uses utf8mb4.
  mysql_options(handle, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  // An empty database name passes null, so no default database is selected.
  // CLIENT_MULTI_STATEMENTS lets Exec send several ';'-separated statements in one query.
  if (mysql_real_connect(handle, server.host.c_str(), server.user.c_str(), server.password.c_str(),
                         database.empty() ? nullptr : database.c_str(), server.port, nullptr,
                         CLIENT_MULTI_STATEMENTS) == nullptr) {
    Fail(handle, "cannot connect to the test server");
  }
}

}  // namespace

const ServerAddress& TestServer() {
  // Read once on first use; if reading throws, the static stays uninitialised and the next call
  // tries again.
  static const ServerAddress server = AddressFromEnv("QUENDREL_TEST_", nullptr);
  return server;
}

const ServerAddress& StoreServer() {
  static const ServerAddress server = AddressFromEnv("QUENDREL_STORE_", &TestServer());
  return server;
}

bool StoreOnItsOwnServer() {
  // Host and port together decide whether the store shares the test server; user and password do
  // not.
  return StoreServer().host != TestServer().host || StoreServer().port != TestServer().port;
}

const ServerAddress& ServerOf(const std::string& database) {
  return database == kStoreDatabase ? StoreServer() : TestServer();
}

AdminConnection::AdminConnection() : AdminConnection(TestServer(), std::string()) {}

AdminConnection::AdminConnection(const std::string& database)
    : AdminConnection(ServerOf(database), database) {}

// mysql_close is the handle's deleter, so when Connect throws, the already-built member closes the
// handle.
AdminConnection::AdminConnection(const ServerAddress& server, const std::string& database)
    : handle_(mysql_init(nullptr), mysql_close) {
  if (!handle_) throw std::runtime_error("mysql_init failed");
  Connect(handle_.get(), server, database);
}

void AdminConnection::Exec(const std::string& sql) {
  if (mysql_real_query(handle_.get(), sql.data(), static_cast<unsigned long>(sql.size())) != 0)
    Fail(handle_.get(), sql);
  // Walks every result set of a multi-statement query. A statement without results gives a null
  // result, and mysql_errno tells that apart from an error.
  do {
    if (MYSQL_RES* result = mysql_store_result(handle_.get())) mysql_free_result(result);
    if (mysql_errno(handle_.get()) != 0) Fail(handle_.get(), sql);
  } while (mysql_next_result(handle_.get()) == 0);
  // mysql_next_result returns nonzero both when no result is left and on error, so the error
  // number is checked once more after the loop.
  if (mysql_errno(handle_.get()) != 0) Fail(handle_.get(), sql);
}

std::vector<std::vector<std::string>> AdminConnection::Rows(const std::string& sql) {
  if (mysql_real_query(handle_.get(), sql.data(), static_cast<unsigned long>(sql.size())) != 0)
    Fail(handle_.get(), sql);
  // Only the first result set is read. A statement that returns no rows gives a null result and an
  // empty vector.
  std::unique_ptr<MYSQL_RES, void (*)(MYSQL_RES*)> result(mysql_store_result(handle_.get()),
                                                          mysql_free_result);
  std::vector<std::vector<std::string>> rows;
  if (!result) return rows;
  const unsigned int columns = mysql_num_fields(result.get());
  while (MYSQL_ROW row = mysql_fetch_row(result.get())) {
    // Lengths are used so values holding null bytes keep their full length.
    const unsigned long* lengths = mysql_fetch_lengths(result.get());
    std::vector<std::string> values;
    for (unsigned int i = 0; i < columns; ++i) {
      values.push_back(row[i] == nullptr ? std::string("<NULL>") : std::string(row[i], lengths[i]));
    }
    rows.push_back(std::move(values));
  }
  return rows;
}

std::string AdminConnection::Value(const std::string& sql) {
  const auto rows = Rows(sql);
  // No row gives empty text, and then Count throws in std::stoll.
  if (rows.empty() || rows.front().empty()) return std::string();
  return rows.front().front();
}

void AdminConnection::ExecFile(const std::string& path) {
  std::ifstream file(path);
  if (!file) throw std::runtime_error("cannot read " + path);
  std::stringstream text;
  text << file.rdbuf();
  Exec(text.str());
}

void RecreateDatabase(const std::string& name, const std::vector<std::string>& schema_files) {
  // Connects without a database, since the one to be dropped may not exist yet.
  AdminConnection admin(ServerOf(name), "");
  admin.Exec("DROP DATABASE IF EXISTS `" + name + "`");
  admin.Exec("CREATE DATABASE `" + name + "` CHARACTER SET utf8mb4");
  if (schema_files.empty()) return;
  // A second connection selects the new database, so schema files need not name it. Files run in
  // the order given.
  AdminConnection in_database(name);
  for (const auto& file : schema_files) in_database.ExecFile(SourcePath("tests/sql/" + file));
}

void DropDatabase(const std::string& name) {
  AdminConnection admin(ServerOf(name), "");
  admin.Exec("DROP DATABASE IF EXISTS `" + name + "`");
}

std::string SourcePath(const std::string& relative) {
  // QUENDREL_SOURCE_DIR must be defined when this file is compiled.
  return std::string(QUENDREL_SOURCE_DIR) + "/" + relative;
}

}  // namespace quendrel::testing
