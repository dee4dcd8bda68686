#pragma once

// A periodic millisecond timer whose ticks run on the main thread of its MainLoop.
//
// Threads: every member may be called from any thread; the handler runs on the thread that
// runs the loop, inside Run or RunOnce, never inside ProcessMessages. A handler that is
// running when the timer is disabled, changed or destroyed still runs to its end.

#include <cstdint>
#include <functional>

#include "platform/main_loop.h"

namespace quendrel::platform {

class Timer {
 public:
  // Created disabled, with an interval of 1000 ms and no handler. `loop` must outlive it.
  explicit Timer(MainLoop& loop);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // A new interval given while enabled restarts the countdown. Interval 0 never ticks.
  void SetInterval(std::uint32_t ms);
  std::uint32_t Interval() const;

  // Enabling a disabled timer starts the countdown: the first tick comes one interval later.
  // Enabling an enabled timer changes nothing.
  void SetEnabled(bool enabled);
  bool Enabled() const;

  // Runs at every tick. Its exceptions go to the loop (MainLoop::ExceptionHandler).
  void SetOnTimer(std::function<void()> on_timer);

 private:
  friend class MainLoop;

  // mutex_ of the loop held for these.
  bool DueAt(Clock::Millis now) const;
  void Restart();

  MainLoop& loop_;
  std::uint32_t interval_ = 1000;
  bool enabled_ = false;
  Clock::Millis due_{};
  std::function<void()> on_timer_;
};

}  // namespace quendrel::platform
