// The Windows service host reports its states to the service control manager itself, which
// has no status text; a console run has no manager to tell.
#include "platform/notify.h"

namespace quendrel::platform {

void NotifyReady(const std::string&) {}

void NotifyStopping() {}

void NotifyStatus(const std::string&) {}

void NotifyStillStarting(const std::string&, std::chrono::milliseconds) {}

}  // namespace quendrel::platform
