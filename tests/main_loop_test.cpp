#include "platform/main_loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/timer.h"

namespace quendrel::platform {
namespace {

using std::chrono::milliseconds;

// A loop on a manual clock with one timer that records the time of each tick.
struct TimedLoop {
  TimedLoop() {
    timer.SetOnTimer([this] { ticks.push_back(clock.Now().count()); });
  }
  // Moves the clock in steps of `step` ms up to `until` ms, one loop step after each.
  void AdvanceTo(std::int64_t until, std::int64_t step) {
    while (clock.Now().count() < until) {
      clock.Advance(milliseconds(step));
      loop.RunOnce();
    }
  }

  ManualClock clock;
  MainLoop loop{clock};
  Timer timer{loop};
  std::vector<std::int64_t> ticks;
};

TEST(TimerTest, TicksPeriodicallyOnceAnIntervalHasPassed) {
  struct Case {
    std::uint32_t interval;
    std::int64_t until;
    std::int64_t step;
    std::vector<std::int64_t> ticks;
  };
  const Case cases[] = {
      {100, 350, 10, {100, 200, 300}},
      {100, 99, 1, {}},
      {0, 10000, 100, {}},  // interval 0 never ticks
      {1, 5, 1, {1, 2, 3, 4, 5}},
      {100, 1000, 250, {250, 500, 750, 1000}},  // late steps give one tick each, no catch-up
  };
  for (const Case& c : cases) {
    TimedLoop t;
    t.timer.SetInterval(c.interval);
    t.timer.SetEnabled(true);
    t.AdvanceTo(c.until, c.step);
    EXPECT_EQ(t.ticks, c.ticks) << "interval " << c.interval << " step " << c.step;
  }
}

TEST(TimerTest, StartsDisabled) {
  TimedLoop t;
  EXPECT_FALSE(t.timer.Enabled());
  t.AdvanceTo(5000, 100);
  EXPECT_TRUE(t.ticks.empty());
}

TEST(TimerTest, DisableAndEnableRestartTheCountdown) {
  TimedLoop t;
  t.timer.SetInterval(100);
  t.timer.SetEnabled(true);
  t.AdvanceTo(90, 10);
  t.timer.SetEnabled(false);
  t.timer.SetEnabled(true);  // due at 190 now
  t.AdvanceTo(180, 10);
  EXPECT_TRUE(t.ticks.empty());
  t.AdvanceTo(190, 10);
  EXPECT_EQ(t.ticks, (std::vector<std::int64_t>{190}));
  t.timer.SetEnabled(true);  // already enabled: no restart
  t.AdvanceTo(290, 10);
  EXPECT_EQ(t.ticks, (std::vector<std::int64_t>{190, 290}));
}

TEST(TimerTest, NewIntervalWhileEnabledRestartsTheCountdown) {
  TimedLoop t;
  t.timer.SetInterval(100);
  t.timer.SetEnabled(true);
  t.AdvanceTo(50, 10);
  t.timer.SetInterval(100);  // unchanged: still due at 100
  t.AdvanceTo(100, 10);
  t.timer.SetInterval(30);  // at 100: due at 130
  t.AdvanceTo(130, 10);
  EXPECT_EQ(t.ticks, (std::vector<std::int64_t>{100, 130}));
  EXPECT_EQ(t.timer.Interval(), 30u);
}

// The cycle pattern: the handler disables its timer, works, and enables it again, so the
// next tick comes one full interval after the work ended, however long it took.
TEST(TimerTest, HandlerThatDisablesAndEnablesWaitsAFullIntervalAfterItsWork) {
  TimedLoop t;
  t.timer.SetInterval(100);
  t.timer.SetOnTimer([&t] {
    t.timer.SetEnabled(false);
    t.ticks.push_back(t.clock.Now().count());
    t.clock.Advance(milliseconds(250));  // a long cycle
    t.timer.SetEnabled(true);
  });
  t.timer.SetEnabled(true);
  t.AdvanceTo(1000, 10);
  EXPECT_EQ(t.ticks, (std::vector<std::int64_t>{100, 450, 800}));
}

TEST(MainLoopTest, ProcessMessagesRunsPendingWorkButNoTicks) {
  TimedLoop t;
  t.timer.SetInterval(100);
  t.timer.SetEnabled(true);
  t.clock.Advance(milliseconds(500));
  std::vector<std::string> ran;
  t.loop.Post([&] { ran.push_back("first"); });
  t.loop.Post([&] {
    ran.push_back("second");
    t.loop.Post([&] { ran.push_back("posted by second"); });
  });
  t.timer.SetOnTimer([&] {
    ran.push_back("tick");
    t.loop.ProcessMessages();  // as the row loops of a cycle do
  });

  t.loop.ProcessMessages();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
  t.loop.ProcessMessages();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "posted by second"}));

  t.loop.Post([&] { ran.push_back("before tick"); });
  EXPECT_TRUE(t.loop.RunOnce());
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "posted by second", "before tick",
                                           "tick"}));
  EXPECT_FALSE(t.loop.RunOnce());
}

TEST(MainLoopTest, WorkAndTicksFromOtherThreadsRunOnTheMainThread) {
  TimedLoop t;
  const auto main_thread = std::this_thread::get_id();
  std::vector<std::thread::id> ran_on;
  t.timer.SetInterval(100);
  t.timer.SetOnTimer([&] {
    ran_on.push_back(std::this_thread::get_id());
    t.loop.Terminate();
  });
  std::thread other([&] {
    t.loop.Post([&] { ran_on.push_back(std::this_thread::get_id()); });
    t.timer.SetEnabled(true);
    t.loop.Post([&] { t.clock.Advance(milliseconds(100)); });
  });
  t.loop.Run();
  other.join();
  ASSERT_EQ(ran_on.size(), 2u);
  EXPECT_EQ(ran_on[0], main_thread) << "posted work";
  EXPECT_EQ(ran_on[1], main_thread) << "tick";
  EXPECT_TRUE(t.loop.Terminated());
}

TEST(MainLoopTest, TerminateFromAnotherThreadEndsRun) {
  ManualClock clock;
  MainLoop loop(clock);
  std::thread other;
  // The request comes from a thread started by the running loop, so Run is usually already
  // waiting for work when it arrives.
  loop.Post([&] { other = std::thread([&loop] { loop.Terminate(); }); });
  loop.Run();
  other.join();
  EXPECT_TRUE(loop.Terminated());
  loop.Post([] {});
  loop.Run();  // already terminated: returns at once, leaving the work
  EXPECT_TRUE(loop.RunOnce());
}

TEST(MainLoopTest, ExceptionsGoToTheHandlerOrLeaveTheLoop) {
  ManualClock clock;
  MainLoop loop(clock);
  loop.Post([] { throw std::runtime_error("first"); });
  loop.Post([] {});
  EXPECT_THROW(loop.ProcessMessages(), std::runtime_error);
  EXPECT_TRUE(loop.RunOnce()) << "the item after the failed one is still pending";

  std::vector<std::string> caught;
  loop.SetExceptionHandler([&caught](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      caught.emplace_back(e.what());
    }
  });
  Timer timer(loop);
  timer.SetInterval(10);
  timer.SetOnTimer([] { throw std::runtime_error("tick"); });
  timer.SetEnabled(true);
  loop.Post([] { throw std::runtime_error("work"); });
  clock.Advance(milliseconds(10));
  EXPECT_TRUE(loop.RunOnce());
  EXPECT_EQ(caught, (std::vector<std::string>{"work", "tick"}));
  EXPECT_TRUE(timer.Enabled());
}

}  // namespace
}  // namespace quendrel::platform
