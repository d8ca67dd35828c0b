#include "os/clock.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace miravel::os {
namespace {

using RealClock = std::chrono::steady_clock;

// The clock reads `reading` at the real time `realTime`, and runs `speed` times as fast from there.
struct Pace {
  std::atomic<Clock::rep> realTime = 0;
  std::atomic<Clock::rep> reading = 0;
  std::atomic<double> speed = 1;
};

constinit Pace pace;

Clock::rep realNow() { return std::chrono::nanoseconds(RealClock::now().time_since_epoch()).count(); }

}  // namespace

Clock::time_point Clock::now() {
  const double elapsed = static_cast<double>(realNow() - pace.realTime) * pace.speed;
  return time_point(duration(pace.reading + static_cast<Clock::rep>(elapsed)));
}

std::chrono::nanoseconds realDuration(Clock::duration duration) {
  // A slow clock can stretch a long wait past what the type holds. This is more than a century.
  constexpr double kLongest = 0x1p62;
  const double real = static_cast<double>(duration.count()) / pace.speed;
  return std::chrono::nanoseconds(static_cast<Clock::rep>(std::clamp(real, -kLongest, kLongest)));
}

void setClockSpeed(double factor) {
  const auto reading = Clock::now().time_since_epoch().count();
  pace.realTime = realNow();
  pace.reading = reading;
  pace.speed = factor;
}

void Event::set() {
  // Notified under the lock, because a waiter may destroy the event as soon as it sees the flag.
  const std::lock_guard lock(mutex_);
  set_ = true;
  changed_.notify_all();
}

void Event::reset() {
  const std::lock_guard lock(mutex_);
  set_ = false;
}

bool Event::isSet() const {
  const std::lock_guard lock(mutex_);
  return set_;
}

void Event::wait() const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return set_; });
}

bool Event::waitFor(Clock::duration longest) const {
  std::unique_lock lock(mutex_);
  return os::waitFor(changed_, lock, longest, [this] { return set_; });
}

void sleepFor(Clock::duration duration) { std::this_thread::sleep_for(realDuration(duration)); }

}  // namespace miravel::os
