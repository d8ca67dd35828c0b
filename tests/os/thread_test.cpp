/*
 * Checks that a thread object outlives an exception in its function and may be destroyed by its
 * own thread, and that waits keep to the adjustable clock.
 */
#include "os/thread.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "os/clock.h"

namespace miravel::os {
namespace {

TEST(Thread, SurvivesAnExceptionAndItsOwnDestruction) {
  Event started;
  Event destroyed;
  auto thread = std::make_unique<Thread>();
  ASSERT_TRUE(thread->start("thrower", [] { throw std::runtime_error("lost"); }));
  ASSERT_TRUE(thread->start("self-ender", [&] {
    // Holds the thread back until start has returned; otherwise it could destroy the object while
    // start still uses it.
    started.wait();
    thread.reset();
    destroyed.set();
  }));
  started.set();
  EXPECT_TRUE(destroyed.waitFor(std::chrono::minutes(1)));
}

TEST(Clock, AWaitLastsItsTimeOnAFastClock) {
  setClockSpeed(1'000'000);
  const auto start = Clock::now();
  // At this speed the hour passes in 3.6 milliseconds of real time.
  EXPECT_FALSE(Event().waitFor(std::chrono::hours(1)));
  EXPECT_GE(Clock::now() - start, std::chrono::hours(1));
}

}  // namespace
}  // namespace miravel::os
