#include "db/connection.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>

#include "db/names.h"
#include "db/query.h"
#include "db/sign_in.h"

namespace quendrel::db {
namespace {

// Errors after which the session is gone and must be opened again.
bool BreaksConnection(unsigned int code) {
  switch (code) {
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_CONN_HOST_ERROR:
    case CR_CONNECTION_ERROR:
    case CR_UNKNOWN_HOST:
    case CR_SERVER_LOST_EXTENDED:
    case CR_COMMANDS_OUT_OF_SYNC:
      return true;
    default:
      return false;
  }
}

// The library's escape function, for a character set in which no byte of a multibyte
// character is an ASCII byte (UTF-8): with backslashes, or by doubling single quotes when
// the session has NO_BACKSLASH_ESCAPES. The library checks every multibyte character
// first, which costs tens of instructions per byte (over two million for a 50 KB photo).
// The one difference: the library also puts a backslash before the lead byte of an
// invalid UTF-8 sequence, which the server drops again, so the server reads the same
// bytes.
constexpr std::array<char, 256> kBackslashEscapes = [] {
  std::array<char, 256> escapes{};  // 0: the byte stands for itself
  escapes['\0'] = '0';
  escapes['\n'] = 'n';
  escapes['\r'] = 'r';
  escapes['\\'] = '\\';
  escapes['\''] = '\'';
  escapes['"'] = '"';
  escapes['\032'] = 'Z';
  return escapes;
}();

// Writes one byte, escaped or not, without a branch, which random bytes (a photo's) would
// mispredict; `out` has room for two. Returns the end of what it wrote.
char* WriteBackslashEscaped(char* out, char byte) {
  const char escaped = kBackslashEscapes[static_cast<unsigned char>(byte)];
  out[0] = escaped != 0 ? '\\' : byte;
  out[1] = escaped;
  return out + (escaped != 0 ? 2 : 1);
}

// Writes the bytes from `in` to `stop` with backslash escapes from `out` on, which has room
// for twice as many; returns the end of what it wrote. Eight bytes at a time go whole while
// none of them is escaped.
char* WriteBackslashEscaped(char* out, const char* in, const char* const stop) {
  const auto escape = [](char c) { return kBackslashEscapes[static_cast<unsigned char>(c)]; };
  while (stop - in >= 8) {
    if ((escape(in[0]) | escape(in[1]) | escape(in[2]) | escape(in[3]) | escape(in[4]) |
         escape(in[5]) | escape(in[6]) | escape(in[7])) == 0) {
      std::memcpy(out, in, 8);
      out += 8;
      in += 8;
      continue;
    }
    for (const char* const block_end = in + 8; in != block_end; ++in) {
      out = WriteBackslashEscaped(out, *in);
    }
  }
  for (; in != stop; ++in) out = WriteBackslashEscaped(out, *in);
  return out;
}

// Appends `value` with backslash escapes, a few kilobytes at a time through a buffer on the
// stack: a photo's bytes need an escape every 37 bytes or so, and appending the runs between
// them one by one cost half as much again; the string's own append grows it as needed.
void AppendBackslashEscaped(std::string& out, std::string_view value) {
  constexpr std::size_t kChunk = 4096;
  char escaped[2 * kChunk];
  for (std::size_t at = 0; at < value.size(); at += kChunk) {
    const std::size_t take = std::min(kChunk, value.size() - at);
    const char* const written =
        WriteBackslashEscaped(escaped, value.data() + at, value.data() + at + take);
    out.append(escaped, static_cast<std::size_t>(written - escaped));
  }
}

void EscapeUtf8(std::string& escaped, std::string_view value, bool doubling_quotes) {
  if (!doubling_quotes) {
    AppendBackslashEscaped(escaped, value);
    return;
  }
  const char* copied = value.data();
  const char* const end = value.data() + value.size();
  while (const void* quote = std::memchr(copied, '\'', static_cast<std::size_t>(end - copied))) {
    const char* next = static_cast<const char*>(quote) + 1;
    escaped.append(copied, static_cast<std::size_t>(next - copied));
    escaped += '\'';
    copied = next;
  }
  escaped.append(copied, static_cast<std::size_t>(end - copied));
}

// Errors that show a table's shape has changed since it was read.
bool ProvesShapeStale(unsigned int code) {
  return code == ER_BAD_FIELD_ERROR || code == ER_NO_SUCH_TABLE || code == ER_NO_DEFAULT_FOR_FIELD;
}

// Room for the packet header and the command byte below the server's packet limit.
constexpr std::size_t kPacketOverhead = 1024;
// ER_SP_DOES_NOT_EXIST, for a savepoint as for a stored routine.
constexpr unsigned int kNoSuchSavepoint = 1305;

void SetOption(MYSQL* handle, mysql_option option, const void* value) {
  if (mysql_options(handle, option, value) != 0) {
    throw Error(std::string("cannot set a client option: ") + mysql_error(handle),
                mysql_errno(handle));
  }
}

}  // namespace

void MysqlDeleter::operator()(st_mysql* handle) const noexcept { mysql_close(handle); }
void ResultDeleter::operator()(st_mysql_res* result) const noexcept { mysql_free_result(result); }

const TableColumn* TableInfo::Find(std::string_view name, std::size_t hint) const {
  if (hint < columns.size() && EqualsIgnoreCase(columns[hint].name, name)) return &columns[hint];
  for (const TableColumn& column : columns) {
    if (EqualsIgnoreCase(column.name, name)) return &column;
  }
  return nullptr;
}

std::vector<std::string> TableInfo::PrimaryKey() const {
  std::vector<std::string> key;
  for (const TableColumn& column : columns) {
    if (column.primary_key) key.push_back(column.name);
  }
  return key;
}

Connection::~Connection() { Disconnect(); }

void Connection::Connect() {
  if (handle_) return;
  static std::once_flag library_initialised;
  std::call_once(library_initialised, [] { mysql_library_init(0, nullptr, nullptr); });

  std::unique_ptr<st_mysql, MysqlDeleter> handle(mysql_init(nullptr));
  if (!handle) throw Error("out of memory while creating a database connection");
  MYSQL* h = handle.get();
  SetOption(h, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  SetOption(h, MYSQL_OPT_CONNECT_TIMEOUT, &settings_.connect_timeout);
  SetOption(h, MYSQL_OPT_READ_TIMEOUT, &settings_.read_timeout);
  SetOption(h, MYSQL_OPT_WRITE_TIMEOUT, &settings_.write_timeout);
  // A silent reconnect would re-send a statement and lose session state.
  const my_bool reconnect = 0;
  SetOption(h, MYSQL_OPT_RECONNECT, &reconnect);
  if (settings_.tls) {
    const my_bool on = 1;
    SetOption(h, MYSQL_OPT_SSL_ENFORCE, &on);
    if (!settings_.tls_ca.empty()) SetOption(h, MYSQL_OPT_SSL_CA, settings_.tls_ca.c_str());
    const my_bool verify = settings_.tls_verify_server ? 1 : 0;
    SetOption(h, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
  }
  // Rows matched, not rows changed: an update that finds its row already holding the
  // new values still counts that row.
  unsigned long flags = CLIENT_FOUND_ROWS;
  if (settings_.multi_statements) flags |= CLIENT_MULTI_STATEMENTS;
  if (mysql_real_connect(h, settings_.host.empty() ? nullptr : settings_.host.c_str(),
                         settings_.user.c_str(), settings_.password.c_str(),
                         settings_.database.empty() ? nullptr : settings_.database.c_str(),
                         settings_.port, nullptr, flags) == nullptr) {
    const unsigned int code = mysql_errno(h);
    throw Error(mysql_error(h), code, BreaksConnection(code));
  }
  handle_ = std::move(handle);
  const std::string server = settings_.host + ":" + std::to_string(settings_.port);
  if (server != tables_server_) {
    ForgetTables();
    tables_server_ = server;
  }
}

void Connection::Disconnect() noexcept {
  for (Query* query : queries_) query->Close();
  handle_.reset();
  result_ahead_ = false;
  max_statement_bytes_ = 0;
}

void Connection::AppendEscaped(std::string& out, std::string_view value) {
  Connect();
  MYSQL* handle = handle_.get();
  if (std::string_view(mysql_character_set_name(handle)).rfind("utf8", 0) == 0) {
    unsigned int status = 0;
    mariadb_get_infov(handle, MARIADB_CONNECTION_SERVER_STATUS, &status);
    EscapeUtf8(out, value, (status & SERVER_STATUS_NO_BACKSLASH_ESCAPES) != 0);
    return;
  }
  std::string escaped(value.size() * 2 + 1, '\0');
  const unsigned long length = mysql_real_escape_string(handle, escaped.data(), value.data(),
                                                        static_cast<unsigned long>(value.size()));
  out.append(escaped.data(), length);
}

std::string Connection::Escape(std::string_view value) {
  std::string escaped;
  escaped.reserve(value.size() + value.size() / 8 + 8);
  AppendEscaped(escaped, value);
  return escaped;
}

void Connection::AppendQuoted(std::string& out, std::string_view value) {
  out += '\'';
  AppendEscaped(out, value);
  out += '\'';
}

// Built in one string: a large value (a photo) is not copied again to add the quotes.
std::string Connection::Quote(std::string_view value) {
  std::string quoted;
  quoted.reserve(value.size() + value.size() / 8 + 8);
  AppendQuoted(quoted, value);
  return quoted;
}

void Connection::Send(std::string_view sql, Answer answer) {
  Connect();
  DropResultAhead();
  ++statements_sent_;
  const auto send = answer == Answer::kWait ? mysql_real_query : mysql_send_query;
  if (send(handle_.get(), sql.data(), static_cast<unsigned long>(sql.size())) != 0) Fail();
}

void Connection::Fail() { throw LastError(); }

Error Connection::LastError() {
  return ErrorOf(mysql_errno(handle_.get()), mysql_error(handle_.get()));
}

Error Connection::ErrorOf(unsigned int code, const char* message) {
  Error error(message, code, BreaksConnection(code));
  if (error.connection_lost()) {
    // The session is gone; the next statement opens a new one. Buffered results of the
    // queries stay readable.
    handle_.reset();
    result_ahead_ = false;
    max_statement_bytes_ = 0;
  }
  if (ProvesShapeStale(code)) ForgetTables();
  return error;
}

namespace {
struct StatementDeleter {
  // Closing sends a packet the server does not answer.
  void operator()(MYSQL_STMT* statement) const noexcept { mysql_stmt_close(statement); }
};
}  // namespace

void Connection::CheckStatement(std::string_view sql) {
  Connect();
  DropResultAhead();
  std::unique_ptr<MYSQL_STMT, StatementDeleter> statement(mysql_stmt_init(handle_.get()));
  if (!statement) throw Error("out of memory while preparing a statement");
  ++statements_sent_;
  if (mysql_stmt_prepare(statement.get(), sql.data(), static_cast<unsigned long>(sql.size())) !=
      0) {
    const unsigned int code = mysql_stmt_errno(statement.get());
    const std::string message = mysql_stmt_error(statement.get());
    statement.reset();  // before a lost session is closed
    throw ErrorOf(code, message.c_str());
  }
}

void Connection::Ping() {
  Connect();
  if (mysql_ping(handle_.get()) != 0) Fail();
}

Connection::Description Connection::Describe() {
  Connect();
  MYSQL* handle = handle_.get();
  Description description;
  const std::string version = mysql_get_server_info(handle);
  const std::size_t mariadb = version.find("-MariaDB");
  description.product = mariadb == std::string::npos ? "MySQL" : "MariaDB";
  description.version = version.substr(0, mariadb);
  const char* tls_version = nullptr;
  const char* cipher = nullptr;
  mariadb_get_infov(handle, MARIADB_CONNECTION_TLS_VERSION, &tls_version);
  mariadb_get_infov(handle, MARIADB_CONNECTION_SSL_CIPHER, &cipher);
  if (cipher != nullptr && *cipher != '\0') {
    description.tls_version = tls_version != nullptr ? tls_version : "TLS";
    description.tls_cipher = cipher;
  }
  // The client library does not tell which plugin signed in; the server tells every user
  // its own account, whatever its privileges.
  try {
    ResultPtr result = Select("SHOW CREATE USER CURRENT_USER()");
    MYSQL_ROW row = result ? mysql_fetch_row(result.get()) : nullptr;
    if (row != nullptr && row[0] != nullptr) description.sign_in_plugin = SignInPluginOf(row[0]);
    if (description.sign_in_plugin.empty()) description.sign_in_unknown = "the server named none";
  } catch (const Error& error) {
    if (error.connection_lost()) throw;
    description.sign_in_unknown = error.what();
  }
  return description;
}

std::uint64_t Connection::Execute(std::string_view sql) {
  Send(sql);
  ResultPtr result(mysql_store_result(handle_.get()));
  if (!result && mysql_field_count(handle_.get()) != 0) Fail();
  return mysql_affected_rows(handle_.get());
}

void Connection::DropResultAhead() {
  if (!result_ahead_) return;
  try {
    TakeResult();
  } catch (const Error&) {
    Connect();  // its failure is its own, not the next statement's
  }
}

std::uint64_t Connection::SendAhead(std::string_view sql) {
  Send(sql, Answer::kLater);
  result_ahead_ = true;
  return ++ahead_tickets_;
}

ResultPtr Connection::TakeResult() {
  if (!result_ahead_) throw Error("no statement was sent ahead for its result");
  result_ahead_ = false;
  MYSQL* handle = handle_.get();
  if (mysql_read_query_result(handle) != 0) Fail();
  ResultPtr result(mysql_store_result(handle));
  if (!result && mysql_field_count(handle) != 0) Fail();
  return result;
}

ResultPtr Connection::Select(std::string_view sql) {
  Send(sql);
  ResultPtr result(mysql_store_result(handle_.get()));
  if (!result && mysql_field_count(handle_.get()) != 0) Fail();
  return result;
}

Connection::BatchResult Connection::ExecuteBatch(const std::vector<std::string>& statements) {
  BatchResult result;
  if (statements.empty()) return result;
  if (statements.size() == 1) {
    try {
      result.matched.push_back(Execute(statements.front()));
    } catch (const Error& error) {
      result.error = error;
    }
    return result;
  }
  // One transaction for the lot: a commit of its own costs the server more than a
  // statement of the batch. The savepoint tells, after a failed statement, whether the
  // failure took the whole transaction with it (a deadlock does) or only the statement.
  std::vector<std::string_view> texts = {"START TRANSACTION", "SAVEPOINT quendrel_batch"};
  constexpr std::size_t kOpening = 2;
  for (const std::string& statement : statements) texts.push_back(statement);
  texts.push_back("COMMIT");
  if (!settings_.multi_statements) {
    result.error = Error("several statements in one round trip need a connection set up for them");
    return result;
  }
  std::vector<std::uint64_t> matched;
  try {
    RunInPackets(texts, matched);
  } catch (const Error& error) {
    result.error = error;
  }
  const bool failed_in_batch = result.error && !result.error->connection_lost() &&
                               matched.size() >= kOpening && matched.size() < texts.size() - 1;
  if (failed_in_batch) {
    // The statements before the failed one stand, as if each had committed by itself.
    std::vector<std::uint64_t> closing;
    try {
      SendMany("RELEASE SAVEPOINT quendrel_batch;COMMIT", 2, closing);
      result.matched.assign(matched.begin() + kOpening, matched.end());
    } catch (const Error& error) {
      // Rolled back with the failed statement: none took effect, and that statement's
      // own error says why. Otherwise the commit's error does.
      if (error.code() != kNoSuchSavepoint) result.error = error;
    }
  } else if (!result.error) {
    result.matched.assign(matched.begin() + kOpening, matched.end() - 1);
  } else if (!result.error->connection_lost()) {
    // Failed before the batch's first statement or at its commit: nothing stands, and the
    // session must not stay inside a transaction.
    try {
      Execute("ROLLBACK");
    } catch (const Error&) {
    }
  }
  return result;
}

void Connection::RunInPackets(const std::vector<std::string_view>& statements,
                              std::vector<std::uint64_t>& matched) {
  const std::size_t limit = MaxStatementBytes();
  std::size_t next = 0;
  while (next < statements.size()) {
    // As many statements as fit in one packet, and at least one.
    std::size_t end = next + 1;
    std::size_t size = statements[next].size();
    while (end < statements.size() && size + 1 + statements[end].size() <= limit) {
      size += 1 + statements[end].size();
      ++end;
    }
    std::string text;
    text.reserve(size);
    for (std::size_t i = next; i < end; ++i) {
      if (i > next) text += ';';
      text += statements[i];
    }
    SendMany(text, end - next, matched);
    next = end;
  }
}

void Connection::SendMany(std::string_view text, std::size_t count,
                          std::vector<std::uint64_t>& matched) {
  Send(text);
  MYSQL* handle = handle_.get();
  const std::size_t before = matched.size();
  for (;;) {
    ResultPtr rows(mysql_store_result(handle));
    if (!rows && mysql_field_count(handle) != 0) Fail();
    matched.push_back(mysql_affected_rows(handle));
    if (!mysql_more_results(handle)) break;
    if (mysql_next_result(handle) > 0) Fail();
  }
  if (matched.size() - before != count) {
    throw Error("the server ran " + std::to_string(matched.size() - before) +
                " statements of a batch of " + std::to_string(count));
  }
}

std::size_t Connection::MaxStatementBytes() {
  Connect();
  if (max_statement_bytes_ == 0) {
    ResultPtr result = Select("SELECT @@max_allowed_packet");
    MYSQL_ROW row = result ? mysql_fetch_row(result.get()) : nullptr;
    const std::size_t packet = row != nullptr && row[0] != nullptr ? std::stoull(row[0]) : 0;
    if (packet <= kPacketOverhead) throw Error("the server reported no usable max_allowed_packet");
    max_statement_bytes_ = packet - kPacketOverhead;
  }
  return max_statement_bytes_;
}

void Connection::ForgetTable(const std::string& database, const std::string& table) {
  tables_.erase(database + "." + table);
  ++shapes_version_;
}

void Connection::ForgetTables() {
  tables_.clear();
  ++shapes_version_;
}

std::uint64_t Connection::LastInsertId() const {
  return handle_ ? mysql_insert_id(handle_.get()) : 0;
}

const TableInfo& Connection::Table(const std::string& database, const std::string& table) {
  const std::string key = database + "." + table;
  if (auto found = tables_.find(key); found != tables_.end()) return found->second;

  ResultPtr result = Select(
      "SELECT COLUMN_NAME, COLUMN_DEFAULT, COLUMN_KEY, EXTRA FROM information_schema.COLUMNS "
      "WHERE TABLE_SCHEMA = " +
      Quote(database) + " AND TABLE_NAME = " + Quote(table) + " ORDER BY ORDINAL_POSITION");
  TableInfo info;
  while (MYSQL_ROW row = mysql_fetch_row(result.get())) {
    TableColumn column;
    column.name = row[0] ? row[0] : "";
    // The server reports a column without a declared default as NULL or the text NULL.
    column.has_default = row[1] != nullptr && std::string_view(row[1]) != "NULL";
    column.primary_key = row[2] != nullptr && std::string_view(row[2]) == "PRI";
    column.auto_increment = row[3] != nullptr && std::string_view(row[3]).find("auto_increment") !=
                                                     std::string_view::npos;
    info.columns.push_back(std::move(column));
  }
  if (info.columns.empty()) throw Error("Table '" + key + "' not found");
  return tables_.emplace(key, std::move(info)).first->second;
}

void Connection::Attach(Query* query) { queries_.push_back(query); }

void Connection::Detach(Query* query) noexcept {
  queries_.erase(std::remove(queries_.begin(), queries_.end(), query), queries_.end());
}

}  // namespace quendrel::db
