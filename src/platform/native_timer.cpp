#include "platform/native_timer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "os/clock.h"

namespace miravel {
namespace {

constexpr double kMsPerSecond = 1000;
constexpr double kDefaultIntervalMs = 300;
constexpr double kTickMs = 10;
constexpr double kMostTicks = 1e10;  // Three years, and well within what the clock can hold.

constexpr os::Clock::duration kTick = std::chrono::milliseconds(static_cast<int64_t>(kTickMs));

// No interval is due at every tick.
os::Clock::duration wholeTicks(double intervalMs) {
  const double ticks = intervalMs > 0 ? std::min(std::ceil(intervalMs / kTickMs), kMostTicks) : 0;
  return std::chrono::milliseconds(static_cast<int64_t>(ticks * kTickMs));
}

}  // namespace

struct NativeTimer::Settings {
  Callback callback = nullptr;
  void* context = nullptr;
  bool shouldRepeat = false;
  double intervalMs = kDefaultIntervalMs;
};

struct NativeTimer::State {
  bool isCounting() const { return activated && !paused; }

  std::mutex mutex;  // Guards the settings, and every change of a flag.
  std::condition_variable changed;
  Settings settings;
  std::atomic<bool> alive = true;
  std::atomic<bool> activated = false;
  std::atomic<bool> paused = false;
};

NativeTimer::NativeTimer() : state_(std::make_shared<State>()) {}

NativeTimer::NativeTimer(bool shouldRepeat, double intervalSeconds, Callback callback, void* context) : NativeTimer() {
  setParams(shouldRepeat, intervalSeconds, callback, context);
}

NativeTimer::~NativeTimer() {
  {
    const std::lock_guard lock(state_->mutex);
    state_->activated = false;
    state_->alive = false;
  }
  state_->changed.notify_all();
  thread_.join();
}

void NativeTimer::timerThread(NativeTimer* timer, State& state) {
  std::unique_lock lock(state.mutex);
  os::Clock::duration counted{};
  // The tick that fires is spent, so the next callback comes a tick later at the earliest.
  os::Clock::duration least{};
  while (state.alive) {
    const auto remaining = std::max(wholeTicks(state.settings.intervalMs), least) - counted;
    if (!state.isCounting()) {
      state.changed.wait(lock);
    } else if (remaining.count() > 0) {
      const auto start = os::Clock::now();
      state.changed.wait_for(lock, os::realDuration(remaining));
      counted += os::Clock::now() - start;
    } else {
      counted = {};
      least = kTick;
      const Callback callback = state.settings.callback;
      lock.unlock();
      if (callback != nullptr) callback(timer);
      lock.lock();
    }
  }
}

bool NativeTimer::activate() {
  const std::lock_guard lock(state_->mutex);
  if (!state_->alive) return false;
  if (!thread_.isStarted() && !thread_.start("timer", [this, state = state_] { timerThread(this, *state); })) {
    return false;
  }
  state_->activated = true;
  state_->changed.notify_all();
  return true;
}

bool NativeTimer::deactive() {
  const std::lock_guard lock(state_->mutex);
  state_->activated = false;
  state_->changed.notify_all();
  return true;
}

bool NativeTimer::pause() { return setPaused(true); }

bool NativeTimer::resume() { return setPaused(false); }

bool NativeTimer::setPaused(bool paused) {
  const std::lock_guard lock(state_->mutex);
  if (!state_->activated) return false;
  state_->paused = paused;
  state_->changed.notify_all();
  return true;
}

bool NativeTimer::configure(const std::function<void(Settings&)>& change) {
  const std::lock_guard lock(state_->mutex);
  if (state_->activated) return false;
  change(state_->settings);
  return true;
}

bool NativeTimer::setTimerCallback(Callback callback) {
  return configure([=](Settings& settings) { settings.callback = callback; });
}

bool NativeTimer::setContext(void* context) {
  return configure([=](Settings& settings) { settings.context = context; });
}

bool NativeTimer::setRepeatInterval(double seconds) {
  return configure([=](Settings& settings) { settings.intervalMs = seconds * kMsPerSecond; });
}

bool NativeTimer::setShouldRepeat(bool shouldRepeat) {
  return configure([=](Settings& settings) { settings.shouldRepeat = shouldRepeat; });
}

bool NativeTimer::setParams(bool shouldRepeat, double seconds, Callback callback, void* context) {
  return configure([=](Settings& settings) { settings = {callback, context, shouldRepeat, seconds * kMsPerSecond}; });
}

NativeTimer::Settings NativeTimer::settings() const {
  const std::lock_guard lock(state_->mutex);
  return state_->settings;
}

NativeTimer::Callback NativeTimer::getTimerCallback() const { return settings().callback; }

void* NativeTimer::getContext() const { return settings().context; }

bool NativeTimer::getShouldRepeat() const { return settings().shouldRepeat; }

double NativeTimer::getRepeatInterval() const { return settings().intervalMs; }

bool NativeTimer::isAlive() const { return state_->alive; }

bool NativeTimer::isPaused() const { return state_->paused; }

bool NativeTimer::isActivated() const { return state_->activated; }

}  // namespace miravel
