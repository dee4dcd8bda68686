/*
 * Serialises every system log write behind one mutex, which the per-system entry writers rely on,
 * and optionally echoes the entry to stderr.
 */
#include "platform/system_log.h"

#include <atomic>
#include <iostream>
#include <mutex>

namespace quendrel::platform {
namespace {

std::mutex log_mutex;
std::atomic<bool> echo_on{false};

}  // namespace

void WriteSystemLog(std::string_view source, std::string_view message) {
  const std::lock_guard lock(log_mutex);
  detail::WriteSystemLogEntry(source, message);
  if (echo_on) std::cerr << source << ": " << message << std::endl;
}

void SetSystemLogEcho(bool echo) { echo_on = echo; }

}  // namespace quendrel::platform
