// Reports to the service manager: systemd's notify protocol on Linux. Without a service
// manager, and on Windows (where the service host reports to the service control manager
// itself), every call does nothing.
#pragma once

#include <chrono>
#include <string>

namespace quendrel::platform {

void NotifyReady(const std::string& status);
void NotifyStopping();
void NotifyStatus(const std::string& status);
// Still starting: allow `more` time from now before the start counts as hung.
void NotifyStillStarting(const std::string& status, std::chrono::milliseconds more);

}  // namespace quendrel::platform
