/*
 * Runs the main-thread loop. Post queues work under mutex_ and notifies wake_; Run waits through
 * the clock until work is queued or a timer is due, then RunOnce runs the work counted at that
 * moment and ticks the due timers. Timers add and remove themselves in timers_ and are read only
 * under mutex_. Each work item and tick runs through Dispatch with the lock released, so a handler
 * may Post, change timers or Terminate.
 */
#include "platform/main_loop.h"

#include <algorithm>
#include <utility>

#include "platform/timer.h"

namespace quendrel::platform {
namespace {

const Clock& DefaultClock() {
  static const SteadyClock clock;
  return clock;
}

}  // namespace

Clock::Millis SteadyClock::Now() const {
  return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
}

void SteadyClock::Wait(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                       std::optional<Millis> deadline) const {
  if (deadline) {
    // The deadline comes from Now, so it is a steady_clock count since its epoch and converts back
    // to a time point for wait_until.
    wake.wait_until(lock, std::chrono::steady_clock::time_point(*deadline));
  } else {
    wake.wait(lock);
  }
}

Clock::Millis ManualClock::Now() const { return Millis(now_.load()); }

void ManualClock::Wait(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                       std::optional<Millis> deadline) const {
  // Manual time cannot move by itself, so the wait has no timeout; a deadline already reached
  // returns at once, and Run then sees the due timer.
  if (!deadline || *deadline > Now()) wake.wait(lock);
}

void ManualClock::Advance(Millis by) { now_ += by.count(); }

MainLoop::MainLoop() : MainLoop(DefaultClock()) {}

MainLoop::MainLoop(const Clock& clock) : clock_(clock) {}

MainLoop::~MainLoop() = default;

void MainLoop::Run() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      for (;;) {
        if (terminated_) return;
        // The loop waits again only when nothing is queued and no timer is due, so an early wakeup
        // just checks again.
        if (!work_.empty() || HasDueTick(clock_.Now())) break;
        clock_.Wait(wake_, lock, NextDue());
      }
    }
    RunOnce();
  }
}

bool MainLoop::RunOnce() {
  std::size_t pending = 0;
  {
    const std::lock_guard lock(mutex_);
    // The count is taken first, so work posted by the work itself waits for the next step, and a
    // handler that keeps posting cannot hold back the timers.
    pending = work_.size();
  }
  RunWork(pending);
  const bool ticked = RunDueTicks(clock_.Now());
  return pending > 0 || ticked;
}

void MainLoop::ProcessMessages() {
  std::size_t pending = 0;
  {
    const std::lock_guard lock(mutex_);
    pending = work_.size();
  }
  RunWork(pending);
}

void MainLoop::Post(std::function<void()> work) {
  {
    const std::lock_guard lock(mutex_);
    work_.push_back(std::move(work));
  }
  wake_.notify_all();
}

void MainLoop::Terminate() {
  {
    const std::lock_guard lock(mutex_);
    terminated_ = true;
  }
  wake_.notify_all();
}

bool MainLoop::Terminated() const {
  const std::lock_guard lock(mutex_);
  return terminated_;
}

void MainLoop::SetExceptionHandler(ExceptionHandler handler) { on_exception_ = std::move(handler); }

void MainLoop::RunWork(std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    std::function<void()> work;
    {
      const std::lock_guard lock(mutex_);
      // A nested ProcessMessages inside a work item can empty the queue before the count runs out.
      if (work_.empty()) return;
      work = std::move(work_.front());
      work_.pop_front();
    }
    Dispatch(work);
  }
}

bool MainLoop::RunDueTicks(Clock::Millis now) {
  // A tick restarts its timer's countdown from the current time, which is past `now`, so
  // each timer ticks at most once here however long the handlers take.
  bool ran = false;
  for (;;) {
    std::function<void()> tick;
    {
      const std::lock_guard lock(mutex_);
      const auto due = std::find_if(timers_.begin(), timers_.end(),
                                    [now](const Timer* timer) { return timer->DueAt(now); });
      if (due == timers_.end()) return ran;
      (*due)->Restart();
      // The handler is copied under the lock, so it runs to its end even if the timer replaces it
      // or is destroyed meanwhile.
      tick = (*due)->on_timer_;
    }
    ran = true;
    if (tick) Dispatch(tick);
  }
}

void MainLoop::Dispatch(const std::function<void()>& call) {
  // Without a handler, an exception leaves Dispatch and the loop, with the item already removed
  // from the queue.
  if (!on_exception_) {
    call();
    return;
  }
  try {
    call();
  } catch (...) {
    on_exception_(std::current_exception());
  }
}

bool MainLoop::HasDueTick(Clock::Millis now) const {
  return std::any_of(timers_.begin(), timers_.end(),
                     [now](const Timer* timer) { return timer->DueAt(now); });
}

std::optional<Clock::Millis> MainLoop::NextDue() const {
  std::optional<Clock::Millis> next;
  for (const Timer* timer : timers_) {
    // The same test as DueAt without the time. A disabled timer or interval 0 sets no deadline,
    // and with none the wait is unbounded.
    if (timer->enabled_ && timer->interval_ > 0 && (!next || timer->due_ < *next)) {
      next = timer->due_;
    }
  }
  return next;
}

}  // namespace quendrel::platform
