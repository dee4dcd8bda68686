#include "service/host.h"

#include <algorithm>
#include <exception>
#include <ostream>
#include <thread>

#include "platform/notify.h"
#include "platform/system_log.h"
#include "platform/system_state.h"
#include "platform/timer.h"
#include "text/convert.h"

namespace quendrel::service {
namespace {

// One start-up try may take this long (three connection checks, each up to its connect
// time limit) before the service manager takes the service for hung.
constexpr std::chrono::minutes kStartTryLimit{3};

}  // namespace

std::string ServiceFailure(const char* operation, const std::string& message) {
  return std::string("Service failed on ") + operation + ": " + message;
}

int CallServiceStart(TcadQuendrel& service) {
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

void CallServiceStop(TcadQuendrel& service) {
  try {
    bool stopped = true;
    service.ServiceStop(stopped);
  } catch (const std::exception& e) {
    platform::WriteSystemLog(kServiceName, ServiceFailure("stop", e.what()));
  }
}

std::chrono::seconds StartRetryDelay(int failed_starts) {
  constexpr std::chrono::seconds kFirst{30};
  constexpr std::chrono::seconds kLongest{15 * 60};
  std::chrono::seconds delay = kFirst;
  for (int i = 1; i < failed_starts && delay < kLongest; ++i) delay *= 2;
  return std::min(delay, kLongest);
}

void StopRequest::Raise() {
  {
    const std::lock_guard lock(mutex_);
    raised_ = true;
  }
  raised_changed_.notify_all();
}

void StopRequest::Wait() {
  std::unique_lock lock(mutex_);
  raised_changed_.wait(lock, [this] { return raised_; });
}

bool StopRequest::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return raised_changed_.wait_for(lock, timeout, [this] { return raised_; });
}

// Retrying in the process rather than through systemd's restarts: systemd 252 restarts at a
// fixed interval only (no growing delay before version 254), and a count kept in a state file
// would have to survive restarts and be reset by hand; here the count lives as long as the
// outage, and a stop request ends the wait at once.
int RunLifecycle(TcadQuendrel& service, platform::MainLoop& loop, StopRequest& stop) {
  int status = kExitOk;
  std::thread control([&] {
    bool started = false;
    for (int failed_starts = 1;; ++failed_starts) {
      status = CallServiceStart(service);
      started = status == kExitOk;
      if (status != kExitStartFailed) break;
      const std::chrono::seconds delay = StartRetryDelay(failed_starts);
      const std::string next =
          "start-up failed; next try in " + std::to_string(delay.count()) + " s";
      platform::WriteSystemLog(kServiceName, next);
      platform::NotifyStillStarting(next, delay + kStartTryLimit);
      if (stop.WaitFor(delay)) {
        status = kExitOk;
        break;
      }
    }
    if (started) {
      platform::NotifyReady("running; first cycle in " +
                            std::to_string(service.configuracao().tempo) + " ms");
      stop.Wait();
      platform::NotifyStopping();
      if (!platform::SystemShuttingDown()) CallServiceStop(service);
    }
    loop.Terminate();
  });
  loop.Run();
  control.join();
  return status;
}

// The rows the cycle wrote to log_monitor, its error rows first: what /ONCE has to say.
void PrintCycleRows(const TcadQuendrel::ResultadoCiclo& cycle, std::ostream& out) {
  out << "log_monitor rows of the cycle: " << cycle.linhas.size() << ", " << cycle.linhas_de_erro
      << " of them error rows" << (cycle.linhas_de_erro > 0 ? ", first" : "") << "\n";
  for (const bool errors : {true, false}) {
    for (const auto& linha : cycle.linhas) {
      if (linha.erro == errors) out << (errors ? "  error: " : "  ") << linha.texto << "\n";
    }
  }
}

int RunOnce(TcadQuendrel& service, std::ostream& out) {
  const int status = CallServiceStart(service);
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
  PrintCycleRows(service.resultado_ultimo_ciclo(), out);
  CallServiceStop(service);
  return result;
}

}  // namespace quendrel::service
