/*
 * Timers register in their loop's timers_ when constructed and leave it when destroyed, both under
 * the loop's mutex_. Setters that change whether or when a timer fires notify wake_, so a waiting
 * Run works out its deadline again; unchanged values return without waking it.
 */
#include "platform/timer.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace quendrel::platform {

Timer::Timer(MainLoop& loop) : loop_(loop) {
  const std::lock_guard lock(loop_.mutex_);
  loop_.timers_.push_back(this);
}

Timer::~Timer() {
  const std::lock_guard lock(loop_.mutex_);
  std::erase(loop_.timers_, this);
}

void Timer::SetInterval(std::uint32_t ms) {
  {
    const std::lock_guard lock(loop_.mutex_);
    if (ms == interval_) return;
    interval_ = ms;
    if (enabled_) Restart();
  }
  loop_.wake_.notify_all();
}

std::uint32_t Timer::Interval() const {
  const std::lock_guard lock(loop_.mutex_);
  return interval_;
}

void Timer::SetEnabled(bool enabled) {
  {
    const std::lock_guard lock(loop_.mutex_);
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (enabled_) Restart();
  }
  loop_.wake_.notify_all();
}

bool Timer::Enabled() const {
  const std::lock_guard lock(loop_.mutex_);
  return enabled_;
}

void Timer::SetOnTimer(std::function<void()> on_timer) {
  const std::lock_guard lock(loop_.mutex_);
  on_timer_ = std::move(on_timer);
}

bool Timer::DueAt(Clock::Millis now) const { return enabled_ && interval_ > 0 && due_ <= now; }

// Counts from the present, not from the last due time: a timer with interval 1000 ms that is due
// at 5000 but handled at 5300 is next due at 6300.
void Timer::Restart() { due_ = loop_.clock_.Now() + Clock::Millis(interval_); }

}  // namespace quendrel::platform
