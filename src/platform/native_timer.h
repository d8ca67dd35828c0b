// A repeating timer that runs a callback on a thread of its own. Any thread may call any operation, the callback too;
// none but the destructor waits for a running callback. The interval is counted in steps of 10 ms, only while the timer
// is activated and not paused, and not while the callback runs. Stopping the count does not reset it. An interval of 0
// fires at once and then at every step.
#pragma once

#include <functional>
#include <memory>

#include "os/thread.h"

namespace miravel {

class NativeTimer {
 public:
  using Callback = void (*)(NativeTimer*);

  NativeTimer();
  // `context` is the owner's, for the callback to read back.
  NativeTimer(bool shouldRepeat, double intervalSeconds, Callback callback, void* context);
  NativeTimer(const NativeTimer&) = delete;
  NativeTimer& operator=(const NativeTimer&) = delete;
  // May run inside the callback, which must then leave the timer alone.
  ~NativeTimer();

  // False when the thread cannot be started. A pause outlasts deactive and activate.
  bool activate();
  bool deactive();
  // False when the timer is not activated.
  bool pause();
  bool resume();

  // Refused while the timer is activated.
  bool setTimerCallback(Callback callback);
  bool setContext(void* context);
  bool setRepeatInterval(double seconds);
  // Only kept and reported: every activated timer repeats.
  bool setShouldRepeat(bool shouldRepeat);
  bool setParams(bool shouldRepeat, double seconds, Callback callback, void* context);

  Callback getTimerCallback() const;
  void* getContext() const;
  bool getShouldRepeat() const;
  // In milliseconds.
  double getRepeatInterval() const;
  bool isAlive() const;
  bool isPaused() const;
  bool isActivated() const;

 private:
  struct Settings;
  struct State;

  static void timerThread(NativeTimer* timer, State& state);
  Settings settings() const;
  bool configure(const std::function<void(Settings&)>& change);
  bool setPaused(bool paused);

  std::shared_ptr<State> state_;  // Shared with the thread, which outlives a timer that its callback destroys.
  os::Thread thread_;             // Started under the state's mutex.
};

}  // namespace miravel
