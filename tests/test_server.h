// Access to the throwaway MariaDB server that scripts/test-db.sh starts.
// Tests never skip: a missing server fails them.
#pragma once

#include <mysql.h>

#include <memory>
#include <string>
#include <vector>

namespace quendrel::testing {

struct ServerAddress {
  std::string host;
  unsigned int port = 0;
  std::string user;
  std::string password;
};

// The server named by the QUENDREL_TEST_* environment; throws when it is not set.
const ServerAddress& TestServer();

// A raw administrative connection, independent of the code under test, used by
// fixtures to create databases, load schemas and inspect what the code wrote.
class AdminConnection {
 public:
  AdminConnection();
  explicit AdminConnection(const std::string& database);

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

// Drops and recreates a database, optionally loading schema files from tests/sql.
void RecreateDatabase(const std::string& name, const std::vector<std::string>& schema_files = {});
void DropDatabase(const std::string& name);

// Path of a file below the source tree.
std::string SourcePath(const std::string& relative);

}  // namespace quendrel::testing
