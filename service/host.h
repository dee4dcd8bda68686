// The service host: runs the service object's lifecycle under the system's service manager
// (systemd on Linux, the service control manager on Windows) or in the foreground. The main
// thread runs the message loop, so every tick and cycle; a control thread runs start-up and
// the stop handler. A stop during a cycle lets the cycle finish; a shutdown of the machine
// is not a stop and leaves no "PAROU SERVICO" row.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/main_loop.h"
#include "sync/Dados.h"

namespace quendrel::service {

// Exit statuses of the executable (on Windows also the service's own exit code).
inline constexpr int kExitOk = 0;
inline constexpr int kExitStartFailed = 1;  // a connection check failed at start-up
// /ONCE: the cycle wrote an error row, failed, or left rows waiting for their data
inline constexpr int kExitCycleFailed = 2;
inline constexpr int kExitCycleSkipped = 3;  // /ONCE: another instance holds the ERP
inline constexpr int kExitUsage = 64;        // bad command line
inline constexpr int kExitNoServiceManager = 69;
inline constexpr int kExitConfig = 78;  // a configuration value is unusable

inline constexpr const char* kServiceName = "cadQuendrel";
inline constexpr const char* kDisplayName = "ZOLVERIN - Quendrel";

// Runs as the service the system's service manager started; returns the exit status. Not
// started by it: says so in the system log and returns kExitNoServiceManager. One per system.
int RunService(TcadQuendrel& service, platform::MainLoop& loop, const std::string& program);

// The same lifecycle in the foreground, until Ctrl-C (or SIGTERM). One per system.
int RunForeground(TcadQuendrel& service, platform::MainLoop& loop);

// INSTALL and UNINSTALL: registers or removes the service with the service manager and tells
// the outcome; the success message only without `silent`. Returns 0, or 1 on failure. One
// per system.
int RunRegistrationSwitch(bool install, bool silent, const std::filesystem::path& executable);

// SETUP, as the Windows installer runs it once the files are in place: writes `settings`
// (key, value) into the configuration file `config` (platform::SetIniValues), lets only
// SYSTEM and Administrators read that file, and has the service restarted 30 s, 2 min and
// 10 min after it fails. Shows no message box: the installer runs it unseen. A failure goes
// to stderr and to the system log; returns 0, or 1 on failure. On Linux the package does this
// work: says so and returns kExitUsage. One per system.
int RunSetup(const std::vector<std::pair<std::string, std::string>>& settings,
             const std::filesystem::path& config);

// Start-up, one cycle at once, the stop handler; returns the exit status. Prints to `out` the
// rows the cycle wrote to log_monitor, its error rows first.
int RunOnce(TcadQuendrel& service, std::ostream& out);

// "Service failed on <operation>: <message>", the report of a failed start or stop.
std::string ServiceFailure(const char* operation, const std::string& message);

// The parts the hosts share.

// ServiceStart the way the service framework calls it: an exception is written to the
// system log with ServiceFailure and counts as a failed start. Returns kExitOk (started),
// kExitStartFailed, or kExitConfig for a configuration value that cannot work.
int CallServiceStart(TcadQuendrel& service);
// ServiceStop, an exception written to the system log.
void CallServiceStop(TcadQuendrel& service);

// The wait before start-up is tried again after `failed_starts` failures in a row: 30 s,
// doubling, at most 15 minutes.
std::chrono::seconds StartRetryDelay(int failed_starts);

// A stop request raised on one thread and awaited on another.
class StopRequest {
 public:
  void Raise();
  void Wait();
  // Returns whether the request came within `timeout`.
  bool WaitFor(std::chrono::milliseconds timeout);

 private:
  std::mutex mutex_;
  std::condition_variable raised_changed_;
  bool raised_ = false;
};

// Runs the lifecycle while `stop` is raised from elsewhere: on a control thread start-up,
// tried again after StartRetryDelay while a connection check fails, then waiting for `stop`,
// then ServiceStop unless the machine is shutting down; the calling thread runs `loop`
// meanwhile and returns once the last cycle ended. A stop during the wait for another try
// ends it with kExitOk and no stop row: the service never ran.
int RunLifecycle(TcadQuendrel& service, platform::MainLoop& loop, StopRequest& stop);

}  // namespace quendrel::service
