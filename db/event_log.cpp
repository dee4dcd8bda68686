#include "db/event_log.h"

namespace quendrel::db {

std::string EventLogInsert(Connection& connection, std::string_view message) {
  return "insert into log_monitor(data, hora, monitor, descricao)values(current_date, "
         "current_time, \"QUENDREL\"," +
         connection.Quote(message) + ")";
}

void WriteEventLog(Query& qlog, std::string_view message) {
  Connection& connection = qlog.connection();
  connection.Connect();
  qlog.Close();
  qlog.SetSQL(EventLogInsert(connection, message));
  qlog.ExecSQL();
}

}  // namespace quendrel::db
