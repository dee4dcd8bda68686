// Reports to the service manager (systemd's notify protocol). Without a service manager
// every call does nothing.
#pragma once

#include <string>

namespace quendrel::platform {

void NotifyReady(const std::string& status);
void NotifyStopping();
void NotifyStatus(const std::string& status);

}  // namespace quendrel::platform
