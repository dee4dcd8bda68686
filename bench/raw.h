// Bare Connector/C connections for the benchmark: the administration connection that
// creates and fills the databases, and the connections of the floor loops, which send
// prebuilt SQL texts with nothing in between.
#pragma once

#include <mysql.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quendrel::bench {

struct Server {
  std::string host = "127.0.0.1";
  unsigned int port = 23063;
  std::string user = "root";
  std::string password;
};

class BenchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using RawRow = std::vector<std::optional<std::string>>;

// One session, opened with the options the service's own connections use (utf8mb4,
// time-outs, no reconnect, rows matched rather than rows changed).
class RawConnection {
 public:
  RawConnection(const Server& server, std::string database, bool multi_statements = false);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  void Connect();
  void Close() noexcept;
  bool Connected() const { return handle_ != nullptr; }
  MYSQL* handle() { return handle_; }
  const std::string& database() const { return database_; }

  // Any statement; results are read and dropped. Scripts of several statements need a
  // connection opened with multi_statements.
  void Exec(std::string_view sql);
  // The rows of a query; `names` receives its column names when given.
  std::vector<RawRow> Rows(std::string_view sql, std::vector<std::string>* names = nullptr);
  std::string Value(std::string_view sql);  // first column of the first row, "" when none
  std::uint64_t Count(std::string_view sql) { return std::stoull(Value(sql)); }

  std::string Quote(std::string_view value);  // a single-quoted, escaped literal

 private:
  [[noreturn]] void Fail(std::string_view sql);

  Server server_;
  std::string database_;
  bool multi_statements_;
  MYSQL* handle_ = nullptr;
};

// The floor's whole work per statement: send the text, read the result into the client
// buffer (a SELECT) or the row count (anything else), drop it. Returns the rows matched.
inline std::uint64_t Send(MYSQL* handle, const std::string& sql) {
  if (mysql_real_query(handle, sql.data(), sql.size()) != 0) {
    throw BenchError(std::string("floor statement failed: ") + mysql_error(handle) + ": " +
                     sql.substr(0, 200));
  }
  if (MYSQL_RES* result = mysql_store_result(handle)) {
    mysql_free_result(result);
    return 0;
  }
  if (mysql_field_count(handle) != 0) {
    throw BenchError(std::string("floor result failed: ") + mysql_error(handle));
  }
  return mysql_affected_rows(handle);
}

// A write that must match exactly one row, as the service's post requires.
inline void SendOne(MYSQL* handle, const std::string& sql) {
  if (Send(handle, sql) != 1) throw BenchError("floor write matched no single row: " + sql);
}

}  // namespace quendrel::bench
