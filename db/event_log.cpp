#include "db/event_log.h"

#include "text/utf8.h"

namespace quendrel::db {
namespace {

// The log row's text column takes UTF-8 only, and a message may quote store bytes that
// are not: each byte that starts no valid sequence becomes "?", so the row is written.
std::string ValidUtf8(std::string_view text) {
  std::string valid;
  valid.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    if (const auto decoded = text::DecodeUtf8At(text, pos)) {
      valid.append(text, pos, decoded->length);
      pos += decoded->length;
    } else {
      valid += '?';
      ++pos;
    }
  }
  return valid;
}

}  // namespace

std::string EventLogInsert(Connection& connection, std::string_view message) {
  return "insert into log_monitor(data, hora, monitor, descricao)values(current_date, "
         "current_time, \"QUENDREL\"," +
         connection.Quote(ValidUtf8(message)) + ")";
}

void WriteEventLog(Query& qlog, std::string_view message) {
  Connection& connection = qlog.connection();
  connection.Connect();
  qlog.Close();
  qlog.SetSQL(EventLogInsert(connection, message));
  qlog.ExecSQL();
}

}  // namespace quendrel::db
