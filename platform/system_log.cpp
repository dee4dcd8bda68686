#include "platform/system_log.h"

#include <syslog.h>

#include <atomic>
#include <functional>
#include <iostream>
#include <mutex>
#include <set>
#include <string>

namespace quendrel::platform {
namespace {

std::mutex log_mutex;
std::atomic<bool> echo_on{false};

// openlog keeps the identity pointer, so every identity ever used stays alive here; the set
// never moves or frees its strings.
const char* KeptIdentity(std::string_view source) {
  static std::set<std::string, std::less<>> identities;
  auto found = identities.find(source);
  if (found == identities.end()) found = identities.emplace(source).first;
  return found->c_str();
}

}  // namespace

void WriteSystemLog(std::string_view source, std::string_view message) {
  const std::lock_guard lock(log_mutex);
  static const char* current_identity = nullptr;
  const char* const identity = KeptIdentity(source);
  if (identity != current_identity) {
    openlog(identity, LOG_PID, LOG_DAEMON);
    current_identity = identity;
  }
  const std::string text(message);
  syslog(LOG_ERR, "%s", text.c_str());
  if (echo_on) std::cerr << source << ": " << message << std::endl;
}

void SetSystemLogEcho(bool echo) { echo_on = echo; }

}  // namespace quendrel::platform
