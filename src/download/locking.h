// The engine's lock, and a pause that a stop request cuts short.
#pragma once

#include <mutex>
#include <stop_token>

#include "os/clock.h"

namespace miravel::dle {

using DLEMutex = std::mutex;

// False when the stop was requested before the time had passed.
inline bool sleepUnlessStopped(os::Clock::duration duration, const std::stop_token& stop) {
  os::Event stopped;
  const std::stop_callback wake(stop, [&] { stopped.set(); });
  return !stopped.waitFor(duration);
}

}  // namespace miravel::dle
