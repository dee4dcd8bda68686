/*
 * Keeps one Connector/C session per object and turns each client error into a BenchError with the
 * server's message and the statement's first 300 characters. The session is opened by Connect, and
 * Exec, Rows and Quote open it again after a Close. Exec drains every result of a text, Rows
 * copies a whole buffered result into strings, and Value and Quote build on them.
 */
#include "bench/raw.h"

#include <algorithm>

namespace quendrel::bench {

RawConnection::RawConnection(const Server& server, std::string database, bool multi_statements)
    : server_(server), database_(std::move(database)), multi_statements_(multi_statements) {
  Connect();
}

RawConnection::~RawConnection() { Close(); }

void RawConnection::Connect() {
  if (handle_ != nullptr) return;
  MYSQL* handle = mysql_init(nullptr);
  if (handle == nullptr) throw BenchError("mysql_init failed");
  const unsigned int connect_timeout = 30;
  const unsigned int io_timeout = 600;
  // With reconnect off, a dropped session makes the next statement fail instead of being opened
  // again in the background.
  const my_bool reconnect = 0;
  mysql_options(handle, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  mysql_options(handle, MYSQL_OPT_CONNECT_TIMEOUT, &connect_timeout);
  mysql_options(handle, MYSQL_OPT_READ_TIMEOUT, &io_timeout);
  mysql_options(handle, MYSQL_OPT_WRITE_TIMEOUT, &io_timeout);
  mysql_options(handle, MYSQL_OPT_RECONNECT, &reconnect);
  // Found rows makes an UPDATE that leaves a value unchanged still report 1, which SendOne
  // requires of the floor's writes.
  const unsigned long flags = CLIENT_FOUND_ROWS | (multi_statements_ ? CLIENT_MULTI_STATEMENTS : 0);
  if (mysql_real_connect(handle, server_.host.c_str(), server_.user.c_str(),
                         server_.password.c_str(), database_.empty() ? nullptr : database_.c_str(),
                         server_.port, nullptr, flags) == nullptr) {
    // The message is copied out before mysql_close frees the handle it belongs to.
    const std::string message = mysql_error(handle);
    mysql_close(handle);
    throw BenchError("cannot connect to " + server_.host + ":" + std::to_string(server_.port) +
                     ": " + message);
  }
  handle_ = handle;
}

void RawConnection::Close() noexcept {
  if (handle_ != nullptr) mysql_close(handle_);
  handle_ = nullptr;
}

void RawConnection::Fail(std::string_view sql) {
  throw BenchError(std::string(mysql_error(handle_)) + ": " +
                   std::string(sql.substr(0, std::min<std::size_t>(sql.size(), 300))));
}

void RawConnection::Exec(std::string_view sql) {
  Connect();
  if (mysql_real_query(handle_, sql.data(), sql.size()) != 0) Fail(sql);
  // A failing later statement of a script shows only in mysql_errno after the previous result, and
  // mysql_next_result gives 0 while results remain.
  do {
    if (MYSQL_RES* result = mysql_store_result(handle_)) mysql_free_result(result);
    if (mysql_errno(handle_) != 0) Fail(sql);
  } while (mysql_next_result(handle_) == 0);
  if (mysql_errno(handle_) != 0) Fail(sql);
}

std::vector<RawRow> RawConnection::Rows(std::string_view sql, std::vector<std::string>* names) {
  Connect();
  if (mysql_real_query(handle_, sql.data(), sql.size()) != 0) Fail(sql);
  MYSQL_RES* result = mysql_store_result(handle_);
  std::vector<RawRow> rows;
  if (result == nullptr) {
    // No result with no fields is a statement without rows, which gives an empty vector; no result
    // where fields were due is a failure to read it.
    if (mysql_field_count(handle_) != 0) Fail(sql);
    return rows;
  }
  const unsigned int columns = mysql_num_fields(result);
  if (names != nullptr) {
    const MYSQL_FIELD* fields = mysql_fetch_fields(result);
    names->clear();
    for (unsigned int i = 0; i < columns; ++i) names->emplace_back(fields[i].name);
  }
  rows.reserve(mysql_num_rows(result));
  while (MYSQL_ROW row = mysql_fetch_row(result)) {
    const unsigned long* lengths = mysql_fetch_lengths(result);
    RawRow values(columns);
    for (unsigned int i = 0; i < columns; ++i) {
      // Copying with the length keeps zero bytes inside binary values; a null pointer is SQL NULL
      // and leaves the optional empty.
      if (row[i] != nullptr) values[i] = std::string(row[i], lengths[i]);
    }
    rows.push_back(std::move(values));
  }
  mysql_free_result(result);
  return rows;
}

std::string RawConnection::Value(std::string_view sql) {
  const std::vector<RawRow> rows = Rows(sql);
  if (rows.empty() || rows.front().empty() || !rows.front().front()) return std::string();
  return *rows.front().front();
}

std::string RawConnection::Quote(std::string_view value) {
  Connect();
  // Escaping at most doubles each byte, so this is room enough: "it's" gets 10 bytes, escapes to 5
  // and ends as the 7-byte quoted literal.
  std::string quoted(value.size() * 2 + 2, '\0');
  quoted[0] = '\'';
  const unsigned long length =
      mysql_real_escape_string(handle_, quoted.data() + 1, value.data(), value.size());
  quoted.resize(length + 1);
  quoted += '\'';
  return quoted;
}

}  // namespace quendrel::bench
