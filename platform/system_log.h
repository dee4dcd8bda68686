#pragma once

// The system's own log for failures that cannot go to the database, one error entry per call
// with `source` as the entry's source: syslog(3) with the daemon facility on Linux (the
// journal under systemd), the application event log on Windows. Thread-safe.

#include <string_view>

namespace quendrel::platform {

void WriteSystemLog(std::string_view source, std::string_view message);

// When on, every entry is also printed on stderr as "source: message", for a person running
// the program at a terminal. Off at start.
void SetSystemLogEcho(bool echo);

namespace detail {
// The entry itself, one implementation per operating system; called under a lock.
void WriteSystemLogEntry(std::string_view source, std::string_view message);
}  // namespace detail

}  // namespace quendrel::platform
