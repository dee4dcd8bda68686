#include "service/host.h"

#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/notify.h"
#include "platform/system_log.h"
#include "platform/timer.h"
#include "text/convert.h"

namespace quendrel::service {
namespace {

constexpr const char* kServiceName = "cadQuendrel";

// Calls ServiceStart the way the framework does: an exception is reported with the
// framework's text and counts as a failed start.
int Start(TcadQuendrel& service) {
  try {
    bool started = true;
    service.ServiceStart(started);
    return started ? kExitOk : kExitStartFailed;
  } catch (const text::ConversionError& e) {
    platform::WriteSystemLog(kServiceName, ServiceFailure("start", e.what()));
    return kExitConfig;
  } catch (const std::exception& e) {
    platform::WriteSystemLog(kServiceName, ServiceFailure("start", e.what()));
    return kExitStartFailed;
  }
}

void Stop(TcadQuendrel& service) {
  try {
    bool stopped = true;
    service.ServiceStop(stopped);
  } catch (const std::exception& e) {
    platform::WriteSystemLog(kServiceName, ServiceFailure("stop", e.what()));
  }
}

class StopRequest {
 public:
  void Raise() {
    {
      const std::lock_guard lock(mutex_);
      raised_ = true;
    }
    raised_changed_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mutex_);
    raised_changed_.wait(lock, [this] { return raised_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable raised_changed_;
  bool raised_ = false;
};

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

std::string ServiceFailure(const char* operation, const std::string& message) {
  return std::string("Service failed on ") + operation + ": " + message;
}

int RunService(TcadQuendrel& service, platform::MainLoop& loop) {
  StopRequest stop;
  const SignalThread signals(stop);
  int status = kExitOk;
  std::thread control([&] {
    status = Start(service);
    if (status == kExitOk) {
      platform::NotifyReady("running; first cycle in " + std::to_string(service.tempo) + " ms");
      stop.Wait();
      platform::NotifyStopping();
      Stop(service);
    }
    loop.Terminate();
  });
  loop.Run();
  control.join();
  return status;
}

int RunOnce(TcadQuendrel& service) {
  const int status = Start(service);
  if (status != kExitOk) return status;
  service.timer().SetEnabled(false);
  int result = kExitOk;
  try {
    service.TimerTimer();
    const auto& cycle = service.resultado_ultimo_ciclo();
    if (!cycle.executado) {
      result = kExitCycleSkipped;
    } else if (cycle.linhas_de_erro > 0 || cycle.linhas_aguardando > 0) {
      result = kExitCycleFailed;
    }
    if (cycle.linhas_aguardando > 0) {
      platform::WriteSystemLog(kServiceName, sync::LinhasAguardando(cycle));
    }
  } catch (const std::exception& e) {
    platform::WriteSystemLog(kServiceName, e.what());
    result = kExitCycleFailed;
  }
  Stop(service);
  return result;
}

}  // namespace quendrel::service
