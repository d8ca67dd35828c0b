// The one monotonic clock, and the waits measured on it. Every tick, pause and time-out goes through here, so that a
// test can let time run faster or slower.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace miravel::os {

struct Clock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<Clock>;
  static constexpr bool is_steady = true;

  static time_point now();
};

// How long `duration` really takes: for time-outs that are handed to the kernel or to a library.
std::chrono::nanoseconds realDuration(Clock::duration duration);

// Lets the clock run `factor` times as fast: slower, for a factor below 1. For tests, before they start what they time;
// the shared library offers no way to call it.
void setClockSpeed(double factor);

// Waits until `done` holds or the time has passed, and tells whether it holds.
template <typename Predicate>
bool waitFor(std::condition_variable& changed, std::unique_lock<std::mutex>& lock, Clock::duration longest,
             Predicate done) {
  return changed.wait_for(lock, realDuration(longest), std::move(done));
}

// A flag that threads can wait for: the interruptible sleep. It stays set until it is reset.
class Event {
 public:
  void set();
  void reset();
  bool isSet() const;
  void wait() const;
  // True when the event is set, false when the time passed first.
  bool waitFor(Clock::duration longest) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool set_ = false;  // Guarded by mutex_.
};

// For the few pauses that nothing could cut short.
void sleepFor(Clock::duration duration);

}  // namespace miravel::os
