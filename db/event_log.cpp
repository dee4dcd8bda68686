#include "db/event_log.h"

namespace quendrel::db {
namespace {

// The log row's text column takes UTF-8 only, and a message may quote store bytes that
// are not: each byte that starts no valid sequence becomes "?", so the row is written.
std::string ValidUtf8(std::string_view text) {
  std::string valid;
  valid.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 0;
    unsigned char min_second = 0x80, max_second = 0xBF;
    if (lead < 0x80) {
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) min_second = 0xA0;
      if (lead == 0xED) max_second = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) min_second = 0x90;
      if (lead == 0xF4) max_second = 0x8F;
    }
    bool ok = length > 0 && pos + length <= text.size();
    for (std::size_t i = 1; ok && i < length; ++i) {
      const auto c = static_cast<unsigned char>(text[pos + i]);
      ok = i == 1 ? c >= min_second && c <= max_second : (c & 0xC0) == 0x80;
    }
    if (ok) {
      valid.append(text, pos, length);
      pos += length;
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
