// The service host: runs the service object's lifecycle the way a service manager
// would. The main thread runs the message loop, so every tick and cycle; a control
// thread runs start-up and the stop handler; a signal thread turns SIGTERM and SIGINT
// into a stop request. A stop during a cycle lets the cycle finish.
#pragma once

#include <string>

#include "platform/main_loop.h"
#include "sync/Dados.h"

namespace quendrel::service {

// Exit statuses of the executable.
inline constexpr int kExitOk = 0;
inline constexpr int kExitStartFailed = 1;  // a connection check failed at start-up
// /ONCE: the cycle wrote an error row, failed, or left rows waiting for their data
inline constexpr int kExitCycleFailed = 2;
inline constexpr int kExitCycleSkipped = 3;  // /ONCE: another instance holds the ERP
inline constexpr int kExitUsage = 64;        // bad command line
inline constexpr int kExitNoServiceManager = 69;
inline constexpr int kExitConfig = 78;  // a configuration value is unusable

// Runs until a stop request (or a failed start); returns the exit status.
int RunService(TcadQuendrel& service, platform::MainLoop& loop);

// Start-up, one cycle at once, the stop handler; returns the exit status.
int RunOnce(TcadQuendrel& service);

// The text the framework writes for an exception that leaves a start or a stop.
std::string ServiceFailure(const char* operation, const std::string& message);

}  // namespace quendrel::service
