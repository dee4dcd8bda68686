// A client connection to one MariaDB/MySQL database.
//
// Threads: a Connection, and every Query bound to it, may be used by one thread at a
// time. Nothing here locks.
//
// The wire character set is utf8mb4, every statement commits by itself (autocommit) and
// affected-row counts are rows matched, not rows changed. Automatic reconnection is off:
// a lost connection fails the statement with a db::Error whose connection_lost() is
// true and leaves the connection disconnected, so the next statement connects again.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/error.h"

struct st_mysql;
struct st_mysql_res;
struct st_mysql_rows;

namespace quendrel::db {

class Query;

struct ConnectionSettings {
  std::string host;  // empty: the client library's default (local server)
  unsigned int port = 3306;
  std::string database;
  std::string user;
  std::string password;
  // Seconds; 0 would mean wait forever, which a service must never do. The read and
  // write limits leave room for the largest catalogue query on a slow link.
  unsigned int connect_timeout = 30;
  unsigned int read_timeout = 600;
  unsigned int write_timeout = 600;
  // TLS to the server. Off by default.
  bool tls = false;
  std::string tls_ca;  // CA file used to verify the server
  bool tls_verify_server = false;
  // Lets one round trip carry several statements (ExecuteBatch). Off unless a caller
  // batches, so that no other text can ever run as more than one statement.
  bool multi_statements = false;
};

// What Post needs to know of a table, read once per table per connection session.
struct TableColumn {
  std::string name;
  bool primary_key = false;
  bool has_default = false;  // a declared default other than NULL
  bool auto_increment = false;
};
struct TableInfo {
  std::vector<TableColumn> columns;
  // Any letter case. `hint` is where the column probably is (a "select *" lists the
  // table's columns in table order); it is checked first.
  const TableColumn* Find(std::string_view name,
                          std::size_t hint = static_cast<std::size_t>(-1)) const;
  std::vector<std::string> PrimaryKey() const;
};

struct MysqlDeleter {
  void operator()(st_mysql* handle) const noexcept;
};
struct ResultDeleter {
  void operator()(st_mysql_res* result) const noexcept;
};
using ResultPtr = std::unique_ptr<st_mysql_res, ResultDeleter>;

class Connection {
 public:
  Connection() = default;
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // New settings take effect at the next Connect.
  ConnectionSettings& settings() { return settings_; }
  const ConnectionSettings& settings() const { return settings_; }

  // Does nothing when already connected.
  void Connect();
  // Closes every query bound to this connection (dropping a row being edited or
  // added) and the session. Does nothing when not connected.
  void Disconnect() noexcept;
  bool Connected() const { return handle_ != nullptr; }

  // The value as the body of a single-quoted SQL literal, escaped by the server
  // session's own rules. Connects first when needed.
  std::string Escape(std::string_view value);
  // The value as a complete single-quoted SQL literal.
  std::string Quote(std::string_view value);

  // One round trip that does nothing but ask the server whether it is there.
  void Ping();

  // What the session talks to, for an operator to read.
  struct Description {
    std::string product;  // "MySQL" or "MariaDB"
    std::string version;  // the server's version, without the product's name
    // The sign-in plugin of our user, as the server names it; empty, with the server's
    // reason in `sign_in_unknown`, when the server will not say.
    std::string sign_in_plugin;
    std::string sign_in_unknown;
    std::string tls_version;  // empty: the session is not encrypted
    std::string tls_cipher;
  };
  // Connects first when needed; one round trip (the user's sign-in plugin).
  Description Describe();
  // Has the server prepare the statement, then forgets it: the server resolves its tables
  // and columns and checks the user's privileges, and nothing runs. One round trip; throws
  // what the server said.
  void CheckStatement(std::string_view sql);
  // Runs a statement that returns no rows; the result is the number of rows matched.
  std::uint64_t Execute(std::string_view sql);
  // Runs a statement and buffers its whole result; null when it returned no result set.
  ResultPtr Select(std::string_view sql);
  // Sends a statement that returns rows and returns at once, so that other work overlaps
  // its round trip; TakeResult waits for its result and buffers it. A statement sent on
  // the session before that, or the session's end, drops the result. The answer is the
  // ticket that tells whether that result still waits.
  std::uint64_t SendAhead(std::string_view sql);
  bool ResultAheadWaits(std::uint64_t ticket) const {
    return result_ahead_ && ticket == ahead_tickets_;
  }
  ResultPtr TakeResult();

  // What a batch of statements did: the rows matched by each statement that took effect,
  // from the first on, and why the next one failed, if one did.
  struct BatchResult {
    std::vector<std::uint64_t> matched;
    std::optional<Error> error;
  };
  // Runs the statements in order in as few round trips as the server's packet limit
  // allows. The first that fails ends the run: the server runs none after it, and none is
  // sent after it. Several statements run in one transaction, committed at the end or,
  // after a failed one, up to it: those before it then took effect as if each had
  // committed by itself (one more round trip). When the failure takes the transaction
  // with it (a lost connection, a deadlock), `matched` is empty: none is known to have
  // taken effect, though after a lost connection the server may have committed them
  // all. One statement commits by itself. Several need settings().multi_statements.
  BatchResult ExecuteBatch(const std::vector<std::string>& statements);
  // The largest statement text the server takes (its max_allowed_packet), read once per
  // session.
  std::size_t MaxStatementBytes();
  // The key generated by the last insert.
  std::uint64_t LastInsertId() const;

  // Kept across sessions of the same server: a table's shape rarely changes, and reading
  // it again in every cycle costs a round trip. Forget drops what a statement proved stale.
  const TableInfo& Table(const std::string& database, const std::string& table);
  void ForgetTable(const std::string& database, const std::string& table);
  // Every kept shape: the next post of each table reads its shape again.
  void ForgetTables();

  // Statements sent since this object was created (counted, for benchmarks and tests).
  std::uint64_t statements_sent() const { return statements_sent_; }

 private:
  friend class Query;
  void Attach(Query* query);
  void Detach(Query* query) noexcept;
  // Whether Send waits for the server's answer or leaves it for TakeResult.
  enum class Answer { kWait, kLater };
  void Send(std::string_view sql, Answer answer = Answer::kWait);
  // Appends the escaped value to `out`; AppendQuoted appends it as Quote gives it.
  void AppendEscaped(std::string& out, std::string_view value);
  void AppendQuoted(std::string& out, std::string_view value);
  // Counts the times kept shapes were dropped: what a query worked out from a shape holds
  // while this stays the same.
  std::uint64_t ShapesVersion() const { return shapes_version_; }
  [[noreturn]] void Fail();
  // The last error of the session as an exception; drops the session when it is gone.
  Error LastError();
  // An error the server or the client library reported, with the same consequences.
  Error ErrorOf(unsigned int code, const char* message);
  // Runs one multi-statement text and adds the rows matched by each statement to
  // `result`; throws the error of the statement that failed.
  // Sends the statements in as few packets as fit the server's limit; adds the rows each
  // matched to `matched`, and throws at the first that fails.
  void RunInPackets(const std::vector<std::string_view>& statements,
                    std::vector<std::uint64_t>& matched);
  // Reads and drops the result of a statement sent ahead, if one is on its way.
  void DropResultAhead();
  // One packet of `count` statements joined by ';'.
  void SendMany(std::string_view text, std::size_t count, std::vector<std::uint64_t>& matched);

  ConnectionSettings settings_;
  std::unique_ptr<st_mysql, MysqlDeleter> handle_;
  std::vector<Query*> queries_;
  std::map<std::string, TableInfo> tables_;
  // The server the table shapes were read from.
  std::string tables_server_;
  std::uint64_t shapes_version_ = 0;
  std::size_t max_statement_bytes_ = 0;  // 0: not read in this session
  std::uint64_t statements_sent_ = 0;
  bool result_ahead_ = false;        // a statement sent ahead, its result not taken yet
  std::uint64_t ahead_tickets_ = 0;  // statements sent ahead so far
};

}  // namespace quendrel::db
