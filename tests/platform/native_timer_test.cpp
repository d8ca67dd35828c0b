#include "platform/native_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "os/clock.h"
#include "support/sandbox.h"

namespace miravel {
namespace {

using namespace std::chrono_literals;

void count(NativeTimer* timer) { ++*static_cast<std::atomic<int>*>(timer->getContext()); }

TEST(NativeTimer, TakesSettingsOnlyWhileDeactivatedAndPausesOnlyWhileActivated) {
  NativeTimer timer;
  EXPECT_EQ(timer.getRepeatInterval(), 300);
  EXPECT_FALSE(timer.pause());
  EXPECT_FALSE(timer.isPaused());

  ASSERT_TRUE(timer.activate());
  EXPECT_FALSE(timer.setRepeatInterval(1) || timer.setShouldRepeat(true) || timer.setContext(&timer) ||
               timer.setTimerCallback(count) || timer.setParams(true, 1, count, &timer));
  EXPECT_EQ(timer.getTimerCallback(), nullptr);
  EXPECT_TRUE(timer.pause());

  timer.deactive();
  EXPECT_FALSE(timer.resume());
  EXPECT_TRUE(timer.setRepeatInterval(1));
  EXPECT_EQ(timer.getRepeatInterval(), 1000);
  ASSERT_TRUE(timer.activate());
  EXPECT_TRUE(timer.isPaused());
}

TEST(NativeTimer, RepeatsAndNeverFiresEarly) {
  os::setClockSpeed(100);
  std::atomic<int> calls = 0;
  NativeTimer timer(false, 1, count, &calls);
  const auto start = os::Clock::now();
  ASSERT_TRUE(timer.activate());
  ASSERT_TRUE(test::eventually([&] { return calls >= 3; }));
  EXPECT_GE(os::Clock::now() - start, 3s);
}

TEST(NativeTimer, WithoutAnIntervalFiresAtOnceAndThenOnEveryTick) {
  // A tick of half a real second: a callback that comes a tick late or early cannot pass for a punctual one.
  os::setClockSpeed(0.02);
  constexpr os::Clock::duration kTick = 10ms;
  struct Calls {
    std::mutex mutex;
    std::vector<os::Clock::time_point> times;  // Guarded by mutex.
    size_t count() {
      const std::lock_guard lock(mutex);
      return times.size();
    }
  };
  const auto note = [](NativeTimer* timer) {
    auto& calls = *static_cast<Calls*>(timer->getContext());
    const std::lock_guard lock(calls.mutex);
    calls.times.push_back(os::Clock::now());
  };
  Calls everyTick;
  Calls oneTick;
  NativeTimer zero(true, 0, note, &everyTick);
  NativeTimer ten(true, 0.01, note, &oneTick);
  const auto start = os::Clock::now();
  ASSERT_TRUE(zero.activate() && ten.activate());
  ASSERT_TRUE(test::eventually([&] { return everyTick.count() >= 3 && oneTick.count() >= 2; }));
  zero.deactive();
  ten.deactive();

  EXPECT_LT(everyTick.times[0] - start, kTick);
  EXPECT_GE(oneTick.times[0] - start, kTick);
  EXPECT_LT(oneTick.times[0] - start, 2 * kTick);
  for (const Calls* calls : {&everyTick, &oneTick}) {
    for (size_t i = 1; i < calls->times.size(); ++i) {
      EXPECT_GE(calls->times[i] - calls->times[i - 1], kTick);
      EXPECT_LT(calls->times[i] - calls->times[i - 1], 2 * kTick);
    }
  }
}

TEST(NativeTimer, StaysSilentWhilePausedOrWithoutACallback) {
  const auto countAndPause = [](NativeTimer* timer) {
    timer->pause();
    count(timer);
  };
  std::atomic<int> calls = 0;
  NativeTimer timer(true, 0, countAndPause, &calls);
  NativeTimer idle(true, 0, nullptr, nullptr);
  ASSERT_TRUE(timer.activate() && idle.activate());
  ASSERT_TRUE(test::eventually([&] { return calls > 0; }));
  os::sleepFor(50ms);
  EXPECT_EQ(calls, 1);
  timer.resume();
  EXPECT_TRUE(test::eventually([&] { return calls == 2; }));
}

TEST(NativeTimer, LetsTheCallbackHandOverToAnother) {
  const auto handOver = [](NativeTimer* timer) {
    EXPECT_TRUE(timer->deactive() && timer->setTimerCallback(count) && timer->activate() && timer->resume());
  };
  std::atomic<int> calls = 0;
  NativeTimer timer(true, 0, handOver, &calls);
  ASSERT_TRUE(timer.activate());
  EXPECT_TRUE(test::eventually([&] { return calls > 0; }));
}

TEST(NativeTimer, MayBeDestroyedByItsCallback) {
  struct Owner {
    std::unique_ptr<NativeTimer> timer;
    std::atomic<bool> destroyed = false;
  } owner;
  const auto destroy = [](NativeTimer* timer) {
    auto& itsOwner = *static_cast<Owner*>(timer->getContext());
    itsOwner.timer.reset();
    itsOwner.destroyed = true;
  };
  owner.timer = std::make_unique<NativeTimer>(true, 0, destroy, &owner);
  ASSERT_TRUE(owner.timer->activate());
  EXPECT_TRUE(test::eventually([&] { return owner.destroyed.load(); }));
}

}  // namespace
}  // namespace miravel
