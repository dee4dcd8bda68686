// Windows: the service control manager runs the service.
//
// Threads: the main thread runs the message loop (every tick and cycle); the dispatcher
// thread talks to the service control manager and runs the control handler, which queues
// each request; the service control thread (the one the manager starts the service main
// on) runs start-up, reports the service's states and handles the queued requests.
#include "service/host.h"

#include <windows.h>

#include <deque>
#include <iostream>
#include <thread>

#include "platform/system_log.h"
#include "platform/windows/text.h"

namespace quendrel::service {
namespace {

constexpr DWORD kWaitHintMs = 5000;
// Start-up and a cycle that a stop waits for can take longer than one wait hint: the
// checkpoint moves on at this pace while they last.
constexpr std::chrono::milliseconds kCheckpointEvery{2000};

std::wstring ServiceNameW() { return platform::Widen(kServiceName); }

// The service's state as reported to the manager.
class StatusReporter {
 public:
  explicit StatusReporter(SERVICE_STATUS_HANDLE handle) : handle_(handle) {
    status_.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  }

  void Report(DWORD state, int exit_status = kExitOk) {
    const std::lock_guard lock(mutex_);
    status_.dwCurrentState = state;
    const bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING ||
                         state == SERVICE_PAUSE_PENDING || state == SERVICE_CONTINUE_PENDING;
    status_.dwControlsAccepted =
        state == SERVICE_START_PENDING || state == SERVICE_STOPPED
            ? 0
            : SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN | SERVICE_ACCEPT_PAUSE_CONTINUE;
    status_.dwCheckPoint = pending ? 1 : 0;
    status_.dwWaitHint = kWaitHintMs;
    // A failed start is a failure to the manager, so that its recovery settings apply.
    status_.dwWin32ExitCode = exit_status == kExitOk ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR;
    status_.dwServiceSpecificExitCode = static_cast<DWORD>(exit_status);
    SetServiceStatus(handle_, &status_);
  }

  // The pending state goes on: the next checkpoint.
  void StillPending() {
    const std::lock_guard lock(mutex_);
    if (status_.dwCheckPoint == 0) return;
    ++status_.dwCheckPoint;
    SetServiceStatus(handle_, &status_);
  }

 private:
  std::mutex mutex_;
  SERVICE_STATUS_HANDLE handle_;
  SERVICE_STATUS status_{};
};

// Moves the checkpoint on while a pending state lasts: from construction to destruction.
class PendingHeartbeat {
 public:
  explicit PendingHeartbeat(StatusReporter& status) {
    thread_ = std::thread([this, &status] {
      while (!done_.WaitFor(kCheckpointEvery)) status.StillPending();
    });
  }
  ~PendingHeartbeat() {
    done_.Raise();
    thread_.join();
  }
  PendingHeartbeat(const PendingHeartbeat&) = delete;
  PendingHeartbeat& operator=(const PendingHeartbeat&) = delete;

 private:
  StopRequest done_;
  std::thread thread_;
};

// Control codes from the dispatcher thread to the service control thread.
class ControlQueue {
 public:
  void Push(DWORD code) {
    {
      const std::lock_guard lock(mutex_);
      codes_.push_back(code);
    }
    changed_.notify_all();
  }
  DWORD Pop() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !codes_.empty(); });
    const DWORD code = codes_.front();
    codes_.pop_front();
    return code;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<DWORD> codes_;
};

class ServiceHost {
 public:
  ServiceHost(TcadQuendrel& service, platform::MainLoop& loop) : service_(service), loop_(loop) {}

  // The service main, on the service control thread.
  void Main() {
    const SERVICE_STATUS_HANDLE handle =
        RegisterServiceCtrlHandlerExW(ServiceNameW().c_str(), &ServiceHost::Handler, this);
    if (handle == nullptr) {
      platform::WriteSystemLog(kServiceName, platform::SystemErrorText(GetLastError()));
      loop_.Terminate();
      return;
    }
    StatusReporter status(handle);
    status.Report(SERVICE_START_PENDING);
    {
      const PendingHeartbeat heartbeat(status);
      exit_status_ = CallServiceStart(service_);
    }
    if (exit_status_ == kExitOk) {
      status.Report(SERVICE_RUNNING);
      HandleRequests(status);
    }
    // The cycle in progress, if any, runs to its end before the service counts as stopped.
    loop_.Terminate();
    {
      const PendingHeartbeat heartbeat(status);
      loop_finished_.Wait();
    }
    status.Report(SERVICE_STOPPED, exit_status_);
  }

  // The main thread has left the loop: no cycle runs any more.
  void LoopFinished() { loop_finished_.Raise(); }

  int exit_status() const { return exit_status_; }

 private:
  // Returns on stop or shutdown, in the stop-pending state. Pausing leaves the cycles
  // running: only the control thread rests.
  void HandleRequests(StatusReporter& status) {
    for (;;) {
      switch (requests_.Pop()) {
        case SERVICE_CONTROL_STOP:
          status.Report(SERVICE_STOP_PENDING);
          CallServiceStop(service_);
          return;
        case SERVICE_CONTROL_SHUTDOWN:
          status.Report(SERVICE_STOP_PENDING);
          return;
        case SERVICE_CONTROL_PAUSE:
          status.Report(SERVICE_PAUSE_PENDING);
          status.Report(SERVICE_PAUSED);
          break;
        case SERVICE_CONTROL_CONTINUE:
          status.Report(SERVICE_CONTINUE_PENDING);
          status.Report(SERVICE_RUNNING);
          break;
        default:
          break;
      }
    }
  }

  // The control handler, on the dispatcher thread.
  static DWORD WINAPI Handler(DWORD code, DWORD, void*, void* context) {
    auto* host = static_cast<ServiceHost*>(context);
    switch (code) {
      case SERVICE_CONTROL_STOP:
      case SERVICE_CONTROL_SHUTDOWN:
      case SERVICE_CONTROL_PAUSE:
      case SERVICE_CONTROL_CONTINUE:
        host->requests_.Push(code);
        return NO_ERROR;
      case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
      default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
  }

  TcadQuendrel& service_;
  platform::MainLoop& loop_;
  ControlQueue requests_;
  StopRequest loop_finished_;
  int exit_status_ = kExitOk;
};

// The service main has no context argument: the one host of the process.
ServiceHost* the_host = nullptr;

void WINAPI ServiceMain(DWORD, wchar_t**) { the_host->Main(); }

StopRequest* console_stop = nullptr;

BOOL WINAPI ConsoleControl(DWORD) {
  console_stop->Raise();
  return TRUE;
}

}  // namespace

int RunService(TcadQuendrel& service, platform::MainLoop& loop, const std::string& program) {
  ServiceHost host(service, loop);
  the_host = &host;
  DWORD dispatcher_error = ERROR_SUCCESS;
  std::thread dispatcher([&] {
    std::wstring name = ServiceNameW();
    const SERVICE_TABLE_ENTRYW table[] = {{name.data(), &ServiceMain}, {nullptr, nullptr}};
    if (!StartServiceCtrlDispatcherW(table)) dispatcher_error = GetLastError();
    loop.Terminate();
  });
  loop.Run();
  host.LoopFinished();
  dispatcher.join();
  the_host = nullptr;
  if (dispatcher_error != ERROR_SUCCESS) {
    platform::SetSystemLogEcho(true);
    platform::WriteSystemLog(program, platform::SystemErrorText(dispatcher_error));
    return kExitNoServiceManager;
  }
  return host.exit_status();
}

int RunForeground(TcadQuendrel& service, platform::MainLoop& loop) {
  StopRequest stop;
  console_stop = &stop;
  SetConsoleCtrlHandler(&ConsoleControl, TRUE);
  const int status = RunLifecycle(service, loop, stop);
  SetConsoleCtrlHandler(&ConsoleControl, FALSE);
  console_stop = nullptr;
  return status;
}

}  // namespace quendrel::service
