/*
 * Sends systemd notify messages: ready with a status, stopping, and a status update, each in one
 * sd_notify call.
 */
#include "platform/notify.h"

#include <systemd/sd-daemon.h>

namespace quendrel::platform {

void NotifyReady(const std::string& status) { sd_notify(0, ("READY=1\nSTATUS=" + status).c_str()); }

void NotifyStopping() { sd_notify(0, "STOPPING=1"); }

void NotifyStatus(const std::string& status) { sd_notify(0, ("STATUS=" + status).c_str()); }

}  // namespace quendrel::platform
