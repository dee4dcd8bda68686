// The event log: one row of log_monitor in the internal database per message.
#pragma once

#include <string>
#include <string_view>

#include "db/query.h"

namespace quendrel::db {

// The insert statement for one message, with the message as an escaped literal.
std::string EventLogInsert(Connection& connection, std::string_view message);

// Writes the row through `qlog`, connecting its connection first when needed; never
// disconnects. Raises whatever the connection or the statement raises.
void WriteEventLog(Query& qlog, std::string_view message);

}  // namespace quendrel::db
