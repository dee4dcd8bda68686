/*
 * Reports service state to systemd by sending newline-separated KEY=value assignments through
 * sd_notify, one message per call.
 */
#include "platform/notify.h"

#include <systemd/sd-daemon.h>

namespace quendrel::platform {

void NotifyReady(const std::string& status) { sd_notify(0, ("READY=1\nSTATUS=" + status).c_str()); }

void NotifyStopping() { sd_notify(0, "STOPPING=1"); }

void NotifyStatus(const std::string& status) { sd_notify(0, ("STATUS=" + status).c_str()); }

void NotifyStillStarting(const std::string& status, std::chrono::milliseconds more) {
  // The protocol counts the extension in microseconds, so 1500 ms is sent as
  // EXTEND_TIMEOUT_USEC=1500000.
  const auto usec = std::chrono::duration_cast<std::chrono::microseconds>(more).count();
  sd_notify(0, ("EXTEND_TIMEOUT_USEC=" + std::to_string(usec) + "\nSTATUS=" + status).c_str());
}

}  // namespace quendrel::platform
