#pragma once

// The system's own log for failures that cannot go to the database: syslog(3) with the error
// priority and the daemon facility (the journal under systemd), one entry per call, with
// `source` as the entry's identity. Thread-safe.

#include <string_view>

namespace quendrel::platform {

void WriteSystemLog(std::string_view source, std::string_view message);

// When on, every entry is also printed on stderr as "source: message", for a person running
// the program at a terminal. Off at start.
void SetSystemLogEcho(bool echo);

}  // namespace quendrel::platform
