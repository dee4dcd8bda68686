#include "platform/system_log.h"

#include <syslog.h>

#include <functional>
#include <set>
#include <string>

namespace quendrel::platform::detail {
namespace {

// openlog keeps the identity pointer, so every identity ever used stays alive here; the set
// never moves or frees its strings.
const char* KeptIdentity(std::string_view source) {
  static std::set<std::string, std::less<>> identities;
  auto found = identities.find(source);
  if (found == identities.end()) found = identities.emplace(source).first;
  return found->c_str();
}

}  // namespace

void WriteSystemLogEntry(std::string_view source, std::string_view message) {
  static const char* current_identity = nullptr;
  const char* const identity = KeptIdentity(source);
  if (identity != current_identity) {
    openlog(identity, LOG_PID, LOG_DAEMON);
    current_identity = identity;
  }
  const std::string text(message);
  syslog(LOG_ERR, "%s", text.c_str());
}

}  // namespace quendrel::platform::detail
