#pragma once

// The main thread's message loop: work posted from any thread and the ticks of its timers run
// on the thread that calls Run, one after the other, never two at once.
//
// Threads: Run, RunOnce and ProcessMessages only on the main thread (the one thread that runs
// the loop). Post, Terminate and Terminated from any thread. Timers (platform/timer.h) may be
// set from any thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace quendrel::platform {

class Timer;

// Monotonic time in milliseconds, and the wait of the loop while nothing is due.
class Clock {
 public:
  using Millis = std::chrono::milliseconds;

  virtual ~Clock() = default;
  virtual Millis Now() const = 0;
  // Blocks on `wake` (with `lock` held on entry and exit) until notified, or until Now()
  // reaches `deadline` when there is one. May return early; the caller checks again.
  virtual void Wait(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                    std::optional<Millis> deadline) const = 0;
};

// std::chrono::steady_clock.
class SteadyClock final : public Clock {
 public:
  Millis Now() const override;
  void Wait(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
            std::optional<Millis> deadline) const override;
};

// Time that moves only by Advance, for tests. Waiting lasts until the loop is woken (a Post,
// a timer change, Terminate): advance the clock inside posted work to let a running loop see
// it. Thread-safe.
class ManualClock final : public Clock {
 public:
  Millis Now() const override;
  void Wait(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
            std::optional<Millis> deadline) const override;
  void Advance(Millis by);

 private:
  std::atomic<Millis::rep> now_{0};
};

class MainLoop {
 public:
  // The exception of posted work or of a tick is handed to this handler, and the loop goes
  // on; without a handler it leaves Run, RunOnce or ProcessMessages.
  using ExceptionHandler = std::function<void(std::exception_ptr)>;

  // Uses a SteadyClock.
  MainLoop();
  // `clock` must outlive the loop.
  explicit MainLoop(const Clock& clock);
  // Timers bound to the loop must be destroyed first.
  ~MainLoop();
  MainLoop(const MainLoop&) = delete;
  MainLoop& operator=(const MainLoop&) = delete;

  // Runs posted work and timer ticks as they come due, until Terminated(). Returns at once
  // when the loop is already terminated; a terminate request from inside work or a tick
  // takes effect once that step ends.
  void Run();

  // One step of Run without waiting: the work pending at the call, then one tick of every
  // enabled timer that is due. Returns whether anything ran. Ignores Terminated().
  bool RunOnce();

  // Runs once each work item pending at the call and returns. Never runs a timer tick, so a
  // tick handler may call it.
  void ProcessMessages();

  // Queues `work` to run on the main thread and wakes the loop.
  void Post(std::function<void()> work);

  // Marks the loop terminated and wakes it. There is no way back.
  void Terminate();
  bool Terminated() const;

  // Set before Run; main thread only.
  void SetExceptionHandler(ExceptionHandler handler);

 private:
  friend class Timer;

  // Runs up to `count` of the oldest work items, one at a time.
  void RunWork(std::size_t count);
  // Runs one tick of each timer that was due at `now`. Returns whether any ran.
  bool RunDueTicks(Clock::Millis now);
  void Dispatch(const std::function<void()>& call);
  bool HasDueTick(Clock::Millis now) const;      // mutex_ held
  std::optional<Clock::Millis> NextDue() const;  // mutex_ held

  const Clock& clock_;
  ExceptionHandler on_exception_;
  mutable std::mutex mutex_;  // guards the members below and the state of every timer
  std::condition_variable wake_;
  std::deque<std::function<void()>> work_;
  std::vector<Timer*> timers_;
  bool terminated_ = false;
};

}  // namespace quendrel::platform
