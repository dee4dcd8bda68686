// Linux: systemd runs the service; SIGTERM (and Ctrl-C in the foreground) asks it to stop.
#include "service/host.h"

#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <iostream>
#include <thread>

#include "platform/system_log.h"
#include "service/linux/unit_file.h"

namespace quendrel::service {
namespace {

// Blocks the stop signals in the calling thread and every thread it starts later, and
// waits for them on a thread of its own. SIGUSR1 only ends that thread.
class SignalThread {
 public:
  explicit SignalThread(StopRequest& stop) {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGTERM);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    thread_ = std::thread([this, &stop] {
      for (;;) {
        int signal = 0;
        if (sigwait(&signals_, &signal) != 0 || signal == SIGUSR1) return;
        stop.Raise();
      }
    });
  }
  ~SignalThread() {
    pthread_kill(thread_.native_handle(), SIGUSR1);
    thread_.join();
  }
  SignalThread(const SignalThread&) = delete;
  SignalThread& operator=(const SignalThread&) = delete;

 private:
  sigset_t signals_;
  std::thread thread_;
};

}  // namespace

int RunForeground(TcadQuendrel& service, platform::MainLoop& loop) {
  StopRequest stop;
  const SignalThread signals(stop);
  return RunLifecycle(service, loop, stop);
}

int RunService(TcadQuendrel& service, platform::MainLoop& loop, const std::string& program) {
  // Only the service manager starts the service; it hands over its notify socket.
  if (std::getenv("NOTIFY_SOCKET") == nullptr) {
    platform::SetSystemLogEcho(true);
    platform::WriteSystemLog(program,
                             "The service process could not connect to the service manager: "
                             "start it with 'systemctl start cadQuendrel', or run it in the "
                             "foreground with /RUN");
    return kExitNoServiceManager;
  }
  return RunForeground(service, loop);
}

int RunRegistrationSwitch(bool install, bool silent, const std::filesystem::path& executable) {
  return platform::RunInstallSwitch(install, silent, platform::DefaultUnitDir(),
                                    platform::DefaultPackageUnit(), executable, std::cout,
                                    std::cerr);
}

int RunSetup(const std::vector<std::pair<std::string, std::string>>& /*settings*/,
             const std::filesystem::path& config) {
  std::cerr << "/SETUP is the Windows installer's step; on Linux the package installs the "
               "service: edit "
            << config.string() << " and restart it with 'systemctl restart cadQuendrel'\n";
  return kExitUsage;
}

}  // namespace quendrel::service
