// Access to the throwaway servers the test scripts start: the MariaDB server of
// scripts/test-db.sh, which holds every test database, and, when the QUENDREL_STORE_*
// environment names one (scripts/mysql-db.sh), a server of its own for the store database.
// Tests never skip: a missing server fails them.
#pragma once

#include <mysql.h>

#include <memory>
#include <string>
#include <vector>

namespace quendrel::testing {

inline constexpr const char* kErpDatabase = "quendrel_erp";
inline constexpr const char* kStoreDatabase = "quendrel_loja";
inline constexpr const char* kPhotoDatabase = "fotos";
// The opening of a table's name qualified with its database: kErp + "produto".
inline const std::string kErp = std::string("`") + kErpDatabase + "`.";
inline const std::string kStore = std::string("`") + kStoreDatabase + "`.";
inline const std::string kPhotos = std::string("`") + kPhotoDatabase + "`.";

struct ServerAddress {
  std::string host;
  unsigned int port = 0;
  std::string user;
  std::string password;
  // The directory of the server's files (its TLS CA is tls/ca.pem there).
  std::string directory;
};

// The server named by the QUENDREL_TEST_* environment; throws when it is not set. It holds
// the ERP and photo databases, and the store's unless StoreServer() is another.
const ServerAddress& TestServer();
// The server of the store database: the one QUENDREL_STORE_* names, else TestServer().
const ServerAddress& StoreServer();
// True when the store has a server of its own; queries then cannot join its tables with
// the ERP's.
bool StoreOnItsOwnServer();
// The server that holds `database`.
const ServerAddress& ServerOf(const std::string& database);

// A raw administrative connection, independent of the code under test, used by
// fixtures to create databases, load schemas and inspect what the code wrote.
class AdminConnection {
 public:
  // To TestServer(), with no database selected.
  AdminConnection();
  // To the server that holds `database`, with it selected.
  explicit AdminConnection(const std::string& database);
  AdminConnection(const ServerAddress& server, const std::string& database);

  // Runs one or more statements separated by ';' and discards their results.
  void Exec(const std::string& sql);
  // Runs a query and returns its rows; NULL comes back as "<NULL>".
  std::vector<std::vector<std::string>> Rows(const std::string& sql);
  // First column of the first row, "<NULL>" for NULL, "" when there is no row.
  std::string Value(const std::string& sql);
  long long Count(const std::string& sql) { return std::stoll(Value(sql)); }
  void ExecFile(const std::string& path);

 private:
  std::unique_ptr<MYSQL, void (*)(MYSQL*)> handle_;
};

// One admin connection to each server: `internal` to TestServer() (ERP and photos),
// `store` to StoreServer(). Both name databases in their statements.
struct AdminConnections {
  AdminConnections() : store(StoreServer(), "") {}
  // The connection to the server that holds `database`.
  AdminConnection& Of(const std::string& database) {
    return database == kStoreDatabase ? store : internal;
  }
  AdminConnection internal;
  AdminConnection store;
};

// Drops and recreates a database on its server, optionally loading schema files from
// tests/sql.
void RecreateDatabase(const std::string& name, const std::vector<std::string>& schema_files = {});
void DropDatabase(const std::string& name);

// Path of a file below the source tree.
std::string SourcePath(const std::string& relative);

}  // namespace quendrel::testing
